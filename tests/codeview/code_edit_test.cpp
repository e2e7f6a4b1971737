// CodeEdit on real files through the whole program: nibble typing, the
// assembler over the instruction at the cursor, undo, appending, Update and
// Trunc; and the assembler in the search input.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <string>

#include "file/opened_file.h"
#include "support/harness.h"

namespace zarn::test {

namespace {

// 16-bit code: five instructions, then nops up to 0x40.
std::string CodeFixture() {
  std::string code = {
      '\xB8', '\x00', '\x4C',  // 00: mov ax,04C00
      '\x8B', '\xC3',          // 03: mov ax,bx
      '\x05', '\x34', '\x12',  // 05: add ax,01234
      '\xCD', '\x21',          // 08: int 21
      '\xEB', '\xFE',          // 0A: jmps 0000000A
  };
  return code + std::string(0x40 - code.size(), '\x90');
}

// The input window's text row on a 25 x 80 screen, unshifted, and its column.
constexpr int InputRow = 12, InputCol = 9;

struct Code : Scenario {
  std::string file;
  // Starts in the Code view (two Enters: Text -> Hex -> Code) or, with one
  // Enter, in the Hex view.
  explicit Code(const std::string& bytes, int enters = 2) {
    file = dir.Write("c.bin", bytes);
    for (int i = 0; i < enters; ++i) console.Key(KeyEnter);
  }
  std::string Bytes() const { return ReadFileBytes(file); }
  std::string Input(int shift = 0) const { return console.RowText(InputRow + shift, InputCol, 62); }
  bool AsmWindowOpen() const { return console.ScreenText().find(" Assembler386 ") != std::string::npos; }
  bool Shows(const char* text) const { return console.ScreenText().find(text) != std::string::npos; }
  std::string Instruction(int row) const { return Row(row).substr(41, 20); }
  uint8_t AttrOfByte(int row, int i) const { return console.AttrAt(row, 12 + 2 * i); }
  const ColourTable& Colours() { return p().screen.colours; }
};

std::string Field(const std::string& text) { return text + std::string(62 - text.size(), '\xB0'); }

std::string With(std::string s, size_t at, const std::string& bytes) { return s.replace(at, bytes.size(), bytes); }

}  // namespace

TEST(CodeEdit, NibbleTypingRedecodesAndMovesTheCursor) {
  Code c(CodeFixture());
  c.console.Keys({KeyF(3), '9'});
  c.console.Then([&] {
    EXPECT_TRUE(c.p().edit.active);
    EXPECT_EQ(c.console.cursorRow(), 1);
    EXPECT_EQ(c.console.cursorCol(), 13);  // the low digit of the first byte
    EXPECT_EQ(c.Row(0).substr(19 + 23, 8), "<Editor>");
    // The key bar of the editor.
    const char* const labels[] = {"Info  ", "Asm   ", "Undo  ", "      ", "      ",
                                  "      ", "Crypt ", "SetCry", "Update", "Trunc "};
    for (int i = 0; i < 10; ++i) EXPECT_EQ(c.Row(24).substr(2 + 8 * i, 6), labels[i]);
  });
  c.console.Key('0');
  c.console.Then([&] {
    // 90 is a nop of its own; the old immediate now starts the next line.
    EXPECT_EQ(c.Row(1).substr(12, 2), "90");
    EXPECT_EQ(c.Instruction(1).substr(0, 4), "nop ");
    EXPECT_EQ(c.AttrOfByte(1, 0), c.Colours()[Colour::edited]);
    EXPECT_EQ(c.Row(2).substr(2, 9), "00000001:");
    EXPECT_EQ(c.console.cursorRow(), 2);  // the next byte, high digit
    EXPECT_EQ(c.console.cursorCol(), 12);
  });
  c.console.Key(KeyLeft);
  c.console.Then([&] {
    EXPECT_EQ(c.console.cursorRow(), 1);
    EXPECT_EQ(c.console.cursorCol(), 13);
  });
  // Left on the first byte's high digit goes to its low digit; Right then
  // steps to the next byte.
  c.console.Keys({KeyLeft, KeyLeft});
  c.console.Then([&] { EXPECT_EQ(c.console.cursorCol(), 13); });
  c.console.Keys({KeyRight});
  c.console.Then([&] {
    EXPECT_EQ(c.p().pos.current, 1u);
    EXPECT_EQ(c.console.cursorCol(), 12);
  });
  // Keys without a meaning beep; Ctrl-End goes past the last line shown,
  // which puts the cursor on the last byte on the screen.
  c.console.Keys({'g', KeyF(5), KeyCtrlEnd});
  c.console.Then([&] {
    EXPECT_EQ(c.console.beeps(), 1);  // the beep sounds once in ten seconds
    EXPECT_EQ(c.p().pos.current, c.p().pos.screenEnd - 1);
    EXPECT_EQ(c.console.cursorRow(), 23);
  });
  // Down goes by lines (00 4C 8B is one instruction now), Up back to the
  // start of the line above.
  c.console.Keys({KeyCtrlHome, KeyDown, KeyDown, 'c', 'c'});
  c.console.Then([&] {
    EXPECT_EQ(c.Instruction(3).substr(0, 8), "int 3   ");
    EXPECT_EQ(c.p().pos.current, 5u);
  });
  c.console.Keys({KeyUp, KeyF(9)});
  c.console.Then([&] {
    EXPECT_FALSE(c.p().edit.active);
    EXPECT_EQ(c.p().pos.current, 4u);
  });
  c.console.Key(KeyF(10));
  c.Run({c.file});
  EXPECT_EQ(c.Bytes(), With(With(CodeFixture(), 0, "\x90"), 4, "\xCC"));
  EXPECT_EQ(c.p().file.access, FileAccess::Updated);
}

TEST(CodeEdit, AssemblingOverAnInstructionReopensOnTheNext) {
  Code c(CodeFixture());
  c.console.Keys({KeyDown, KeyDown, KeyF(3), KeyF(2)});
  c.console.Then([&] {
    EXPECT_TRUE(c.AsmWindowOpen());
    EXPECT_EQ(c.Input(), Field("add    ax,01234"));  // the decoded text, no comment
  });
  c.console.Type("nop");
  c.console.Key(KeyEnter);
  c.console.Then([&] {
    // 90 at the instruction's start; the assembler is open again on the
    // instruction that now follows (34 12: xor al,012).
    EXPECT_EQ(c.Row(3).substr(12, 2), "90");
    EXPECT_EQ(c.Input(), Field("xor    al,012"));
    EXPECT_EQ(c.p().pos.current, 6u);
  });
  c.console.Key(KeyEsc);
  c.console.Then([&] {
    EXPECT_FALSE(c.AsmWindowOpen());
    EXPECT_EQ(c.console.cursorRow(), 4);
    EXPECT_EQ(c.console.cursorCol(), 12);
  });
  // Tab assembles too; the text entered is upper case and has extra blanks.
  c.console.Key(KeyTab);
  c.console.Type("INC   AX");
  c.console.Keys({KeyEnter, KeyEsc, KeyF(9), KeyF(10)});
  c.Run({c.file});
  EXPECT_EQ(c.Bytes(), With(CodeFixture(), 5, "\x90\x40"));
}

TEST(CodeEdit, AssemblerErrorsShowTheirMessageAndReopenWithTheTypedLine) {
  Code c(CodeFixture());
  c.console.Keys({KeyF(3), KeyEnter});
  struct Case {
    const char* typed;
    const char* message;
  };
  const Case cases[] = {
      {"MOV AX,[BX", "Invalid operand"},
      {"frob ax", "Illegal instruction"},
      {"jmps 1000", "Jump out of range"},
      {"mov [bx],5", "Operand size do not match or missing"},
  };
  for (const Case& k : cases) {
    c.console.Type(k.typed);
    c.console.Key(KeyEnter);
    c.console.Then([&c, k] { EXPECT_TRUE(c.Shows(k.message)) << k.typed; });
    c.console.Key(' ');
    c.console.Then([&c, k] {
      EXPECT_TRUE(c.AsmWindowOpen());
      EXPECT_EQ(c.Input(), Field(k.typed)) << "reopened with the line as typed";
    });
  }
  // Esc leaves the assembler: nothing changed.
  c.console.Keys({KeyEsc, KeyEsc});
  c.console.Then([&] { EXPECT_FALSE(c.p().edit.active); });
  c.console.Key(KeyF(10));
  c.Run({c.file});
  EXPECT_EQ(c.Bytes(), CodeFixture());
  EXPECT_GE(c.console.beeps(), 1);
}

TEST(CodeEdit, EmptyLineReopensOnTheSameInstructionWithItsText) {
  Code c(CodeFixture());
  c.console.Keys({KeyDown, KeyF(3), KeyEnter, KeyPgUp, KeyEnter});  // PgUp empties the line
  c.console.Then([&] {
    EXPECT_TRUE(c.AsmWindowOpen());
    EXPECT_EQ(c.Input(), Field("mov    ax,bx"));
    EXPECT_EQ(c.p().pos.current, 3u);
  });
  c.console.Keys({KeyEsc, KeyEsc, KeyF(10)});
  c.Run({c.file});
  EXPECT_EQ(c.Bytes(), CodeFixture());
}

TEST(CodeEdit, LastLineIsNotReopenedAndTheWindowKeepsTheLineInView) {
  Code c(std::string(0x100, '\x90'));
  for (int i = 0; i < 12; ++i) c.console.Key(KeyDown);
  // Line 12 lies behind the centred window: the window moves up by five rows.
  c.console.Keys({KeyF(3), KeyF(2)});
  c.console.Then([&] {
    EXPECT_EQ(c.Input(-5), Field("nop    "));
    EXPECT_EQ(c.Row(13).substr(2, 9), "0000000C:");  // the line itself is not covered
  });
  c.console.Keys({KeyEsc, KeyUp, KeyUp, KeyUp, KeyF(2)});
  c.console.Then([&] { EXPECT_EQ(c.Input(3), Field("nop    ")); });  // line 9: down by three
  c.console.Keys({KeyEsc});
  for (int i = 0; i < 13; ++i) c.console.Key(KeyDown);
  c.console.Keys({KeyF(2)});
  c.console.Then([&] {
    EXPECT_EQ(c.p().pos.current, 22u);
    EXPECT_EQ(c.Input(), Field("nop    "));  // the last line: not in the band, not shifted
  });
  c.console.Type("mov ax,1234");
  c.console.Key(KeyEnter);
  c.console.Then([&] {
    EXPECT_FALSE(c.AsmWindowOpen());
    EXPECT_EQ(c.p().pos.current, 22u);  // stays on the instruction
    EXPECT_EQ(c.Instruction(23), "mov    ax,01234     ");
    EXPECT_EQ(c.console.cursorRow(), 23);
    EXPECT_EQ(c.console.cursorCol(), 12);
  });
  c.console.Keys({KeyF(9), KeyF(10)});
  c.Run({c.file});
  EXPECT_EQ(c.Bytes(), With(std::string(0x100, '\x90'), 22, "\xB8\x34\x12"));
}

TEST(CodeEdit, UndoAndBackspaceRestoreFileBytes) {
  Code c(CodeFixture());
  c.console.Keys({KeyF(3), 'f', 'f', 'f', 'f', 'f', 'f'});  // bytes 0-2 := FF
  c.console.Keys({KeyBackspace});                          // byte 2 back to 4C
  c.console.Then([&] {
    EXPECT_EQ(c.p().pos.current, 2u);
    EXPECT_EQ(c.p().edit.buffer[2], 0x4C);
  });
  c.console.Keys({KeyCtrlHome, KeyF(3)});  // byte 0 back to B8, cursor to byte 1
  c.console.Then([&] {
    EXPECT_EQ(c.p().edit.buffer[0], 0xB8);
    EXPECT_EQ(c.p().pos.current, 1u);
    EXPECT_EQ(c.AttrOfByte(1, 0), c.Colours()[Colour::normal]);
    EXPECT_EQ(c.AttrOfByte(1, 1), c.Colours()[Colour::edited]);
  });
  c.console.Keys({KeyF(9), KeyF(10)});
  c.Run({c.file});
  EXPECT_EQ(c.Bytes(), With(CodeFixture(), 1, "\xFF"));
}

TEST(CodeEdit, AppendingAtTheEndAndTakingItBack) {
  const std::string fixture("\x90\x90\x90", 3);
  Code c(fixture);
  c.console.Keys({KeyIns, '4'});  // Ins starts CodeEdit at the end of the file
  c.console.Then([&] {
    EXPECT_EQ(c.p().file.length, 4u);
    EXPECT_EQ(c.Row(4).substr(12, 2), "40");
    EXPECT_EQ(c.AttrOfByte(4, 0), c.Colours()[Colour::appended]);
  });
  c.console.Key(KeyF(3));  // Undo on the last appended byte removes it
  c.console.Then([&] {
    EXPECT_EQ(c.p().file.length, 3u);
    EXPECT_EQ(c.console.cursorCol(), 12);
  });
  c.console.Keys({'4', '1', KeyRight});  // Right stops at the end
  c.console.Then([&] {
    EXPECT_EQ(c.p().file.length, 4u);
    EXPECT_EQ(c.p().pos.current, 4u);
    EXPECT_EQ(c.console.cursorCol(), 12);
  });
  c.console.Key(KeyBackspace);  // at the end: removes the appended byte
  c.console.Then([&] {
    EXPECT_EQ(c.p().file.length, 3u);
    EXPECT_EQ(c.p().pos.current, 3u);
  });
  // Assembling at the end appends the instruction and reopens after it.
  c.console.Key(KeyF(2));
  c.console.Then([&] { EXPECT_EQ(c.Input(), Field("")); });
  c.console.Type("int 21");
  c.console.Key(KeyEnter);
  c.console.Then([&] {
    EXPECT_EQ(c.p().file.length, 5u);
    EXPECT_EQ(c.p().pos.current, 5u);
    EXPECT_EQ(c.Input(), Field(""));
  });
  c.console.Type("ret");
  c.console.Keys({KeyEnter, KeyEsc});
  // Esc drops everything: the length goes back.
  c.console.Key(KeyEsc);
  c.console.Then([&] {
    EXPECT_EQ(c.p().file.length, 3u);
    EXPECT_EQ(c.p().pos.current, 3u);
  });
  c.console.Keys({KeyIns, KeyF(2)});
  c.console.Type("int 21");
  c.console.Keys({KeyEnter, KeyEsc, KeyF(9), KeyF(10)});
  c.Run({c.file});
  EXPECT_EQ(c.Bytes(), fixture + "\xCD\x21");
}

TEST(CodeEdit, TruncAnsweredNoThenYesWritesTheBytesBeforeTheCut) {
  Code c(CodeFixture());
  c.console.Keys({KeyF(3), 'c', 'c', KeyDown, KeyDown, KeyF(10), 'n'});
  c.console.Then([&] {
    EXPECT_TRUE(c.p().edit.active);
    EXPECT_EQ(c.p().file.length, 0x40u);
  });
  c.console.Keys({KeyF(10), 'y'});
  c.console.Then([&] {
    EXPECT_FALSE(c.p().edit.active);
    EXPECT_EQ(c.p().file.length, 5u);
  });
  c.console.Key(KeyF(10));
  c.Run({c.file});
  EXPECT_EQ(c.Bytes(), With(CodeFixture().substr(0, 5), 0, "\xCC"));
}

TEST(CodeEdit, ThirtyTwoBitModeAssemblesForThatMode) {
  Code c(std::string(0x20, '\x90'));
  c.console.Keys({KeyCtrlF(1), KeyF(3), KeyF(2)});
  c.console.Type("mov eax,[ebx+esi*4+10]");
  c.console.Keys({KeyEnter});
  c.console.Then([&] { EXPECT_EQ(c.Input(), Field("nop    ")); });  // reopened on the next nop
  c.console.Type("mov ax,bx");
  c.console.Keys({KeyEnter, KeyEsc, KeyF(9), KeyF(10)});
  c.Run({c.file});
  EXPECT_EQ(c.Bytes(), With(std::string(0x20, '\x90'), 0, "\x8B\x44\xB3\x10\x66\x8B\xC3"));
}

TEST(CodeEdit, JumpTargetsAreTypedAsShownWithTheBase) {
  // The target of a branch is the displayed address, base included.
  Code c(std::string(0x20, '\x90'));
  c.console.Then([&] { c.p().nav.baseOffset = 0x1000; });
  c.console.Keys({KeyDown, KeyDown});
  c.console.Then([&] { EXPECT_EQ(c.Row(1).substr(2, 8), "00001000"); });
  c.console.Keys({KeyF(3), KeyF(2)});
  c.console.Type("jmps 1010");
  c.console.Keys({KeyEnter});
  c.console.Then([&] { EXPECT_EQ(c.Instruction(3), "jmps   00001010     "); });
  c.console.Keys({KeyEsc, KeyF(9), KeyF(10)});
  c.Run({c.file});
  EXPECT_EQ(c.Bytes(), With(std::string(0x20, '\x90'), 2, "\xEB\x0C"));
}

TEST(CodeEdit, AFailedUpdateSaysSoAndKeepsTheSession) {
  // A regular file that may not grow: a file-size limit of 0 bytes makes the
  // write of the appended byte fail (EFBIG; the signal is ignored here as the
  // program ignores it).
  Code c("");
  c.console.Keys({KeyIns, '9', '0'});
  struct rlimit saved {};
  struct sigaction oldXfsz {};
  c.console.Then([&] {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &oldXfsz);
    getrlimit(RLIMIT_FSIZE, &saved);
    struct rlimit none = saved;
    none.rlim_cur = 0;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &none), 0);
  });
  c.console.Key(KeyF(9));
  c.console.Then([&] {
    setrlimit(RLIMIT_FSIZE, &saved);
    sigaction(SIGXFSZ, &oldXfsz, nullptr);
    EXPECT_TRUE(c.Shows("Write error"));
    EXPECT_TRUE(c.p().edit.active);
  });
  c.console.Key(' ');
  c.console.Then([&] {
    EXPECT_TRUE(c.p().edit.active);
    EXPECT_EQ(c.Row(1).substr(12, 2), "90");  // the typed byte is still there
  });
  c.console.Keys({KeyEsc, KeyF(10)});
  c.Run({c.file});
  EXPECT_EQ(c.Bytes(), "");
}

