#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "search/search.h"
#include "support/harness.h"

namespace zarn::test {

namespace {

// Every cell of the screen, character and colour, for "nothing changed" checks.
std::string Snapshot(const VirtualConsole& c) {
  std::string s;
  for (int r = 0; r < c.Rows(); ++r)
    for (int col = 0; col < c.Cols(); ++col) {
      s.push_back(static_cast<char>(c.At(r, col).ch));
      s.push_back(static_cast<char>(c.At(r, col).attr));
    }
  return s;
}

bool PositionsEqual(const Position& a, const Position& b) {
  return a.bufferTop == b.bufferTop && a.bufferBottom == b.bufferBottom &&
         a.screenTop == b.screenTop && a.secondLine == b.secondLine &&
         a.screenEnd == b.screenEnd && a.current == b.current && a.blockTop == b.blockTop &&
         a.blockBottom == b.blockBottom;
}

bool ScreenShows(const VirtualConsole& c, const std::string& text) {
  return c.ScreenText().find(text) != std::string::npos;
}

uint8_t Colour(Scenario& s, zarn::Colour role) { return s.p().screen.colours[role]; }

// The Hex view's cell of the byte at `offset` on a screen starting at `top`.
int HexRow(uint32_t offset, uint32_t top) { return 1 + static_cast<int>((offset - top) / 16); }
int HexCol(uint32_t offset) { return 13 + 3 * static_cast<int>(offset % 16); }

}  // namespace

// Esc in the search input is "nothing done": the next search still looks
// for the pattern given before.
TEST(SearchView, EscInTheInputKeepsThePreviousPattern) {
  Scenario s;
  std::string f = s.dir.Write("f.bin", std::string("..ABC...ABC..."));
  s.console.Keys({KeyEnter, KeyF(7)});
  s.console.Type("414243");
  s.console.Key(KeyEnter);
  s.console.Then([&] { EXPECT_EQ(s.p().pos.current, 2u); });
  s.console.Keys({KeyF(7), '7', KeyEsc, KeyCtrlF(7)});
  s.console.Then([&] {
    EXPECT_FALSE(ScreenShows(s.console, "ASCII:"));  // no input opened
    EXPECT_EQ(s.p().pos.current, 8u);
    EXPECT_EQ(s.p().search.patternLength, 3);
  });
  s.console.Key(KeyF(10));
  s.Run({f});
}

TEST(SearchView, TextViewFindsAnyCaseAndPaintsTheHitThenHexViewMatchesExactly) {
  Scenario s;
  std::string f = s.dir.Write("t.txt", std::string("hello Text world\r\nTEXT here\r\nsome text\r\n"));
  const uint8_t hi = 0x71, normal = 0x1B;
  s.console.Keys({KeyF(7)});
  s.console.Type("text");
  s.console.Key(KeyEnter);
  s.console.Then([&] {
    EXPECT_EQ(s.p().search.FoundOffset, 6u);
    EXPECT_EQ(s.Row(1).substr(1, 16), "hello Text world");
    for (int col = 7; col <= 10; ++col) EXPECT_EQ(s.console.AttrAt(1, col), hi) << col;
    EXPECT_EQ(s.console.AttrAt(1, 6), normal);
    EXPECT_EQ(s.console.AttrAt(1, 11), normal);
  });
  s.console.Key(KeyCtrlF(7));
  s.console.Then([&] {
    EXPECT_EQ(s.p().search.FoundOffset, 18u);
    EXPECT_EQ(s.Row(1).substr(1, 9), "TEXT here");
    EXPECT_EQ(s.console.AttrAt(1, 1), hi);
    EXPECT_EQ(s.console.AttrAt(1, 4), hi);
    EXPECT_EQ(s.console.AttrAt(1, 5), normal);
  });
  s.console.Key(KeyShiftF(7));
  s.console.Then([&] {
    EXPECT_EQ(s.p().search.FoundOffset, 34u);
    EXPECT_EQ(s.Row(1).substr(1, 9), "some text");
    EXPECT_EQ(s.console.AttrAt(1, 6), hi);
  });
  // Back to the first hit, then the Hex view: the hex row is active there, so
  // the same typed bytes now match exactly and TEXT is passed over.
  s.console.Keys({KeyCtrlHome, KeyEnter});
  s.console.Then([&] { s.p().search.FoundOffset = 6; });
  s.console.Key(KeyCtrlEnter);
  s.console.Then([&] {
    EXPECT_EQ(s.p().pos.current, 34u);
    EXPECT_EQ(s.p().pos.screenTop, 32u);
    EXPECT_EQ(s.console.AttrAt(HexRow(34, 32), HexCol(34)), hi);
  });
  s.console.Key(KeyF(10));
  s.Run({f});
}

TEST(SearchView, TextViewPaintsAHitAcrossAWrappedRow) {
  Scenario s;
  // A control byte makes the view wrap at its width (79 columns).
  std::string line = "\x01\n" + std::string(76, 'x') + "NEEDLE" + std::string(30, 'x') + "\n";
  std::string f = s.dir.Write("w.txt", line);
  s.console.Keys({KeyF(7)});
  s.console.Type("needle");
  s.console.Key(KeyEnter);
  s.console.Then([&] {
    ASSERT_EQ(s.p().text.TextWrap, 'Y');
    const uint8_t hi = Colour(s, Colour::highlight), normal = Colour(s, Colour::normal);
    EXPECT_EQ(s.Row(1).substr(77, 3), "NEE");
    EXPECT_EQ(s.Row(2).substr(1, 3), "DLE");
    for (int col = 77; col <= 79; ++col) EXPECT_EQ(s.console.AttrAt(1, col), hi) << col;
    for (int col = 1; col <= 3; ++col) EXPECT_EQ(s.console.AttrAt(2, col), hi) << col;
    EXPECT_EQ(s.console.AttrAt(1, 76), normal);
    EXPECT_EQ(s.console.AttrAt(2, 4), normal);
  });
  s.console.Key(KeyF(10));
  s.Run({f});
}

TEST(SearchView, HexViewFindsAtTheCursorAndNextSearchKeysContinue) {
  for (KeyCode next : {KeyCtrlF(7), KeyShiftF(7), KeyCtrlEnter}) {
    Scenario s;
    std::string f = s.dir.Write("h.bin", std::string("AB..AB..ab..AB"));
    s.console.Keys({KeyEnter, KeyF(7)});
    s.console.Type("4142");
    s.console.Key(KeyEnter);
    s.console.Then([&] {
      EXPECT_EQ(s.p().pos.current, 0u);  // the hit at the cursor itself
      EXPECT_EQ(s.console.AttrAt(1, HexCol(0)), Colour(s, Colour::highlight));
    });
    s.console.Key(next);
    s.console.Then([&] { EXPECT_EQ(s.p().pos.current, 4u); });
    s.console.Key(next);
    s.console.Then([&] { EXPECT_EQ(s.p().pos.current, 12u); });  // exact: not "ab"
    // Ctrl-Home sets FoundOffset to 0: the next search starts at offset 1.
    s.console.Keys({KeyCtrlHome, next});
    s.console.Then([&] { EXPECT_EQ(s.p().pos.current, 4u); });
    s.console.Key(KeyF(10));
    s.Run({f});
  }
}

TEST(SearchView, MissLeavesTheViewExactlyAsItWas) {
  // Long enough that the scan moves the window through the whole file.
  std::string text;
  for (int i = 0; text.size() < 200000; ++i) text += "line " + std::to_string(i) + " of text\r\n";
  for (bool hexView : {false, true}) {
    Scenario s;
    std::string f = s.dir.Write("t.txt", text);
    if (hexView) s.console.Key(KeyEnter);
    s.console.Keys({KeyPgDn, KeyDown});
    std::string before;
    Position pos;
    s.console.Then([&] {
      before = Snapshot(s.console);
      pos = s.p().pos;
    });
    s.console.Keys({KeyF(7)});
    s.console.Type(hexView ? "7A7A" : "zz");
    s.console.Key(KeyEnter);
    s.console.Then([&] { EXPECT_TRUE(ScreenShows(s.console, "Target not found")); });
    s.console.Key(' ');
    s.console.Then([&] {
      EXPECT_TRUE(Snapshot(s.console) == before) << "hex view " << hexView;
      EXPECT_TRUE(PositionsEqual(s.p().pos, pos));
      EXPECT_EQ(s.p().rb.readAt, pos.bufferTop);  // the window holds the view's bytes again
    });
    s.console.Key(KeyF(10));
    s.Run({f});
  }
}

TEST(SearchView, EscTypedAheadAbortsTheScan) {
  for (bool next : {false, true}) {
    Scenario s;
    std::string f = s.dir.Write("big.bin", std::string(400000, 'x'));
    s.console.Keys({KeyEnter, KeyDown});
    if (next) {  // a pattern that is not found, then a next search for it
      s.console.Key(KeyF(7));
      s.console.Type("7A7A");
      s.console.Key(KeyEnter);
      s.console.Then([&] { EXPECT_TRUE(ScreenShows(s.console, "Target not found")); });
      s.console.Key(' ');
    }
    std::string before;
    Position pos;
    s.console.Then([&] {
      before = Snapshot(s.console);
      pos = s.p().pos;
    });
    if (next) {
      s.console.Key(KeyCtrlF(7));
    } else {
      s.console.Key(KeyF(7));
      s.console.Type("7A7A");
      s.console.Key(KeyEnter);
    }
    s.console.TypeAhead(KeyEsc);
    s.console.Then([&] { EXPECT_TRUE(ScreenShows(s.console, "Aborted by user")); });
    s.console.Key(' ');
    s.console.Then([&] {
      EXPECT_TRUE(Snapshot(s.console) == before);
      EXPECT_TRUE(PositionsEqual(s.p().pos, pos));
    });
    s.console.Key(KeyF(10));
    s.Run({f});
  }
}

TEST(SearchView, BlockModeMessages) {
  Scenario s;
  std::string f = s.dir.Write("h.bin", std::string("AB..AB..AB..AB.."));
  // F4 in the input: block mode without a block.
  s.console.Keys({KeyEnter, KeyF(7), KeyF(4)});
  s.console.Type("4142");
  s.console.Key(KeyEnter);
  s.console.Then([&] { EXPECT_TRUE(ScreenShows(s.console, "Block not marked")); });
  s.console.Key(' ');
  // Mark 4..8 and search with the cursor outside it: the whole block, from its top.
  s.console.Keys({KeyRight, KeyRight, KeyRight, KeyRight, '*', KeyRight, KeyRight, KeyRight,
                  KeyRight, '*', KeyHome, KeyF(7), KeyEnter});
  s.console.Then([&] {
    EXPECT_EQ(s.p().block.state, BlockState::Marked);
    EXPECT_EQ(s.p().pos.current, 4u);
  });
  // The next hit (8..9) would pass the block's end (8): not found.
  s.console.Key(KeyCtrlF(7));
  s.console.Then([&] { EXPECT_TRUE(ScreenShows(s.console, "Target not found")); });
  s.console.Key(' ');
  // With the last hit outside the block, next search refuses.
  s.console.Then([&] { s.p().search.FoundOffset = 12; });
  s.console.Key(KeyCtrlF(7));
  s.console.Then([&] { EXPECT_TRUE(ScreenShows(s.console, "Search out block")); });
  s.console.Keys({' ', KeyF(10)});
  s.Run({f});
}

TEST(SearchView, NextSearchWithoutAPatternOpensTheInput) {
  Scenario s;
  std::string f = s.dir.Write("h.bin", std::string("xxAB"));
  s.console.Keys({KeyEnter, KeyCtrlF(7)});
  s.console.Then([&] { EXPECT_EQ(s.console.RowText(11, 7, 6), "ASCII:"); });
  s.console.Type("4142");
  s.console.Key(KeyEnter);
  s.console.Then([&] { EXPECT_EQ(s.p().pos.current, 2u); });
  s.console.Key(KeyF(10));
  s.Run({f});
}

TEST(SearchView, EnterOnAnEmptyPatternDoesNothing) {
  Scenario s;
  std::string f = s.dir.Write("h.bin", std::string("xxAB"));
  std::string before;
  s.console.Then([&] { before = Snapshot(s.console); });
  s.console.Keys({KeyF(7), KeyEnter});
  s.console.Then([&] {
    EXPECT_TRUE(Snapshot(s.console) == before);
    EXPECT_EQ(s.console.beeps(), 0);
  });
  s.console.Key(KeyF(10));
  s.Run({f});
}

}  // namespace zarn::test
