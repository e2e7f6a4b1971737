// The mouse in the program: the wheel, clicks in the views, editors, pick
// lists and on the key bar, scripted on the virtual console.
#include <gtest/gtest.h>

#include <string>

#include "support/harness.h"

namespace zarn::test {

namespace {

constexpr int KeyBarRow = 24;

// The screen column of key n's label on the key bar (position bar on the left).
int LabelColumn(int n) { return 2 + 8 * (n - 1); }

std::string Lines(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += "line " + std::to_string(i) + "\r\n";
  return s;
}

// A small DOS executable: a call and two jumps to offset 40, then int 21.
std::string DosFixture() {
  std::string h(32, '\0');
  h[0] = 'M';
  h[1] = 'Z';
  h[2] = 0x43;
  h[4] = 1;
  h[8] = 2;
  std::string code = {'\xB8', '\x00', '\x4C', '\xE8', '\x1A', '\x00', '\xEB', '\x18',
                      '\xEA', '\x20', '\x00', '\x00', '\x00'};
  code += std::string(0x40 - 0x2D, '\x90');
  code += "\xCD\x21\xC3";
  return h + code;
}

}  // namespace

TEST(Mouse, WheelScrollsEveryViewByLines) {
  Scenario s;
  const std::string file = s.dir.Write("f.txt", Lines(200));
  s.console.Wheel(false);
  s.console.Then([&] {
    EXPECT_EQ(s.Row(1).substr(1, 6), "line 3");
    EXPECT_EQ(s.p().pos.screenTop, 3 * 8u);
  });
  s.console.Wheel(false);
  s.console.Wheel(true);
  s.console.Then([&] { EXPECT_EQ(s.Row(1).substr(1, 6), "line 3"); });
  s.console.Key(KeyEnter);  // Hex: three rows per notch, the cursor stays while it is shown
  s.console.Then([&] {
    s.p().pos.screenTop = 0;
    s.p().pos.current = 0x40;
  });
  s.console.Wheel(false);
  s.console.Then([&] {
    EXPECT_EQ(s.p().pos.screenTop, 0x30u);
    EXPECT_EQ(s.p().pos.current, 0x40u);
    EXPECT_EQ(s.Row(1).substr(2, 8), "00000030");
  });
  s.console.Wheel(true);
  s.console.Then([&] { EXPECT_EQ(s.p().pos.screenTop, 0u); });
  s.console.Key(KeyEnter);  // Code: three instructions per notch
  uint32_t fourth = 0;
  s.console.Then([&] { fourth = s.p().code.LineOffsets[3]; });
  s.console.Wheel(false);
  s.console.Then([&] {
    EXPECT_EQ(s.p().pos.screenTop, fourth);
    EXPECT_EQ(s.p().code.LineOffsets[0], fourth);
  });
  s.console.Key(KeyF(10));
  s.Run({file});
  EXPECT_EQ(s.console.beeps(), 0);
}

TEST(Mouse, ClickPlacesTheCursorInTheHexView) {
  Scenario s;
  const std::string file = s.dir.Write("f.bin", Pattern(0x200));
  s.console.Key(KeyEnter);
  s.console.Click(2, 13 + 3 * 5);  // first digit of byte 5 of row 2
  s.console.Then([&] {
    EXPECT_EQ(s.p().pos.current, 0x15u);
    EXPECT_EQ(s.console.AttrAt(2, 13 + 3 * 5), s.p().screen.colours[Colour::highlight]);
  });
  s.console.Click(3, 62 + 7);  // the character column
  s.console.Then([&] { EXPECT_EQ(s.p().pos.current, 0x27u); });
  s.console.Click(4, 14 + 3 * 15);  // second digit of the last byte of a row
  s.console.Then([&] { EXPECT_EQ(s.p().pos.current, 0x3Fu); });
  // Between the fields, on the offsets, on the title line: nothing moves.
  for (auto [row, col] : {std::pair{5, 15}, {5, 4}, {0, 20}, {5, 61}, {5, 79}}) s.console.Click(row, col);
  s.console.Mouse(MouseButton::Right, 6, 13);
  s.console.Then([&] { EXPECT_EQ(s.p().pos.current, 0x3Fu); });
  s.console.Key(KeyF(10));
  s.Run({file});
  EXPECT_EQ(s.console.beeps(), 0);
}

TEST(Mouse, ClickOnARowPastTheEndOfTheFileIsIgnored) {
  Scenario s;
  const std::string file = s.dir.Write("f.bin", Pattern(0x18));
  s.console.Key(KeyEnter);
  s.console.Click(2, 13 + 3 * 7);  // offset 0x17: the last byte
  s.console.Then([&] { EXPECT_EQ(s.p().pos.current, 0x17u); });
  s.console.Click(2, 13 + 3 * 8);  // 0x18: the end-of-file position
  s.console.Then([&] { EXPECT_EQ(s.p().pos.current, 0x18u); });
  s.console.Click(2, 13 + 3 * 9);
  s.console.Click(8, 13);
  s.console.Then([&] { EXPECT_EQ(s.p().pos.current, 0x18u); });
  s.console.Key(KeyF(10));
  s.Run({file});
}

TEST(Mouse, ClickPlacesTheCursorInHexEdit) {
  Scenario s;
  const std::string file = s.dir.Write("f.bin", std::string(0x40, '\0'));
  s.console.Keys({KeyEnter, KeyF(3)});
  s.console.Click(2, 14 + 3 * 3);  // the low digit of byte 0x13
  s.console.Then([&] {
    EXPECT_EQ(s.console.cursorRow(), 2);
    EXPECT_EQ(s.console.cursorCol(), 14 + 3 * 3);
  });
  s.console.Type("7");  // the low nibble only
  s.console.Click(3, 62 + 2);  // the character of byte 0x22
  s.console.Type("Z");
  s.console.Click(1, 13);  // byte 0, high digit
  s.console.Type("AB");
  s.console.Click(9, 13);  // past the bytes on screen: ignored
  s.console.Then([&] { EXPECT_EQ(s.console.cursorCol(), 16); });
  s.console.Keys({KeyF(9), KeyF(10)});
  s.Run({file});
  std::string want(0x40, '\0');
  want[0x13] = 0x07;
  want[0x22] = 'Z';
  want[0] = '\xAB';
  EXPECT_EQ(ReadFileBytes(file), want);
}

TEST(Mouse, ClickInTheCodeViewPlacesTheCursorAndFollowsLabels) {
  Scenario s;
  const std::string file = s.dir.Write("c.exe", DosFixture());
  s.console.Keys({KeyEnter, KeyEnter, KeyF(5)});
  s.console.Type("20");
  s.console.Key(KeyEnter);
  s.console.Click(3, 30);  // the jmps line, away from its label
  s.console.Then([&] {
    EXPECT_EQ(s.p().pos.current, 0x26u);
    EXPECT_EQ(s.console.AttrAt(3, 12), s.p().screen.colours[Colour::highlight]);
  });
  s.console.Click(2, 58 + 13);  // the label mark of the call: "---------- (1)"
  s.console.Then([&] {
    EXPECT_EQ(s.p().pos.current, 0x40u);
    EXPECT_EQ(s.p().pos.screenTop, 0x40u);
  });
  s.console.Key('0');  // jumps back to where the label was followed
  s.console.Then([&] {
    EXPECT_EQ(s.p().pos.screenTop, 0x20u);
    EXPECT_EQ(s.p().pos.current, 0x26u);
  });
  s.console.Click(0, 30);  // the title line: no line there
  s.console.Then([&] { EXPECT_EQ(s.p().pos.current, 0x26u); });
  s.console.Key(KeyF(10));
  s.Run({file});
  EXPECT_EQ(s.console.beeps(), 0);
}

TEST(Mouse, ClickInTheTextViewPicksTheCharacterTheOtherViewsOpenAt) {
  Scenario s;
  const std::string file = s.dir.Write("f.txt", "first\r\nab\tcd\r\nthird line\r\n");
  s.console.Click(2, 1 + 8);  // "ab" then a tab to column 8: 'c' is at view column 8
  s.console.Then([&] {
    EXPECT_EQ(s.p().pos.current, 7u + 3);
    EXPECT_EQ(s.console.AttrAt(2, 1 + 8), s.p().screen.colours[Colour::highlight]);
  });
  s.console.Click(2, 1 + 5);  // inside the tab: the tab itself
  s.console.Then([&] {
    EXPECT_EQ(s.p().pos.current, 7u + 2);
    EXPECT_EQ(s.console.AttrAt(2, 1 + 2), s.p().screen.colours[Colour::highlight]);
    EXPECT_EQ(s.console.AttrAt(2, 1 + 8), s.p().screen.colours[Colour::normal]);
  });
  s.console.Click(3, 60);  // past the line's end: its end
  s.console.Then([&] { EXPECT_EQ(s.p().pos.current, 14u + 10); });
  s.console.Click(10, 5);  // no line there
  s.console.Then([&] { EXPECT_EQ(s.p().pos.current, 24u); });
  s.console.Click(3, 1 + 2);
  s.console.Key(KeyEnter);  // the Hex view opens on the clicked character
  s.console.Then([&] {
    EXPECT_EQ(s.p().pos.current, 16u);
    EXPECT_EQ(s.console.AttrAt(2, 62), s.p().screen.colours[Colour::highlight]);
  });
  s.console.Key(KeyF(10));
  s.Run({file});
  EXPECT_EQ(s.console.beeps(), 0);
}

TEST(Mouse, PickListsScrollWithTheWheelAndTakeAClickedItem) {
  Scenario s;
  std::vector<std::string> args;
  for (int i = 0; i < 30; ++i) args.push_back(s.dir.Write("f" + std::to_string(100 + i), "file " + std::to_string(i)));
  s.console.Key(KeyF(9));
  const int top = (24 - 17) / 2 + 1;  // the list's first row: 17 rows high (of 23 view rows - 6)
  s.console.Wheel(false, 10, 40);
  s.console.Then([&] {
    EXPECT_EQ(s.p().fileList.topIndex, 3);
    EXPECT_EQ(s.p().fileList.currentIndex, 3);  // the selection stays on a shown item
  });
  s.console.Wheel(true, 10, 40);
  s.console.Wheel(false, 10, 40);
  s.console.Click(0, 40);  // outside the list: nothing
  s.console.Click(top + 2, (80 - 12) / 2 + 1);  // 12 wide, centred
  s.console.Then([&] { EXPECT_NE(s.p().file.name.find("f105"), std::string::npos) << s.p().file.name; });
  s.console.Key(KeyF(4));  // the mode list: a click on "Hex"
  const int modeRow = (24 - 3) / 2 + 1 + 1;  // the second of three items
  s.console.Then([&] { EXPECT_NE(s.Row(modeRow).find("F2: Hex"), std::string::npos) << s.Row(modeRow); });
  s.console.Click(modeRow, (80 - 25) / 2 + 3);
  s.console.Then([&] { EXPECT_EQ(s.p().ViewMode, ModeHex); });
  s.console.Key(KeyF(10));
  s.Run(args);
}

TEST(Mouse, AClickInTheBaseListTakesThatValue) {
  Scenario s;
  const std::string file = s.dir.Write("f.bin", Pattern(0x400));
  s.console.Keys({KeyEnter, KeyCtrlF(5)});
  const int top = (24 - 8) / 2 + 1, left = (80 - 9) / 2;  // 8 values, 9 wide, centred
  s.console.Click(top - 2, left);  // the frame: nothing
  s.console.Click(top + 7, left + 4);  // the last value, +00000100
  s.console.Then([&] {
    EXPECT_EQ(s.p().nav.BaseIndex, 7);
    EXPECT_EQ(s.p().nav.baseOffset, 0x100u);
    EXPECT_EQ(s.Row(1).substr(2, 8), "00000100");
  });
  s.console.Key(KeyF(10));
  s.Run({file});
}

TEST(Mouse, KeyBarClicksPressTheLabelsKey) {
  Scenario s;
  const std::string file = s.dir.Write("f.txt", Lines(5));
  s.console.Click(KeyBarRow, LabelColumn(2) + 3);  // "Wrap": F2
  s.console.Then([&] { EXPECT_EQ(s.Row(KeyBarRow).substr(LabelColumn(2), 6), "Unwrap"); });
  s.console.Click(KeyBarRow, LabelColumn(2) - 1);  // the key's number counts too
  s.console.Then([&] { EXPECT_EQ(s.Row(KeyBarRow).substr(LabelColumn(2), 6), "Wrap  "); });
  s.console.Click(KeyBarRow, LabelColumn(3));  // a blank label: nothing, no bell
  s.console.Click(KeyBarRow, LabelColumn(2) + 6);  // the gap after a label
  // With the Ctrl labels up (as F12 shows them), a click gives the Ctrl key.
  s.console.Shift(ShiftCtrl);
  s.console.Then([&] { EXPECT_EQ(s.Row(KeyBarRow).substr(LabelColumn(6), 6), "TabOff"); });
  s.console.Click(KeyBarRow, LabelColumn(6));
  s.console.Shift(0);
  s.console.Shift(ShiftCtrl);
  s.console.Then([&] {
    EXPECT_EQ(s.p().text.TextTabs, 'N');
    EXPECT_EQ(s.Row(KeyBarRow).substr(LabelColumn(6), 6), "Tab On");
  });
  s.console.Shift(0);
  s.console.Click(KeyBarRow, LabelColumn(10));  // Quit
  s.console.NotReached("after Quit");
  s.Run({file});
  EXPECT_EQ(s.console.beeps(), 0);
  EXPECT_EQ(s.p().ViewMode, ModeQuit);
}

TEST(Mouse, ReportingFollowsTheConfigurationKeyword) {
  {
    Scenario s;
    const std::string file = s.dir.Write("f.txt", Lines(5));
    s.console.Then([&] { EXPECT_TRUE(s.console.mouseReporting()); });
    s.console.Key(KeyF(10));
    s.Run({file});
  }
  Scenario s;
  s.dir.Write("zarn.INI", "[ZarnIni 5.03]\nMouse = Off\n");
  const std::string file = s.dir.Write("f.txt", Lines(5));
  s.console.Then([&] { EXPECT_FALSE(s.console.mouseReporting()); });
  // Reports that come anyway do nothing.
  s.console.Click(KeyBarRow, LabelColumn(10));
  s.console.Wheel(false);
  s.console.Then([&] { EXPECT_EQ(s.p().pos.screenTop, 0u); });
  s.console.Key(KeyF(10));
  s.Run({file});
}

}  // namespace zarn::test
