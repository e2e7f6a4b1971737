// Files that reach the last offset 32 bits hold: 4 GB less one byte, made as
// sparse files. Nothing may append past that end, wrap round to offset 0, or
// report a write that did not happen.
#include <gtest/gtest.h>

#include "file/opened_file.h"
#include "support/harness.h"
#include "support/large_file.h"

namespace zarn::test {

namespace {

bool ScreenShows(const VirtualConsole& c, const std::string& text) {
  return c.ScreenText().find(text) != std::string::npos;
}

// The last 32 bytes decode one byte a line in the Code view: NOPs, and
// "ABC" (inc cx, inc dx, inc bx) at FFFFFFF7.
const std::string EndBytes = std::string(24, '\x90') + "ABC" + std::string(5, '\x90');

struct Largest : Scenario {
  std::string file = WriteSparse(dir, "big.bin", LargestFile, {{LargestFile - 32, EndBytes}});
};

struct AppendCase {
  const char* name;
  int enters;  // Enter presses from the Text view: 1 Hex, 2 Code
  std::vector<KeyCode> keys;  // after Ins, which starts the editor at the end
  const char* typed;          // typed after the keys, if anything
  std::vector<KeyCode> after;
};

class AppendAtTheLastOffset : public ::testing::TestWithParam<AppendCase> {};

}  // namespace

// Ins puts the editor on the end-of-file position FFFFFFFF: every way of
// typing there beeps and leaves the length alone, the screen keeps the end
// and shows no line of offset 0 after it, and Update has nothing to write:
// the file stays open for writing (W), not updated.
TEST_P(AppendAtTheLastOffset, IsRefusedWithABeep) {
  const AppendCase& c = GetParam();
  Largest s;
  for (int i = 0; i < c.enters; ++i) s.console.Key(KeyEnter);
  s.console.Key(KeyIns);
  for (KeyCode k : c.keys) s.console.Key(k);
  if (c.typed) s.console.Type(c.typed);
  for (KeyCode k : c.after) s.console.Key(k);
  s.console.Then([&] {
    EXPECT_EQ(s.p().file.length, 0xFFFFFFFFu);
    EXPECT_TRUE(s.p().edit.active);
    EXPECT_GE(s.console.beeps(), 1);
    EXPECT_TRUE(ScreenShows(s.console, "FFFFFFF0:") || ScreenShows(s.console, "FFFFFFFF:"));
    EXPECT_FALSE(ScreenShows(s.console, "00000000:"));
    EXPECT_EQ(s.p().pos.current, 0xFFFFFFFFu);
  });
  s.console.Key(KeyF(9));
  s.console.Then([&] {
    EXPECT_FALSE(s.p().edit.active);
    EXPECT_EQ(s.Row(0)[19], 'W');
    EXPECT_EQ(s.p().file.length, 0xFFFFFFFFu);
  });
  s.console.Key(KeyF(10));
  s.Run({s.file});
  EXPECT_EQ(FileSize(s.file), LargestFile);
  EXPECT_EQ(ReadAt(s.file, LargestFile - 32, 32), EndBytes);
}

INSTANTIATE_TEST_SUITE_P(
    Editors, AppendAtTheLastOffset,
    ::testing::Values(AppendCase{"HexDigits", 1, {}, "12", {}},
                      AppendCase{"HexCharacter", 1, {KeyTab}, "A", {}},
                      AppendCase{"CodeDigits", 2, {}, "12", {}},
                      AppendCase{"CodeAssembler", 2, {KeyF(2)}, "nop", {KeyEnter}}),
    [](const ::testing::TestParamInfo<AppendCase>& i) { return std::string(i.param.name); });

// Back from the editors started by Ins, both views show the end-of-file
// position FFFFFFFF as their last line and nothing after it, and moving on
// does not wrap round to offset 0.
TEST(LargestFile, ViewsStopAtTheEnd) {
  Largest s;
  auto rowsAfterTheEndAreBlank = [&](const char* lastLine) {
    int row = 1;
    while (row < 23 && s.Row(row).substr(2, 9) != lastLine) ++row;
    EXPECT_EQ(s.Row(row).substr(2, 9), lastLine);
    for (int r = row + 1; r <= 23; ++r) EXPECT_EQ(s.Row(r).find_first_not_of(' ', 1), std::string::npos) << r;
  };
  s.console.Keys({KeyEnter, KeyIns, KeyEsc});
  s.console.Then([&] { rowsAfterTheEndAreBlank("FFFFFFF0:"); });
  s.console.Keys({KeyDown, KeyPgDn, KeyCtrlPgDn});
  s.console.Then([&] { EXPECT_FALSE(ScreenShows(s.console, "00000000:")); });
  s.console.Keys({KeyEnter, KeyIns, KeyEsc});
  s.console.Then([&] {
    rowsAfterTheEndAreBlank("FFFFFFFF:");
    EXPECT_EQ(s.p().pos.current, 0xFFFFFFFFu);
  });
  s.console.Keys({KeyDown, KeyPgDn, KeyCtrlPgDn});
  s.console.Then([&] { EXPECT_FALSE(ScreenShows(s.console, "00000000:")); });
  s.console.Key(KeyF(10));
  s.Run({s.file});
}

// On the last screen of the Hex and Code views the position shows 100% and
// a backward replace over the screen starts from its end, not from offset 0.
TEST(LargestFile, TheLastScreenIsAtTheEndForPositionAndReplace) {
  Largest s;
  s.console.Key(KeyEnter);
  s.console.Then([&] { s.p().settings.PositionBar = 'P'; });
  s.console.Key(KeyCtrlEnd);
  s.console.Then([&] { EXPECT_EQ(s.Row(0).substr(0, 4), "100%"); });
  s.console.Keys({KeyCtrlF(3), KeyF(2)});
  s.console.Type("414243");
  s.console.Key(KeyEnter);
  s.console.Type("58");
  s.console.Key(KeyEnter);
  s.console.Then([&] { EXPECT_EQ(s.p().pos.current, 0xFFFFFFF7u); });
  s.console.Key('y');
  s.console.Then([&] { EXPECT_TRUE(ScreenShows(s.console, "Total replaces: 1")); });
  s.console.Keys({' ', KeyEnter, KeyCtrlEnd});
  s.console.Then([&] { EXPECT_EQ(s.Row(0).substr(0, 4), "100%"); });
  s.console.Key(KeyCtrlF(3));
  s.console.Key(KeyEnter);  // the search string as it is: backward, 41 42 43
  s.console.Type("59");
  s.console.Key(KeyEnter);
  s.console.Then([&] { EXPECT_TRUE(ScreenShows(s.console, "Target not found")); });
  s.console.Keys({' ', KeyF(10)});
  s.Run({s.file});
  EXPECT_EQ(ReadAt(s.file, 0xFFFFFFF7, 3), "XBC");
}

// A pattern match in the last instruction, which reaches past the end of
// the file and of the 32-bit offsets: the next match is looked for after it,
// not in the whole file again from offset 1.
TEST(LargestFile, NextPatternMatchAfterTheLastInstructionIsNotFound) {
  Scenario s;
  std::string f = WriteSparse(s.dir, "big.bin", LargestFile, {{LargestFile - 2, "\x90\xB8"}});
  s.console.Keys({KeyEnter, KeyEnter, KeyCtrlEnd});
  s.console.Then([&] { std::snprintf(s.p().code.InstructionPattern, 65, "%s", "mov ax,?"); });
  s.console.Key(KEY_FIND_PATTERN);
  s.console.Then([&] { EXPECT_EQ(s.p().pos.current, 0xFFFFFFFEu); });
  s.console.Key(KeyCtrlF(7));
  // Esc waiting: a scan of the whole file stops at it with "Aborted by user";
  // with nothing to scan it closes "Target not found".
  s.console.TypeAhead(KeyEsc);
  s.console.Then([&] {
    EXPECT_FALSE(ScreenShows(s.console, "Aborted by user"));
    EXPECT_EQ(s.p().search.FoundPending, SearchResult::NoHit);
    EXPECT_EQ(s.p().pos.current, 0xFFFFFFFEu);
  });
  s.console.Key(KeyF(10));
  s.Run({f});
}

// GetBlk at the cursor: a block that would end past FFFFFFFF beeps and asks
// nothing; one that ends exactly there is read. PutBlk into the viewed file
// past that end beeps as well.
TEST(LargestFile, BlocksPastTheLastOffsetAreRefused) {
  Largest s;
  std::string source = s.dir.Write("src.bin", "AB");
  s.p().blockFileName = source;
  s.console.Keys({KeyEnter, '*', KeyRight, '*', KeyCtrlEnd, KeyCtrlF(2)});  // block 0-1, cursor FFFFFFFE
  s.console.Then([&] {
    EXPECT_EQ(s.console.beeps(), 1);
    EXPECT_FALSE(ScreenShows(s.console, " Read block from file "));
    EXPECT_EQ(s.Row(0)[19], 'R');
  });
  s.console.Keys({KeyLeft, KeyCtrlF(2), KeyEnter, KeyEnter});
  // PutBlk of the block to the end of the viewed file itself is refused too.
  s.console.Then([&] { s.console.AdvanceClock(20); });  // the next beep may sound
  s.console.Keys({KeyF(2), KeyPgUp});
  s.console.Type(s.file);
  s.console.Key(KeyEnter);
  s.console.Type("FFFFFFFF");
  s.console.Key(KeyEnter);
  s.console.Then([&] { EXPECT_EQ(s.console.beeps(), 2); });
  s.console.Key(KeyF(10));
  s.Run({s.file});
  EXPECT_EQ(FileSize(s.file), LargestFile);
  EXPECT_EQ(ReadAt(s.file, LargestFile - 3, 3), "\x90" "AB");
}

}  // namespace zarn::test
