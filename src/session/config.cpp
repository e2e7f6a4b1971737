/*
 * Turns configuration text into setting bytes and colours. A LineReader delivers lines from a
 * descriptor or from memory, ReadConfigLines insists on the header and hands each later assignment
 * to ApplyAssignment, which finds the keyword by hash in SettingTable, checks the value against
 * that entry and stores it. A rejected line is reported with its number, leaves its setting as it
 * was and does not stop the reading. The table index is the only link between a keyword and its
 * storage, so SettingTable, SettingByte and the order of the ColourTable have to change together.
 */
#include "session/config.h"

#include <cstdio>
#include <cstring>

#include "console/colour_table.h"
#include "console/text_util.h"
#include "console/window.h"
#include "platform/file_io.h"
#include "program/program.h"
#include "program/settings.h"
#include "session/file_places.h"
#include "session/settings_apply.h"
#include "session/startup.h"

namespace zarn {

namespace {

// The hash of a spelling as written in the table below (ASCII letters folded
// to upper case first).
constexpr uint16_t SpellingHash(std::string_view spelling) {
  // The table's words are folded here with plain ASCII arithmetic, while words from the file are
  // folded through UpperCaseTable in TakeWord. Both must give the same letters, or a keyword would
  // never be found.
  char upper[64] = {};
  size_t n = spelling.size() < sizeof upper ? spelling.size() : sizeof upper;
  for (size_t i = 0; i < n; ++i) {
    char c = spelling[i];
    upper[i] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 0x20) : c;
  }
  return ConfigHash(std::string_view(upper, n));
}

// Selects how ApplyAssignment reads the text after the equals sign: a number within a range, a
// quoted string within a length range, or one of a list of words.
enum class ValueType : uint8_t { Number, String, Word };

// The byte in `value` is stored in the setting as it stands, so it has to be the code that the
// rest of the program tests for.
struct WordValue {
  uint16_t hash;
  uint8_t value;
};

// Both limits are inclusive. A number ends up in a single byte, so a numeric entry must not have a
// maximum above 255.
struct SettingEntry {
  uint16_t hash;  // of the keyword
  ValueType type;
  uint16_t minimum, maximum;  // value range (numbers) or length range (strings)
  const WordValue* values;    // word values, for words
  int valueCount;
};

constexpr WordValue OnOff[] = {{SpellingHash("ON"), 'Y'}, {SpellingHash("OFF"), 'N'}};
constexpr WordValue BarValues[] = {
    {SpellingHash("LEFT"), 'L'}, {SpellingHash("RIGHT"), 'R'}, {SpellingHash("PERCENT"), 'P'}};
constexpr WordValue ModeValues[] = {
    {SpellingHash("TEXT"), 'T'}, {SpellingHash("HEX"), 'H'}, {SpellingHash("CODE"), 'C'}};
constexpr WordValue AutoOnOff[] = {
    {SpellingHash("AUTO"), 'A'}, {SpellingHash("ON"), 'Y'}, {SpellingHash("OFF"), 'N'}};
// SaveState reads these codes: 'A' makes it push F10, 'E' makes it push Esc, and 'N' pushes
// nothing.
constexpr WordValue AfterSaveValues[] = {
    {SpellingHash("QUIT"), 'A'}, {SpellingHash("EXIT"), 'E'}, {SpellingHash("STAY"), 'N'}};
constexpr WordValue AutoOff[] = {{SpellingHash("AUTO"), 'A'}, {SpellingHash("OFF"), 'N'}};
// One byte holds either the letter 'A' or a small index from 0 to 2; the two kinds cannot collide.
constexpr WordValue LineFeedValues[] = {{SpellingHash("AUTO"), 'A'},
                                        {SpellingHash("CRLF"), 0},
                                        {SpellingHash("CR"), 1},
                                        {SpellingHash("LF"), 2}};

constexpr SettingEntry Word(const char* keyword, const WordValue* values, int count) {
  return {SpellingHash(keyword), ValueType::Word, 0, 0, values, count};
}
constexpr SettingEntry Number(const char* keyword, uint16_t minimum, uint16_t maximum) {
  return {SpellingHash(keyword), ValueType::Number, minimum, maximum, nullptr, 0};
}
constexpr SettingEntry ColourSetting(const char* keyword) { return Number(keyword, 0, 255); }

// Searched in this order; the first entry with the keyword's hash wins.
// Entries 10 to 30 are the colour roles in the order of the ColourTable;
// settings added later follow them.
constexpr SettingEntry SettingTable[ConfigSettingCount] = {
    {SpellingHash("LabelChars"), ValueType::String, 3, 48, nullptr, 0},
    Word("Beep", OnOff, 2),
    Word("PositionBar", BarValues, 3),
    Word("StartMode", ModeValues, 3),
    Word("Wrap", AutoOnOff, 3),
    Word("Tabs", AutoOnOff, 3),
    Number("HorizontalStep", 1, 128),
    Word("AfterSaveState", AfterSaveValues, 3),
    Word("LineFeed", LineFeedValues, 4),
    Word("Code64", AutoOff, 2),
    ColourSetting("ColorNormal"),
    ColourSetting("ColorHighlight"),
    ColourSetting("ColorBlock"),
    ColourSetting("ColorEdited"),
    ColourSetting("ColorAppended"),
    ColourSetting("ColorMessage"),
    ColourSetting("ColorProcessing"),
    ColourSetting("ColorTitle"),
    ColourSetting("ColorKeyNumber"),
    ColourSetting("ColorKeyLabelLit"),
    ColourSetting("ColorKeyLabel"),
    ColourSetting("ColorPositionBar"),
    ColourSetting("ColorDialog"),
    ColourSetting("ColorDialogBright"),
    ColourSetting("ColorDialogInput"),
    ColourSetting("ColorMenu"),
    ColourSetting("ColorMenuItem"),
    ColourSetting("ColorMenuSelected"),
    ColourSetting("ColorHelpMenu"),
    ColourSetting("ColorHelpItem"),
    ColourSetting("ColorHelpSelected"),
    Word("FitPatch", OnOff, 2),
    Word("Mouse", OnOff, 2),
};
// Table index of the first colour. Index i is stored in attr[i - 10], so ColorBlock at index 12
// goes to attr[2].
constexpr int FirstColourSetting = 10;

// Every keyword must be reachable: no hash of 0, no two keywords alike.
constexpr bool KeywordHashesUsable() {
  // Evaluated at compile time, so a clashing keyword stops the build. It also catches a table with
  // too few entries, because the missing ones are zero-filled and have hash 0. Word values need to
  // differ only within their own entry, which lets ON and OFF appear in several lists.
  for (int i = 0; i < ConfigSettingCount; ++i) {
    if (SettingTable[i].hash == 0) return false;
    for (int k = 0; k < i; ++k)
      if (SettingTable[k].hash == SettingTable[i].hash) return false;
    for (int v = 0; v < SettingTable[i].valueCount; ++v)
      for (int w = 0; w < v; ++w)
        if (SettingTable[i].values[v].hash == SettingTable[i].values[w].hash) return false;
  }
  return true;
}
static_assert(KeywordHashesUsable());

// The settings after the colours are placed by counting: 10 + 21 colour roles gives 31 for
// FitPatch and 32 for Mouse. A new colour role moves both, and the assertion below fails until the
// table has grown as well.
constexpr int FitPatchSetting = FirstColourSetting + ColourRoleCount;
constexpr int MouseSetting = FitPatchSetting + 1;
static_assert(ConfigSettingCount - FirstColourSetting == ColourRoleCount + 2);

// The byte a one-byte setting is stored in (every entry except LabelChars).
uint8_t* SettingByte(Settings& s, ColourTable& colours, int index) {
  // Index 0 must not be passed in: it would fall to the default case and index the colours with
  // -10. ApplyAssignment keeps to this by storing the string setting itself.
  switch (index) {
    case 1: return reinterpret_cast<uint8_t*>(&s.Beep);
    case 2: return reinterpret_cast<uint8_t*>(&s.PositionBar);
    case 3: return reinterpret_cast<uint8_t*>(&s.StartMode);
    case 4: return reinterpret_cast<uint8_t*>(&s.Wrap);
    case 5: return reinterpret_cast<uint8_t*>(&s.Tabs);
    case 6: return &s.HorizontalStep;
    case 7: return reinterpret_cast<uint8_t*>(&s.AfterSaveState);
    case 8: return &s.LineFeed;
    case 9: return reinterpret_cast<uint8_t*>(&s.Code64);
    case FitPatchSetting: return reinterpret_cast<uint8_t*>(&s.FitPatch);
    case MouseSetting: return reinterpret_cast<uint8_t*>(&s.Mouse);
    default: return &colours.attr[index - FirstColourSetting];
  }
}

// Plain ASCII ranges, independent of the locale. An underscore, a hyphen or an accented letter
// ends a word.
bool IsWordChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// Takes the leading run of letters and digits at s, upper-cased, and returns
// its hash; s is left after the run.
uint16_t TakeWord(const char*& s) {
  // If no letter or digit stands at s, nothing is consumed and the hash is 0, which the callers
  // treat as no match. The length limit equals that of a line, so a word from a line buffer is
  // never split.
  char word[ConfigLineChars + 1];
  size_t n = 0;
  while (IsWordChar(*s) && n < ConfigLineChars)
    word[n++] = static_cast<char>(UpperCaseTable[static_cast<unsigned char>(*s++)]);
  return ConfigHash(std::string_view(word, n));
}

// A digit's value, or 99 for a character that is none (above every base).
int DigitValue(char c) {
  int v = HexDigitValue(static_cast<unsigned char>(c));
  return v < 0 ? 99 : v;
}

// An unsigned number in C notation (decimal, octal with a leading 0,
// hexadecimal with 0x), optionally signed as the C library's reader allows.
// Returns false when no digit stands there.
bool TakeNumber(const char*& s, bool& negative, uint64_t& value) {
  // "0x1F" gives 31 and "010" gives 8. "08" yields 0 and leaves s at the 8, and "0x" without a
  // hexadecimal digit yields 0 and leaves s at the x; the caller then finds text after the number
  // and reports a syntax error.
  negative = false;
  if (*s == '+' || *s == '-') negative = *s++ == '-';
  int base = 10;
  if (s[0] == '0' && (s[1] == 'x' || s[1] == 'X') && DigitValue(s[2]) < 16) {
    base = 16;
    s += 2;
  } else if (s[0] == '0') {
    // The leading 0 is not skipped, so that a plain "0" still counts as a digit and gives the
    // value 0.
    base = 8;
  }
  value = 0;
  bool digits = false;
  for (int d; (d = DigitValue(*s)) < base; ++s) {
    digits = true;
    // Once the value exceeds 32 bits, further digits are consumed but no longer added. The 64-bit
    // value therefore cannot overflow and wrap back into the valid range, however long the number
    // is.
    if (value <= 0xFFFFFFFFull) value = value * static_cast<unsigned>(base) + static_cast<unsigned>(d);
  }
  return digits;
}

// Applies one assignment line (leading white space already skipped).
bool ApplyAssignment(const char* s, Settings& settings, ColourTable& colours, ConfigError& error) {
  // Stores nothing until every check on the line has passed, so a faulty assignment keeps the
  // earlier value. Each rejection sets `error` before it returns false.
  uint16_t hash = TakeWord(s);
  int index = -1;
  for (int i = 0; hash != 0 && i < ConfigSettingCount; ++i)
    if (SettingTable[i].hash == hash) {
      index = i;
      break;
    }
  if (index < 0) {
    error = ConfigError::InvalidKeyword;
    return false;
  }
  s = SkipSpaces(s);
  if (*s != '=') {
    error = ConfigError::SyntaxError;
    return false;
  }
  s = SkipSpaces(s + 1);
  const SettingEntry& e = SettingTable[index];
  switch (e.type) {
    case ValueType::Number: {
      bool negative = false;
      uint64_t value = 0;
      if (!TakeNumber(s, negative, value)) {
        error = ConfigError::SyntaxError;
        return false;
      }
      // Only white space or a comment may follow a number. "12abc" stops at the a and is a syntax
      // error, not the value 12.
      const char* rest = SkipSpaces(s);
      if (*rest != '\0' && *rest != ';') {
        error = ConfigError::SyntaxError;
        return false;
      }
      // The sign is checked separately because `value` holds only the magnitude: "-0" is accepted
      // as 0, while "-5" is an illegal value even where 5 is allowed. For HorizontalStep, 0x80
      // gives 128 and passes, 129 does not.
      if ((negative && value != 0) || value < e.minimum || value > e.maximum) {
        error = ConfigError::IllegalValue;
        return false;
      }
      *SettingByte(settings, colours, index) = static_cast<uint8_t>(value);
      return true;
    }
    case ValueType::String: {
      if (*s != '"') {
        error = ConfigError::IllegalValue;
        return false;
      }
      // The next quote ends the string, as there is no escape for a quote inside it. A semicolon
      // between the quotes belongs to the text and starts no comment.
      const char* close = std::strchr(s + 1, '"');
      if (!close) {
        error = ConfigError::SyntaxError;
        return false;
      }
      size_t length = static_cast<size_t>(close - (s + 1));
      // An empty pair of quotes has length 0 and fails here, since LabelChars needs at least 3
      // characters.
      if (length < e.minimum || length > e.maximum) {
        error = ConfigError::IllegalValue;
        return false;
      }
      // LabelChars must have room for the entry's maximum plus the terminator, 49 bytes with the
      // present table. Raising the maximum means enlarging that array.
      std::memcpy(settings.LabelChars, s + 1, length);
      settings.LabelChars[length] = '\0';
      return true;
    }
    case ValueType::Word: {
      // Hash 0 is skipped, so a missing value is reported as illegal and matches no word.
      uint16_t valueHash = TakeWord(s);
      for (int i = 0; valueHash != 0 && i < e.valueCount; ++i)
        if (e.values[i].hash == valueHash) {
          *SettingByte(settings, colours, index) = e.values[i].value;
          return true;
        }
      error = ConfigError::IllegalValue;
      return false;
    }
  }
  return false;
}

// Reads a file line by line in text mode: a CR before a LF is dropped, a
// line ends after its LF. Of a line longer than `capacity` - 1 characters
// the rest is read and dropped; `cut` tells whether anything but white space
// was dropped. Every line, however long, is one line.
class LineReader {
 public:
  // The descriptor is borrowed: the reader never closes it. In the other constructor fd_ stays -1,
  // which makes Fill take its bytes from the text, and the text must outlive the reader.
  explicit LineReader(int fd) : fd_(fd) {}
  // Reads the given text instead of a file.
  explicit LineReader(std::string_view text) : text_(text) {}

