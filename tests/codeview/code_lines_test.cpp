// The Code view's name rows on a program compiled here with the machine's
// cc: a function's name on a row of its own above its first instruction,
// the cursor and the scrolling keys passing it, a click on it, CodeEdit's
// cursor and the screen dump.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "codeview/code_view.h"
#include "exeheader/image/executable_image.h"
#include "exeheader/image/file_image_reader.h"
#include "support/harness.h"

namespace zarn::test {

namespace {

// _start, the C library's start-up code, helper and main in this order in .text (no optimisation: no separate
// section for main), linked at a fixed address so that offsets and
// addresses differ.
struct Compiled {
  std::string path;
  uint32_t start = 0, helper = 0, main = 0;
};

Compiled Compile(const TempDir& dir) {
  const std::string src = dir.Write("p.c",
                                    "#include <stdio.h>\n"
                                    "int helper(int x) { return x * 3 + 1; }\n"
                                    "int main(int argc, char** argv) { puts(argv[0]); return helper(argc); }\n");
  Compiled c;
  const std::string out = dir.File("p");
  if (std::system(("cc -O0 -no-pie -fcf-protection=none -o '" + out + "' '" + src + "' 2>/dev/null").c_str()) != 0)
    return c;
  const int fd = ::open(out.c_str(), O_RDONLY);
  FileImageReader reader(fd, static_cast<uint64_t>(::lseek(fd, 0, SEEK_END)));
  const ExecutableImage exe = OpenExecutableImage(reader);
  const SymbolTable symbols = ReadImageSymbols(reader, exe);
  ::close(fd);
  for (size_t i = 0; i < symbols.size(); ++i) {
    const uint32_t offset = static_cast<uint32_t>(exe.map.ToOffset(symbols[i].address).value_or(0));
    if (symbols.Name(symbols[i]) == "_start") c.start = offset;
    if (symbols.Name(symbols[i]) == "helper") c.helper = offset;
    if (symbols.Name(symbols[i]) == "main") c.main = offset;
  }
  if (c.start != 0 && c.helper > c.start && c.main > c.helper) c.path = out;
  return c;
}

std::string Hex8(uint32_t v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%08X", v);
  return buf;
}

struct Names : Scenario {
  Compiled prog;
  int viewRows;
  explicit Names(int rows = 21) : Scenario(rows, 100), viewRows(rows - 2) {
    prog = Compile(dir);
    console.Keys({KeyEnter, KeyEnter});  // Text -> Hex -> Code
  }
  void Goto(uint32_t offset) {
    console.Key(KeyF(5));
    console.Type(Hex8(offset));
    console.Key(KeyEnter);
  }
  // The view's rows up to the instruction text: an offset and its bytes, or
  // a name; without the position bar and the label marks, which change as
  // the screen moves.
  std::vector<std::string> Rows() const {
    std::vector<std::string> rows;
    for (int r = 1; r <= viewRows; ++r) rows.push_back(Row(r).substr(2, 39));
    return rows;
  }
  // The row showing the instruction at `offset`, or 0.
  int RowOf(uint32_t offset) const {
    for (int r = 1; r <= viewRows; ++r)
      if (Row(r).substr(2, 9) == Hex8(offset) + ":") return r;
    return 0;
  }
  // The text of a name row from the offsets' column on.
  std::string NameRow(const char* name) const { return "<" + std::string(name) + ">:"; }
  std::string NameOn(int r) const {
    const std::string text = Row(r).substr(2);
    return text.substr(0, text.find(' '));
  }
  bool IsNameRow(int r) const { return Row(r).compare(2, 1, "<") == 0; }
  // The cursor is shown on its instruction's row: the first byte highlighted.
  void ExpectCursorShown() {
    const int r = RowOf(p().pos.current);
    ASSERT_GT(r, 0) << console.ScreenText();
    EXPECT_EQ(console.At(r, 12).attr, p().screen.colours[Colour::highlight]);
  }
};

// How far `after` has scrolled from `before`: rows forward (> 0) or back
// (< 0); 99 when it is no shift of the same rows.
int Shift(const std::vector<std::string>& before, const std::vector<std::string>& after) {
  const int n = static_cast<int>(before.size());
  for (int k = 0; k < n; ++k) {
    bool forward = true, back = true;
    for (int i = 0; i + k < n; ++i) {
      forward = forward && after[static_cast<size_t>(i)] == before[static_cast<size_t>(i + k)];
      back = back && after[static_cast<size_t>(i + k)] == before[static_cast<size_t>(i)];
    }
    if (forward) return k;
    if (back) return -k;
  }
  return 99;
}

}  // namespace

TEST(CodeNames, AFunctionsNameStandsAboveItsFirstInstructionAndIsDumped) {
  Names s;
  if (s.prog.path.empty()) GTEST_SKIP() << "no cc";
  const std::string dump = s.dir.File("screen.txt");
  s.Goto(s.prog.main);
  s.console.Then([&] {
    EXPECT_EQ(s.Row(1).substr(1, 12), " " + s.NameRow("main") + "    ");
    EXPECT_EQ(s.Row(1).find_first_not_of(' ', 12), std::string::npos) << "nothing else on the row";
    EXPECT_EQ(s.console.At(1, 3).attr, s.p().screen.colours[Colour::normal]);
    EXPECT_EQ(s.RowOf(s.prog.main), 2);
    EXPECT_EQ(s.p().pos.current, s.prog.main);
    EXPECT_EQ(s.p().pos.screenTop, s.prog.main);
    s.ExpectCursorShown();
    EXPECT_EQ(s.p().code.LineKinds[0], CodeLineKind::Name);
    EXPECT_EQ(s.p().code.LineOffsets[0], s.prog.main);
    // The call names its target, whose own row stands above it elsewhere.
    EXPECT_NE(s.console.ScreenText().find("<helper>"), std::string::npos);
    // Stepping back counts the name row, which gives its instruction's offset.
    EXPECT_EQ(StepBack(s.p(), s.prog.main, 1), s.prog.main);
    EXPECT_LT(StepBack(s.p(), s.prog.main, 2), s.prog.main);
    EXPECT_EQ(StepBack(s.p(), s.prog.helper, 0), s.prog.helper);
  });
  s.console.Key(KeyAltP);
  s.console.Type(dump);
  s.console.Key(KeyEnter);
  s.console.Key(KeyF(10));
  s.Run({s.prog.path});
  const std::string text = ReadFileBytes(dump);
  const size_t second = text.find('\n') + 1;
  // The dump starts after the position bar: the offsets in its second column.
  EXPECT_EQ(text.substr(1, 8), "<main>: ") << text;
  EXPECT_EQ(text.substr(second + 1, 9), Hex8(s.prog.main) + ":") << text;
}

// Down from _start through the start-up code's functions, then Up the same
// way back: the cursor visits each instruction in turn and never stops on a
// name; the screen moves by whole rows, and by two only to bring in a name
// with its instruction.
TEST(CodeNames, UpAndDownPassTheNameRows) {
  Names s;
  if (s.prog.path.empty()) GTEST_SKIP() << "no cc";
  const int steps = 60;
  std::vector<uint32_t> down, up;
  std::vector<std::string> screen;
  int twoRowShifts = 0;
  s.Goto(s.prog.start);
  s.console.Then([&] {
    EXPECT_EQ(s.NameOn(1), s.NameRow("_start"));
    screen = s.Rows();
    down.push_back(s.p().pos.current);
  });
  auto step = [&](KeyCode key, std::vector<uint32_t>& visited) {
    s.console.Key(key);
    s.console.Then([&, key] {
      const uint32_t at = s.p().pos.current;
      EXPECT_TRUE(key == KeyDown ? at > visited.back() : at < visited.back()) << std::hex << at;
      visited.push_back(at);
      s.ExpectCursorShown();
      const std::vector<std::string> now = s.Rows();
      const int shift = Shift(screen, now);
      EXPECT_LE(std::abs(shift), 2) << s.console.ScreenText();
      if (shift == 2) {
        EXPECT_TRUE(s.IsNameRow(s.viewRows - 1)) << s.console.ScreenText();
        ++twoRowShifts;
      }
      if (shift == -2) {
        EXPECT_TRUE(s.IsNameRow(2)) << s.console.ScreenText();
        ++twoRowShifts;
      }
      screen = now;
    });
  };
  for (int i = 0; i < steps; ++i) step(KeyDown, down);
  s.console.Then([&] {
    up.push_back(down.back());
    EXPECT_LT(down.back(), s.prog.main);
  });
  for (int i = 0; i < steps; ++i) step(KeyUp, up);
  s.console.Then([&] {
    EXPECT_EQ(std::vector<uint32_t>(up.rbegin(), up.rend()), down);
    EXPECT_GE(twoRowShifts, 2) << "names came in at the bottom and at the top";
    // Back at _start, whose name scrolled off the top: one row back shows it.
    EXPECT_EQ(s.RowOf(s.prog.start), 1);
  });
  s.console.Key(KeyCtrlPgUp);
  s.console.Then([&] { EXPECT_EQ(s.NameOn(1), s.NameRow("_start")); });
  // Refer from helper lands on main's call, the cursor on its row.
  s.Goto(s.prog.helper);
  s.console.Key(KeyF(6));
  s.console.Then([&] {
    EXPECT_GT(s.p().pos.current, s.prog.main);
    s.ExpectCursorShown();
  });
  s.console.Key(KeyF(10));
  s.Run({s.prog.path});
}

// Ctrl-PgUp and Ctrl-PgDn scroll by one row, name rows counted; the cursor
// stays on an instruction shown.
TEST(CodeNames, ScrollingMovesOneRowAtATime) {
  Names s;
  if (s.prog.path.empty()) GTEST_SKIP() << "no cc";
  std::vector<std::vector<std::string>> screens;
  s.Goto(s.prog.main);
  s.console.Then([&] { screens.push_back(s.Rows()); });
  for (int i = 0; i < s.viewRows + 2; ++i) {
    s.console.Key(KeyCtrlPgUp);
    s.console.Then([&] {
      EXPECT_EQ(Shift(screens.back(), s.Rows()), -1) << s.console.ScreenText();
      s.ExpectCursorShown();
      screens.push_back(s.Rows());
    });
  }
  for (int i = 0; i < s.viewRows + 2; ++i) {
    s.console.Key(KeyCtrlPgDn);
    s.console.Then([&] {
      screens.pop_back();
      EXPECT_EQ(s.Rows(), screens.back()) << s.console.ScreenText();
      s.ExpectCursorShown();
    });
  }
  // A page down and up again, and up and down again, come back to the same
  // screen.
  for (const KeyCode first : {KeyPgDn, KeyPgUp}) {
    s.console.Key(first);
    s.console.Key(first == KeyPgDn ? KeyPgUp : KeyPgDn);
    s.console.Then([&] {
      EXPECT_EQ(s.Rows(), screens.back()) << s.console.ScreenText();
      s.ExpectCursorShown();
    });
  }
  // Past main's name: the screen starts with its instruction.
  s.console.Key(KeyCtrlPgDn);
  s.console.Then([&] {
    EXPECT_EQ(s.RowOf(s.prog.main), 1);
    EXPECT_EQ(s.p().pos.current, s.prog.main);
  });
  s.console.Key(KeyF(10));
  s.Run({s.prog.path});
}

// main's name on the last row, its instruction below the screen: Down, or a
// click on the name, scrolls one row and puts the cursor on main; a click
// on a name row in the middle puts it on the instruction below.
TEST(CodeNames, ANameRowOnTheLastRowAndClicks) {
  for (const bool click : {false, true}) {
    Names s;
    if (s.prog.path.empty()) GTEST_SKIP() << "no cc";
    s.Goto(s.prog.main);
    for (int i = 0; i < s.viewRows - 1; ++i) s.console.Key(KeyCtrlPgUp);
    s.console.Then([&] {
      EXPECT_EQ(s.NameOn(s.viewRows), s.NameRow("main"));
      EXPECT_LT(s.p().pos.current, s.prog.main);
      s.ExpectCursorShown();
      EXPECT_EQ(s.p().pos.screenEnd, s.prog.main);
    });
    if (click)
      s.console.Click(s.viewRows, 5);
    else
      s.console.Key(KeyDown);
    s.console.Then([&] {
      EXPECT_EQ(s.p().pos.current, s.prog.main) << click;
      EXPECT_EQ(s.RowOf(s.prog.main), s.viewRows) << click << s.console.ScreenText();
      EXPECT_EQ(s.NameOn(s.viewRows - 1), s.NameRow("main"));
    });
    if (click) {
      s.console.Key(KeyUp);
      s.console.Click(s.viewRows - 1, 5);  // main's name, in the middle now
      s.console.Then([&] {
        EXPECT_EQ(s.p().pos.current, s.prog.main);
        EXPECT_EQ(s.RowOf(s.prog.main), s.viewRows);
      });
    }
    s.console.Key(KeyF(10));
    s.Run({s.prog.path});
  }
}

// CodeEdit's Down from the instruction before main goes past main's name to
// main, and Up from main back past it.
TEST(CodeNames, CodeEditSkipsTheNameRow) {
  Names s;
  if (s.prog.path.empty()) GTEST_SKIP() << "no cc";
  const std::string before = ReadFileBytes(s.prog.path);
  uint32_t previous = 0;
  s.Goto(s.prog.main);
  s.console.Key(KeyUp);  // the instruction before main on the top row
  s.console.Then([&] {
    previous = s.p().pos.current;
    EXPECT_EQ(s.RowOf(previous), 1);
    EXPECT_EQ(s.NameOn(2), s.NameRow("main"));
  });
  // main's first byte becomes int3, the cursor then on the byte after it.
  s.console.Keys({KeyF(3), KeyDown});
  s.console.Type("CC");
  s.console.Keys({KeyUp, KeyUp});
  s.console.Type("CC");
  s.console.Keys({KeyF(9), KeyF(10)});
  s.Run({s.prog.path});
  std::string after = ReadFileBytes(s.prog.path);
  ASSERT_EQ(after.size(), before.size());
  EXPECT_EQ(after[previous], '\xCC');
  EXPECT_EQ(after[s.prog.main], '\xCC');
  after[previous] = before[previous];
  after[s.prog.main] = before[s.prog.main];
  EXPECT_TRUE(after == before) << "no other byte changed";
}

}  // namespace zarn::test
