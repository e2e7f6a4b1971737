/*
 * Queues a whole session on a virtual console, then runs the program and checks its screen, files,
 * returned text and exit status. Keys, resizes, breaks and Then checks are played back in the
 * order they were queued, so a Then sees the screen as the input before it left it. Script calls
 * therefore have to come before Run, which returns the closing message, or an empty string for a
 * quiet end. Option parsing, path building and the mode choice are called directly instead, the
 * last after Open has set up a screen and a file.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <functional>

#include "platform/file_io.h"
#include "session/startup.h"
#include "support/harness.h"

namespace zarn::test {

TEST(Options, StateFileOptionAndUsage) {
  // remaining counts the program name too: "zarn -FS=x.sav file.bin" loses its option and leaves
  // 2. flags is 1 in the one row where a state file is named and no file name is left; adding
  // file.bin to such a line gives 0.
  struct Case {
    std::vector<std::string> args;
    int flags;
    bool usage;
    std::string saveName;
    size_t remaining;
  };
  const Case cases[] = {
      {{"zarn", "-fs=my.sav"}, 1, false, "my.sav", 1},
      {{"zarn", "-FS=x.sav", "file.bin"}, 0, false, "x.sav", 2},
      {{"zarn", "file.bin"}, 0, false, "ZARN.SAV", 2},
      {{"zarn", "-?"}, 0, true, "ZARN.SAV", 2},
      {{"zarn", "-FS=", "file.bin"}, 0, true, "ZARN.SAV", 3},
      {{"zarn", "a", "-X"}, 0, true, "ZARN.SAV", 3},
      {{"zarn", "/abs/path"}, 0, false, "ZARN.SAV", 2},
  };
  for (const Case& c : cases) {
    // ParseOptions removes the options it takes from the vector it is given, so each row works on
    // a copy.
    std::vector<std::string> args = c.args;
    std::string saveName = "ZARN.SAV";
    bool usage = false;
    int flags = ParseOptions(args, saveName, usage);
    EXPECT_EQ(usage, c.usage) << c.args[1];
    // After a usage error the flags and the argument list are left uncompared, so those columns
    // carry no weight in the usage rows. The state file name still counts: an empty "-FS=" must
    // leave the default in place.
    if (!usage) {
      EXPECT_EQ(flags, c.flags) << c.args[1];
      EXPECT_EQ(args.size(), c.remaining) << c.args[1];
    }
    EXPECT_EQ(saveName, c.saveName) << c.args[1];
  }
}

TEST(Options, UsageTextIsPrintedBeforeAnythingIsDrawn) {
  Scenario s;
  EXPECT_EQ(s.Run({"-X"}), "\n Available option:\n\t-FS=<filesave>\n");
  // The user's screen is saved before the first drawing, so an unsaved screen shows that the run
  // ended ahead of it.
  EXPECT_FALSE(s.console.saved());
}

TEST(Startup, ProgramFilePath) {
  // A path without an extension gets the suffix appended, while an existing one such as .exe is
  // replaced by it.
  EXPECT_EQ(ProgramFilePath("/usr/bin/zarn", ".INI"), "/usr/bin/zarn.INI");
  EXPECT_EQ(ProgramFilePath("C:/Z/ZARN.exe", ".HLP"), "C:/Z/ZARN.HLP");
}

TEST(Startup, UnsupportedScreenSizes) {
  // Each pair fails in one dimension only: 20 rows is one below the minimum of 21, and 79 columns
  // one below 80. At start-up this is fatal, unlike a later resize, which falls back to the
  // minimum layout.
  for (auto [rows, cols] : {std::pair{20, 80}, std::pair{25, 79}}) {
    Scenario s(rows, cols);
    std::string f = s.dir.Write("f", "x");
    EXPECT_EQ(s.Run({f}), "Unsupported videomode\n");
    EXPECT_FALSE(s.console.saved());
  }
  // Larger than the largest mode: the program uses 76 x 132 and leaves the rest.
  Scenario big(90, 200);
  std::string f = big.dir.Write("f", "x");
  big.console.Key(KeyF(10));
  EXPECT_EQ(big.Run({f}), "");
  EXPECT_EQ(big.p().screen.geo.screenRows, 76);
  EXPECT_EQ(big.p().screen.geo.screenCols, 132);
  EXPECT_EQ(big.console.At(0, 140).ch, ' ');
  EXPECT_EQ(big.console.At(0, 131).ch, 0xB1);  // the title row ends at column 131
  EXPECT_EQ(big.Row(75)[1], '1');  // the key-number row is row 75
  EXPECT_EQ(big.console.At(80, 0).ch, ' ');
}

TEST(Startup, TitleLine) {
  Scenario s(25, 132);
  std::string f = s.dir.Write("a-rather-long-name.bin", "x");
  s.console.Then([&] {
    std::string row = s.Row(0);
    // The name field holds 12 characters from column 5; a longer name is cut there and the \x10 in
    // column 17 marks the cut.
    EXPECT_EQ(row.substr(5, 13), std::string("a-rather-lon\x10"));
    EXPECT_EQ(row.substr(60, 20), "\xBA Zarn 5.03 by ZDT. ");
    // The fill runs from column 80 to the right edge: 132 - 80 = 52 cells.
    EXPECT_EQ(row.substr(80), std::string(52, '\xB1'));
    EXPECT_EQ(s.console.AttrAt(0, 70), s.p().screen.colours[Colour::title]);
  });
  s.console.Key(KeyF(10));
  s.Run({f});
}

TEST(Startup, MissingFileIsCreatedWithCOrEndsQuietly) {
  {
    Scenario s;
    std::string f = s.dir.File("new.bin");
    s.console.Then([&] {
      EXPECT_NE(s.console.ScreenText().find("File not found"), std::string::npos);
      EXPECT_NE(s.console.ScreenText().find(" Press 'C' for create "), std::string::npos);
    });
    // The prompt shows a capital C, but the lower-case key must create the file as well. The new
    // file is then left open for writing.
    s.console.Keys({'c', KeyF(10)});
    EXPECT_EQ(s.Run({f}), "");
    EXPECT_EQ(fileio::Stat(f).kind, FileKind::Regular);
    EXPECT_EQ(s.p().file.access, FileAccess::OpenForWrite);
  }
  {
    Scenario s;
    std::string f = s.dir.File("new.bin");
    // Any key other than C declines; x stands for them here. The run must end without leaving an
    // empty file behind.
    s.console.Key('x');
    EXPECT_EQ(s.Run({f}), "");
    EXPECT_EQ(fileio::Stat(f).kind, FileKind::Missing);
    EXPECT_TRUE(s.console.restored());
  }
}

TEST(Startup, DirectoriesAndFifosGetAMessageAndNeverHang) {
  Scenario s;
  s.console.Then([&] { EXPECT_NE(s.console.ScreenText().find("Can't open a directory"), std::string::npos); });
  s.console.Key(KeyEsc);
  EXPECT_EQ(s.Run({s.dir.path()}), "");
  Scenario f;
  std::string fifo = f.dir.File("pipe");
  // Opening a FIFO for reading normally blocks until a writer appears, and none ever does here.
  // The test would hang if the program opened the path that way before looking at its kind.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  f.console.Then([&] { EXPECT_NE(f.console.ScreenText().find("Not a regular file"), std::string::npos); });
  f.console.Key(KeyEsc);
  EXPECT_EQ(f.Run({fifo}), "");
}

TEST(Startup, BreakEndsWithItsMessageAndTerminateQuietly) {
  Scenario s;
  std::string f = s.dir.Write("f", "x");
  s.console.Break();
  EXPECT_EQ(s.Run({f}), "Ctrl-Break pressed\n");
  EXPECT_TRUE(s.console.restored());
}

// A script can tell every end from the others: 0 after a quit, 1 after a
// fatal error, 2 after a usage error, 130 after Ctrl-C; a signal is handed
// back to be died by.
TEST(Startup, EveryEndHasItsStatus) {
  // setup gets the fresh Scenario so that it can create files in its directory and queue input
  // before Run, then returns the arguments. A signal end is told by the signal field, with status
  // 1 beside it; Ctrl-C sets no signal and reports 130, the shell's 128 + SIGINT (2).
  struct Case {
    const char* what;
    std::function<std::vector<std::string>(Scenario&)> setup;
    int status;
    int signal;
    int rows;
  };
  auto file = [](Scenario& s) { return s.dir.Write("f.bin", "abc"); };
  const Case cases[] = {
      {"F10", [&](Scenario& s) { s.console.Key(KeyF(10)); return std::vector<std::string>{file(s)}; }, 0, 0, 25},
      {"Esc", [&](Scenario& s) { s.console.Key(KeyEsc); return std::vector<std::string>{file(s)}; }, 0, 0, 25},
      {"unknown option", [](Scenario&) { return std::vector<std::string>{"-x"}; }, 2, 0, 25},
      {"state option without a name", [&](Scenario& s) { return std::vector<std::string>{"-FS=", file(s)}; }, 2, 0, 25},
      {"Unsupported videomode", [&](Scenario& s) { return std::vector<std::string>{file(s)}; }, 1, 0, 20},
      {"File not found", [](Scenario& s) { s.console.Key(KeyEsc); return std::vector<std::string>{s.dir.File("none")}; }, 1, 0, 25},
      {"Can't open savefile", [](Scenario& s) { s.console.Key(KeyEsc); return std::vector<std::string>{}; }, 1, 0, 25},
      {"a directory", [](Scenario& s) { s.console.Key(KeyEsc); return std::vector<std::string>{s.dir.path()}; }, 1, 0, 25},
      {"a fatal write error",
       [&](Scenario& s) {
         // /dev/full can be opened but refuses each write with "no space", so the failure comes
         // from writing the state and not from opening it.
         s.console.Keys({KeyCtrlF(10), KeyEnter, KeyEsc});
         return std::vector<std::string>{"-FS=/dev/full", file(s)};
       },
       1, 0, 25},
      {"Ctrl-C", [&](Scenario& s) { s.console.Break(); return std::vector<std::string>{file(s)}; }, 130, 0, 25},
      {"SIGTERM", [&](Scenario& s) { s.console.Terminate(SIGTERM); return std::vector<std::string>{file(s)}; }, 1, SIGTERM, 25},
      {"SIGQUIT", [&](Scenario& s) { s.console.Terminate(SIGQUIT); return std::vector<std::string>{file(s)}; }, 1, SIGQUIT, 25},
      {"the terminal gone", [&](Scenario& s) { s.console.Terminate(); return std::vector<std::string>{file(s)}; }, 1, 0, 25},
  };
  for (const Case& c : cases) {
    Scenario s(c.rows, 80);
    std::vector<std::string> args = c.setup(s);
    s.Run(args);
    EXPECT_EQ(s.p().exitStatus, c.status) << c.what;
    EXPECT_EQ(s.p().exitSignal, c.signal) << c.what;
  }
}

TEST(Startup, NoFileAndNoStateFile) {
  Scenario s;
  s.console.Then([&] { EXPECT_NE(s.console.ScreenText().find("Can't open savefile"), std::string::npos); });
  s.console.Key(KeyEsc);
  EXPECT_EQ(s.Run({}), "");
}

TEST(Startup, SelectMode) {
  // want is the chosen mode, 0 after Esc or -1 for a function key that matches no mode. The
  // highlight starts on current, and F4 takes the mode after it: Down moves 1 to 2 and F4 gives 3,
  // while F4 on 3 wraps round to 1.
  struct Case {
    std::vector<KeyCode> keys;
    int current;
    int want;
  };
  const Case cases[] = {
      {{KeyEsc}, 1, 0},         {{KeyF(5)}, 1, -1},        {{KeyF(2)}, 1, 2},
      {{KeyDown, KeyF(4)}, 1, 3}, {{KeyF(4)}, 3, 1},         {{KeyDown, KeyEnter}, 2, 3},
  };
  for (const Case& c : cases) {
    Scenario s;
    // SelectMode draws on the screen and reads the queued keys itself, so Open prepares the
    // program without starting a view that would consume them.
    s.Open(s.dir.Write("f", "x"));
    for (KeyCode k : c.keys) s.console.Key(k);
    EXPECT_EQ(SelectMode(s.p(), c.current), c.want);
  }
}

TEST(Startup, EnterCyclesTheViewsAndF4PicksOne) {
  Scenario s;
  std::string f = s.dir.Write("f.txt", "hello\n");
  s.console.Key(KeyEnter);
  s.console.Then([&] {
    EXPECT_EQ(s.p().ViewMode, ModeHex);
    // Row 0 is the title, so the first line of the file appears in row 1.
    EXPECT_EQ(s.Row(1).substr(2, 9), "00000000:");
  });
  s.console.Keys({KeyF(4), KeyF(1)});
  s.console.Then([&] {
    EXPECT_EQ(s.p().ViewMode, ModeText);
    EXPECT_EQ(s.Row(1).substr(1, 5), "hello");
  });
  s.console.Key(KeyF(10));
  s.Run({f});
}

}  // namespace zarn::test

namespace zarn::test {

TEST(Startup, FilesOfFourGigabytesAreRefusedAndTheLargestOpens) {
  Scenario big;
  std::string f = big.dir.File("huge.bin");
  // Extending by truncate leaves a hole, so the file needs almost no disk space on common file
  // systems. Its size is one byte more than a 32-bit length can hold.
  ASSERT_EQ(::truncate(big.dir.Write("huge.bin", "").c_str(), 0x100000000LL), 0);
  big.console.Then([&] {
    EXPECT_NE(big.console.ScreenText().find("File too large: 4 GB or more"), std::string::npos);
  });
  big.console.Key(KeyEsc);
  EXPECT_EQ(big.Run({f}), "");
  EXPECT_TRUE(big.console.restored());

  Scenario largest;
  std::string g = largest.dir.Write("largest.bin", "");
  ASSERT_EQ(::truncate(g.c_str(), 0xFFFFFFFFLL), 0);
  largest.console.Keys({KeyEnter, KeyCtrlEnd});
  largest.console.Then([&] {
    EXPECT_EQ(largest.p().file.length, 0xFFFFFFFFu);
    // Ctrl-End goes to the last byte, not past it: 0xFFFFFFFF - 1 = 0xFFFFFFFE, so the offset
    // still fits in 32 bits.
    EXPECT_EQ(largest.p().pos.current, 0xFFFFFFFEu);
    // A ten-digit length moves the offset two columns left.
    EXPECT_EQ(largest.Row(0).substr(27, 8), "FFFFFFFE");
    EXPECT_EQ(largest.Row(0).substr(49, 10), "4294967295");
  });
  largest.console.Key(KeyF(10));
  largest.Run({g});
}

}  // namespace zarn::test

namespace zarn::test {

TEST(Startup, ResizingLaysTheViewsOutAgain) {
  Scenario s;
  std::string f = s.dir.Write("f.bin", Pattern(0x4000));
  s.console.Key(KeyEnter);  // Hex
  s.console.Resize(40, 100);
  s.console.Then([&] {
    EXPECT_EQ(s.p().screen.geo.screenRows, 40);
    // The title and key rows leave 40 - 2 = 38 rows of 16 bytes, 608 in all. The last row thus
    // starts at 37 * 16 = 592, or 0x250, and PgDn must move by the new page size.
    EXPECT_EQ(s.p().screen.geo.PageBytes, 16u * 38);
    EXPECT_EQ(s.Row(38).substr(2, 9), "00000250:");  // the 38th data row
    EXPECT_EQ(s.Row(39)[1], '1');                    // key numbers on the new last row
    EXPECT_EQ(s.Row(0).substr(60, 6), "\xBA Zarn");
  });
  s.console.Keys({KeyPgDn});
  s.console.Then([&] { EXPECT_EQ(s.p().pos.screenTop, 16u * 38); });
  // Smaller than the smallest screen: 21 x 80, of which the console shows
  // its top left.
  s.console.Resize(15, 60);
  s.console.Key(KeyEnter);  // Code view
  s.console.Then([&] {
    EXPECT_EQ(s.p().screen.geo.screenRows, 21);
    EXPECT_EQ(s.p().screen.geo.screenCols, 80);
    EXPECT_EQ(s.Row(0).substr(5, 5), "f.bin");
  });
  // A window open when the size changes: the view lays out after it closes.
  s.console.Key(KeyF(1));
  s.console.Resize(30, 90);
  // The size is still the old one while the window is open; Esc closes it and lets the pending
  // resize take effect.
  s.console.Then([&] { EXPECT_EQ(s.p().screen.geo.screenRows, 21); });
  s.console.Key(KeyEsc);
  s.console.Then([&] {
    EXPECT_EQ(s.p().screen.geo.screenRows, 30);
    EXPECT_EQ(s.p().screen.geo.screenCols, 90);
    EXPECT_EQ(s.Row(29)[1], '1');
  });
  s.console.Key(KeyF(10));
  s.Run({f});
}

}  // namespace zarn::test