  // Returns false only when not a single character was left, so a last line without a LF is still
  // delivered. The LF is stored when there is room for it, and one byte is always kept for the
  // terminator.
  bool Next(char* out, size_t capacity, bool& cut) {
    size_t n = 0;
    bool any = false;
    cut = false;
    for (;;) {
      int c = Get();
      if (c < 0) break;
      any = true;
      // Peek may refill the buffer at this point, so a CR at the end of one block and its LF at
      // the start of the next are still recognised as a pair. A CR on its own is kept as an
      // ordinary character.
      if (c == '\r' && Peek() == '\n') continue;
      if (n + 1 < capacity) {
        out[n++] = static_cast<char>(c);
      } else if (c != ' ' && c != '\t' && c != '\n' && c != '\r') {
        cut = true;
      }
      if (c == '\n') break;
    }
    out[n] = '\0';
    return any;
  }

 private:
  // Makes sure that one unread byte is in the buffer. A read error is treated like the end of the
  // input, and `ended_` keeps the source from being asked again after either.
  bool Fill() {
    if (at_ < count_) return true;
    if (ended_) return false;
    long n = fd_ >= 0 ? fileio::ReadFull(fd_, buffer_, sizeof buffer_) : TakeText();
    if (n <= 0) {
      ended_ = true;
      return false;
    }
    at_ = 0;
    count_ = static_cast<size_t>(n);
    return true;
  }
  // Hands out the text in pieces of at most 4096 bytes and returns 0 at its end, so Fill can treat
  // it like a file read.
  long TakeText() {
    size_t n = text_.size() < sizeof buffer_ ? text_.size() : sizeof buffer_;
    if (n == 0) return 0;
    std::memcpy(buffer_, text_.data(), n);
    text_.remove_prefix(n);
    return static_cast<long>(n);
  }
  // The cast keeps bytes from 0x80 upwards positive, so that 0xFF is not mistaken for the -1 that
  // marks the end.
  int Get() { return Fill() ? static_cast<unsigned char>(buffer_[at_++]) : -1; }
  int Peek() { return Fill() ? static_cast<unsigned char>(buffer_[at_]) : -1; }