TEST(CodeEdit, ReadOnlyFileThatCannotBeWrittenDoesNotStart) {
  Code c(CodeFixture());
  c.console.Then([&] {
    ::unlink(c.file.c_str());
    ::mkdir(c.file.c_str(), 0755);
  });
  c.console.Key(KeyF(3));
  c.console.Then([&] { EXPECT_TRUE(c.Shows("Read-only mode")); });
  c.console.Key(KeyEsc);
  c.console.Then([&] { EXPECT_FALSE(c.p().edit.active); });
  c.console.Key(KeyF(10));
  c.Run({c.file});
}

// Instructions assembled in the search input become the search string.
TEST(FindEditAsm, AssembledBytesAreSearchedFor) {
  const std::string fixture = std::string(0x30, '\x90') + "\xCD\x21\x90\xCD\x21\x90\x90";
  Code c(fixture);
  c.console.Keys({KeyF(7), '9', '0', KeyF(7)});  // in the Code view; the hex row
  c.console.Then([&] {
    // Nothing from the index on: the input starts empty (no pattern kept yet).
    EXPECT_EQ(c.Input(4), Field(""));
  });
  c.console.Type("int 21");
  c.console.Key(KeyEnter);
  c.console.Then([&] { EXPECT_EQ(c.Input(4), Field("")); });  // open again for the next one
  c.console.Type("nop");
  c.console.Keys({KeyEnter, KeyEsc});
  c.console.Then([&] {
    EXPECT_EQ(c.console.RowText(13, 14, 12), "90 CD 21 90 ");
    EXPECT_TRUE(c.p().search.assembledInFindEdit);
  });
  // Home, then F7 offers the instruction at the index for editing.
  c.console.Keys({KeyHome, KeyRight, KeyF(7)});
  c.console.Then([&] { EXPECT_EQ(c.Input(4), Field("int    21")); });
  c.console.Keys({KeyEsc, KeyEnter});
  c.console.Then([&] {
    EXPECT_EQ(c.p().search.patternLength, 4);
    EXPECT_EQ(c.p().pos.current, 0x2Fu);  // the nop before the first int 21
  });
  c.console.Key(KeyF(10));
  c.Run({c.file});
  EXPECT_EQ(c.Bytes(), fixture);
}

