/*
 * Checks how the ini text becomes settings and colours, and how those then shape a running
 * program. The lower-level tests write ini text to a temporary directory, pass it to
 * ReadConfigFile and compare the filled ConfigRun and the errors collected through the callback,
 * each with its line number. The Scenario tests put zarn.INI beside the viewed file, queue keys
 * and checks on the console, and only then call Run, which plays them in order. The last test
 * holds the shipped ini file against default-constructed settings and against the full keyword
 * list.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <functional>
#include <optional>
#include <set>

#include "console/colour_table.h"
#include "program/settings.h"
#include "session/config.h"
#include "session/settings_apply.h"
#include "support/harness.h"

namespace zarn::test {

namespace {

// One call of the error callback. The defaulted comparison lets whole vectors be compared, so an
// extra, missing or reordered error fails a test.
struct Reported {
  ConfigError error;
  int line;
  bool operator==(const Reported&) const = default;
};

// The settings and colours start out default-constructed, so a value that a rejected line leaves
// alone can be checked against its default.
struct ConfigRun {
  Settings settings;
  ColourTable colours;
  std::vector<Reported> errors;
};

// The file name is the same on every call, so tests that share one TempDir replace the previous
// text instead of adding files.
ConfigRun ReadText(const TempDir& dir, const std::string& text) {
  ConfigRun run;
  std::string path = dir.Write("zarn.INI", text);
  ReadConfigFile(path, run.settings, run.colours,
                 [&](ConfigError e, int line) { run.errors.push_back({e, line}); });
  return run;
}

}  // namespace

// The word is taken as 16-bit little-endian units, an odd last character forming a unit with a
// zero high byte. Each unit is rotated right by the number of units after it, and the results are
// XORed. For "ABC", 0x4241 rotated by 1 is 0xA120, and XOR with 0x0043 gives 0xA163. A word of two
// characters is a single unit with no rotation, so "ON" gives 0x4E4F.
TEST(ConfigHashing, WordsHashAsDocumented) {
  static_assert(ConfigHash("ON") == 0x4E4F);
  static_assert(ConfigHash("CR") == 0x5243);
  static_assert(ConfigHash("ABC") == 0xA163);
  EXPECT_EQ(ConfigHash(""), 0);
  // Seventeen units: the first is rotated by 16 mod 16 = 0 bits.
  std::string w(33, 'A');
  // Recomputes the hash by hand: 33 characters make sixteen units of 0x4141 and a last one of
  // 0x0041. The rotation is 16 - k, so k = 1 rotates by 15, while k = 0 wraps round to 0 just like
  // the last unit.
  uint16_t expect = 0;
  for (int k = 0; k < 17; ++k) {
    uint16_t unit = k < 16 ? 0x4141 : 0x0041;
    unsigned r = static_cast<unsigned>((16 - k) % 16);
    expect ^= static_cast<uint16_t>(r ? (unit >> r | unit << (16 - r)) : unit);
  }
  EXPECT_EQ(ConfigHash(w), expect);
}

TEST(ConfigFile, AssignmentsAndTheirErrors) {
  // An empty error means the line must be read without complaint. A null check means only the
  // error matters.
  struct Case {
    std::string line;
    std::optional<ConfigError> error;
    std::function<bool(const ConfigRun&)> check;
  };
  auto title = [](const ConfigRun& r) { return r.colours[Colour::title]; };
  // The rows pin both the accepted forms and which error a bad one gives. Numbers follow C
  // prefixes: 017 is 15, and 08 is a syntax error because 8 is no octal digit. A well-formed
  // number out of range, such as 256 for a colour, is an illegal value instead, and the title
  // keeps its default 0x70. Limits are tested on both sides: 128 and 129 for HorizontalStep, 48
  // and 49 characters for LabelChars.
  const Case cases[] = {
      {"Beep = off", {}, [](const ConfigRun& r) { return r.settings.Beep == 'N'; }},
      {"BEEP=OFF", {}, [](const ConfigRun& r) { return r.settings.Beep == 'N'; }},
      {"beep = On ; loud", {}, [](const ConfigRun& r) { return r.settings.Beep == 'Y'; }},
      {"Beep = yes", ConfigError::IllegalValue, [](const ConfigRun& r) { return r.settings.Beep == 'Y'; }},
      {"Beep = \"off\"", ConfigError::IllegalValue, nullptr},
      {"Beep off", ConfigError::SyntaxError, nullptr},
      {"Beeps = off", ConfigError::InvalidKeyword, nullptr},
      {"= 5", ConfigError::InvalidKeyword, nullptr},
      {"ColorTitle = 0x1F", {}, [&](const ConfigRun& r) { return title(r) == 0x1F; }},
      {"ColorTitle = 0x1F ; comment", {}, [&](const ConfigRun& r) { return title(r) == 0x1F; }},
      {"ColorTitle=0x1f;x", {}, [&](const ConfigRun& r) { return title(r) == 0x1F; }},
      {"ColorTitle = 017", {}, [&](const ConfigRun& r) { return title(r) == 15; }},
      {"ColorTitle = 255", {}, [&](const ConfigRun& r) { return title(r) == 255; }},
      {"ColorTitle = 256", ConfigError::IllegalValue, [&](const ConfigRun& r) { return title(r) == 0x70; }},
      {"ColorTitle = 0x1F junk", ConfigError::SyntaxError, [&](const ConfigRun& r) { return title(r) == 0x70; }},
      {"ColorTitle = 08", ConfigError::SyntaxError, nullptr},
      {"ColorTitle = -1", ConfigError::IllegalValue, nullptr},
      {"ColorTitle =", ConfigError::SyntaxError, [&](const ConfigRun& r) { return title(r) == 0x70; }},
      {"ColorTitle = 99999999999999999999", ConfigError::IllegalValue, nullptr},
      {"ColorHelpSelected = 0x4F", {}, [](const ConfigRun& r) { return r.colours[Colour::helpSelected] == 0x4F; }},
      {"FitPatch = ON", {}, [](const ConfigRun& r) { return r.settings.FitPatch == 'Y'; }},
      {"HorizontalStep = 0", ConfigError::IllegalValue, nullptr},
      {"HorizontalStep = 128", {}, [](const ConfigRun& r) { return r.settings.HorizontalStep == 128; }},
      {"HorizontalStep = 129", ConfigError::IllegalValue, nullptr},
      {"LabelChars = \"ab\"", ConfigError::IllegalValue, nullptr},
      {"LabelChars = \"abc\" trailing words", {}, [](const ConfigRun& r) { return std::strcmp(r.settings.LabelChars, "abc") == 0; }},
      {"LabelChars = abc", ConfigError::IllegalValue, nullptr},
      {"LabelChars = \"abc", ConfigError::SyntaxError, nullptr},
      {"LabelChars = \"" + std::string(48, 'x') + "\"", {}, [](const ConfigRun& r) { return std::strlen(r.settings.LabelChars) == 48; }},
      {"LabelChars = \"" + std::string(49, 'x') + "\"", ConfigError::IllegalValue, nullptr},
      {"LineFeed = CR", {}, [](const ConfigRun& r) { return r.settings.LineFeed == 1; }},
      {"LineFeed = lf", {}, [](const ConfigRun& r) { return r.settings.LineFeed == 2; }},
      {"LineFeed = CrLf", {}, [](const ConfigRun& r) { return r.settings.LineFeed == 0; }},
      {"LineFeed = NULL", ConfigError::IllegalValue, nullptr},
      {"StartMode = code", {}, [](const ConfigRun& r) { return r.settings.StartMode == 'C'; }},
      {"PositionBar = PERCENT", {}, [](const ConfigRun& r) { return r.settings.PositionBar == 'P'; }},
      {"AfterSaveState = quit", {}, [](const ConfigRun& r) { return r.settings.AfterSaveState == 'A'; }},
      {"AfterSaveState = EXIT", {}, [](const ConfigRun& r) { return r.settings.AfterSaveState == 'E'; }},
      {"Wrap = on", {}, [](const ConfigRun& r) { return r.settings.Wrap == 'Y'; }},
      {"Tabs = off", {}, [](const ConfigRun& r) { return r.settings.Tabs == 'N'; }},
  };
  TempDir dir;
  for (const Case& c : cases) {
    ConfigRun r = ReadText(dir, "[ZarnIni 5.03]\n" + c.line + "\n");
    if (c.error) {
      // Must be an ASSERT: the next line indexes errors[0], which does not exist if nothing was
      // reported.
      ASSERT_EQ(r.errors.size(), 1u) << c.line;
      EXPECT_EQ(r.errors[0], (Reported{*c.error, 2})) << c.line;
    } else {
      EXPECT_TRUE(r.errors.empty()) << c.line;
    }
    // Calling an empty std::function throws, so rows with a null check are skipped here.
    if (c.check) {
      EXPECT_TRUE(c.check(r)) << c.line;
    }
  }
}

// Blank lines, comments and the header all count towards the line number, and a line of a megabyte
// still counts as one. Were it read in pieces that each counted, every later number in the
// expected list would shift.
TEST(ConfigFile, LineNumbersCountEveryLineAndALongLineOnce) {
  TempDir dir;
  std::string longLine = "ColorTitle = 0x1F" + std::string(190, ' ');  // 207 characters
  std::string megabyte(1 << 20, 'x');
  ConfigRun r = ReadText(dir,
                         "; comment before the header\n"
                         "\n"
                         "   \t\n"
                         "  [ZarnIni 5.03]  \r\n"
                         "Beep = off\r\n"
                         "Colour = 1\n"
                         "; Beep = bad\n"
                         + longLine + "\n"
                         "Wrap = sideways\n"
                         "Tabs\n"
                         + megabyte + "\n"
                         "ColorMenu = 0x1F" + std::string(200, ' ') + "junk\n"
                         "ColorKeyNumber = 0x1F ; " + megabyte + "\n"
                         "; " + megabyte + "\n"
                         "StartMode = HEX");  // no final line feed
  EXPECT_EQ(r.errors, (std::vector<Reported>{{ConfigError::InvalidKeyword, 6},
                                             {ConfigError::IllegalValue, 9},
                                             {ConfigError::SyntaxError, 10},
                                             {ConfigError::SyntaxError, 11},
                                             {ConfigError::SyntaxError, 12}}));
  EXPECT_EQ(r.settings.Beep, 'N');
  EXPECT_EQ(r.colours[Colour::title], 0x1F);
  EXPECT_EQ(r.colours[Colour::menu], 0x30);
  EXPECT_EQ(r.colours[Colour::keyNumber], 0x1F);
  // The last line counts although the file ends without a line feed.
  EXPECT_EQ(r.settings.StartMode, 'H');
}

// The first line that is neither blank nor a comment must be the header, in exact case and with
// nothing but blanks around it. Otherwise one error is given and reading stops, even if a correct
// header follows later.
TEST(ConfigFile, HeaderMustComeFirstExactly) {
  TempDir dir;
  struct Case {
    std::string text;
    int line;
  };
  // The expected number is that of the offending line, or of the last line read when the file ends
  // without a header: 2 for a comment and a blank line, 0 for an empty file.
  const Case cases[] = {
      {"[zarnini 5.03]\nBeep = off\n", 1},
      {"; only comments\n\n", 2},
      {"", 0},
      {"\nBeep = off\n[ZarnIni 5.03]\n", 2},
      {"[ZarnIni 5.03] extra\nBeep = off\n", 1},
  };
  for (const Case& c : cases) {
    ConfigRun r = ReadText(dir, c.text);
    EXPECT_EQ(r.errors, (std::vector<Reported>{{ConfigError::InvalidHeader, c.line}})) << c.text;
    EXPECT_EQ(r.settings.Beep, 'Y') << c.text;  // nothing was read
  }
}

// No zarn.INI is written to the scenario's directory, so the values checked are those the program
// starts with by itself.
TEST(ConfigFile, MissingFileKeepsDefaultsQuietly) {
  Scenario s;
  std::string f = s.dir.Write("f.txt", "text\n");
  s.console.Then([&] {
    const Program& p = s.p();
    EXPECT_EQ(p.ViewMode, ModeText);
    EXPECT_EQ(p.settings.Beep, 'Y');
    EXPECT_EQ(p.screen.viewLeft, 1);
    EXPECT_EQ(p.screen.viewWidth, 79);
    EXPECT_EQ(p.code.labelLimit, 35);
  });
  s.console.Key(KeyF(10));
  EXPECT_EQ(s.Run({f}), "");
  EXPECT_EQ(s.console.beeps(), 0);
}

// Each error message holds the program until one key is pressed, so two bad lines need two keys
// before the view appears. The good lines around them still take effect.
TEST(ConfigFile, ErrorsCostOneKeyEachAndGlobalSettingsApply) {
  Scenario s;
  s.dir.Write("zarn.INI",
              "[ZarnIni 5.03]\n"
              "StartMode = Hex\n"
              "Beep = yes\n"
              "PositionBar = Right\n"
              "LabelChars = \"xyz\"\n"
              "Nothing = 1\n");
  std::string f = s.dir.Write("f.bin", "abc");
  s.console.Then([&] {
    EXPECT_NE(s.console.ScreenText().find("Error in ini-file: illegal value on line 3"), std::string::npos);
  });
  s.console.Key('x');
  s.console.Then([&] {
    EXPECT_NE(s.console.ScreenText().find("Error in ini-file: invalid keyword on line 6"), std::string::npos);
  });
  s.console.Key('x');
  s.console.Then([&] {
    const Program& p = s.p();
    EXPECT_EQ(p.ViewMode, ModeHex);
    EXPECT_EQ(p.screen.viewLeft, 0);
    EXPECT_EQ(p.screen.viewWidth, 79);
    EXPECT_EQ(p.screen.keyNumberShift, 1);
    // The capitals come from applying the settings to the program: ReadConfigFile alone keeps
    // "abc" as written, as the assignment table shows.
    EXPECT_STREQ(p.settings.LabelChars, "XYZ");
    // The limit is the last index into the label characters, so three characters give 2.
    EXPECT_EQ(p.code.labelLimit, 2);
    EXPECT_EQ(s.Row(1).substr(2, 9), "00000000:");
  });
  s.console.Key(KeyF(10));
  EXPECT_EQ(s.Run({f}), "");
}

// With AUTO the file's own bytes decide, while explicit values win over them: the last row forces
// CR on a file with bare line feeds. The terminator codes are 0 for CR LF, 1 for CR and 2 for LF.
TEST(ConfigFile, PerFileSettingsFollowTheFirstBytes) {
  struct Case {
    std::string ini;
    std::string bytes;
    char wrap, tabs;
    int terminator;
  };
  // The first row passes a length because its bytes include a zero, which would otherwise end the
  // string early.
  const Case cases[] = {
      {"Wrap = AUTO", std::string("MZ\x90\x00more", 7), 'Y', 'N', 0},
      {"Wrap = AUTO", "plain text\r\nline\r\n", 'N', 'Y', 0},
      {"LineFeed = AUTO", "first line\rsecond\r", 'N', 'Y', 1},
      {"LineFeed = AUTO", "unix\nlines\n", 'N', 'Y', 2},
      {"LineFeed = CR\nTabs = OFF\nWrap = ON", "unix\nlines\n", 'Y', 'N', 1},
  };
  for (const Case& c : cases) {
    // A fresh scenario for each row gives it its own directory, ini file and program state.
    Scenario s;
    s.dir.Write("zarn.INI", "[ZarnIni 5.03]\n" + c.ini + "\n");
    std::string f = s.dir.Write("f", c.bytes);
    s.console.Then([&] {
      const TextViewState& t = s.p().text;
      EXPECT_EQ(t.TextWrap, c.wrap) << c.ini << " / " << c.bytes;
      EXPECT_EQ(t.TextTabs, c.tabs) << c.ini << " / " << c.bytes;
      EXPECT_EQ(t.LineTerminator, c.terminator) << c.ini << " / " << c.bytes;
      // Wrapped text is as wide as the view; unwrapped text uses a fixed width of 296.
      EXPECT_EQ(t.TextLineWidth, c.wrap == 'Y' ? s.p().screen.viewWidth : 296);
    });
    s.console.Key(KeyF(10));
    s.Run({f});
  }
}

TEST(ConfigFile, ShippedExampleSetsEveryKeywordToItsDefault) {
  std::string path = SourceData("zarn.INI");
  ConfigRun r;
  std::vector<Reported> errors;
  // Stops the test if the file cannot be read, since untouched settings would equal the defaults
  // and the comparisons below would pass without proving anything.
  ASSERT_TRUE(ReadConfigFile(path, r.settings, r.colours,
                             [&](ConfigError e, int line) { errors.push_back({e, line}); }));
  EXPECT_TRUE(errors.empty());
  Settings defaults;
  EXPECT_EQ(r.settings.Beep, defaults.Beep);
  EXPECT_EQ(r.settings.PositionBar, defaults.PositionBar);
  EXPECT_EQ(r.settings.StartMode, defaults.StartMode);
  EXPECT_EQ(r.settings.Wrap, defaults.Wrap);
  EXPECT_EQ(r.settings.Tabs, defaults.Tabs);
  EXPECT_EQ(r.settings.HorizontalStep, defaults.HorizontalStep);
  EXPECT_EQ(r.settings.AfterSaveState, defaults.AfterSaveState);
  EXPECT_EQ(r.settings.LineFeed, defaults.LineFeed);
  EXPECT_EQ(r.settings.FitPatch, defaults.FitPatch);
  EXPECT_EQ(r.settings.Mouse, defaults.Mouse);
  EXPECT_STREQ(r.settings.LabelChars, defaults.LabelChars);
  ColourTable colours;
  for (int i = 0; i < ColourRoleCount; ++i) EXPECT_EQ(r.colours.attr[i], colours.attr[i]) << i;

  // Every keyword is assigned.
  const std::set<std::string> keywords = {
      "LabelChars", "Beep", "PositionBar", "StartMode", "Wrap", "Tabs", "HorizontalStep",
      "AfterSaveState", "LineFeed", "Code64", "Mouse", "ColorNormal", "ColorHighlight", "ColorBlock", "ColorEdited",
      "ColorAppended", "ColorMessage", "ColorProcessing", "ColorTitle", "ColorKeyNumber",
      "ColorKeyLabelLit", "ColorKeyLabel", "ColorPositionBar", "ColorDialog", "ColorDialogBright",
      "ColorDialogInput", "ColorMenu", "ColorMenuItem", "ColorMenuSelected", "ColorHelpMenu",
      "ColorHelpItem", "ColorHelpSelected", "FitPatch"};
  // Ties the list above to the program's own count, so a newly added setting fails here until it
  // is listed and given a line in the shipped file.
  ASSERT_EQ(keywords.size(), static_cast<size_t>(ConfigSettingCount));
  // Comparing values cannot show that a keyword is absent, because an unassigned setting also
  // holds its default. The names are therefore collected from the text itself.
  std::set<std::string> assigned;
  std::string text = ReadFileBytes(path);
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    // A last line without a line feed runs to the end of the text; at then passes the size and
    // ends the loop.
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    at = end + 1;
    size_t k = line.find_first_not_of(" \t");
    if (k == std::string::npos || line[k] == ';' || line[k] == '[') continue;
    // The keyword is the leading run of letters and digits, so "Beep = on" gives "Beep". The cast
    // in the loop is needed because isalnum is undefined for negative char values.
    size_t e = k;
    while (e < line.size() && std::isalnum(static_cast<unsigned char>(line[e]))) ++e;
    assigned.insert(line.substr(k, e - k));
  }
  // Equality works both ways: a keyword left out fails, and so does a name that is not in the list
  // or is spelled in another case.
  EXPECT_EQ(assigned, keywords);
}

}  // namespace zarn::test
