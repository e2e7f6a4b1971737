/*
 * Tests the hex view in three ways: the movement rules on the program's own position, the text and
 * colours of the drawn rows, and the key loop as a whole. The Hex fixture opens a file directly,
 * so its tests set a position, then move or draw without any loop running. The key loop tests use
 * a plain Scenario instead: they queue keys and checks on the console first, and Run then plays
 * them back.
 */
#include <gtest/gtest.h>

#include "file/opened_file.h"
#include "hexview/hex_view.h"
#include "support/harness.h"

namespace zarn::test {

namespace {

// 25-row screen: 23 view rows, PageBytes 0x170.
struct Hex : Scenario {
  explicit Hex(size_t length) { Open(dir.Write("f.bin", Pattern(length))); }
  // The screen top comes first. Nothing corrects the pair, so a test can start from shifted rows
  // such as top 0x105.
  void Set(uint32_t top, uint32_t current) {
    p().pos.screenTop = top;
    p().pos.current = current;
  }
  // The page from the screen top on is brought into the buffer before it is drawn, so a test that
  // changes the position calls this again.
  void Draw() {
    EnsureInBuffer(p(), p().pos.screenTop, p().screen.geo.PageBytes);
    DrawHexScreen(p());
  }
};

// Both pairs are in the order top, cursor, as in Set and unlike At in hex_move_test.cpp.
struct MoveCase {
  const char* name;
  uint32_t length;
  uint32_t top, current;
  KeyCode key;
  uint32_t wantTop, wantCurrent;
};

void PrintTo(const MoveCase& c, std::ostream* os) { *os << c.name; }

}  // namespace

class HexMovement : public ::testing::TestWithParam<MoveCase> {};

TEST_P(HexMovement, FollowsTheRules) {
  const MoveCase c = GetParam();
  Hex h(c.length);
  h.Set(c.top, c.current);
  // True means that the key was taken as movement, even where nothing moves: Up at offset 5 leaves
  // both values alone and still passes here.
  ASSERT_TRUE(HexMove(h.p(), c.key));
  EXPECT_EQ(h.p().pos.screenTop, c.wantTop) << c.name;
  EXPECT_EQ(h.p().pos.current, c.wantCurrent) << c.name;
}

// PgDn moves the top by 0x170 and puts the cursor on the first row in its old column, so 0x34
// becomes 0x174. PgUp from top 0x200 gives 0x90 and the last row: 0x90 + 0x160 + 4 = 0x1F4. With
// 0x172 bytes the page stays and the cursor takes the last offset in its column: 0x174 is past
// 0x171, so 0x164. Ctrl-PgUp scrolls to 0xF0, where the screen ends before 0x260, so a cursor at
// 0x265 follows to 0x255.
INSTANTIATE_TEST_SUITE_P(
    Keys, HexMovement,
    ::testing::Values(
        MoveCase{"up inside", 0x1000, 0x100, 0x125, KeyUp, 0x100, 0x115},
        MoveCase{"up scrolls", 0x1000, 0x100, 0x105, KeyUp, 0xF0, 0xF5},
        MoveCase{"up at top of file", 0x1000, 0, 0x5, KeyUp, 0, 0x5},
        MoveCase{"up shifted start undone", 0x1000, 0x3, 0x12, KeyUp, 0x3, 0x12},
        MoveCase{"down scrolls", 0x1000, 0, 0x165, KeyDown, 0x10, 0x175},
        MoveCase{"down not past end", 0x100, 0, 0xF0, KeyDown, 0, 0xF0},
        MoveCase{"right to end-of-file position", 0x100, 0, 0xFF, KeyRight, 0, 0x100},
        MoveCase{"right at end-of-file", 0x100, 0, 0x100, KeyRight, 0, 0x100},
        MoveCase{"left scrolls by a row", 0x1000, 0x100, 0x100, KeyLeft, 0xF0, 0xFF},
        MoveCase{"left at shifted start", 0x1000, 0x5, 0x5, KeyLeft, 0x4, 0x4},
        MoveCase{"home to line start", 0x1000, 0x100, 0x127, KeyHome, 0x100, 0x120},
        MoveCase{"home realigns rows", 0x1000, 0x105, 0x127, KeyHome, 0x100, 0x127},
        MoveCase{"pgup near start keeps shift", 0x1000, 0x25, 0x47, KeyPgUp, 0x5, 0x7},
        MoveCase{"pgup", 0x1000, 0x200, 0x234, KeyPgUp, 0x90, 0x1F4},
        MoveCase{"pgdn", 0x1000, 0, 0x34, KeyPgDn, 0x170, 0x174},
        MoveCase{"pgdn at end to last row", 0x172, 0, 0x34, KeyPgDn, 0, 0x164},
        MoveCase{"pgdn last row past end", 0x165, 0, 0x3C, KeyPgDn, 0, 0x15C},
        MoveCase{"pgdn short last row", 0x178, 0, 0x3C, KeyPgDn, 0, 0x16C},
        MoveCase{"ctrl-pgup scrolls only", 0x1000, 0x100, 0x130, KeyCtrlPgUp, 0xF0, 0x130},
        MoveCase{"ctrl-pgup both", 0x1000, 0x100, 0x265, KeyCtrlPgUp, 0xF0, 0x255},
        MoveCase{"ctrl-pgdn scrolls only", 0x1000, 0x100, 0x130, KeyCtrlPgDn, 0x110, 0x130},
        MoveCase{"ctrl-pgdn both", 0x1000, 0x100, 0x105, KeyCtrlPgDn, 0x110, 0x115},
        MoveCase{"ctrl-right shifts rows", 0x1000, 0x100, 0x130, KeyCtrlRight, 0x101, 0x130},
        MoveCase{"ctrl-right refused on first byte", 0x1000, 0x100, 0x100, KeyCtrlRight, 0x100,
                 0x100},
        MoveCase{"ctrl-left back", 0x1000, 0x103, 0x130, KeyCtrlLeft, 0x102, 0x130},
        MoveCase{"ctrl-left aligned", 0x1000, 0x100, 0x130, KeyCtrlLeft, 0x100, 0x130},
        MoveCase{"ctrl-home", 0x1000, 0x300, 0x345, KeyCtrlHome, 0, 0},
        MoveCase{"ctrl-end", 0x1000, 0, 0x5, KeyCtrlEnd, 0xE90, 0xFFF},
        MoveCase{"ctrl-end small file", 0x100, 0, 0x5, KeyCtrlEnd, 0, 0xFF},
        MoveCase{"empty file right", 0, 0, 0, KeyRight, 0, 0},
        MoveCase{"empty file down", 0, 0, 0, KeyDown, 0, 0},
        MoveCase{"empty file ctrl-end", 0, 0, 0, KeyCtrlEnd, 0, 0}));

TEST(HexView, FiveCtrlRightThenHomeRealignsWithoutMovingTheCursor) {
  Hex h(0x1000);
  h.Set(0x100, 0x150);
  for (int i = 0; i < 5; ++i) HexMove(h.p(), KeyCtrlRight);
  EXPECT_EQ(h.p().pos.screenTop, 0x105u);
  h.Draw();
  EXPECT_EQ(h.Row(1).substr(2, 9), "00000105:");
  EXPECT_EQ(h.Row(2).substr(2, 9), "00000115:");
  HexMove(h.p(), KeyHome);
  EXPECT_EQ(h.p().pos.screenTop, 0x100u);
  EXPECT_EQ(h.p().pos.current, 0x150u);
}

TEST(HexView, RowLayoutAndColours) {
  Hex h(0x40);
  // The length 4 is given because the zero byte would otherwise end the literal after AB.
  std::string f = h.dir.Write("g.bin", std::string("AB\0\xFF", 4) + std::string(60, 'x'));
  OpenFile(h.p(), f, false);
  h.Set(0, 1);
  h.p().block.state = BlockState::Marked;
  h.p().pos.blockTop = 2;
  h.p().pos.blockBottom = 3;
  h.Draw();
  std::string row = h.Row(1);
  // Columns 0-1 blank; with the bar on the left column 0 is the position bar.
  EXPECT_EQ(row.substr(2, 9), "00000000:");
  // Byte i starts at column 13 + 3 * i and its character stands at 62 + i. A dash takes the place
  // of the blank after bytes 3, 7 and 11, the first at 13 + 3 * 3 + 2 = 24.
  EXPECT_EQ(row.substr(13, 12), "41 42 00 FF-");
  EXPECT_EQ(row[24], '-');
  EXPECT_EQ(row[36], '-');
  EXPECT_EQ(row[48], '-');
  EXPECT_EQ(row.substr(62, 4), std::string("AB \xFF"));
  const ColourTable& c = h.p().screen.colours;
  EXPECT_EQ(h.console.AttrAt(1, 13), c[Colour::normal]);
  EXPECT_EQ(h.console.AttrAt(1, 16), c[Colour::highlight]);  // cursor byte
  EXPECT_EQ(h.console.AttrAt(1, 63), c[Colour::highlight]);
  // The block's bottom is inclusive: byte 3 has the block colour too, at column 62 + 3.
  EXPECT_EQ(h.console.AttrAt(1, 19), c[Colour::block]);
  EXPECT_EQ(h.console.AttrAt(1, 65), c[Colour::block]);
}

TEST(HexView, EndOfFilePositionRowAndEmptyFile) {
  Hex h(0x100);
  h.Set(0, 0x100);
  h.Draw();
  // Rows 0x00-0xF0, then a row that holds only the cursor cell.
  EXPECT_EQ(h.Row(17).substr(2, 9), "00000100:");
  EXPECT_EQ(h.Row(17).substr(13, 2), "  ");
  EXPECT_EQ(h.console.AttrAt(17, 13), h.p().screen.colours[Colour::highlight]);
  EXPECT_EQ(h.Row(18).substr(1, 20), std::string(20, ' '));
  // The end counts the cursor cell after the last byte, so it is one more than the file length.
  EXPECT_EQ(h.p().pos.screenEnd, 0x101u);
  // Without the cursor there, no row follows the last line.
  h.Set(0, 0);
  h.Draw();
  EXPECT_EQ(h.Row(17).substr(2, 9), std::string(9, ' '));

  // In an empty file offset 0 is already the end-of-file position, so one row with the cursor cell
  // is drawn, labelled with the base.
  Hex e(0);
  e.p().nav.baseOffset = 0x10;
  e.Draw();
  EXPECT_EQ(e.Row(1).substr(2, 9), "00000010:");
  EXPECT_EQ(e.console.AttrAt(1, 13), e.p().screen.colours[Colour::highlight]);
  EXPECT_EQ(e.Row(2).substr(2, 9), std::string(9, ' '));
}

TEST(HexView, BaseOffsetWrapsInTheOffsetColumn) {
  Hex h(0x40);
  // Read as a signed number this base is -0x100. The column shows the 32-bit sum, so offset 0
  // reads FFFFFF00.
  h.p().nav.baseOffset = 0xFFFFFF00;
  h.Set(0, 0);
  h.Draw();
  EXPECT_EQ(h.Row(1).substr(2, 8), "FFFFFF00");
}

TEST(HexView, KeyLoopEscSetsLeavingAndF10DoesNot) {
  for (KeyCode key : {KeyEsc, KeyF(10)}) {
    Scenario s;
    std::string f = s.dir.Write("f.bin", Pattern(0x300));
    // Down adds 0x10 and Right adds 1, hence the 0x11 expected after the run.
    s.console.Keys({KeyEnter, KeyDown, KeyRight, key});  // Text -> Hex, then move and leave
    s.console.NotReached("the view after leaving it");
    s.Run({f});
    EXPECT_EQ(s.p().pos.current, 0x11u);
    EXPECT_EQ(s.p().file.leaving, key == KeyEsc);
    EXPECT_TRUE(s.console.restored());
  }
}

TEST(HexView, UnknownKeysBeepRateLimited) {
  Scenario s;
  std::string f = s.dir.Write("f.bin", Pattern(0x300));
  s.console.Keys({KeyEnter, KeyEnd, KeyEnd});
  // The first two End presses fall within the rate limit and beep once. The clock has to move on
  // before the third is heard, which makes two.
  s.console.Then([&] { s.console.AdvanceClock(10); });
  s.console.Keys({KeyEnd, KeyF(10)});
  s.Run({f});
  EXPECT_EQ(s.console.beeps(), 2);
}

}  // namespace zarn::test
