#include <gtest/gtest.h>

#include "file/opened_file.h"
#include "textview/text_view.h"
#include "support/harness.h"

namespace zarn::test {

namespace {

// A Text view over `bytes` with the given terminator, wrap and tabs, screen
// formatted from offset `top`.
struct Text : Scenario {
  Text(const std::string& bytes, int terminator, bool wrap = false, bool tabs = true) {
    Open(dir.Write("t.txt", bytes));
    SetLineTerminator(p(), terminator);
    p().text.TextWrap = wrap ? 'Y' : 'N';
    p().text.TextLineWidth = wrap ? p().screen.viewWidth : 296;
    p().text.TextTabs = tabs ? 'Y' : 'N';
  }
  // The formatted line of screen row r (0-based) up to its last non-blank.
  std::string Line(int r) {
    const uint8_t* row = p().text.LineImage.data() + r * 296;
    std::string s(reinterpret_cast<const char*>(row), 296);
    return s.substr(0, s.find_last_not_of(' ') + 1);
  }
  void Format(uint32_t top) {
    p().pos.screenTop = top;
    EnsureInBuffer(p(), top, 296 * 23);
    FormatTextScreen(p());
  }
};

enum { CRLF = 0, CR = 1, LF = 2, NUL = 3 };

}  // namespace

TEST(TextView, LineFeedsEmptyLinesAndSteppingBack) {
  Text t("A\n\nB", LF);
  t.Format(0);
  EXPECT_EQ(t.Line(0), "A");
  EXPECT_EQ(t.Line(1), "");
  EXPECT_EQ(t.Line(2), "B");
  EXPECT_EQ(t.p().pos.secondLine, 2u);
  EXPECT_EQ(TextPreviousLine(t.p(), 3), 2u);
  EXPECT_EQ(TextPreviousLine(t.p(), 2), 0u);
}

TEST(TextView, CrLfAtTheVeryEndIsNotATerminator) {
  Text t("AB\r\nCD\r", CRLF);
  t.Format(0);
  EXPECT_EQ(t.Line(0), "AB");
  EXPECT_EQ(t.Line(1), "CD\r");
}

TEST(TextView, WrappedLongLineAndStepBackByOneRow) {
  Text t(std::string(200, 'x'), CRLF, /*wrap=*/true);
  ASSERT_EQ(t.p().text.TextLineWidth, 79);  // bar on the left: 79 view columns
  t.Format(0);
  EXPECT_EQ(t.Line(0).size(), 79u);
  EXPECT_EQ(t.Line(1).size(), 79u);
  EXPECT_EQ(t.Line(2).size(), 42u);
  EXPECT_EQ(TextPreviousLine(t.p(), 158), 79u);
}

TEST(TextView, UnwrappedLinesBreakAt296) {
  Text t(std::string(300, 'y') + "\n", LF);
  t.Format(0);
  EXPECT_EQ(t.Line(0).size(), 296u);
  EXPECT_EQ(t.Line(1), "yyyy");
}

TEST(TextView, LineOfExactWidthIsFollowedDirectlyByTheNext) {
  Text t(std::string(79, 'a') + "\r\nnext", CRLF, /*wrap=*/true);
  t.Format(0);
  EXPECT_EQ(t.Line(0).size(), 79u);
  EXPECT_EQ(t.Line(1), "next");
}

TEST(TextView, TabsExpandOrShowAsCharacters) {
  Text on("A\tB", LF, false, true);
  on.Format(0);
  EXPECT_EQ(on.Line(0), "A       B");
  Text off("A\tB", LF, false, false);
  off.Format(0);
  EXPECT_EQ(off.Line(0), "A\tB");
}

TEST(TextView, LineStartOfATerminatorIsTheNextLine) {
  Text t("one\r\ntwo\r\n", CRLF);
  EXPECT_EQ(TextLineStart(t.p(), 3), 5u);   // on the CR
  EXPECT_EQ(TextLineStart(t.p(), 6), 5u);   // inside "two"
  EXPECT_EQ(TextLineStart(t.p(), 0), 0u);
}

TEST(TextView, NullTerminatorsSplitStrings) {
  Text t(std::string("abc\0de\0", 7), NUL);
  t.Format(0);
  EXPECT_EQ(t.Line(0), "abc");
  EXPECT_EQ(t.Line(1), "de");
}

TEST(TextView, TerminatorPickListCyclesWithF6) {
  Scenario s;
  std::string f = s.dir.Write("t.txt", "x\ny\n");
  s.console.Keys({KeyF(6), KeyF(6), KeyF(6), KeyF(4), KeyF(6), KeyEsc, KeyF(10)});
  s.Run({f});
  // Auto picked LF (2); F6 in the list twice: NULL (3), then CR/LF (0); F4 picks NULL.
  EXPECT_EQ(s.p().text.LineTerminator, 3);
}

TEST(TextView, KeysScrollAndBeepAtTheEnd) {
  Scenario s;
  std::string text;
  for (int i = 0; i < 40; ++i) text += "line " + std::to_string(i) + "\n";
  std::string f = s.dir.Write("t.txt", text);
  s.console.Keys({KeyDown, KeyDown});
  s.console.Then([&] { EXPECT_EQ(s.Row(1).substr(1, 6), "line 2"); });
  s.console.Key(KeyUp);
  s.console.Then([&] { EXPECT_EQ(s.Row(1).substr(1, 6), "line 1"); });
  s.console.Key(KeyCtrlEnd);
  s.console.Then([&] {
    // The last line (39) stands on the row above the empty line after the final LF.
    EXPECT_EQ(s.Row(22).substr(1, 7), "line 39");
    EXPECT_EQ(s.console.beeps(), 0);
  });
  s.console.Key(KeyPgDn);
  s.console.Then([&] { EXPECT_EQ(s.console.beeps(), 1); });
  s.console.Key(KeyCtrlHome);
  s.console.Then([&] { EXPECT_EQ(s.Row(1).substr(1, 6), "line 0"); });
  s.console.Key(KeyF(10));
  s.Run({f});
}

// Ctrl-End puts the file's last byte at the end of the bottom row when the
// last line is longer than a row: a binary file with no line end at all, and
// a text line one character wider than the view. Down there beeps.
TEST(TextView, CtrlEndShowsTheLastByteOfALongLastLine) {
  std::string text;
  for (int i = 0; i < 40; ++i) text += "line " + std::to_string(i) + "\n";
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"binary", "MZ" + std::string(5000, 'x') + "E"},
      {"text", text + std::string(79, 'y') + "E"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Scenario s;
    std::string f = s.dir.Write("t.bin", c.bytes);
    s.console.Then([&] {
      s.p().text.TextWrap = 'Y';
      s.p().text.TextLineWidth = s.p().screen.viewWidth;
    });
    s.console.Key(KeyCtrlEnd);
    std::string bottom;
    s.console.Then([&] {
      bottom = s.Row(23);
      EXPECT_EQ(bottom.substr(bottom.find_last_not_of(' '), 1), "E");
      EXPECT_EQ(s.p().pos.screenEnd, c.bytes.size());
    });
    s.console.Key(KeyDown);
    s.console.Then([&] {
      EXPECT_EQ(s.console.beeps(), 1);
      EXPECT_EQ(s.Row(23), bottom);
    });
    s.console.Key(KeyF(10));
    s.Run({f});
  }
}