TEST(FindEditAsm, InsertModeInsertsBeforeTheBytesAtTheIndex) {
  const std::string fixture = std::string(0x20, '\x90') + "\xCD\x21\x90\x90" + std::string(4, '\xC3');
  Code c(fixture, 1);  // the Hex view
  c.console.Keys({KeyF(7), '9', '0', '9', '0', KeyHome, KeyIns, KeyF(7)});
  c.console.Then([&] { EXPECT_EQ(c.Input(4), Field("nop    ")); });  // the bytes at the index
  c.console.Type("int 21");
  c.console.Key(KeyEnter);
  c.console.Then([&] {
    // Inserted in front; the assembler opens again on the nop that follows.
    EXPECT_EQ(c.Input(4), Field("nop    "));
  });
  c.console.Keys({KeyEsc});
  c.console.Then([&] { EXPECT_EQ(c.console.RowText(13, 14, 12), "CD 21 90 90 "); });
  c.console.Key(KeyEnter);
  c.console.Then([&] { EXPECT_EQ(c.p().pos.current, 0x20u); });
  c.console.Key(KeyF(10));
  c.Run({c.file});
}

TEST(FindEditAsm, InTheHexViewAQuestionMarkIsNoPattern) {
  Code c(std::string(0x10, '\x90'), 1);
  c.console.Keys({KeyF(7), KeyF(7)});
  c.console.Type("mov ax,?");
  c.console.Key(KeyEnter);
  c.console.Then([&] { EXPECT_TRUE(c.Shows("Invalid operand")); });
  c.console.Keys({' ', KeyEsc, KeyEsc});
  c.console.Then([&] {
    EXPECT_STREQ(c.p().code.InstructionPattern, "");
    EXPECT_EQ(c.p().ViewMode, ModeHex);
  });
  c.console.Key(KeyF(10));
  c.Run({c.file});
}

