// The configuration file (per user, or beside the program): a header line,
// then one "Keyword = value" assignment per line. Keywords and word values are
// matched through a 16-bit hash of their upper-cased spelling.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace zarn {

struct Program;
struct Settings;
struct ColourTable;

inline constexpr char ConfigHeader[] = "[ZarnIni 5.03]";
inline constexpr int ConfigSettingCount = 33;
// Longest piece of a line read at once (the rest of a longer line is read as
// the next line).
inline constexpr int ConfigLineChars = 159;

// Hash of a word (already upper-cased): the word and one zero byte taken as
// (n + 1) / 2 little-endian 16-bit units, unit k rotated right by
// (m - 1 - k) mod 16 bits, all units combined with exclusive or. 0 for an
// empty word; a hash of 0 never matches.
constexpr uint16_t ConfigHash(std::string_view word) {
  size_t n = word.size();
  size_t m = (n + 1) / 2;
  uint16_t hash = 0;
  for (size_t k = 0; k < m; ++k) {
    auto lo = static_cast<uint16_t>(static_cast<uint8_t>(word[2 * k]));
    auto hi = static_cast<uint16_t>(2 * k + 1 < n ? static_cast<uint8_t>(word[2 * k + 1]) : 0);
    auto unit = static_cast<uint16_t>(lo | hi << 8);
    unsigned r = static_cast<unsigned>((m - 1 - k) % 16);
    if (r) unit = static_cast<uint16_t>(unit >> r | unit << (16 - r));
    hash ^= unit;
  }
  return hash;
}

enum class ConfigError { InvalidHeader, InvalidKeyword, SyntaxError, IllegalValue };

// "invalid header", "invalid keyword", "syntax error", "illegal value".
const char* ConfigErrorText(ConfigError error);
// "Error in ini-file: <text> on line <line>".
std::string ConfigErrorMessage(ConfigError error, int line);

// Called for every line that could not be applied, with its line number.
using ConfigReport = std::function<void(ConfigError error, int line)>;

// Reads the named file into the settings and colours. A missing file changes
// nothing and reports nothing. Returns false when the file could not be read.
bool ReadConfigFile(const std::string& path, Settings& settings, ColourTable& colours,
                    const ConfigReport& report);

// The same reader on the file's text already in memory.
void ReadConfigText(std::string_view text, Settings& settings, ColourTable& colours,
                    const ConfigReport& report);

// Start-up: reads the first readable configuration file of its places (the
// per-user file, then "<program path with .INI>"), remembers which one in
// `configFileName`, shows each error in a box (one key each), then applies the
// global settings.
void ReadConfig(Program& p, const std::string& programPath);

}  // namespace zarn