TEST(TextView, HorizontalScrollingStopsAtTheRightEdge) {
  Scenario s;
  std::string f = s.dir.Write("t.txt", std::string(100, 'q') + "END\n");
  s.console.Key(KeyEnd);
  s.console.Then([&] {
    EXPECT_EQ(s.p().text.HorizontalShift, 103 - 79);
    EXPECT_EQ(s.Row(1).substr(77, 3), "END");
  });
  for (int i = 0; i < 30; ++i) s.console.Key(KeyCtrlRight);
  s.console.Then([&] { EXPECT_EQ(s.p().text.HorizontalShift, 296 - 79); });
  s.console.Key(KeyRight);
  s.console.Then([&] { EXPECT_EQ(s.p().text.HorizontalShift, 217); });
  s.console.Keys({KeyF(2), KeyEnd});  // wrap on: End keeps the shift at 0
  s.console.Then([&] {
    EXPECT_EQ(s.p().text.HorizontalShift, 0);
    EXPECT_EQ(s.Row(0).substr(19, 41).find("  0 "), 19u);
  });
  s.console.Key(KeyF(10));
  s.Run({f});
}

TEST(TextView, AutomaticSettingsFromTheFirstBytes) {
  Scenario bin;
  bin.Open(bin.dir.Write("b.exe", std::string("MZ\x90\x00rest", 8)));
  EXPECT_EQ(bin.p().text.TextWrap, 'Y');
  EXPECT_EQ(bin.p().text.TextTabs, 'N');
  Scenario cr;
  cr.Open(cr.dir.Write("c.txt", "first\rsecond\r"));
  EXPECT_EQ(cr.p().text.TextWrap, 'N');
  EXPECT_EQ(cr.p().text.TextTabs, 'Y');
  EXPECT_EQ(cr.p().text.LineTerminator, 1);
  // A one-line Unix file: its only LF is the last byte.
  Scenario lf;
  lf.Open(lf.dir.Write("l.txt", "abc\n"));
  EXPECT_EQ(lf.p().text.LineTerminator, 2);
}

}  // namespace zarn::test
