/*
 * Checks the function key bars of the Text, Hex and Code views: label text, column positions and
 * which keys are lit. Each case puts a program into a given block and file-list state, has the
 * view build its bars, and compares the plain and Ctrl bars with literal strings. A second test
 * covers the Text labels that change with the wrap and tab settings.
 */
#include <gtest/gtest.h>

#include <string>

#include "codeview/code_commands.h"
#include "hexview/hex_commands.h"
#include "support/harness.h"
#include "textview/text_commands.h"

namespace zarn::test {

namespace {

// A bar as text and lit flags: "Info  Wrap  ..." and "1101..." (F1 first).
struct Bar {
  std::string text;
  std::string lit;
};

// A bar is ten slots of six columns, so exactly 60 characters are taken, trailing blanks included;
// lit gets one digit per slot.
Bar Shown(const LabelSet& s) {
  Bar b{std::string(s.text, 60), ""};
  for (int i = 0; i < 10; ++i) b.lit += s.lit[i] ? '1' : '0';
  return b;
}

// bars is the view's own builder function, so one test body serves all the views.
struct BarsCase {
  const char* view;
  KeyBarBuilder (*bars)(const Program&);
  bool marked, severalFiles;
  Bar plain, ctrl;
};

// GoogleTest finds this by argument type and uses it to describe a failing case in words.
void PrintTo(const BarsCase& c, std::ostream* os) {
  *os << c.view << (c.marked ? " marked" : "") << (c.severalFiles ? " several files" : "");
}

// Every label is padded to six columns and a blank slot is six spaces; one space too few would
// move all the labels after it.
constexpr const char* TextPlain = "Info  Wrap        Mode        LnFeedSearch      Files Quit  ";
constexpr const char* TextCtrl = "            ReplacReRead      TabOffNextSrPrvFilNxtFilSavSta";
constexpr const char* HexPlain = "Info  PutBlkEdit  Mode  Goto        SearchHeaderFiles Quit  ";
constexpr const char* HexCtrl = "      GetBlkReplacReReadBase        NextSrPrvFilNxtFilSavSta";
constexpr const char* CodePlain = "Info  PutBlkEdit  Mode  Goto  Refer SearchHeaderFiles Quit  ";
constexpr const char* CodeCtrl = "16/32 GetBlkReplacReReadBase  NextRfNextSrPrvFilNxtFilSavSta";

}  // namespace

class ViewKeyBarsTest : public ::testing::TestWithParam<BarsCase> {};

// Unlabelled slots are lit; the file-list keys light with several files, the
// block keys while a block is marked (not while marking).
TEST_P(ViewKeyBarsTest, LabelsColumnsAndLitStates) {
  const BarsCase c = GetParam();
  Scenario s;
  s.Open(s.dir.Write("f.bin", Pattern(64)));
  if (c.severalFiles) s.p().fileList.names = {"a", "b"};
  // The unmarked cases use a block still being marked, which must leave PutBlk and GetBlk dark.
  s.p().block.state = c.marked ? BlockState::Marked : BlockState::Marking;
  s.p().text.TextWrap = 'N';  // the Text bars with "Wrap" and "TabOff"
  s.p().text.TextTabs = 'Y';
  // The state above is set first because the bars are built from it here.
  const KeyBarBuilder bars = c.bars(s.p());
  EXPECT_EQ(Shown(bars.plain()).text, c.plain.text);
  EXPECT_EQ(Shown(bars.plain()).lit, c.plain.lit);
  EXPECT_EQ(Shown(bars.ctrl()).text, c.ctrl.text);
  EXPECT_EQ(Shown(bars.ctrl()).lit, c.ctrl.lit);
}

// In "1011111001" the dark slots are 2, 8 and 9: GetBlk, PrvFil and NxtFil on the Hex Ctrl bar.
// The Hex cases switch the block and the file list separately, showing that each lights only its
// own keys; the Text bars have no block keys, so only the file slots change.
INSTANTIATE_TEST_SUITE_P(
    Views, ViewKeyBarsTest,
    ::testing::Values(
        BarsCase{"Text", TextKeyBars, false, false, {TextPlain, "1111111101"}, {TextCtrl, "1111111001"}},
        BarsCase{"Text", TextKeyBars, true, true, {TextPlain, "1111111111"}, {TextCtrl, "1111111111"}},
        BarsCase{"Hex", HexKeyBars, false, false, {HexPlain, "1011111101"}, {HexCtrl, "1011111001"}},
        BarsCase{"Hex", HexKeyBars, true, false, {HexPlain, "1111111101"}, {HexCtrl, "1111111001"}},
        BarsCase{"Hex", HexKeyBars, false, true, {HexPlain, "1011111111"}, {HexCtrl, "1011111111"}},
        BarsCase{"Code", CodeKeyBars, false, false, {CodePlain, "1011111101"}, {CodeCtrl, "1011111001"}},
        BarsCase{"Code", CodeKeyBars, true, true, {CodePlain, "1111111111"}, {CodeCtrl, "1111111111"}}));

TEST(ViewKeyBars, WrapAndTabLabelsFollowTheSettings) {
  Scenario s;
  s.Open(s.dir.Write("f.txt", "text"));
  s.p().text.TextWrap = 'Y';
  s.p().text.TextTabs = 'N';
  // The F2 label starts at column 6 and the F6 label at 5 * 6 = 30.
  EXPECT_EQ(std::string(TextKeyBars(s.p()).plain().text + 6, 6), "Unwrap");
  EXPECT_EQ(std::string(TextKeyBars(s.p()).ctrl().text + 30, 6), "Tab On");
  s.p().text.TextWrap = 'N';
  s.p().text.TextTabs = 'Y';
  EXPECT_EQ(std::string(TextKeyBars(s.p()).plain().text + 6, 6), "Wrap  ");
  EXPECT_EQ(std::string(TextKeyBars(s.p()).ctrl().text + 30, 6), "TabOff");
}

}  // namespace zarn::test
