/*
 * Drives the small assembler editor that builds programs for changing bytes, the file format of
 * these programs, and their running from the hex editor. The first group opens a file and calls
 * CryptEditor directly, which returns the number of lines; the CryptInHexEdit group goes through
 * the whole program with Run and checks the viewed file afterwards. Both use the one CryptProgram
 * in the program object, so lines, registers, start line and file name last from one editor call
 * to the next. Keys must be queued in the order in which input line, message, prompt, editor and
 * hex view take them.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "crypt/crypt.h"
#include "crypt/crypt_program.h"
#include "support/harness.h"

namespace zarn::test {

namespace {

// On a 25 x 80 screen the editor's 17 x 41 window has its first content row
// at row 4 and its first content column at column 19; the title stands on
// the frame above. The assembler's input field is row 12 from column 9.
constexpr int FirstRow = 4, FirstCol = 19, InputRow = 12, InputCol = 9;

// A program with a file open, for calling the editor directly.
struct EditorSession : Scenario {
  std::string file;
  EditorSession() {
    file = dir.Write("f.bin", std::string(16, '\0'));
    Open(file);
  }
  std::string Line(int i) const { return console.RowText(FirstRow + i, FirstCol, 41); }
  std::string Title() const { return console.RowText(FirstRow - 1, FirstCol, 21); }
  std::string Input(int n) const { return console.RowText(InputRow, InputCol, n); }
  bool Shows(const std::string& text) const {
    return console.ScreenText().find(text) != std::string::npos;
  }
  // Types each line into the input window that is open, ending the chain of
  // new lines with Esc.
  void TypeLines(std::initializer_list<const char*> lines) {
    // Enter on a new line opens the input for the next one, so the strings can follow each other
    // without further keys.
    for (const char* l : lines) {
      console.Type(l);
      console.Key(KeyEnter);
    }
    console.Key(KeyEsc);
  }
  CryptProgram& cp() { return p().crypt; }
};

// Takes the program by value, so encoding cannot touch the caller's copy.
std::string Encoded(CryptProgram cp) {
  uint8_t bytes[CryptFileSize];
  EncodeCryptFile(cp, bytes);
  return std::string(reinterpret_cast<const char*>(bytes), CryptFileSize);
}

}  // namespace

TEST(CryptEditor, TypingOnAnEmptyProgramAndTheWindow) {
  EditorSession e;
  e.TypeLines({"xor al,5", "MOV  BL,cl"});  // the input opens at once on an empty program
  e.console.Then([&] {
    EXPECT_EQ(e.Title(), "[F2:Byte/F3:Forward ]");
    // The '>' behind the number marks the line where execution starts; here it is still the first.
    EXPECT_EQ(e.Line(0), " 1>xor al,5        \xB3 AX=0000 \xBA mov  r,r/i");
    EXPECT_EQ(e.Line(1), " 2 MOV BL,cl       \xB3 BX=0000 \xBA xor  r,r/i");
    EXPECT_EQ(e.Line(7), " 8                 \xB3 SP=0000 \xBA neg  r    ");
    EXPECT_EQ(e.Line(10), "11                 \xB3         \xBA loop nLine");
    EXPECT_EQ(e.Line(16), "17                 \xB3         \xBA           ");
    const uint8_t input = e.p().screen.Attr(Colour::dialogInput);
    const uint8_t dialog = e.p().screen.Attr(Colour::dialog);
    // With two lines typed, the cursor stands on the empty third line.
    EXPECT_EQ(e.console.AttrAt(FirstRow + 2, FirstCol + 3), input) << "the cursor line";
    EXPECT_EQ(e.console.AttrAt(FirstRow + 0, FirstCol + 3), dialog);
    // Column 0 is left out, as it belongs to the position bar and not to the key labels.
    EXPECT_EQ(e.console.RowText(24, 0, 80).substr(1, 79),
              "1Info   2Size   3Direct 4Clear  5ClrReg 6       7Exit   8       9Store 10Load  ");
  });
  // TypeLines has closed the input with its own Esc; this one closes the editor.
  e.console.Key(KeyEsc);
  EXPECT_EQ(CryptEditor(e.p()), 2);
  EXPECT_EQ(e.cp().lineCount, 2);
  EXPECT_EQ(e.cp().editorLine, 2);
  EXPECT_STREQ(e.cp().texts[1], "MOV BL,cl") << "the text as typed, double spaces collapsed";
  EXPECT_EQ(e.cp().ops[1].code, CryptCodeMov);
  EXPECT_EQ(e.cp().ops[2].code, CryptCodeLoop) << "the closing entry";
  EXPECT_EQ(e.cp().ops[2].value, 1);
}

TEST(CryptEditor, AnErrorReopensTheInputWithTheTypedText) {
  EditorSession e;
  // Numbers are hexadecimal: 100 is 256 and does not fit AL, while decimal 100 would.
  e.console.Type("mov al,100");
  e.console.Key(KeyEnter);
  e.console.Then([&] { EXPECT_TRUE(e.Shows("Operand size do not match or missing")); });
  e.console.Key(' ');
  e.console.Then([&] {
    EXPECT_EQ(e.Input(10), "mov al,100");
    EXPECT_TRUE(e.Shows(" Assembler386 "));
  });
  // The old text is offered again, but the first character typed replaces it all, so no keys are
  // needed to clear it.
  e.console.Type("jmp 5");
  e.console.Key(KeyEnter);
  e.console.Then([&] { EXPECT_TRUE(e.Shows("Illegal instruction")); });
  e.console.Key(' ');
  // Fourteen hex digits are more than 32 bits can hold.
  e.console.Type("mov al,10000000000000");
  e.console.Key(KeyEnter);
  e.console.Then([&] { EXPECT_TRUE(e.Shows("Invalid operand")); });
  e.console.Key(' ');
  e.console.Type("mov   al , 000000ff");  // longer than a line text
  e.console.Key(KeyEnter);
  e.console.Key(KeyEsc);  // ends the chain of new lines
  e.console.Key(KeyEsc);
  EXPECT_EQ(CryptEditor(e.p()), 1);
  // The text is cut after the blanks are collapsed, while the operand is taken from the full
  // input: the text ends in 000000, yet the value is FFh.
  EXPECT_STREQ(e.cp().texts[0], "mov al , 000000") << "the first 15 characters";
  EXPECT_EQ(e.cp().ops[0].value, 0xFF);
}

TEST(CryptEditor, SizeDirectionStartLineAndCursorKeys) {
  EditorSession e;
  e.TypeLines({"neg al", "neg bl", "neg cl"});
  e.console.Keys({KeyF(2)});
  e.console.Then([&] {
    EXPECT_EQ(e.Title(), "[F2:Word/F3:Forward ]");
    EXPECT_EQ(e.cp().unitSize, 2);
  });
  e.console.Keys({KeyF(2), KeyF(3)});
  e.console.Then([&] {
    EXPECT_EQ(e.Title(), "[F2:Byte/F3:Backward]");
    EXPECT_EQ(e.cp().direction, -1);
  });
  // Four presses for three lines: the start line goes 0, 1, 2 and stays at 2.
  e.console.Keys({'+', '+', '+', '+'});
  e.console.Then([&] {
    EXPECT_EQ(e.cp().execLine, 2) << "stops at the last line";
    EXPECT_EQ(e.Line(2).substr(0, 3), " 3>");
    EXPECT_EQ(e.Line(0).substr(0, 3), " 1 ");
  });
  // From 2 down to 0, where the third '-' does nothing, then up to 1.
  e.console.Keys({'-', '-', '-', '+'});
  e.console.Then([&] { EXPECT_EQ(e.cp().execLine, 1); });
  e.console.Keys({KeyHome});
  e.console.Then([&] { EXPECT_EQ(e.cp().editorLine, 0); });
  // Up on the first line has no effect, and five times Down stops at index 3, the free line after
  // the three.
  e.console.Keys({KeyUp, KeyDown, KeyDown, KeyDown, KeyDown, KeyDown});
  e.console.Then([&] { EXPECT_EQ(e.cp().editorLine, 3) << "the line after the last"; });
  e.console.Keys({KeyDel});  // nothing to delete there
  e.console.Then([&] { EXPECT_EQ(e.cp().lineCount, 3); });
  e.console.Keys({KeyHome, KeyDel});
  e.console.Then([&] {
    EXPECT_EQ(e.cp().lineCount, 2);
    EXPECT_EQ(e.Line(0).substr(3, 6), "neg bl");
    EXPECT_EQ(e.Line(2).substr(3, 6), "      ");
  });
  // Ins opens the new line at once; cancelling it removes the line again.
  e.console.Keys({KeyIns, KeyEsc});
  e.console.Then([&] {
    EXPECT_EQ(e.cp().lineCount, 2);
    EXPECT_EQ(e.Line(0).substr(3, 6), "neg bl");
  });
  // An inserted line does not start a chain: the input closes and the cursor stays on the new
  // line, so the Enter further down edits this same line.
  e.console.Keys({KeyIns});
  e.console.Type("neg dl");
  e.console.Keys({KeyEnter});
  e.console.Then([&] {
    EXPECT_EQ(e.cp().lineCount, 3);
    EXPECT_EQ(e.Line(0).substr(3, 6), "neg dl");
    EXPECT_EQ(e.Line(1).substr(3, 6), "neg bl");
  });
  // Enter on an existing line edits it and moves down.
  e.console.Keys({KeyEnter});
  e.console.Type("neg ah");
  e.console.Keys({KeyEnter});
  e.console.Then([&] {
    EXPECT_EQ(e.cp().lineCount, 3);
    EXPECT_EQ(e.cp().editorLine, 1);
    EXPECT_EQ(e.Line(0).substr(3, 6), "neg ah");
  });
  e.console.Keys({KeyEnd});
  e.console.Then([&] { EXPECT_EQ(e.cp().editorLine, 3); });
  const int beepsBefore = 0;
  // F6 has a blank label in the editor, so it only gives a beep.
  e.console.Keys({KeyF(6)});
  e.console.Then([&] { EXPECT_GT(e.console.beeps(), beepsBefore); });
  e.console.Keys({KeyF(7)});  // Exit
  EXPECT_EQ(CryptEditor(e.p()), 3);
  EXPECT_EQ(e.cp().ops[0].code, CryptCodeNeg);
  // Registers have their x86 numbers: for bytes AL, CL, DL, BL are 0 to 3 and AH is 4.
  EXPECT_EQ(e.cp().ops[0].destination, 4);
}

TEST(CryptEditor, SeventeenLinesFillTheProgram) {
  EditorSession e;
  // No Esc in between: each Enter up to the sixteenth opens the input for the next line.
  for (int i = 0; i < 17; ++i) {
    e.console.Type("add al," + std::to_string(i));
    e.console.Key(KeyEnter);
  }
  // The 17th line ends the chain: no new line is opened after it.
  e.console.Then([&] {
    EXPECT_EQ(e.cp().lineCount, 17);
    EXPECT_EQ(e.cp().editorLine, 16);
    EXPECT_EQ(e.Line(16).substr(0, 12), "17 add al,16");
  });
  e.console.Keys({KeyIns});  // full: nothing happens
  e.console.Then([&] {
    EXPECT_EQ(e.cp().lineCount, 17);
    EXPECT_FALSE(e.Shows(" Assembler386 "));
  });
  e.console.Keys({KeyF(4)});
  e.console.Then([&] {
    EXPECT_EQ(e.cp().lineCount, 0);
    EXPECT_EQ(e.Line(0).substr(0, 18), " 1>               ");
  });
  e.console.Keys({KeyEsc});
  EXPECT_EQ(CryptEditor(e.p()), 0);
  // Even an empty program keeps its closing loop, at index 0.
  EXPECT_EQ(e.cp().ops[0].code, CryptCodeLoop);
}

TEST(CryptEditor, StoreWritesTheProgramFileAndLoadReadsItBack) {
  EditorSession e;
  const std::string path = e.dir.File("prog.cry");
  // The 600 bytes are more than a program file has, so a store that left the old tail in place
  // would fail the size check.
  e.dir.Write("prog.cry", std::string(600, 'x'));  // an older, longer file is replaced
  e.TypeLines({"mov bl,1", "add al,bl", "add bl,1", "loop 2"});
  // Sets a value other than the default in each header field: backward, words, start line index 1,
  // and the cursor moved up from 4 to 3.
  e.console.Keys({KeyF(3), KeyF(2), '+', KeyUp});
  e.console.Then([&] {
    // Registers are indexed in x86 order, AX, CX, DX, BX, SP, but the window lists BX second.
    // Hence index 3 shows up on row 1.
    e.cp().registers[3] = 0x1234;  // BX
    e.cp().registers[4] = 0xBEEF;  // SP
  });
  e.console.Keys({KeyF(9)});
  e.console.Then([&] {
    EXPECT_TRUE(e.Shows(" Filename for store crypt program "));
    EXPECT_TRUE(e.Shows("ZARN.CRY"));
  });
  e.console.Type(path);
  e.console.Keys({KeyEnter});
  e.console.Then([&] { EXPECT_TRUE(e.Shows(" File exist... ")); });
  e.console.Keys({KeyEnter});  // Overwrite
  CryptProgram stored;
  e.console.Then([&] {
    EXPECT_EQ(e.Line(1).substr(21, 7), "BX=1234");
    // Copied while the editor is still open, as the reference for both the file and the later
    // load.
    stored = e.cp();
  });
  e.console.Keys({KeyEsc});
  CryptEditor(e.p());
  const std::string bytes = ReadFileBytes(path);
  ASSERT_EQ(bytes.size(), CryptFileSize);
  // The length is given because the literal holds zero bytes, at the first of which the string
  // would otherwise end.
  EXPECT_EQ(bytes.substr(0, 16), std::string("ZarnCrypt\0\0\0\0\0\x05\x01", 16));
  EXPECT_EQ(bytes.substr(16, 10), std::string("\x02\x00\xFF\xFF\x01\x00\x03\x00\x04\x00", 10));
  EXPECT_EQ(bytes.substr(26 + 6, 2), "\x34\x12");  // BX
  EXPECT_EQ(bytes.substr(26 + 8, 2), "\xEF\xBE");  // SP
  // Entries take six bytes each from offset 42, so the fifth, behind the four lines, is at 42 + 4
  // * 6.
  EXPECT_EQ(bytes.substr(42 + 24, 6), std::string("\x01\x00\x02\x00\x00\x00", 6)) << "closing loop 1";
  // Texts take 16 bytes each from offset 150, which puts the fourth at 150 + 3 * 16; the
  // terminating zero is compared too.
  EXPECT_EQ(bytes.substr(150 + 48, 7), std::string("loop 2\0", 7));
  EXPECT_EQ(bytes, Encoded(stored));
  // The sum covers what follows the 16-byte header, including the check value that brings it to a
  // multiple of 256.
  unsigned sum = 0;
  for (size_t i = 16; i < bytes.size(); ++i) sum += static_cast<uint8_t>(bytes[i]);
  EXPECT_EQ(sum % 256, 0u);
  EXPECT_EQ(e.cp().fileName, path) << "the confirmed name is offered next time";

  // Clear, then load the file back.
  e.console.Keys({KeyF(4), KeyF(10)});
  // The callback runs with the load prompt open, after F4 has emptied the program and before
  // anything is read.
  e.console.Then([&] {
    EXPECT_TRUE(e.Shows(" Filename for load crypt program "));
    EXPECT_EQ(e.cp().lineCount, 0);
  });
  e.console.Keys({KeyEnter});  // the offered name
  e.console.Then([&] {
    EXPECT_EQ(e.Line(1).substr(0, 12), " 2>add al,bl");
    EXPECT_EQ(e.Line(3).substr(0, 9), " 4 loop 2");
    EXPECT_EQ(e.Title(), "[F2:Word/F3:Backward]");
    EXPECT_EQ(e.Line(7).substr(21, 7), "SP=BEEF");
  });
  e.console.Keys({KeyEsc});
  EXPECT_EQ(CryptEditor(e.p()), 4);
  EXPECT_EQ(Encoded(e.cp()), Encoded(stored));
}

// Store over an existing file asks first, and Cancel keeps it; the viewed
// file itself is refused.
TEST(CryptEditor, StoreAsksBeforeReplacingAndRefusesTheViewedFile) {
  EditorSession e;
  const std::string other = e.dir.Write("old.cry", "keep");
  e.TypeLines({"xor al,5"});
  e.console.Key(KeyF(9));
  e.console.Type(other);
  // The first Enter confirms the name; Down and the second Enter choose Cancel in the question
  // about the existing file.
  e.console.Keys({KeyEnter, KeyDown, KeyEnter});  // Cancel
  e.console.Key(KeyF(9));
  e.console.Type(e.file);
  e.console.Key(KeyEnter);
  bool refused = false;
  e.console.Then([&] { refused = e.Shows("Can't overwrite the viewed file"); });
  // One Esc for the message, one for the editor.
  e.console.Keys({KeyEsc, KeyEsc});
  CryptEditor(e.p());
  EXPECT_TRUE(refused);
  EXPECT_EQ(ReadFileBytes(other), "keep");
  EXPECT_EQ(ReadFileBytes(e.file), std::string(16, '\0'));
}

TEST(CryptEditor, AProgramEditedWithDelLoadsBackAsStored) {
  // Del does not adjust loop targets: after deleting the first line, "loop 2"
  // stands on line 2 itself. Store and Load must still give the program back.
  EditorSession e;
  const std::string path = e.dir.File("del.cry");
  e.TypeLines({"mov bl,1", "add al,bl", "loop 2"});
  e.console.Keys({KeyHome, KeyDel, KeyF(9)});
  e.console.Type(path);
  // The path is new, so no overwrite question comes between Enter and F4. The last Enter takes the
  // name the store left in the load prompt.
  e.console.Keys({KeyEnter, KeyF(4), KeyF(10), KeyEnter});
  e.console.Then([&] {
    EXPECT_FALSE(e.Shows("Invalid data in crypt-file"));
    EXPECT_EQ(e.Line(0).substr(0, 12), " 1>add al,bl");
    EXPECT_EQ(e.Line(1).substr(0, 9), " 2 loop 2");
  });
  e.console.Keys({KeyEsc});
  EXPECT_EQ(CryptEditor(e.p()), 2);
  EXPECT_EQ(e.cp().ops[1].code, CryptCodeLoop);
  EXPECT_EQ(e.cp().ops[1].value, 2);
}

TEST(CryptEditor, BadFilesShowTheMessageAndEmptyTheProgram) {
  TempDir d;
  CryptProgram good;
  ASSERT_EQ(CryptCompileText(good, 0, "xor al,5"), 1);
  good.lineCount = 1;
  CryptWriteClosingEntry(good);
  std::string bytes = Encoded(good);
  std::string corrupted = bytes;
  // Byte 200 lies in the text of the fourth line, which a one-line program does not use; flipping
  // a bit there changes the byte sum.
  corrupted[200] ^= 0x40;
  CryptProgram outOfRange = good;
  outOfRange.lineCount = 18;
  CryptProgram badTarget = good;
  badTarget.ops[1].value = 2;
  CryptProgram badDirection = good;
  badDirection.direction = 0;
  const std::string files[] = {
      d.Write("corrupt.cry", corrupted),
      d.Write("short.cry", bytes.substr(0, 423)),
      d.Write("foreign.cry", "ZarnSave" + bytes.substr(8)),
      d.Write("range.cry", Encoded(outOfRange)),
      d.Write("target.cry", Encoded(badTarget)),
      d.Write("direction.cry", Encoded(badDirection)),
  };
  for (const std::string& f : files) {
    SCOPED_TRACE(f);
    EditorSession e;
    ASSERT_EQ(CryptCompileText(e.cp(), 0, "neg al"), 1);
    // With a line in place the editor does not open the input at once, so F10 reaches the editor
    // itself.
    e.cp().lineCount = 1;
    e.cp().registers[2] = 7;
    e.cp().unitSize = 2;
    e.console.Keys({KeyF(10)});
    e.console.Type(f);
    e.console.Keys({KeyEnter});
    e.console.Then([&] { EXPECT_TRUE(e.Shows("Invalid data in crypt-file")); });
    e.console.Keys({' '});
    e.console.Then([&] {
      EXPECT_EQ(e.cp().lineCount, 0);
      // A refused file empties lines and registers alike; the 7 set above must be gone.
      EXPECT_EQ(e.cp().registers[2], 0);
      EXPECT_EQ(e.Line(0).substr(0, 18), " 1>               ");
    });
    e.console.Keys({KeyEsc});
    EXPECT_EQ(CryptEditor(e.p()), 0);
    EXPECT_EQ(e.cp().unitSize, 2) << "the size is not taken from a refused file";
  }
}

TEST(CryptEditor, AMissingFileAndCancelledPromptsChangeNothing) {
  EditorSession e;
  ASSERT_EQ(CryptCompileText(e.cp(), 0, "neg al"), 1);
  e.cp().lineCount = 1;
  e.cp().registers[2] = 7;
  // Names that are no regular file cannot be loaded either.
  for (const std::string& name : {e.dir.File("missing.cry"), e.dir.path(), std::string("/dev/null")}) {
    e.console.Keys({KeyF(10)});
    e.console.Type(name);
    e.console.Keys({KeyEnter});
    // The name is captured by value: the callbacks run only in the CryptEditor call at the end,
    // when the loop variable no longer exists.
    e.console.Then([&e, name] {
      EXPECT_TRUE(e.Shows("Can't open file")) << name;
      EXPECT_FALSE(e.Shows("Invalid data in crypt-file")) << name;
    });
    e.console.Keys({' '});
    e.console.Then([&e] {
      EXPECT_EQ(e.cp().lineCount, 1);
      EXPECT_EQ(e.cp().registers[2], 7);
    });
  }
  // Text is typed into both prompts and dropped with Esc; neither 'x' nor 'y' may become the
  // offered name.
  e.console.Keys({KeyF(9), 'x', KeyEsc, KeyF(10), 'y', KeyEsc});
  e.console.Then([&] { EXPECT_EQ(e.cp().lineCount, 1); });
  e.console.Keys({KeyF(9)});
  e.console.Type(e.dir.File("no/such/dir.cry"));
  e.console.Keys({KeyEnter});
  e.console.Then([&] { EXPECT_TRUE(e.Shows("Can't create file")); });
  e.console.Keys({' ', KeyEsc});
  EXPECT_EQ(CryptEditor(e.p()), 1);
  // A confirmed name is kept even though creating the file failed.
  EXPECT_EQ(e.cp().fileName, e.dir.File("no/such/dir.cry")) << "cancelled names are not kept";
}

// ------------------------------------------------------------------- HexEdit

TEST(CryptInHexEdit, TypedProgramRunsUnitByUnitAndIsWrittenByUpdate) {
  Scenario s;
  const std::string file = s.dir.Write("f.bin", std::string("\x00\x00\x00\x00\x00\x00", 6));
  // The program is still empty, so F8 opens the editor with the input line ready for typing.
  s.console.Keys({KeyEnter, KeyF(3), KeyF(8)});  // Hex view, HexEdit, SetCry
  for (const char* line : {"mov bl,1", "add al,bl", "add bl,1", "loop 2"}) {
    s.console.Type(line);
    s.console.Key(KeyEnter);
  }
  s.console.Keys({KeyEsc, KeyEsc});  // end the line chain, close the editor
  s.console.Keys({KeyF(7), KeyF(7), KeyF(7)});
  s.console.Then([&] {
    EXPECT_EQ(s.Row(1).substr(13, 11), "01 02 03 00");
    EXPECT_EQ(s.console.cursorCol(), 13 + 9) << "the cursor moved by one byte per run";
    EXPECT_EQ(s.p().crypt.registers[3] & 0xFF, 4) << "BL carried from unit to unit";
  });
  s.console.Keys({KeyF(8), KeyF(2), KeyEsc});  // word units now
  // The word at byte 3 gets BL, now 4, in its low half. From byte 5 only one byte is left, too
  // little for a word, so the second F7 changes nothing.
  s.console.Keys({KeyF(7), KeyF(7)});          // at byte 3: bytes 3-4, then stays at 5
  s.console.Keys({KeyF(9)});
  s.Run({file});
  EXPECT_EQ(ReadFileBytes(file), std::string("\x01\x02\x03\x04\x00\x00", 6));
}

TEST(CryptInHexEdit, TheProgramIsStoredFromTheEditor) {
  Scenario s;
  const std::string file = s.dir.Write("f.bin", std::string("\x00\x01\x02", 3));
  const std::string path = s.dir.File("x.cry");
  s.console.Keys({KeyEnter, KeyF(3), KeyF(8)});
  s.console.Type("xor al,5");
  // Two times Esc ends the line chain and the editor, three runs change the bytes, and F8 goes
  // back in, where F9 means Store.
  s.console.Keys({KeyEnter, KeyEsc, KeyEsc, KeyF(7), KeyF(7), KeyF(7), KeyF(8), KeyF(9)});
  s.console.Type(path);
  // After the Esc that leaves the editor, the same F9 is the hex editor's and writes the viewed
  // file.
  s.console.Keys({KeyEnter, KeyEsc, KeyF(9)});
  s.Run({file});
  EXPECT_EQ(ReadFileBytes(file), std::string("\x05\x04\x07", 3));
  const std::string bytes = ReadFileBytes(path);
  ASSERT_EQ(bytes.size(), CryptFileSize);
  CryptProgram loaded;
  ASSERT_TRUE(DecodeCryptFile(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), loaded));
  EXPECT_EQ(loaded.lineCount, 1);
  // The registers are stored with the program: AX still holds the last result, 02h xor 5 = 07h.
  EXPECT_EQ(loaded.registers[0], 0x0007);
  EXPECT_STREQ(loaded.texts[0], "xor al,5");
}

TEST(CryptInHexEdit, DivideFaultsShowTheirMessageAndStoreNothing) {
  Scenario s;
  const std::string file = s.dir.Write("f.bin", std::string("\x10\x20", 2));
  Program& p = s.p();
  ASSERT_EQ(CryptCompileText(p.crypt, 0, "xor al,1"), 1);
  ASSERT_EQ(CryptCompileText(p.crypt, 1, "div bl"), 1);
  p.crypt.lineCount = 2;
  CryptWriteClosingEntry(p.crypt);
  s.console.Keys({KeyEnter, KeyF(3), KeyF(7)});
  // BL is 0 on the first run, and the start line is left on the div, index 1.
  s.console.Then([&] {
    EXPECT_NE(s.console.ScreenText().find("Divide by 0"), std::string::npos);
    EXPECT_EQ(p.crypt.execLine, 1);
  });
  s.console.Keys({' '});
  // With AH 3 and BL 1 the quotient is at least 300h, too much for AL.
  s.console.Then([&] { p.crypt.registers[0] = 0x0300, p.crypt.registers[3] = 1; });
  s.console.Keys({KeyF(7)});
  s.console.Then([&] {
    EXPECT_NE(s.console.ScreenText().find("Divide overflow"), std::string::npos);
    EXPECT_EQ(p.crypt.execLine, 1);
  });
  s.console.Keys({' '});
  s.console.Then([&] {
    EXPECT_EQ(s.Row(1).substr(13, 5), "10 20");
    EXPECT_EQ(s.console.cursorCol(), 13) << "the cursor stays";
    p.crypt.registers[0] = 0;  // AH 0: 10h / 1 fits
  });
  s.console.Keys({KeyF(7), KeyF(9)});
  s.Run({file});
  // Resuming at the div gives 10h / 1 = 10h. Starting over would have stored 10h xor 1 = 11h.
  EXPECT_EQ(ReadFileBytes(file), std::string("\x10\x20", 2)) << "the run resumed at the div line";
}

TEST(CryptInHexEdit, CryptWithoutAProgramOpensTheEditor) {
  Scenario s;
  const std::string file = s.dir.Write("f.bin", std::string("\x10\x20", 2));
  s.console.Keys({KeyEnter, KeyF(3), KeyF(7)});
  s.console.Then([&] {
    EXPECT_NE(s.console.ScreenText().find(" Assembler386 "), std::string::npos);
    EXPECT_NE(s.console.ScreenText().find("[F2:Byte/F3:Forward ]"), std::string::npos);
  });
  s.console.Type("add al,1");
  s.console.Keys({KeyEnter, KeyEsc, KeyEsc});
  // The first F7 only led to the editor; the byte is still unchanged and the cursor on byte 0.
  s.console.Then([&] { EXPECT_EQ(s.console.cursorCol(), 13) << "opening the editor does not move"; });
  // Now there is a program, so F7 runs it, 10h + 1 = 11h, and F9 writes the file.
  s.console.Keys({KeyF(7), KeyF(9)});
  s.Run({file});
  EXPECT_EQ(ReadFileBytes(file), std::string("\x11\x20", 2));
}

}  // namespace zarn::test