  int fd_ = -1;
  std::string_view text_;
  char buffer_[4096];
  size_t at_ = 0, count_ = 0;
  bool ended_ = false;
};

}  // namespace

const char* ConfigErrorText(ConfigError error) {
  switch (error) {
    case ConfigError::InvalidHeader: return "invalid header";
    case ConfigError::InvalidKeyword: return "invalid keyword";
    case ConfigError::SyntaxError: return "syntax error";
    case ConfigError::IllegalValue: return "illegal value";
  }
  return "";
}

std::string ConfigErrorMessage(ConfigError error, int line) {
  char text[80];
  // The longest message has 43 characters before the number, and an int adds at most 11, so 80
  // bytes are enough.
  std::snprintf(text, sizeof text, "Error in ini-file: %s on line %d", ConfigErrorText(error), line);
  return text;
}

namespace {

// The header has to be the first line that is neither blank nor a comment. If another line comes
// first, or none comes at all, nothing is applied and a single InvalidHeader is reported; an empty
// input gives line number 0.
void ReadConfigLines(LineReader& reader, Settings& settings, ColourTable& colours,
                     const ConfigReport& report) {
  char line[ConfigLineChars + 1];
  int lineNumber = 0;
  bool header = false;
  bool cut = false;
  while (reader.Next(line, sizeof line, cut)) {
    ++lineNumber;
    TrimLineEnd(line);
    const char* s = SkipSpaces(line);
    // Skipped lines have already been counted, so the reported numbers match those an editor
    // shows.
    if (*s == '\0' || *s == ';') continue;
    // Text beyond the line's limit counts only inside a comment.
    const bool tooLong = cut && std::strchr(s, ';') == nullptr;
    if (!header) {
      // The comparison is exact, including upper and lower case.
      if (tooLong || std::strcmp(s, ConfigHeader) != 0) break;
      header = true;
      continue;
    }
    ConfigError error = ConfigError::SyntaxError;
    // A line that is too long is never handed to ApplyAssignment, as its cut value might look
    // valid; it is reported with the SyntaxError preset above.
    if (tooLong || !ApplyAssignment(s, settings, colours, error)) report(error, lineNumber);
  }
  if (!header) report(ConfigError::InvalidHeader, lineNumber);
}

}  // namespace

