#include <gtest/gtest.h>

#include "navigation/number_text.h"
#include "support/harness.h"
#include "support/large_file.h"

namespace zarn::test {

TEST(Navigation, ReadingSignedHexNumbers) {
  const std::pair<const char*, int32_t> cases[] = {
      {"", 0},          {"100", 0x100},        {"+10", 0x10},          {"-300", -0x300},
      {"1g2", 1},       {"zz", 0},             {"+-5", 0},             {"FFFFFFFF", 0x7FFFFFFF},
      {"-80000000", INT32_MIN}, {"-FFFFFFFFF", INT32_MIN}, {"7fffffff", 0x7FFFFFFF},
  };
  for (auto [text, want] : cases) EXPECT_EQ(ReadSignedHex(text), want) << text;
}

namespace {

// Goto in the Hex view of a file of `size` bytes (0x400 unless given): the
// cursor after typing `text`.
uint32_t GotoFrom(uint32_t start, const std::string& text, uint32_t base = 0, uint64_t size = 0) {
  Scenario s;
  std::string f = size ? WriteSparse(s.dir, "f.bin", size) : s.dir.Write("f.bin", Pattern(0x400));
  s.p().nav.baseOffset = base;
  s.console.Key(KeyEnter);
  s.console.Then([&] { s.p().pos.current = start; });
  s.console.Key(KeyF(5));
  s.console.Type(text);
  s.console.Keys({KeyEnter, KeyF(10)});
  s.Run({f});
  return s.p().pos.current;
}

}  // namespace

TEST(Goto, AbsoluteRelativeAndClamped) {
  EXPECT_EQ(GotoFrom(0, "100"), 0x100u);
  EXPECT_EQ(GotoFrom(0, "100", 0x100), 0u);
  EXPECT_EQ(GotoFrom(0x1F0, "+10"), 0x200u);
  EXPECT_EQ(GotoFrom(0x200, "-300"), 0x3FFu);  // wraps below 0, ends at lastOffset
  EXPECT_EQ(GotoFrom(0, "400"), 0x400u);       // the end-of-file position
  EXPECT_EQ(GotoFrom(0, "401"), 0x3FFu);
  EXPECT_EQ(GotoFrom(0x123, ""), 0u);           // empty: displayed address 0
  EXPECT_EQ(GotoFrom(0x123, "", 0x10), 0x3FFu);  // file offset -0x10: beyond the end
}

// On a 3 GB file every offset is reachable: an absolute offset is unsigned
// up to FFFFFFFF, a relative move keeps its sign, and whatever lies before
// the start or past the end ends at the last byte.
TEST(Goto, ReachesTheUpperHalfOfALargeFile) {
  const uint64_t size = 0xC0000000;
  const struct {
    uint32_t start;
    const char* text;
    uint32_t base;
    uint32_t want;
  } cases[] = {
      {0, "90000000", 0, 0x90000000},           {0, "+90000000", 0, 0x90000000},
      {0x90000000, "-90000000", 0, 0},          {0x90000000, "-90000001", 0, 0xBFFFFFFF},
      {0, "C0000000", 0, 0xC0000000},           {0, "C0000001", 0, 0xBFFFFFFF},
      {0, "FFFFFFFF", 0, 0xBFFFFFFF},           {0, "123456789", 0, 0xBFFFFFFF},
      {0xBFFFFFF0, "+FFFFFFFF", 0, 0xBFFFFFFF}, {0, "90000100", 0x100, 0x90000000},
  };
  for (const auto& c : cases)
    EXPECT_EQ(GotoFrom(c.start, c.text, c.base, size), c.want) << c.text << " from " << std::hex << c.start;
}

TEST(Goto, EscKeepsTheCursorAndTheScreenFollowsAnAcceptedValue) {
  Scenario s;
  std::string f = s.dir.Write("f.bin", Pattern(0x2000));
  s.console.Keys({KeyEnter, KeyF(5), '5', KeyEsc});
  s.console.Then([&] { EXPECT_EQ(s.p().pos.current, 0u); });
  s.console.Keys({KeyF(5), '1', '2', '3', '4', KeyEnter});
  s.console.Then([&] {
    EXPECT_EQ(s.p().pos.screenTop, 0x1230u);
    EXPECT_EQ(s.Row(1).substr(2, 8), "00001230");
  });
  s.console.Key(KeyF(10));
  s.Run({f});
}

TEST(BaseDialog, RowsStarEntriesAndEsc) {
  Scenario s;
  std::string f = s.dir.Write("f.bin", Pattern(0x400));
  s.console.Key(KeyEnter);
  s.console.Key(KeyCtrlF(5));
  s.console.Then([&] {
    int top = s.p().screen.TopForHeight(8), left = s.p().screen.LeftForWidth(9);
    EXPECT_EQ(s.console.RowText(top, left, 9), "+00000000");
    EXPECT_EQ(s.console.RowText(top + 7, left, 9), "+00000100");
    EXPECT_EQ(s.console.AttrAt(top, left), s.p().screen.colours[Colour::menuSelected]);
  });
  s.console.Keys({KeyEnd, KeyEnter});  // the last row, +00000100
  s.console.Then([&] {
    EXPECT_EQ(s.p().nav.baseOffset, 0x100u);
    EXPECT_EQ(s.Row(1).substr(2, 8), "00000100");
    EXPECT_EQ(s.Row(0)[28], '*');
  });
  // Move to 0x20 and make it display as 0 with a "*" entry on row 2.
  s.console.Keys({KeyDown, KeyDown, KeyRight, KeyRight, KeyRight, KeyRight});
  s.console.Keys({KeyCtrlF(5), KeyHome, KeyDown});
  s.console.Type("*0");
  s.console.Key(KeyEnter);
  s.console.Then([&] {
    EXPECT_EQ(s.p().pos.current, 0x24u);
    EXPECT_EQ(s.p().nav.BaseIndex, 1);
    EXPECT_EQ(s.p().nav.baseOffset, static_cast<uint32_t>(-0x24));
    EXPECT_EQ(s.Row(0).substr(29, 8), "00000000");
  });
  // An edit left with Esc, then the dialog left with Esc: nothing changes.
  s.console.Keys({KeyCtrlF(5), '5', KeyEsc, KeyEsc});
  s.console.Then([&] { EXPECT_EQ(s.p().nav.baseOffset, static_cast<uint32_t>(-0x24)); });
  s.console.Key(KeyF(10));
  s.Run({f});
}

TEST(Bookmarks, SetVisitClearPerView) {
  Scenario s;
  std::string f = s.dir.Write("f.bin", Pattern(0x2000));
  s.console.Key(KeyEnter);  // Hex
  s.console.Keys({'+', KeyPgDn, '+', KeyPgDn, KeyDown, '+'});
  s.console.Then([&] {
    EXPECT_EQ(s.Row(0).substr(42, 8), "12\x04-----");
    EXPECT_EQ(s.p().pos.current, 0x2F0u);
  });
  s.console.Key(KeyAltDigit(2));
  s.console.Then([&] {
    EXPECT_EQ(s.p().pos.current, 0x170u);
    EXPECT_EQ(s.Row(0).substr(42, 8), "1\x04" "3-----");
  });
  s.console.Key('-');  // back to the current one (slot 2)
  s.console.Then([&] { EXPECT_EQ(s.p().pos.current, 0x170u); });
  s.console.Key(KeyAltMinus);
  s.console.Then([&] { EXPECT_EQ(s.Row(0).substr(42, 8), "1-3-----"); });
  s.console.Key(KeyAltDigit(5));  // empty slot: beep
  s.console.Key(KeyEnter);        // Code view: its own bookmarks are empty
  s.console.Then([&] { EXPECT_EQ(s.Row(0).substr(42, 8), "--------"); });
  s.console.Keys({KeyEnter, KeyEnter, KeyAlt0});  // back in Hex: clear all
  s.console.Then([&] { EXPECT_EQ(s.Row(0).substr(42, 8), "--------"); });
  for (int i = 0; i < 9; ++i) s.console.Key('+');  // the ninth beeps
  s.console.Key(KeyF(10));
  s.Run({f});
  EXPECT_EQ(s.console.beeps(), 1);  // both beeps within the rate limit
}

TEST(Bookmarks, BeyondATruncatedEndGoesToTheEnd) {
  Scenario s;
  std::string f = s.dir.Write("f.bin", Pattern(0x1000));
  s.console.Key(KeyEnter);
  s.console.Then([&] { s.p().pos.current = 0xF00; s.p().pos.screenTop = 0xF00; });
  s.console.Key('+');
  s.console.Then([&] { ::truncate(f.c_str(), 0x100); });
  s.console.Keys({KeyCtrlF(4), KeyCtrlHome, KeyAltDigit(1)});
  s.console.Then([&] { EXPECT_EQ(s.p().pos.current, 0xFFu); });
  s.console.Key(KeyF(10));
  s.Run({f});
}

}  // namespace zarn::test

namespace zarn::test {

TEST(Bookmarks, TextViewKeepsItsSideways) {
  Scenario s;
  std::string text;
  for (int i = 0; i < 60; ++i) text += std::string(120, 'a' + i % 26) + "\n";
  std::string f = s.dir.Write("t.txt", text);
  s.console.Keys({KeyPgDn, KeyCtrlRight, '+', KeyCtrlHome, KeyHome});
  s.console.Then([&] {
    EXPECT_EQ(s.p().pos.screenTop, 0u);
    EXPECT_EQ(s.p().text.HorizontalShift, 0);
    EXPECT_EQ(s.Row(0).substr(42, 8), "\x04-------");
  });
  s.console.Key(KeyAltDigit(1));
  s.console.Then([&] {
    EXPECT_EQ(s.p().pos.screenTop, 23u * 121);
    EXPECT_EQ(s.p().text.HorizontalShift, 20);
    EXPECT_EQ(s.Row(1)[1], 'x');  // line 23
  });
  s.console.Key(KeyF(10));
  s.Run({f});
}

}  // namespace zarn::test