// A line holding "?" typed in the search input of the Code view searches for
// that instruction pattern; Ctrl-F7 continues it.
TEST(PatternSearch, FromTheSearchInputAndContinued) {
  std::string code = {
      '\x90',                  // 00: nop
      '\x8B', '\xC3',          // 01: mov ax,bx
      '\x90',                  // 03: nop
      '\xB8', '\x34', '\x12',  // 04: mov ax,01234
      '\x89', '\xD8',          // 07: mov ax,bx
      '\x8B', '\xCB',          // 09: mov cx,bx
  };
  code += std::string(0x20, '\x90');
  Code c(code);
  c.console.Keys({KeyF(7), KeyF(7)});
  c.console.Type("MOV  AX,?");
  c.console.Key(KeyEnter);
  c.console.Then([&] {
    EXPECT_STREQ(c.p().code.InstructionPattern, "mov ax,?");
    EXPECT_TRUE(c.p().code.PatternSearchLast);
    EXPECT_EQ(c.p().pos.current, 1u);
    EXPECT_FALSE(c.Shows("[F2:"));  // the search window is closed
  });
  c.console.Key(KeyCtrlF(7));
  c.console.Then([&] { EXPECT_EQ(c.p().pos.current, 4u); });
  c.console.Key(KeyShiftF(7));
  c.console.Then([&] { EXPECT_EQ(c.p().pos.current, 7u); });
  c.console.Key(KeyCtrlF(7));
  c.console.Then([&] {
    EXPECT_TRUE(c.Shows("Target not found"));
  });
  c.console.Key(KeyEsc);
  c.console.Then([&] { EXPECT_EQ(c.p().pos.current, 7u); });
  // The search input's assembler offers the pattern again ...
  c.console.Keys({KeyF(7), KeyF(7)});
  c.console.Then([&] { EXPECT_EQ(c.Input(4), Field("mov ax,?")); });
  // ... but not once it has assembled an instruction in this run.
  c.console.Type("nop");
  c.console.Key(KeyEnter);
  c.console.Then([&] { EXPECT_EQ(c.Input(4), Field("")); });
  // A pattern typed inside CodeEdit is an ordinary (invalid) line.
  c.console.Keys({KeyEsc, KeyEsc, KeyF(3), KeyF(2)});
  c.console.Type("mov cx,?");
  c.console.Key(KeyEnter);
  c.console.Then([&] { EXPECT_TRUE(c.Shows("Invalid operand")); });
  c.console.Keys({' ', KeyEsc, KeyEsc});
  c.console.Then([&] { EXPECT_STREQ(c.p().code.InstructionPattern, "mov ax,?"); });
  c.console.Key(KeyF(10));
  c.Run({c.file});
  EXPECT_EQ(c.Bytes(), code);
}

}  // namespace zarn::test