// True means that the file was opened, not that its lines were good; those go to `report` one by
// one while the file is still open.
bool ReadConfigFile(const std::string& path, Settings& settings, ColourTable& colours,
                    const ConfigReport& report) {
  FileStatus st = fileio::Stat(path);
  if (st.kind != FileKind::Regular) return false;
  int fd = fileio::OpenReadOnly(path);
  if (fd < 0) return false;
  LineReader reader(fd);
  ReadConfigLines(reader, settings, colours, report);
  fileio::Close(fd);
  return true;
}

void ReadConfigText(std::string_view text, Settings& settings, ColourTable& colours,
                    const ConfigReport& report) {
  LineReader reader(text);
  ReadConfigLines(reader, settings, colours, report);
}

// The chosen path is tested first and then opened again for reading. The global settings are
// applied last and in every case, so the built-in values take effect when no file is found.
void ReadConfig(Program& p, const std::string& programPath) {
  p.configFileName = FindReadableFile(ConfigFilePlaces(programPath, p.userConfigFile));
  if (!p.configFileName.empty())
    ReadConfigFile(p.configFileName, p.settings, p.screen.colours,
                   [&p](ConfigError error, int line) { ErrorBox(p, ConfigErrorMessage(error, line)); });
  ApplyGlobalSettings(p);
}

}  // namespace zarn
