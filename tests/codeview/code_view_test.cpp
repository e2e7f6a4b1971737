#include <gtest/gtest.h>

#include "codeview/code_view.h"
#include "file/opened_file.h"
#include "support/harness.h"

namespace zarn::test {

namespace {

// A small DOS executable: a 32-byte header (2 paragraphs), then code.
std::string DosFixture() {
  std::string h(32, '\0');
  h[0] = 'M';
  h[1] = 'Z';
  h[2] = 0x43;  // bytes on the last page
  h[4] = 1;     // pages
  h[8] = 2;     // paragraphs in the header
  std::string code = {
      '\xB8', '\x00', '\x4C',                  // 20: mov ax,04C00
      '\xE8', '\x1A', '\x00',                  // 23: call 00000040
      '\xEB', '\x18',                          // 26: jmps 00000040
      '\xEA', '\x20', '\x00', '\x00', '\x00',  // 28: jmp 0000:0020 (file offset 40)
  };
  code += std::string(0x40 - 0x2D, '\x90');
  code += "\xCD\x21\xC3";  // 40: int 21, retn
  return h + code;
}

struct Code : Scenario {
  std::string file;
  explicit Code(const std::string& bytes, int rows = 25) : Scenario(rows, 80) {
    file = dir.Write("c.exe", bytes);
    console.Keys({KeyEnter, KeyEnter});  // Text -> Hex -> Code
  }
  void Goto(const char* hex) {
    console.Key(KeyF(5));
    console.Type(hex);
    console.Key(KeyEnter);
  }
  std::string Mnemonic(int row) const { return Row(row).substr(41, 7); }
};

}  // namespace

TEST(CodeView, LinesLabelsAndJumpBack) {
  Code c(DosFixture());
  c.Goto("20");
  c.console.Then([&] {
    EXPECT_EQ(c.p().headerParagraphs, 2);
    EXPECT_EQ(c.Row(1).substr(2, 9), "00000020:");
    EXPECT_EQ(c.Row(1).substr(12, 6), "B8004C");
    EXPECT_EQ(c.Row(1).substr(41, 16), "mov    ax,04C00 ");
    EXPECT_EQ(c.Row(2).substr(41, 31), "call   00000040  ---------- (1)");
    EXPECT_EQ(c.Row(3).substr(48, 24), "00000040  ---------- (2)");
    EXPECT_EQ(c.Row(4).substr(48, 24), "0000:0020 ---------- (3)");
    EXPECT_EQ(c.Row(0).substr(19 + 19, 3), " 16");
    // The cursor is one highlighted byte: the first byte of its line.
    EXPECT_EQ(c.console.AttrAt(1, 12), c.p().screen.colours[Colour::highlight]);
    EXPECT_EQ(c.console.AttrAt(1, 14), c.p().screen.colours[Colour::normal]);
  });
  c.console.Key('2');
  c.console.Then([&] {
    EXPECT_EQ(c.p().pos.current, 0x40u);
    EXPECT_EQ(c.Row(1).substr(41, 9), "int    21");
  });
  c.console.Key('9');  // no such label on this screen
  c.console.Key('0');
  c.console.Then([&] {
    EXPECT_EQ(c.p().pos.current, 0x20u);
    EXPECT_EQ(c.p().pos.screenTop, 0x20u);
    EXPECT_EQ(c.console.beeps(), 1);
  });
  c.console.Key(KeyF(10));
  c.Run({c.file});
}

TEST(CodeView, ReferAndNextReferenceResumeOneByteAfterTheHit) {
  Code c(DosFixture());
  c.console.Key(KeyCtrlF(6));
  c.console.Then([&] { EXPECT_NE(c.console.ScreenText().find("Target not selected"), std::string::npos); });
  c.console.Key(KeyEsc);
  c.Goto("40");
  c.console.Key(KeyF(6));
  c.console.Then([&] { EXPECT_EQ(c.p().pos.current, 0x23u); });
  c.console.Key(KeyCtrlF(6));
  c.console.Then([&] { EXPECT_EQ(c.p().pos.current, 0x26u); });
  // From 0x27 the stream is out of step and misses the far jump.
  c.console.Key(KeyCtrlF(6));
  c.console.Then([&] {
    EXPECT_NE(c.console.ScreenText().find("Target not found"), std::string::npos);
  });
  c.console.Key(KeyEsc);
  c.console.Then([&] { EXPECT_EQ(c.p().pos.current, 0x26u); });
  c.console.Key(KeyF(10));
  c.Run({c.file});
}

TEST(CodeView, InstructionPatternSearchAndContinue) {
  Code c(DosFixture());
  c.console.Then([&] { std::snprintf(c.p().code.InstructionPattern, 65, "%s", "int ?"); });
  c.console.Key(KEY_FIND_PATTERN);
  c.console.Then([&] {
    EXPECT_EQ(c.p().pos.current, 0x40u);
    EXPECT_EQ(c.p().code.PatternFoundLength, 2);
  });
  c.console.Key(KeyCtrlF(7));  // continues after the match: nothing more
  c.console.Then([&] {
    EXPECT_NE(c.console.ScreenText().find("Target not found"), std::string::npos);
  });
  c.console.Keys({KeyEsc, KeyF(10)});
  c.Run({c.file});
}

// The window ends at 0xC000 and the file 8 bytes later. A 10-byte instruction
// just below the refill point carries the scan to within 15 bytes of the
// end, and the only call, to offset 0, lies in the file's last bytes: both
// scans must move the window there and find it.
TEST(CodeView, ScansReachTheLastInstructionsPastTheWindow) {
  std::string bytes(0xC000 - 16, '\x90');
  bytes += std::string("\x2E\x66\xC7\x84\x34\x12\x78\x56\x34\x12", 10);  // mov dword cs:[si+1234],...
  bytes += std::string(11, '\x90');
  bytes += std::string("\xE8\xF8\x3F", 3);  // call 00000000
  ASSERT_EQ(bytes.size(), 0xC008u);
  for (KeyCode scan : {KeyF(6), KEY_FIND_PATTERN}) {
    Code c(bytes);
    c.console.Then([&] { std::snprintf(c.p().code.InstructionPattern, 65, "%s", "call ?"); });
    c.console.Key(scan);
    c.console.Then([&] {
      EXPECT_EQ(c.p().pos.current, 0xC005u) << scan;
      EXPECT_EQ(c.console.ScreenText().find("Target not found"), std::string::npos) << scan;
    });
    c.console.Keys({KeyEsc, KeyF(10)});
    c.Run({c.file});
  }
}

// The progress of a long scan overwrites the status field's offset digits,
// no more and no fewer.
TEST(CodeView, ScanProgressStandsOnTheOffsetField) {
  Code c(std::string(10000, '\x90'));
  c.console.Key(KeyF(6));  // no call to offset 0 anywhere
  c.console.Then([&] {
    EXPECT_NE(c.console.ScreenText().find("Target not found"), std::string::npos);
    EXPECT_EQ(c.Row(0).substr(28, 10), " 00001FFF ");  // the last progress: instruction 8192
  });
  c.console.Keys({KeyEsc, KeyF(10)});
  c.Run({c.file});
}

TEST(CodeView, WildcardMatch) {
  const std::tuple<const char*, const char*, bool> cases[] = {
      {"mov ax,bx", "mov ax,?", true},  {"mov ax,bx", "mov ?,bx", true},
      {"mov ax,bx", "mov ax", false},   {"nop ", "nop?", true},
      {"nop ", "nop", false},           {"", "", true},
      {"", "?", true},                  {"abc", "a?c?", true},
      {"abc", "a?d", false},            {"add ax,0005", "add ?,?5", true},
      {"mov", "mov?", true},            {"xor al,05", "?al?", true},
  };
  for (auto [text, pattern, want] : cases) EXPECT_EQ(WildcardMatch(text, pattern), want) << text << " / " << pattern;
}

TEST(CodeView, StepBackResynchronises) {
  Scenario s;
  s.Open(s.dir.Write("c.bin", std::string("\x90\xB8\x34\x12\x90\x90", 6)));
  EXPECT_EQ(StepBack(s.p(), 3, 1), 1u);  // inside the mov: its start
  EXPECT_EQ(StepBack(s.p(), 4, 1), 1u);
  EXPECT_EQ(StepBack(s.p(), 5, 2), 1u);
  EXPECT_EQ(StepBack(s.p(), 5, 9), 0u);
}

TEST(CodeView, MovementUpIntoAnInstructionLeftAndIns) {
  Code c(std::string("\x90\xB8\x34\x12\x90\x90\x90", 7));
  c.Goto("3");  // the screen starts inside the mov
  c.console.Key(KeyUp);
  c.console.Then([&] {
    EXPECT_EQ(c.p().pos.screenTop, 1u);
    EXPECT_EQ(c.Mnemonic(1), "mov    ");
  });
  c.Goto("5");
  c.console.Key(KeyLeft);
  c.console.Then([&] { EXPECT_EQ(c.p().pos.screenTop, 4u); });
  c.console.Key(KeyIns);  // end of the file, CodeEdit starts there
  c.console.Then([&] {
    EXPECT_EQ(c.p().pos.current, 7u);
    // The last line holds only the offset of the end of the file.
    int row = c.p().code.lastLine + 1;
    EXPECT_EQ(c.Row(row).substr(2, 9), "00000007:");
    EXPECT_EQ(c.Row(row).substr(12, 30), std::string(30, ' '));
  });
  c.console.Keys({KeyEsc, KeyF(10)});
  c.Run({c.file});
}

TEST(CodeView, PagingAndEmptyFile) {
  std::string nops(2000, '\x90');
  Code c(nops);
  c.console.Key(KeyPgDn);
  c.console.Then([&] { EXPECT_EQ(c.p().pos.screenTop, 23u); });
  c.console.Key(KeyPgUp);
  c.console.Then([&] {
    EXPECT_EQ(c.p().pos.screenTop, 0u);
    EXPECT_EQ(c.p().pos.current, 22u);  // the last line
  });
  c.console.Key(KeyCtrlEnd);
  c.console.Then([&] {
    EXPECT_EQ(c.p().pos.current, 1999u);
    EXPECT_EQ(c.p().pos.screenTop, 1999u - 22);
  });
  c.console.Keys({KeyCtrlPgDn, KeyCtrlHome, KeyDown, KeyCtrlPgDn});
  c.console.Then([&] {
    EXPECT_EQ(c.p().pos.screenTop, 1u);
    EXPECT_EQ(c.p().pos.current, 1u);
  });
  c.console.Key(KeyF(10));
  c.Run({c.file});

  Code e("");
  e.console.Then([&] {
    EXPECT_EQ(e.Row(1).substr(2, 9), "00000000:");
    EXPECT_EQ(e.console.AttrAt(1, 12), e.p().screen.colours[Colour::highlight]);
    EXPECT_EQ(e.Row(2).substr(2, 9), std::string(9, ' '));
  });
  e.console.Key(KeyF(10));
  e.Run({e.file});
}

TEST(CodeView, ModeSwitchRedecodes) {
  Code c("\x66\xB8\x01\x00\x00\x00\x90");
  c.console.Then([&] {
    EXPECT_EQ(c.Row(1).substr(41, 20), "mov    eax,000000001");
    EXPECT_EQ(c.Row(0).substr(38, 3), " 16");
  });
  c.console.Key(KeyCtrlF(1));
  c.console.Then([&] {
    EXPECT_EQ(c.Row(1).substr(41, 15), "mov    ax,00001");
    EXPECT_EQ(c.Row(0).substr(38, 3), " 32");
  });
  c.console.Key(KeyF(10));
  c.Run({c.file});
}

TEST(CodeView, ThirtyFiveLabelsAtMostAndCyrillicKeys) {
  std::string jumps;
  for (int i = 0; i < 40; ++i) jumps += std::string("\xEB\x00", 2);
  Code c(jumps, 76);
  c.console.Then([&] {
    EXPECT_EQ(c.Row(1).substr(58, 14), "---------- (1)");
    EXPECT_EQ(c.Row(10).substr(58, 14), "---------- (A)");
    EXPECT_EQ(c.Row(35).substr(58, 14), "---------- (Z)");
    EXPECT_EQ(c.Row(36).substr(58, 15), std::string(15, ' '));
  });
  c.console.Key(0xE4);  // the Cyrillic letter on the A key (lower case)
  c.console.Then([&] { EXPECT_EQ(c.p().pos.current, 20u); });  // the tenth label's target
  c.console.Key(KeyF(10));
  c.Run({c.file});
  EXPECT_EQ(LabelKey('a'), 'A');
  EXPECT_EQ(LabelKey(0x94), 'A');
  EXPECT_EQ(LabelKey(KeyF(1)), 0);
}

TEST(CodeView, JumpBackRingWrapsToTheMostRecentSave) {
  std::string jumps;
  for (int i = 0; i < 20; ++i) jumps += std::string("\xEB\x00", 2);
  Code c(jumps);
  // Seventeen jumps: each follows label 1 to the next line.
  for (int i = 0; i < 17; ++i) c.console.Key('1');
  c.console.Then([&] { EXPECT_EQ(c.p().pos.current, 34u); });
  c.console.Key('0');
  c.console.Then([&] { EXPECT_EQ(c.p().pos.current, 32u); });  // the most recent save
  c.console.Key('0');
  c.console.Then([&] { EXPECT_EQ(c.p().pos.current, 32u); });  // wrapped: again the most recent
  c.console.Key(KeyF(10));
  c.Run({c.file});
}

// A replace run that was stopped, or that replaced and then ran out of hits,
// returns 3: the view must show the last hit, not the last pattern match.
TEST(CodeView, ReplaceEndsOnTheLastHitAfterAPatternSearch) {
  std::string code(0x1000, '\x90');
  code.replace(0x100, 2, "\xCD\x21");  // int 21: the pattern match
  code.replace(0x400, 3, "ABC");
  code.replace(0x800, 3, "ABC");
  for (KeyCode stop : {KeyEsc, KeyCode{'A'}}) {
    Code c(code);
    c.console.Then([&] { std::snprintf(c.p().code.InstructionPattern, 65, "%s", "int ?"); });
    c.console.Key(KEY_FIND_PATTERN);
    c.console.Then([&] { EXPECT_EQ(c.p().pos.current, 0x100u); });
    c.console.Key(KeyCtrlF(3));
    c.console.Type("414243");
    c.console.Key(KeyEnter);
    c.console.Type("58");
    c.console.Key(KeyEnter);
    c.console.Then([&] { EXPECT_EQ(c.p().pos.current, 0x400u); });
    c.console.Key('Y');
    c.console.Then([&] { EXPECT_EQ(c.p().pos.current, 0x800u); });
    c.console.Key(stop);  // Esc stops here; A replaces this hit and finds no more
    c.console.Then([&] {
      EXPECT_NE(c.console.ScreenText().find(stop == KeyEsc ? "Total replaces: 1" : "Total replaces: 2"),
                std::string::npos);
    });
    c.console.Key(' ');
    c.console.Then([&] {
      EXPECT_EQ(c.p().pos.current, 0x800u);
      EXPECT_EQ(c.p().pos.screenTop, 0x800u - c.p().screen.geo.viewRows / 2);
      EXPECT_EQ(c.Row(1 + c.p().screen.geo.viewRows / 2).substr(2, 9), "00000800:");
    });
    c.console.Key(KeyF(10));
    c.Run({c.file});
    std::string want = code;
    want[0x400] = 'X';
    if (stop != KeyEsc) want[0x800] = 'X';
    EXPECT_EQ(ReadFileBytes(c.file), want);
  }
}

}  // namespace zarn::test
