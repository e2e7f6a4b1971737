/*
 * Runs the pattern editor on scripted keys and checks its result, the pattern it leaves and what
 * it draws. Keys are queued on the console before the editor starts, because the call returns only
 * once it is closed. Checks made while it is open are queued between the keys with Then, so they
 * see the screen as the keys before them left it. A table covers the editing rules, single tests
 * cover drawing and the Asm key, and the last test goes through Search to check the window around
 * the editor.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "search/search.h"
#include "support/harness.h"

namespace zarn::test {

namespace {

// FindEdit on its own, at the place the search window gives it on a 25 x 80
// screen: the character row 11 and the hex row 13 from column 14.
constexpr int CharRowAt = 11, Col = 14;

// Holds the buffer and length that FindEdit changes in place. The order is Set, queue the keys,
// Run, then look at Pattern() and the screen.
struct Edit : Scenario {
  Edit() { Open(dir.Write("f.bin", std::string("abc"))); }
  // One byte longer than the limit given to FindEdit.
  uint8_t pattern[MaxPattern + 1] = {};
  uint16_t length = 0;
  // The string must fit the buffer. Bytes past the new length are not cleared, so only `length`
  // marks the end of the pattern.
  void Set(const std::string& s, bool hexRow) {
    std::memcpy(pattern, s.data(), s.size());
    length = static_cast<uint16_t>(s.size());
    p().search.HexInputRow = hexRow;
  }
  // Enter gives the pattern's length and Esc gives 0. Enter on an empty pattern gives 0 as well,
  // so tests check the pattern beside the result.
  int Run() { return FindEdit(p(), CharRowAt, Col, pattern, MaxPattern, length, 1); }
  // Built with the length, because a pattern may hold zero bytes.
  std::string Pattern() const { return std::string(reinterpret_cast<const char*>(pattern), length); }
  std::string CharRow() const { return console.RowText(CharRowAt, Col, 20); }
  // Each byte takes three cells, two digits and a blank, so 60 cells hold 20 bytes.
  std::string HexRow() const { return console.RowText(CharRowAt + 2, Col, 60); }
};

// The cells behind the pattern: three bytes leave 17 of 20 in the character row and 60 - 9 = 51 in
// the hex row.
std::string Fill(size_t n) { return std::string(n, '\xB0'); }

struct KeyCase {
  const char* name;
  std::string initial;
  bool hexRow;
  std::vector<KeyCode> keys;
  int result;
  std::string pattern;
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of KeyCase.
void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }


}  // namespace

class FindEditKeys : public ::testing::TestWithParam<KeyCase> {};

// The keys of each case must end with Enter or Esc, which close the editor.
TEST_P(FindEditKeys, EditThePattern) {
  const KeyCase& c = GetParam();
  Edit e;
  e.Set(c.initial, c.hexRow);
  for (KeyCode k : c.keys) e.console.Key(k);
  EXPECT_EQ(e.Run(), c.result);
  EXPECT_EQ(e.Pattern(), c.pattern);
}

// As long as a pattern may get, so one more byte must be refused.
const std::string Full(20, 'a');

// The cursor starts behind the last byte. A character typed first replaces the whole pattern,
// while a listed key such as Left keeps it: in "abc", Left moves from index 3 to 2 and 'x'
// overwrites the 'c', giving "abx". Tab does not count as the first key. After one hex digit, only
// a second digit, Backspace, Del, Tab or Esc has an effect, so '4', 'x', Left, F2, '1' still makes
// 0x41.
INSTANTIATE_TEST_SUITE_P(
    Table, FindEditKeys,
    ::testing::Values(
        KeyCase{"TypingReplacesTheOldPattern", "abc", false, {'x', KeyEnter}, 1, "x"},
        KeyCase{"ListedFirstKeyKeepsIt", "abc", false, {KeyLeft, 'x', KeyEnter}, 3, "abx"},
        KeyCase{"EndThenTypeAppends", "abc", false, {KeyEnd, 'd', KeyEnter}, 4, "abcd"},
        KeyCase{"TabIsNotTheFirstKey", "abc", false, {KeyTab, KeyTab, 'x', KeyEnter}, 1, "x"},
        KeyCase{"NonHexFirstKeyInHexRowClearsAndEntersNothing", "abc", true, {'g', KeyEnter}, 0,
                ""},
        KeyCase{"HexDigitPairsMakeBytes", "", true, {'4', '1', '6', 'a', KeyEnter}, 2, "Aj"},
        KeyCase{"InsertThenOverwrite", "abc", false, {KeyHome, KeyIns, 'x', KeyIns, 'y', KeyEnter},
                4, "xybc"},
        KeyCase{"DelAndBackspace", "abcd", false,
                {KeyHome, KeyRight, KeyDel, KeyEnd, KeyBackspace, KeyEnter}, 2, "ac"},
        KeyCase{"CtrlEndCutsAtTheIndex", "abcd", false, {KeyHome, KeyRight, KeyCtrlEnd, KeyEnter},
                1, "a"},
        KeyCase{"AltXCutsAtTheIndex", "abcd", false, {KeyLeft, KeyLeft, KeyAltX, KeyEnter}, 2,
                "ab"},
        KeyCase{"EscPutsTheOldPatternBack", "abcd", false, {KeyPgUp, 'x', KeyEsc}, 0, "abcd"},
        KeyCase{"EnterOnEmptyReturnsZero", "", false, {KeyEnter}, 0, ""},
        KeyCase{"FullPatternTakesNoOverwrite", Full, false, {KeyHome, 'x', KeyEnter}, 20, Full},
        KeyCase{"FullPatternTakesNoInsert", Full, false, {KeyHome, KeyIns, 'x', KeyEnter}, 20, Full},
        KeyCase{"FullPatternTakesNoHexDigit", Full, true, {KeyHome, '4', '1', KeyEnter}, 20, Full},
        KeyCase{"NineteenTakeOneMore", Full.substr(1), false, {KeyEnd, 'x', 'y', KeyEnter}, 20,
                Full.substr(1) + "x"},
        KeyCase{"HalfByteAbandonedByBackspace", "", true, {'4', KeyBackspace, '4', '2', KeyEnter},
                1, "B"},
        KeyCase{"HalfByteAbandonedByDel", "", true, {'4', KeyDel, '4', '3', KeyEnter}, 1, "C"},
        KeyCase{"HalfByteTabSwitchesRows", "", true, {'4', KeyTab, 'z', KeyEnter}, 1, "z"},
        KeyCase{"HalfByteEscLeaves", "ab", true, {KeyEnd, '4', KeyEsc}, 0, "ab"},
        KeyCase{"HalfByteIgnoresOtherKeys", "", true, {'4', 'x', KeyLeft, KeyF(2), '1', KeyEnter},
                1, "A"},
        KeyCase{"ExtendedKeysEnterNothing", "abc", false, {KeyEnd, KeyF(9), KeyEnter}, 3, "abc"},
        KeyCase{"ControlCharactersAreBytes", "", false, {0x01, 0x7F, KeyEnter}, 2,
                std::string("\x01\x7F")}),
    [](const ::testing::TestParamInfo<KeyCase>& i) { return std::string(i.param.name); });

TEST(FindEdit, HalfTypedByteShowsItsDigitAndADot) {
  // Overwrite: the digit and "." replace the byte's cells; the cursor waits on
  // the second digit cell.
  {
    Edit e;
    e.Set("\x11\x22", true);
    e.console.Keys({KeyHome, '4'});
    // Runs after the '4' and before the 'F', while the byte is half typed.
    e.console.Then([&] {
      EXPECT_EQ(e.HexRow(), "4. 22 " + Fill(54));
      EXPECT_EQ(e.console.cursorRow(), CharRowAt + 2);
      EXPECT_EQ(e.console.cursorCol(), Col + 1);
    });
    e.console.Keys({'F', KeyEnter});
    EXPECT_EQ(e.Run(), 2);
    EXPECT_EQ(e.Pattern(), "\x4F\x22");
  }
  // Insert: the hex cells from the cursor on move right by one byte first.
  {
    Edit e;
    e.Set("\x11\x22", true);
    e.console.Keys({KeyHome, KeyRight, KeyIns, 'a'});
    e.console.Then([&] {
      EXPECT_EQ(e.HexRow(), "11 A. 22 " + Fill(51));
      // Index 1 starts at cell 3; the 'A' stands there and the cursor waits on cell 4.
      EXPECT_EQ(e.console.cursorCol(), Col + 4);
      EXPECT_TRUE(e.console.cursorBig());
    });
    e.console.Keys({'0', KeyEnter});
    EXPECT_EQ(e.Run(), 3);
    EXPECT_EQ(e.Pattern(), "\x11\xA0\x22");
  }
}

TEST(FindEdit, RowsCursorAndColours) {
  Edit e;
  // The explicit length keeps the zero byte, where a plain literal would end after the 'A'.
  e.Set(std::string("A\0z", 3), false);
  const ColourTable& c = e.p().screen.colours;
  e.console.Keys({KeyLeft});
  e.console.Then([&] {
    // The character row: 0x00 as a blank, 0xB0 after the pattern.
    EXPECT_EQ(e.CharRow(), "A z" + Fill(17));
    EXPECT_EQ(e.HexRow(), "41 00 7A " + Fill(51));
    EXPECT_EQ(e.console.AttrAt(CharRowAt, Col), c[Colour::dialogInput]);
    EXPECT_EQ(e.console.AttrAt(CharRowAt + 2, Col), c[Colour::dialog]);
    EXPECT_EQ(e.console.cursorRow(), CharRowAt);
    // Left moved from index 3 to 2. The same index in the hex row is cell 2 * 3 = 6, which is
    // checked after Tab.
    EXPECT_EQ(e.console.cursorCol(), Col + 2);
    EXPECT_FALSE(e.console.cursorBig());  // overwrite mode: thin cursor
    // The key bar of the editor.
    std::string bar = e.console.RowText(24);
    // Labels lie 8 columns apart per key, so columns 10, 26 and 50 belong to F2, F4 and F7.
    EXPECT_EQ(bar.substr(10, 6), "Direct");
    EXPECT_EQ(bar.substr(26, 6), "Area  ");
    EXPECT_EQ(bar.substr(50, 6), "Asm   ");
    EXPECT_EQ(e.console.AttrAt(24, 10), c[Colour::keyLabelLit]);
  });
  e.console.Keys({KeyTab});
  e.console.Then([&] {
    EXPECT_EQ(e.console.AttrAt(CharRowAt, Col), c[Colour::dialog]);
    EXPECT_EQ(e.console.AttrAt(CharRowAt + 2, Col), c[Colour::dialogInput]);
    EXPECT_EQ(e.console.cursorRow(), CharRowAt + 2);
    EXPECT_EQ(e.console.cursorCol(), Col + 6);
  });
  e.console.Keys({KeyEnter});
  EXPECT_EQ(e.Run(), 3);
  EXPECT_TRUE(e.p().search.HexInputRow);
  // Closed: both rows in the dialog colour, the cursor hidden.
  EXPECT_EQ(e.console.AttrAt(CharRowAt + 2, Col), c[Colour::dialog]);
  EXPECT_EQ(e.console.AttrAt(CharRowAt, Col), c[Colour::dialog]);
  EXPECT_FALSE(e.console.cursorVisible());
}

TEST(FindEdit, AsmMakesTheHexRowActiveAndKeepsThePatternWhenNothingIsAssembled) {
  Edit e;
  e.Set("ab", false);
  // Set beforehand, so that finding it false afterwards shows that the editor cleared it.
  e.p().search.assembledInFindEdit = true;
  e.console.Keys({KeyF(7), KeyEnter});
  EXPECT_EQ(e.Run(), 2);
  EXPECT_EQ(e.Pattern(), "ab");
  EXPECT_TRUE(e.p().search.HexInputRow);
  EXPECT_FALSE(e.p().search.assembledInFindEdit);  // cleared when the editor opens
}

TEST(FindEdit, SearchWindowShowsDirectionAndAreaInItsTitle) {
  Scenario s;
  s.Open(s.dir.Write("f.bin", std::string("abc")));
  s.console.Then([&] {
    EXPECT_EQ(s.console.RowText(10, 7, 22), "[F2:Forward /F4:Full ]");
    EXPECT_EQ(s.console.RowText(11, 7, 6), "ASCII:");
    EXPECT_EQ(s.console.RowText(13, 7, 6), "  Hex:");
  });
  // Changes all three settings, so the checks after Esc prove that each was put back.
  s.console.Keys({KeyF(2), KeyF(4), KeyTab});
  s.console.Then([&] { EXPECT_EQ(s.console.RowText(10, 7, 22), "[F2:Backward/F4:Block]"); });
  s.console.Keys({KeyEsc});  // nothing done: direction, area and row as before
  std::string before = s.console.ScreenText();
  EXPECT_EQ(Search(s.p(), 0, 0), SearchResult::NothingDone);
  EXPECT_FALSE(s.p().search.SearchBackward);
  EXPECT_EQ(s.p().search.SearchInBlock, 0);
  EXPECT_FALSE(s.p().search.HexInputRow);
  // A row of ScreenText is 80 cells and a line break, hence 81 per row; row 10, column 7 is at
  // 817.
  EXPECT_EQ(s.console.RowText(10, 7, 22), before.substr(10 * 81 + 7, 22));  // window closed
}

}  // namespace zarn::test
