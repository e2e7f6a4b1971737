/*
 * Calls the window, pick list, line input, key bar and status line routines directly on a virtual
 * console, with a file open but without the program's main loop. Where a routine waits for input,
 * keys and Then callbacks are queued first; the routine reads the keys, and a callback runs
 * between its neighbours in the queue, while the window is still up. Such a script must hold the
 * key that ends the call and be complete before the call is made. Restored cells, cursor state and
 * counts are checked after the return.
 */
#include <gtest/gtest.h>

#include "console/keyboard.h"
#include "console/screen.h"
#include "console/string_edit.h"
#include "console/window.h"
#include "program/status_line.h"
#include "support/harness.h"

namespace zarn::test {

namespace {
struct Console : Scenario {
  // Later tests rely on the 100 bytes: the status line shows 100, offset 49 is half way, and the
  // information screen gives 64h.
  Console() { Open(dir.Write("f.bin", Pattern(100))); }
};
}  // namespace

TEST(Windows, CloseRestoresTheScreenExactlyAndShadowsDim) {
  Console c;
  Screen& s = c.p().screen;
  // Neighbouring cells get different letters, so a restore that is off by one row or one column
  // fails the comparison.
  for (int r = 0; r < 25; ++r)
    for (int col = 0; col < 80; ++col) s.At(r, col) = Cell{static_cast<uint8_t>('a' + (r + col) % 26), 0x1F};
  s.ShowAll();
  std::vector<Cell> before = s.VideoBuf();
  c.console.Then([&] {
    // Box of a 10-character text: 40 columns inside, 48 wide, centred.
    int left = (80 - 48) / 2, top = (24 - 5) / 2 + 1;
    EXPECT_EQ(c.console.At(top + 1, left + 2).ch, 0xC9);
    // Four columns of margin and frame, then (40 - 10) / 2 = 15 blanks centre the text.
    EXPECT_EQ(c.console.RowText(top + 2, left + 4 + 15, 10), "ten chars!");
    // Right shadow keeps the character and dims the attribute.
    EXPECT_EQ(c.console.At(top + 1, left + 48).attr, 0x1F & 0x87);
    // The shadow also lies in the row under the box. 1Fh & 87h = 07h: the background and the
    // bright bit go, the rest of the foreground stays.
    EXPECT_EQ(c.console.At(top + 5, left + 2).attr, 0x1F & 0x87);
  });
  c.console.Key('y');
  EXPECT_EQ(MessageBox(c.p(), "ten chars!", "", ""), 'Y');
  EXPECT_EQ(s.VideoBuf(), before);
  // Checks the console itself and not just the screen buffer. Cells are stored row by row, so
  // column 40 of row r is at r * 80 + 40.
  for (int r = 0; r < 25; ++r) EXPECT_EQ(c.console.At(r, 40), before[r * 80 + 40]);
}

TEST(Windows, MessageBoxMasksKeysAndFifthWindowIsRefused) {
  Console c;
  c.console.Key(KeyF(9));
  // The answer comes back as a letter even for a function key: F9 gives 'C' here, so a caller
  // cannot tell the two apart.
  EXPECT_EQ(MessageBox(c.p(), "x", "", ""), 'C');
  WindowImage img = BuildWindowImage(1, 10, "", 'C', "", 'C', {}, 'C');
  for (int i = 0; i < 5; ++i) OpenWindow(c.p(), img, 0x70, 0);
  EXPECT_EQ(c.p().windows.size(), 4u);
  // One close more than there are open windows: the last finds none and leaves the stack empty.
  for (int i = 0; i < 5; ++i) CloseWindow(c.p());
  EXPECT_TRUE(c.p().windows.empty());
}

TEST(Windows, ErrorBoxesBeepOnceInNineSecondsAndNotWhenOff) {
  Console c;
  // One Esc for each of the first three boxes; the fourth gets its own further down.
  c.console.Keys({KeyEsc, KeyEsc, KeyEsc});
  ErrorBox(c.p(), "one");
  ErrorBox(c.p(), "two");
  EXPECT_EQ(c.console.beeps(), 1);
  // Ten seconds pass the nine-second limit. The count is a running total, so the third box takes
  // it from 1 to 2.
  c.console.AdvanceClock(10);
  ErrorBox(c.p(), "three");
  EXPECT_EQ(c.console.beeps(), 2);
  c.p().settings.Beep = 'N';
  // The pause is long over by now, so only the setting can keep the fourth box silent.
  c.console.AdvanceClock(100);
  c.console.Key(KeyEsc);
  ErrorBox(c.p(), "four");
  EXPECT_EQ(c.console.beeps(), 2);
}

// A list of n items in a window of h rows. Both top, the first item shown, and current, the
// selected one, count from zero.
struct NavCase {
  int n, h, top, current;
  KeyCode key;
  int wantTop, wantCurrent;
};

TEST(PickList, Navigation) {
  // A page moves top by h and puts the selection on the far row: PgDn from 0 with 10 rows gives
  // top 10 and item 19, PgUp from top 20 gives 10 and 10. Up or Down at the window's edge scrolls
  // by one. An empty list stays at 0.
  const NavCase cases[] = {
      {3, 3, 0, 2, KeyDown, 0, 2},    {3, 3, 0, 0, KeyEnd, 0, 2},     {3, 3, 0, 0, KeyPgDn, 0, 2},
      {30, 10, 0, 0, KeyPgDn, 10, 19}, {30, 10, 0, 0, KeyEnd, 20, 29}, {30, 10, 20, 29, KeyPgUp, 10, 10},
      {30, 10, 5, 5, KeyUp, 4, 4},    {30, 10, 5, 14, KeyDown, 6, 15}, {30, 10, 7, 9, KeyHome, 0, 0},
      {0, 10, 0, 0, KeyEnd, 0, 0},
  };
  for (const NavCase& c : cases) {
    int top = c.top;
    // PickNavigate changes top in place but returns the new selection, so both have to be checked.
    int cur = PickNavigate(c.key, top, c.current, c.n, c.h);
    EXPECT_EQ(top, c.wantTop) << c.n << "/" << c.key;
    EXPECT_EQ(cur, c.wantCurrent) << c.n << "/" << c.key;
  }
}

TEST(PickList, FunctionKeysAndLongItems) {
  Console c;
  std::vector<std::string> items = {"a", "b", std::string(30, 'L')};
  int top = 0, cur = 0;
  c.console.Then([&] {
    int row = c.p().screen.TopForHeight(3) + 2, col = c.p().screen.LeftForWidth(25);
    // The third item has 30 characters for 25 columns; the last column, 24, carries a mark in
    // place of text.
    EXPECT_EQ(c.console.At(row, col + 24).ch, 0x10);
    EXPECT_EQ(c.console.At(row - 2, col).attr, c.p().screen.colours[Colour::menuSelected]);
  });
  c.console.Key(KeyF(7));
  // With the flag true a function key ends the list and gives its number counted from zero: F7
  // returns 6.
  EXPECT_EQ(PickList(c.p(), items, 3, 25, top, cur, "", "", true, Colour::menu, Colour::menuItem,
                     Colour::menuSelected),
            6);
  c.console.Keys({KeyF(7), KeyDown, KeyEnter});
  // With the flag false F7 is passed over. Down moves the selection from 0 to 1, and Enter returns
  // that index.
  EXPECT_EQ(PickList(c.p(), items, 3, 25, top, cur, "", "", false, Colour::menu, Colour::menuItem,
                     Colour::menuSelected),
            1);
}

// A null allowed list takes any character. The result is 1 for Enter and 0 for Esc, which also
// empties the text.
struct EditCase {
  const char* offered;
  std::vector<KeyCode> keys;
  const char* allowed;
  const char* want;
  int result;
};

TEST(StringEdit, EditingRules) {
  // The cursor starts on the last character, and a character typed first replaces the whole text.
  // Any other first key ends that: in "12ab" the refused 'g' does so too, and '5' then overwrites
  // at 0, giving "52ab". End goes behind the last character, and Alt-X cuts from the cursor on.
  const EditCase cases[] = {
      {"ZARN.SAV", {'x', KeyEnter}, nullptr, "x", 1},
      {"abc", {KeyLeft, 'x', KeyEnter}, nullptr, "axc", 1},
      {"abc", {KeyEnd, 'd', KeyEnter}, nullptr, "abcd", 1},
      {"abc", {KeyUp, 'z', KeyEnter}, nullptr, "zbc", 1},     // Up moves to 0, then overwrite
      {"abc", {KeyPgUp, KeyEsc}, nullptr, "", 0},
      {"12ab", {'g', '5', KeyEnter}, "0123456789abcdefABCDEF", "52ab", 1},
      {"abcde", {KeyIns, KeyEnd, 'f', KeyEnter}, nullptr, "abcde", 1},  // full field (max 5)
      {"abcde", {KeyEnd, KeyLeft, 'Z', KeyEnter}, nullptr, "abcdZ", 1},
      {"abcde", {KeyHome, KeyRight, KeyRight, KeyAltX, KeyEnter}, nullptr, "ab", 1},
      {"abc", {KeyHome, KeyDel, KeyEnd, KeyBackspace, KeyEnter}, nullptr, "b", 1},
      {"", {1, KeyEnter}, nullptr, "\x01", 1},
  };
  for (const EditCase& ec : cases) {
    // A new console for each case, so that no key left over from one case reaches the next.
    Console c;
    for (KeyCode k : ec.keys) c.console.Key(k);
    std::string text = ec.offered;
    int r = StringEdit(c.p(), 5, 5, text, 5, ec.allowed, 0x1E, 0x1B);
    EXPECT_EQ(text, ec.want) << ec.offered;
    EXPECT_EQ(r, ec.result) << ec.offered;
  }
}

TEST(StringEdit, FieldShowsFillAndCursorShapeFollowsInsertMode) {
  Console c;
  std::string text = "ab";
  c.console.Then([&] {
    EXPECT_EQ(c.console.RowText(5, 5, 5), "ab\xB0\xB0\xB0");
    // The field starts at column 5, so the last of two characters is at 5 + 2 - 1 = 6.
    EXPECT_EQ(c.console.cursorCol(), 6);
    EXPECT_FALSE(c.console.cursorBig());
  });
  c.console.Key(KeyIns);
  c.console.Then([&] { EXPECT_TRUE(c.console.cursorBig()); });
  c.console.Key(KeyEnter);
  StringEdit(c.p(), 5, 5, text, 5, nullptr, 0x1E, 0x1B);
  EXPECT_FALSE(c.console.cursorVisible());
  // On leaving, the field is drawn in the last attribute passed, 1Bh.
  EXPECT_EQ(c.console.AttrAt(5, 5), 0x1B);
}

TEST(KeyBar, CtrlLabelsShowWhileCtrlIsHeld) {
  Console c;
  // The second argument selects the lit labels: all for the plain set, none for the Ctrl set.
  LabelSet plain("Plain1", AllLit), ctrl("Ctrl-1", 0);
  c.console.Shift(ShiftCtrl);
  c.console.Then([&] {
    EXPECT_EQ(c.console.RowText(24, 2, 6), "Ctrl-1");
    EXPECT_EQ(c.console.AttrAt(24, 2), c.p().screen.colours[Colour::keyLabel]);
  });
  c.console.Shift(0);
  c.console.Then([&] {
    EXPECT_EQ(c.console.RowText(24, 2, 6), "Plain1");
    EXPECT_EQ(c.console.AttrAt(24, 2), c.p().screen.colours[Colour::keyLabelLit]);
  });
  c.console.Key(KeyF(5));
  // Pressing and releasing Ctrl changes the labels without ending the wait; F5 is the first key to
  // return.
  EXPECT_EQ(KeyBarGetKey(c.p(), plain, ctrl), KeyF(5));
}

TEST(KeyBar, PushedKeysComeBackLastFirstAndTheStackHolds64) {
  Console c;
  PushKey(c.p(), 'A');
  PushKey(c.p(), 'B');
  PushKey(c.p(), 'C');
  EXPECT_EQ(GetKey(c.p()), 'C');
  EXPECT_EQ(GetKey(c.p()), 'B');
  EXPECT_EQ(GetKey(c.p()), 'A');
  // The stack is empty again at this point, so 65 pushes are one more than it takes.
  for (int i = 0; i < 65; ++i) PushKey(c.p(), static_cast<KeyCode>('0' + i % 10));
  EXPECT_EQ(c.p().keyStack.count, 64);
}

TEST(KeyBar, EscPressedConsumesTypedAheadKeysUpToTheEsc) {
  Console c;
  c.console.TypeAhead('x');
  c.console.TypeAhead('y');
  c.console.TypeAhead(KeyEsc);
  c.console.TypeAhead('z');
  EXPECT_TRUE(EscPressed(c.p()));
  // Three of the four keys are gone, up to and including the Esc; only 'z' is left.
  EXPECT_EQ(c.console.pendingKeys(), 1u);
  EXPECT_TRUE(c.console.KeyWaiting());
}

TEST(KeyBar, KeyNumberRow) {
  Console c;
  std::string row = c.Row(24);
  EXPECT_EQ(row.substr(0, 3), " 1 ");
  EXPECT_EQ(row[1], '1');
  // Key numbers stand eight columns apart, so the tenth begins at 8 * 9 = 72.
  EXPECT_EQ(row.substr(72, 2), "10");
  Scenario wide(25, 132);
  wide.Open(wide.dir.Write("f", "x"));
  // From column 81 to the edge of a 132-column screen there are 132 - 81 = 51 cells of fill.
  EXPECT_EQ(wide.Row(24).substr(81), std::string(51, '\xB1'));
}

TEST(StatusLine, FieldsAndPositionIndicator) {
  Console c;
  Program& p = c.p();
  p.pos.current = 0x1234;
  p.nav.baseOffset = 0x10000;
  p.ViewMode = ModeHex;
  // The offset shown is the current one plus the base: 1234h + 10000h = 11234h.
  EXPECT_EQ(StatusText(p, ""), "R        *00011234     --------      100");
  p.edit.active = true;
  EXPECT_EQ(StatusText(p, "32").substr(19), " 32 <Editor>      100");

  // 100-byte file: offset 49 is 50%, 99 is 100%; with the bar on the right
  // of a 25-row screen at 50%, rows 0-11 are filled.
  p.settings.PositionBar = 'P';
  // The percentage counts the byte at the offset as passed: (49 + 1) / 100.
  ShowPosition(p, 49);
  EXPECT_EQ(c.Row(0).substr(0, 4), " 50%");
  ShowPosition(p, 99);
  EXPECT_EQ(c.Row(0).substr(0, 4), "100%");
  p.settings.PositionBar = 'R';
  // The bar takes the last column, so the view has to give up column 79.
  p.screen.viewWidth = 79;
  ShowPosition(p, 49);
  // 25 rows at 50% are 12.5, cut to 12 filled rows.
  for (int r = 0; r < 25; ++r) EXPECT_EQ(c.console.At(r, 79).ch, r < 12 ? 0xB2 : 0xB0) << r;
}

TEST(StatusLine, InformationScreen) {
  Console c;
  Program& p = c.p();
  p.block.state = BlockState::Marked;
  // The marks are set in reverse order on purpose: the screen must sort them, and count both ends,
  // 200h - 100h + 1 = 101h.
  p.pos.blockTop = 0x200;
  p.pos.blockBottom = 0x100;
  c.console.Then([&] {
    std::string screen = c.console.ScreenText();
    EXPECT_NE(screen.find("Filename: " + FullName(c.dir.File("f.bin"))), std::string::npos);
    EXPECT_NE(screen.find("Block:    top:00000100  bottom:00000200  length:00000101"),
              std::string::npos);
    EXPECT_NE(screen.find("Length:   100/00000064"), std::string::npos);
    EXPECT_NE(screen.find("Linux:"), std::string::npos);
  });
  // '?' does not leave the screen but brings up more text; the Esc after it ends the call.
  c.console.Key('?');
  c.console.Then([&] { EXPECT_NE(c.console.ScreenText().find("bytes by hand"), std::string::npos); });
  c.console.Key(KeyEsc);
  ShowInfo(p);
}

}  // namespace zarn::test
