/*
 * Turns the current program state into screen text: a status field in row 0, a bar or percentage
 * for how far an offset lies into the file, and a box of details that stays until a key is
 * pressed. StatusText builds the field, ShowStatus writes it, and StatusOffsetColumn tells where
 * its offset digits start. The text and the column both take their shift for long files from
 * ExtraLengthDigits, so the format string and the column number must change together. Nothing is
 * kept here between calls.
 */
#include "program/status_line.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "console/keyboard.h"
#include "console/window.h"
#include "program/address_display.h"
#include "platform/file_io.h"
#include "platform/file_name.h"
#include "platform/system_info.h"
#include "program/program.h"
#include "program/version.h"

namespace zarn {

namespace {

// The message shown for '?' on the information screen, kept scrambled: every
// character after the first is stored as its value plus the one before it.
template <size_t N>
struct Scrambled {
  // Unsigned, so that the sum of two ASCII codes, at most 254, fits in one byte.
  unsigned char bytes[N] = {};
  constexpr explicit Scrambled(const char (&clear)[N]) {
    bytes[0] = static_cast<unsigned char>(clear[0]);
    for (size_t i = 1; i < N; ++i)
      bytes[i] = static_cast<unsigned char>(static_cast<unsigned char>(clear[i]) +
                                            static_cast<unsigned char>(clear[i - 1]));
  }
};
// The array includes the terminating zero, stored as 0 plus the code of the last letter;
// Unscramble relies on it to find the end.
constexpr Scrambled Hidden("Made for everyone who mends bytes by hand");

// Subtracts the previous clear character from each stored byte. "Ma" is stored as 77 and 174 (77 +
// 97), and 174 - 77 gives back 97, the 'a'.
std::string Unscramble() {
  std::string s;
  unsigned char prev = 0;
  for (size_t i = 0; i < sizeof Hidden.bytes; ++i) {
    unsigned char c = i == 0 ? Hidden.bytes[0] : static_cast<unsigned char>(Hidden.bytes[i] - prev);
    if (c == 0) break;
    s.push_back(static_cast<char>(c));
    prev = c;
  }
  return s;
}

// Digits of the file length beyond the 8 its column holds. A longer length
// takes them from the blanks after the access letter, so that it shows whole
// and the field still ends one cell before the banner.
int ExtraLengthDigits(const Program& p) {
  // Starts at 1 so that an empty file counts as one digit. A length of 4294967295 has 10 digits
  // and gives 2; up to 99999999 the result is 0.
  int digits = 1;
  for (uint32_t v = p.file.length; v >= 10; v /= 10) ++digits;
  return digits > 8 ? digits - 8 : 0;
}

}  // namespace

// ViewMode is checked before it indexes BookmarkMarks, whose entries start at 0 for mode 1;
// outside 1 to 3 the column stays blank. The editor's mark takes precedence over the bookmarks.
std::string StatusText(const Program& p, const char* indicator) {
  const char* mark = p.edit.active ? "<Editor>"
                     : (p.ViewMode >= 1 && p.ViewMode <= 3) ? p.nav.BookmarkMarks[p.ViewMode - 1]
                                                            : "";
  char buf[96];
  // The widths add up to 40 cells as long as the indicator has at most 3 characters and the mark
  // at most 8. '@' wins over '*' when both would apply.
  std::snprintf(buf, sizeof buf, "%c%*s%c%.8X %3s %8s %8lu", "RWU"[static_cast<int>(p.file.access)],
                8 - ExtraLengthDigits(p), "", ShowsAddress(p, p.pos.current) ? '@' : p.nav.baseOffset ? '*' : ' ',
                static_cast<unsigned>(ShownOffset(p, p.pos.current)), indicator, mark,
                static_cast<unsigned long>(p.file.length));
  return buf;
}

// The field starts at column 19; the access letter, 8 blanks and the mark character put the first
// digit at 29. Each extra length digit removes one blank and moves it left.
int StatusOffsetColumn(const Program& p) { return 29 - ExtraLengthDigits(p); }

void ShowStatus(Program& p, const char* indicator) {
  std::string t = StatusText(p, indicator);
  p.screen.PutText(0, 19, t.c_str(), 41, ' ', p.screen.Attr(Colour::title));
}

void ShowPosition(Program& p, uint32_t offset) {
  Screen& s = p.screen;
  uint32_t length = p.file.length;
  // In 64 bits: the offset just past a file 4 GB - 1 long has no 32-bit successor.
  uint64_t pos = std::min<uint64_t>(uint64_t{offset} + 1, length);
  // The product is formed in 64 bits, as 100 times a large offset overflows 32. Offset 49 of 200
  // bytes gives 50 * 100 / 200 = 25.
  uint32_t percent = length == 0 ? 0 : static_cast<uint32_t>(pos * 100 / length);
  if (p.settings.PositionBar == 'P') {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%3u%%", percent);
    s.PutText(0, 0, buf, 4, ' ', s.Attr(Colour::title));
    return;
  }
  int col = p.settings.PositionBar == 'L' ? 0 : s.viewWidth;
  int rows = s.geo.screenRows;
  for (int r = 0; r < rows; ++r) {
    // Rounds down: at 25 percent of 25 rows, 6 are filled. An empty file fills none.
    bool filled = length != 0 && static_cast<uint32_t>(r) < static_cast<uint32_t>(rows) * percent / 100;
    s.At(r, col) = Cell{static_cast<uint8_t>(filled ? 0xB2 : 0xB0), s.Attr(Colour::positionBar)};
  }
  s.ShowAll();
}

// Falls back to the name as given when no real path can be found.
std::string FullName(const std::string& name) {
  std::string full = fileio::RealPath(name);
  return full.empty() ? name : full;
}

void ShowInfo(Program& p) {
  Screen& s = p.screen;
  std::string full = names::ScreenName(FullName(p.file.name), p.console.Utf8());
  char line[7][128];
  // The label, 57 characters and the mark for a cut name fill the window's 68 columns exactly.
  std::snprintf(line[0], sizeof line[0], "Filename: %-57.57s%c", full.c_str(),
                full.size() > 57 ? '\x10' : ' ');
  static const char* const AccessText[] = {"Read-only", "Open for write", "Updated"};
  std::snprintf(line[1], sizeof line[1], "Status:   %-22s \xB3 Length:   %lu/%.8lX",
                AccessText[static_cast<int>(p.file.access)], static_cast<unsigned long>(p.file.length),
                static_cast<unsigned long>(p.file.length));
  std::string os = sysinfo::OsName() + ":";
  std::string version = "version " + sysinfo::OsRelease();
  const sysinfo::MemoryUse memory = sysinfo::ReadMemoryUse();
  std::snprintf(line[2], sizeof line[2], "%-10s%-22.22s \xB3 Heap:     %lu (%lu) bytes", os.c_str(),
                version.c_str(), static_cast<unsigned long>(memory.current),
                static_cast<unsigned long>(memory.peak));
  std::snprintf(line[3], sizeof line[3], "VideoBuf: %-22p \xB3 Screen:   %d x %d",
                static_cast<const void*>(s.VideoBuf().data()), s.geo.screenCols, s.geo.screenRows);
  std::snprintf(line[4], sizeof line[4], "Buffer:   top:%.8X  bottom:%.8X   frame:%.8X",
                p.pos.bufferTop, p.pos.bufferBottom, p.pos.screenTop);
  if (p.block.state != BlockState::None) {
    // The two ends may be stored in either order. Both belong to the block, hence the + 1: 10 to
    // 1F hex is 10 hex bytes long.
    uint32_t lo = std::min(p.pos.blockTop, p.pos.blockBottom);
    uint32_t hi = std::max(p.pos.blockTop, p.pos.blockBottom);
    std::snprintf(line[5], sizeof line[5], "Block:    top:%.8X  bottom:%.8X  length:%.8X", lo, hi,
                  hi - lo + 1);
  } else {
    std::snprintf(line[5], sizeof line[5], "Block:    Not marked");
  }
  // The configuration file read at start-up, with the mark 0x10 when cut.
  const std::string config = names::ScreenName(p.configFileName, p.console.Utf8());
  if (config.empty())
    std::snprintf(line[6], sizeof line[6], "Config:   none, the built-in settings");
  else
    std::snprintf(line[6], sizeof line[6], "Config:   %-57.57s%c", config.c_str(),
                  config.size() > 57 ? '\x10' : ' ');
  std::vector<std::string> lines;
  for (auto& l : line) lines.emplace_back(std::string(l).substr(0, 68));
  WindowImage img = BuildWindowImage(7, 68, InfoTitle, 'C', InfoBottom, 'C', lines, 'L');
  OpenWindow(p, img, s.Attr(Colour::dialog), 0);
  KeyCode key = GetKey(p, false);
  if (key == '?') ErrorBox(p, Unscramble());
  CloseWindow(p);
}

}  // namespace zarn
