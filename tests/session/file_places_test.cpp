/*
 * Checks where the program looks for its help and configuration files and what its information
 * options answer. The path functions take the program path or environment values as arguments, so
 * tables and a temporary directory can drive them without touching the real home directory. The
 * configuration test runs the whole program instead: keys and checks are queued on the scripted
 * console first, and Run then plays them in order.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include "session/command_help.h"
#include "session/file_places.h"
#include "support/harness.h"

namespace zarn::test {

namespace {

// Writes a file, making its directories first.
std::string WriteAt(const std::string& path, const std::string& text) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

// StartMode is used because it shows up in ViewMode, so a test can tell which of two files was
// read.
std::string StartModeIni(const char* mode) { return std::string("[ZarnIni 5.03]\nStartMode = ") + mode + "\n"; }

}  // namespace

// XDG_CONFIG_HOME counts when it is an absolute path, otherwise HOME with .config appended. A
// trailing slash is not doubled, and with no absolute directory at all the result is empty,
// meaning there is no per-user file.
TEST(FilePlaces, UserConfigFileFollowsXdgConfigHomeThenHome) {
  struct Case {
    const char* xdg;
    const char* home;
    std::string expected;
  };
  const Case cases[] = {
      {"/x/cfg", "/home/u", "/x/cfg/zarn/zarn.INI"},
      {"/x/cfg/", "/home/u", "/x/cfg/zarn/zarn.INI"},
      {nullptr, "/home/u", "/home/u/.config/zarn/zarn.INI"},
      {"", "/home/u/", "/home/u/.config/zarn/zarn.INI"},
      {"relative/cfg", "/home/u", "/home/u/.config/zarn/zarn.INI"},  // a relative directory is ignored
      {nullptr, "/", "/.config/zarn/zarn.INI"},
      {nullptr, nullptr, ""},
      {nullptr, "relative", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(UserConfigFile(c.xdg, c.home), c.expected)
        << (c.xdg ? c.xdg : "(unset)") << " / " << (c.home ? c.home : "(unset)");
}

TEST(FilePlaces, HelpFileBesideTheProgramThenInTheInstalledDataDirectory) {
  TempDir d;
  const std::string program = d.File("bin/zarn");
  const std::string beside = d.File("bin/zarn.HLP");
  const std::string installed = d.File("share/zarn/zarn.HLP");
  // The second place is found from the directory above the program's own: bin/zarn leads to
  // share/zarn/zarn.HLP.
  EXPECT_EQ(HelpFilePlaces(program), (std::vector<std::string>{beside, installed}));
  EXPECT_EQ(FindHelpFile(program), beside);  // neither: the one whose absence help reports
  WriteAt(installed, "[ZarnHelp 5.01]\n[End]\n");
  EXPECT_EQ(FindHelpFile(program), installed);
  std::filesystem::create_directories(beside);  // a directory is no help file
  EXPECT_EQ(FindHelpFile(program), installed);
  // The empty directory has to go first, because a file can't be created under the same name.
  std::filesystem::remove(beside);
  WriteAt(beside, "[ZarnHelp 5.01]\n[End]\n");
  EXPECT_EQ(FindHelpFile(program), beside);
}

// The per-user file wins over the one beside the program; the information
// screen names the file read.
TEST(FilePlaces, PerUserConfigurationFirstAndTheInformationScreenNamesIt) {
  struct Case {
    const char* name;
    // An empty optional means that the file is not written at all.
    std::optional<std::string> user, beside;
    bool userIsDirectory;
    uint8_t mode;
    bool userInUse;
  };
  const Case cases[] = {
      {"both", StartModeIni("CODE"), StartModeIni("HEX"), false, ModeCode, true},
      {"only beside", std::nullopt, StartModeIni("HEX"), false, ModeHex, false},
      {"only per-user", StartModeIni("CODE"), std::nullopt, false, ModeCode, true},
      {"per-user not a file", std::nullopt, StartModeIni("HEX"), true, ModeHex, false},
      {"neither", std::nullopt, std::nullopt, false, ModeText, false},
  };
  for (const Case& c : cases) {
    Scenario s;
    const std::string user = s.dir.File("home/.config/zarn/zarn.INI");
    // Set before Run, so that the lookup goes to the temporary home directory and not to that of
    // the user running the tests.
    s.p().userConfigFile = user;
    if (c.user) WriteAt(user, *c.user);
    // Puts a directory at the very path of the file, so that a mere test for existence would
    // choose it wrongly.
    if (c.userIsDirectory) std::filesystem::create_directories(user);
    if (c.beside) s.dir.Write("zarn.INI", *c.beside);
    // The same precedence as the program's: per-user file, then the one beside the program, then
    // none.
    const std::string expected = c.userInUse ? user : c.beside ? s.dir.File("zarn.INI") : "";
    std::string f = s.dir.Write("f.bin", "abc");
    s.console.Then([&] {
      EXPECT_EQ(s.p().ViewMode, c.mode) << c.name;
      EXPECT_EQ(s.p().configFileName, expected) << c.name;
    });
    s.console.Key(KeyF(1));
    s.console.Then([&] {
      std::string shown = expected.empty() ? "Config:   none, the built-in settings" : "Config:   " + expected;
      EXPECT_NE(s.console.ScreenText().find(shown), std::string::npos) << c.name << "\n" << s.console.ScreenText();
    });
    s.console.Keys({KeyEsc, KeyF(10)});
    s.Run({f});
  }
}

// Arguments are scanned from the left and the first information option decides, so "--version -h"
// gives Version. A wrong option before it ends the scan with None. Matching is exact: "-H" and
// "--helpme" don't count.
TEST(CommandHelp, HelpAndVersionOptionsUnlessAWrongOptionComesFirst) {
  struct Case {
    std::vector<std::string> args;
    InfoOption expected;
  };
  const Case cases[] = {
      {{"zarn", "-h"}, InfoOption::Help},
      {{"zarn", "file.bin", "--help"}, InfoOption::Help},
      {{"zarn", "-FS=x.sav", "--version"}, InfoOption::Version},
      {{"zarn", "--version", "-h"}, InfoOption::Version},
      {{"zarn", "-x", "--help"}, InfoOption::None},  // the usage error comes first
      {{"zarn", "--helpme"}, InfoOption::None},
      {{"zarn", "-H"}, InfoOption::None},
      {{"zarn", "file.bin"}, InfoOption::None},
      {{"zarn"}, InfoOption::None},
  };
  for (const Case& c : cases) {
    std::string line;
    for (const auto& a : c.args) line += a + " ";
    EXPECT_EQ(FindInfoOption(c.args), c.expected) << line;
  }
  EXPECT_EQ(VersionText(), "zarn 5.03\n");
}

TEST(CommandHelp, HelpTextNamesThePlacesAndWhichAreUsed) {
  TempDir d;
  const std::string program = d.File("bin/zarn");
  const std::string user = d.File("cfg/zarn/zarn.INI");
  WriteAt(d.File("share/zarn/zarn.HLP"), "[ZarnHelp 5.01]\n[End]\n");
  WriteAt(user, "[ZarnIni 5.03]\n");
  WriteAt(d.File("bin/zarn.INI"), "[ZarnIni 5.03]\n");
  const std::string text = HelpText(program, user);
  // rfind with start position 0 can match just at the beginning, so this checks that the text
  // starts with the usage line.
  EXPECT_EQ(text.rfind("Usage: zarn [-FS=NAME] [FILE|PATTERN]...\n", 0), 0u) << text;
  // The closing line feeds tie each remark to its own path. Both configuration files exist here,
  // so the one beside the program must be listed as present but not used.
  for (const std::string& expected : std::vector<std::string>{"  -h, --help ", "  --version ", "  -FS=NAME ", "  " + d.File("bin/zarn.HLP") + " (not present)\n",
        "  " + d.File("share/zarn/zarn.HLP") + " (in use)\n", "  " + user + " (in use)\n",
        "  " + d.File("bin/zarn.INI") + " (present, not used)\n", "Exit status: 0 "})
    EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
}

}  // namespace zarn::test