namespace zarn::test {

// Enter on a line as it was offered keeps the instruction's bytes: the text
// does not show a 66h on a return or that a byte immediate is sign-extended,
// and assembling it again would change the code.
TEST(CodeEdit, AnUnchangedLineKeepsItsBytes) {
  std::string code = std::string("\x66\xC3", 2) + std::string("\x83\x06\x34\x12\xFD", 5) +
                     std::string(0x40 - 7, '\x90');
  Code c(code);
  c.console.Keys({KeyF(3), KeyF(2)});
  c.console.Then([&] { EXPECT_EQ(c.Input(), Field("retn   ")); });
  c.console.Key(KeyEnter);
  c.console.Then([&] { EXPECT_EQ(c.Input(), Field("add    w,[01234],0FD")); });
  c.console.Keys({KeyEnter, KeyEsc, KeyF(9), KeyF(10)});
  c.Run({c.file});
  EXPECT_EQ(c.Bytes(), code);
}

}  // namespace zarn::test

namespace zarn::test {

// With FitPatch on, 16-bit code keeps the next instruction in place: a
// shorter instruction is followed by nop up to the old one's end, a longer
// one asks first, naming its size, and fills out the last one it reaches.
TEST(CodeEdit, FitPatchKeepsTheNextInstructionInPlace) {
  Code c(CodeFixture());
  c.console.Then([&] { c.p().settings.FitPatch = 'Y'; });
  c.console.Keys({KeyF(3), KeyF(2)});
  c.console.Type("nop");
  c.console.Key(KeyEnter);
  c.console.Then([&] {
    // 3 bytes of mov ax,04C00 became three nops; the assembler opens on the
    // next instruction, which has not moved.
    EXPECT_EQ(c.Input(), Field("mov    ax,bx"));
    EXPECT_EQ(c.p().pos.current, 3u);
  });
  c.console.Type("mov ax,1234");
  c.console.Key(KeyEnter);
  c.console.Then([&] { EXPECT_TRUE(c.Shows("Takes 3 bytes, overwrite next instruction")); });
  c.console.Key('n');
  c.console.Then([&] {
    // Declined: nothing written, and the line is still mov ax,bx.
    EXPECT_EQ(c.p().edit.buffer[3], 0x8B);
    EXPECT_EQ(c.Instruction(4).substr(0, 12), "mov    ax,bx");
  });
  c.console.Key(KeyF(2));
  c.console.Type("mov ax,1234");
  c.console.Keys({KeyEnter, 'y'});
  c.console.Then([&] {
    // B8 34 12 over 8B C3 and the first byte of add ax,01234; the rest of
    // the add is nop, and int 21 still starts at 8.
    EXPECT_EQ(c.Input(), Field("int    21"));
    EXPECT_EQ(c.p().pos.current, 8u);
  });
  c.console.Keys({KeyEsc, KeyF(9), KeyF(10)});
  c.Run({c.file});
  EXPECT_EQ(c.Bytes(), With(CodeFixture(), 0, std::string("\x90\x90\x90\xB8\x34\x12\x90\x90", 8)));
}

}  // namespace zarn::test

