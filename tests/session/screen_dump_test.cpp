#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "platform/file_io.h"
#include "platform/print_command.h"
#include "session/screen_dump.h"
#include "support/harness.h"

namespace zarn::test {

namespace {

std::string Lines(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += "row " + std::to_string(i) + "\tof the dump\n";
  return s;
}

// The view rows as the dump must write them.
std::string ExpectedDump(const Scenario& s) {
  const Program& p = *s.program;
  std::string out;
  for (int r = 1; r <= p.screen.geo.viewRows; ++r) {
    std::string row = s.console.RowText(r, p.screen.viewLeft, p.screen.viewWidth);
    for (char& c : row)
      if (static_cast<unsigned char>(c) < 0x20) c = ' ';
    out += row + "\n";
  }
  return out;
}

// Alt-P, typing the name over the offered one, Enter.
void DumpKeys(Scenario& s, const std::string& name) {
  s.console.Key(KeyAltP);
  s.console.Type(name);
  s.console.Key(KeyEnter);
}

// Puts `dir` first in PATH for the life of the object (one test process each).
struct PathOverride {
  explicit PathOverride(const std::string& value) {
    const char* old = std::getenv("PATH");
    saved = old ? old : "";
    ::setenv("PATH", value.c_str(), 1);
  }
  ~PathOverride() { ::setenv("PATH", saved.c_str(), 1); }
  std::string saved;
};

}  // namespace

TEST(ScreenDump, RowTextReplacesControlCharacters) {
  Cell cells[5] = {{'A', 7}, {0x07, 7}, {0x00, 0x1B}, {0xB3, 7}, {' ', 7}};
  std::string out = "x";
  FormatDumpRow(cells, 5, out);
  EXPECT_EQ(out, "xA  \xB3 \n");
  EXPECT_TRUE(IsPrinterName("PRN"));
  EXPECT_TRUE(IsPrinterName("prn"));
  EXPECT_FALSE(IsPrinterName("PRN.txt"));
}

TEST(ScreenDump, AppendTwiceThenOverwrite) {
  Scenario s;
  std::string f = s.dir.Write("f.txt", Lines(200) + "bell \x07 here\n");
  std::string out = s.dir.File("dump.txt");
  std::string screen1, screen2;
  DumpKeys(s, out);  // a new file: no question
  s.console.Then([&] { screen1 = ExpectedDump(s); });
  s.console.Key(KeyCtrlEnd);
  DumpKeys(s, out);
  s.console.Then([&] {
    EXPECT_NE(s.console.ScreenText().find(" File exist... "), std::string::npos);
    EXPECT_NE(s.console.ScreenText().find("        Append"), std::string::npos);
  });
  s.console.Key(KeyEnter);  // Append is highlighted first
  s.console.Then([&] {
    screen2 = ExpectedDump(s);
    EXPECT_EQ(s.dir.Read("dump.txt"), screen1 + screen2);
  });
  s.console.Key(KeyAltP);
  s.console.Key(KeyEnter);  // the name is remembered
  s.console.Keys({KeyDown, KeyEnter});  // Overwrite
  s.console.Key(KeyF(10));
  EXPECT_EQ(s.Run({f}), "");
  std::string dump = s.dir.Read("dump.txt");
  EXPECT_EQ(dump, screen2);
  EXPECT_NE(dump.find("bell   here"), std::string::npos);
  EXPECT_EQ(std::count(dump.begin(), dump.end(), '\n'), s.p().screen.geo.viewRows);
  // The position bar in column 0 is not part of the output: rows start at column 1.
  EXPECT_EQ(dump.substr(0, 6), s.console.RowText(1, 1, 6));
  EXPECT_EQ(s.console.beeps(), 0);
}

TEST(ScreenDump, CancelAndRefusals) {
  Scenario s;
  std::string f = s.dir.Write("f.txt", Lines(5));
  std::string existing = s.dir.Write("old.txt", "keep me\n");
  std::string readOnly = s.dir.Write("ro.txt", "read only\n");
  ASSERT_EQ(::chmod(readOnly.c_str(), 0444), 0);
  DumpKeys(s, existing);
  s.console.Keys({KeyDown, KeyDown, KeyEnter});  // Cancel
  DumpKeys(s, existing);
  s.console.Key(KeyEsc);  // Esc in the question
  s.console.Key(KeyAltP);
  s.console.Key(KeyEsc);  // Esc in the name prompt
  s.console.Then([&] {
    EXPECT_EQ(s.dir.Read("old.txt"), "keep me\n");
    EXPECT_EQ(s.console.beeps(), 0);
    EXPECT_EQ(s.console.ScreenText().find("Can't open file"), std::string::npos);
  });
  DumpKeys(s, readOnly);
  s.console.Then([&] { EXPECT_NE(s.console.ScreenText().find("Can't open file"), std::string::npos); });
  s.console.Key(KeyEsc);
  DumpKeys(s, s.dir.path());  // a directory
  s.console.Then([&] { EXPECT_NE(s.console.ScreenText().find("Can't open file"), std::string::npos); });
  s.console.Key(KeyEsc);
  DumpKeys(s, f);  // the viewed file
  s.console.Then([&] {
    EXPECT_NE(s.console.ScreenText().find("Can't overwrite the viewed file"), std::string::npos);
  });
  s.console.Key(KeyEsc);
  DumpKeys(s, "/dev/full");  // every write fails
  s.console.Then([&] { EXPECT_NE(s.console.ScreenText().find("Write error"), std::string::npos); });
  s.console.Key(KeyEsc);
  s.console.Then([&] { EXPECT_EQ(s.console.ScreenText().find("Write error"), std::string::npos); });
  s.console.Key(KeyF(10));
  EXPECT_EQ(s.Run({f}), "");
  EXPECT_EQ(s.dir.Read("ro.txt"), "read only\n");
  EXPECT_EQ(s.dir.Read("f.txt"), Lines(5));
  EXPECT_EQ(s.p().dumpFileName, "/dev/full");
}

TEST(ScreenDump, PrinterGoesToThePrintCommand) {
  TempDir bin;
  std::string printed = bin.File("printed");
  std::string lpr = bin.Write("lpr", "#!/bin/sh\nexec /bin/cat > '" + printed + "'\n");
  ASSERT_EQ(::chmod(lpr.c_str(), 0755), 0);
  EXPECT_EQ(printer::FindPrintCommand("::" + bin.path() + ":/nonexistent"), lpr);
  EXPECT_EQ(printer::FindPrintCommand("/nonexistent:"), "");

  PathOverride path(bin.path());
  Scenario s;
  std::string f = s.dir.Write("f.txt", Lines(50));
  std::string expected;
  s.console.Key(KeyAltP);
  s.console.Key(KeyEnter);  // the default name PRN
  s.console.Then([&] { expected = ExpectedDump(s); });
  s.console.Key(KeyF(10));
  EXPECT_EQ(s.Run({f}), "");
  EXPECT_EQ(s.p().dumpFileName, "PRN");
  EXPECT_EQ(ReadFileBytes(printed), expected);
  EXPECT_EQ(s.console.beeps(), 0);
}

// A print command that takes its time keeps neither the keyboard nor the
// signals waiting: Esc gives up the wait and the command prints on its own.
TEST(ScreenDump, EscStopsWaitingForASlowPrintCommand) {
  TempDir bin;
  std::string printed = bin.File("printed");
  std::string lpr = bin.Write("lpr", "#!/bin/sh\n/bin/cat > '" + printed + ".part'\n"
                                     "/bin/mv '" + printed + ".part' '" + printed + "'\nexec /bin/sleep 10\n");
  ASSERT_EQ(::chmod(lpr.c_str(), 0755), 0);
  PathOverride path(bin.path());
  Scenario s;
  std::string f = s.dir.Write("f.txt", Lines(50));
  std::string expected;
  s.console.Then([&] { expected = ExpectedDump(s); });
  s.console.Keys({KeyAltP, KeyEnter});
  s.console.TypeAhead(KeyEsc);  // pressed while the program waits for the command
  s.console.Then([&] { EXPECT_EQ(s.console.beeps(), 0); });
  s.console.Key(KeyF(10));
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(s.Run({f}), "");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(8));
  for (int i = 0; i < 500 && fileio::Stat(printed).kind == FileKind::Missing; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(ReadFileBytes(printed), expected);  // its input was complete and closed
}

TEST(ScreenDump, PrinterFailures) {
  TempDir bin;
  {
    // No print command at all.
    PathOverride path(bin.path());
    Scenario s;
    std::string f = s.dir.Write("f.txt", Lines(5));
    s.console.Keys({KeyAltP, KeyEnter});
    s.console.Then([&] { EXPECT_NE(s.console.ScreenText().find("Can't open file"), std::string::npos); });
    s.console.Keys({KeyEsc, KeyF(10)});
    s.Run({f});
  }
  {
    // A command that reads nothing and fails.
    std::string lpr = bin.Write("lpr", "#!/bin/sh\nexit 1\n");
    ASSERT_EQ(::chmod(lpr.c_str(), 0755), 0);
    PathOverride path(bin.path());
    EXPECT_EQ(printer::PrintText(std::string(1 << 20, 'x'), bin.path(), [] { return false; }),
              printer::PrintResult::Failed);
    Scenario s;
    std::string f = s.dir.Write("f.txt", Lines(5));
    s.console.Keys({KeyAltP, KeyEnter});
    s.console.Then([&] { EXPECT_NE(s.console.ScreenText().find("Write error"), std::string::npos); });
    s.console.Keys({KeyEsc, KeyF(10)});
    s.Run({f});
  }
}

}  // namespace zarn::test
