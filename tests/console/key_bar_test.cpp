#include <gtest/gtest.h>

#include "support/harness.h"

namespace zarn::test {

namespace {

// The key bar as the user sees it: the ten labels of six characters and a
// mask of the labels shown in the lit colour (bit i for F(i+1)).
struct Bar {
  std::string labels;
  unsigned lit = 0;
  bool operator==(const Bar&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Bar& b) {
  return os << '"' << b.labels << "\" lit 0x" << std::hex << b.lit;
}

Bar ShownBar(Scenario& s) {
  const Screen& sc = s.p().screen;
  Bar b;
  for (int i = 0; i < 10; ++i) {
    int col = sc.viewLeft + 1 + 8 * i;
    b.labels += s.console.RowText(sc.geo.lastRow, col, 6);
    if (s.console.AttrAt(sc.geo.lastRow, col) == sc.colours[Colour::keyLabelLit]) b.lit |= 1u << i;
  }
  return b;
}

constexpr unsigned All = 0x3FF;
constexpr unsigned F(int n) { return 1u << (n - 1); }
const std::string Empty(60, ' ');

// Checks the plain bar now and the Ctrl bar while Ctrl is held.
void ExpectBars(Scenario& s, const std::string& what, const Bar& plain, const Bar& ctrl) {
  s.console.Then([&s, what, plain] { EXPECT_EQ(ShownBar(s), plain) << what; });
  s.console.Shift(ShiftCtrl);
  s.console.Then([&s, what, ctrl] { EXPECT_EQ(ShownBar(s), ctrl) << what << " with Ctrl"; });
  s.console.Shift(0);
}

}  // namespace

// Every view and editor, with one file given and no block marked, then with
// a marked block: label texts, their places and which of them are lit.
TEST(KeyBar, LabelsAndLitFlagsOfEveryViewAndEditor) {
  Scenario s;
  std::string f = s.dir.Write("f.bin", Pattern(0x400));  // binary: wrapped, no tabs

  ExpectBars(s, "Text",
             {"Info  Unwrap      Mode        LnFeedSearch      Files Quit  ", All & ~F(9)},
             {"            ReplacReRead      Tab OnNextSrPrvFilNxtFilSavSta", All & ~F(8) & ~F(9)});
  s.console.Key(KeyF(2));
  s.console.Key(KeyCtrlF(6), ShiftCtrl);
  ExpectBars(s, "Text after F2 and Ctrl-F6",
             {"Info  Wrap        Mode        LnFeedSearch      Files Quit  ", All & ~F(9)},
             {"            ReplacReRead      TabOffNextSrPrvFilNxtFilSavSta", All & ~F(8) & ~F(9)});

  s.console.Key(KeyEnter);
  ExpectBars(s, "Hex",
             {"Info  PutBlkEdit  Mode  Goto        SearchHeaderFiles Quit  ", All & ~F(2) & ~F(9)},
             {"      GetBlkReplacReReadBase        NextSrPrvFilNxtFilSavSta",
              All & ~F(2) & ~F(8) & ~F(9)});
  s.console.Keys({'*', KeyRight, '*'});
  ExpectBars(s, "Hex with a block",
             {"Info  PutBlkEdit  Mode  Goto        SearchHeaderFiles Quit  ", All & ~F(9)},
             {"      GetBlkReplacReReadBase        NextSrPrvFilNxtFilSavSta", All & ~F(8) & ~F(9)});

  s.console.Key(KeyF(3));
  ExpectBars(s, "HexEdit", {"Info        Undo  Byte  Word  Dword Crypt SetCryUpdateTrunc ", All},
             {Empty, 0});
  s.console.Key(KeyF(4));
  ExpectBars(s, "BitsEdit", {"      Not   Undo                                Update      ", All},
             {Empty, 0});
  s.console.Keys({KeyEsc, KeyF(8)});
  // The crypt editor opens the line input at once on an empty program.
  s.console.Then([&] { EXPECT_EQ(ShownBar(s), (Bar{Empty, 0})) << "Assembler386"; });
  s.console.Key(KeyEsc);
  ExpectBars(s, "Crypt editor", {"Info  Size  DirectClear ClrReg      Exit        Store Load  ", All},
             {Empty, 0});
  s.console.Keys({KeyEsc, KeyEsc});

  s.console.Key(KeyEnter);
  ExpectBars(s, "Code",
             {"Info  PutBlkEdit  Mode  Goto  Refer SearchHeaderFiles Quit  ", All & ~F(9)},
             {"16/32 GetBlkReplacReReadBase  NextRfNextSrPrvFilNxtFilSavSta", All & ~F(8) & ~F(9)});
  s.console.Key('*');  // the block is dropped
  s.console.Then([&] {
    EXPECT_EQ(ShownBar(s),
              (Bar{"Info  PutBlkEdit  Mode  Goto  Refer SearchHeaderFiles Quit  ", All & ~F(2) & ~F(9)}));
  });
  s.console.Key(KeyCtrlF(5), ShiftCtrl);
  s.console.Then([&] { EXPECT_EQ(ShownBar(s), (Bar{Empty, 0})) << "Base"; });
  s.console.Keys({KeyEsc, KeyF(10)});
  s.Run({f});
  EXPECT_EQ(s.console.pendingKeys(), 0u);
}

// CodeEdit leaves its unlabelled keys dark, unlike the other editors.
TEST(KeyBar, CodeEditLightsOnlyItsLabelledKeys) {
  Scenario s;
  std::string f = s.dir.Write("f.bin", Pattern(0x100));
  s.console.Keys({KeyEnter, KeyEnter, KeyF(3)});
  ExpectBars(s, "CodeEdit",
             {"Info  Asm   Undo                    Crypt SetCryUpdateTrunc ", All & ~F(4) & ~F(5) & ~F(6)},
             {Empty, 0});
  s.console.Keys({KeyEsc, KeyF(10)});
  s.Run({f});
  EXPECT_EQ(s.console.pendingKeys(), 0u);
}

// With several files the file-list keys are lit in all three views; with the
// bar on the right the labels move one column to the left.
TEST(KeyBar, FileListKeysAreLitWithSeveralFilesAndLabelsFollowTheBar) {
  Scenario s;
  s.dir.Write("zarn.INI", "[ZarnIni 5.03]\nPositionBar = RIGHT\n");
  std::string a = s.dir.Write("a.bin", Pattern(0x100));
  std::string b = s.dir.Write("b.bin", Pattern(0x100, 2));
  const unsigned fileKeys = F(9);
  const unsigned ctrlFileKeys = F(8) | F(9);
  for (int view = 0; view < 3; ++view) {
    s.console.Then([&, view] {
      EXPECT_EQ(s.p().screen.viewLeft, 0);
      EXPECT_EQ(s.console.RowText(24, 0, 8), "1Info   ");
      EXPECT_EQ(ShownBar(s).lit & fileKeys, fileKeys) << "view " << view;
    });
    s.console.Shift(ShiftCtrl);
    s.console.Then([&, view] { EXPECT_EQ(ShownBar(s).lit & ctrlFileKeys, ctrlFileKeys) << "view " << view; });
    s.console.Shift(0);
    s.console.Key(KeyEnter);
  }
  s.console.Key(KeyF(10));
  s.Run({a, b});
  EXPECT_EQ(s.console.pendingKeys(), 0u);
}

}  // namespace zarn::test