namespace zarn::test {

// 64-bit code (Alt-F1): the assembler takes the 64-bit notation, a memory
// address typed as the address it reaches becomes RIP-relative, a shorter
// branch is followed by a nop that keeps the next instruction in place, and
// a longer instruction asks before it overwrites the ones after it.
TEST(CodeEdit, SixtyFourBitCodeAssemblesAndKeepsTheNextInstruction) {
  std::string code = {
      '\x48', '\x8B', '\x05', '\xF9', '\x0F', '\x00', '\x00',  // 00: mov rax,[rip] -> 1000
      '\x0F', '\x85', '\x13', '\x00', '\x00', '\x00',          // 07: jne 00000020 (near)
      '\xC3',                                                  // 0D: ret
  };
  code += std::string(0x40 - code.size(), '\x90');
  Code c(code);
  c.console.Key(KeyAltF(1));
  c.console.Then([&] { EXPECT_NE(c.Row(0).find(" 64"), std::string::npos) << c.Row(0); });
  c.console.Keys({KeyF(3), KeyF(2)});
  c.console.Then([&] { EXPECT_TRUE(c.AsmWindowOpen()); });
  c.console.Type("mov rax,[00002000]");
  c.console.Key(KeyEnter);
  c.console.Then([&] { EXPECT_EQ(c.p().pos.current, 7u); });
  c.console.Type("jnz 00000020");  // not the text offered, which keeps its bytes
  c.console.Key(KeyEnter);
  c.console.Then([&] {
    // 75 17 and a 4-byte nop: ret still starts at 0D.
    EXPECT_EQ(c.p().pos.current, 0xDu);
    EXPECT_NE(c.Input().find("ret"), std::string::npos) << c.Input();
  });
  c.console.Type("movabs rax,1");
  c.console.Key(KeyEnter);
  c.console.Then([&] { EXPECT_TRUE(c.Shows("Takes 10 bytes, overwrite next 9 instructions")); });
  c.console.Keys({'y', KeyEsc, KeyF(9), KeyF(10)});
  c.Run({c.file});
  std::string expected = {'\x48', '\x8B', '\x05', '\xF9', '\x1F', '\x00', '\x00', '\x75', '\x17', '\x0F',
                          '\x1F', '\x40', '\x00', '\x48', '\xB8', '\x01', '\x00', '\x00', '\x00', '\x00',
                          '\x00', '\x00', '\x00'};
  EXPECT_EQ(c.Bytes(), With(code, 0, expected));
}

}  // namespace zarn::test

namespace zarn::test {

// The instruction pattern typed in the search input's assembler matches
// 64-bit instructions as the 64-bit Code view writes them.
TEST(PatternSearch, SixtyFourBitInstructions) {
  std::string code = {
      '\x90',                  // 00: nop
      '\x48', '\x89', '\xD8',  // 01: mov rax,rbx
      '\x90',                  // 04: nop
      '\x4C', '\x89', '\xC0',  // 05: mov rax,r8
  };
  code += std::string(0x20, '\x90');
  Code c(code);
  c.console.Keys({KeyAltF(1), KeyF(7), KeyF(7)});
  c.console.Type("mov rax,?8");
  c.console.Key(KeyEnter);
  c.console.Then([&] { EXPECT_EQ(c.p().pos.current, 5u); });
  c.console.Key(KeyEsc);
  c.Run({c.file});
}

}  // namespace zarn::test
