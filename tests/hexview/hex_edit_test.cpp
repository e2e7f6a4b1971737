#include <gtest/gtest.h>
#include <sys/stat.h>

#include "file/opened_file.h"
#include "platform/file_io.h"
#include "support/harness.h"

namespace zarn::test {

namespace {

// Runs the program on `file` in the Hex view with the keys given.
struct HexSession : Scenario {
  std::string file;
  explicit HexSession(const std::string& bytes) { file = dir.Write("f.bin", bytes); }
  void Start() { console.Key(KeyEnter); }  // Text -> Hex
  std::string Bytes() const { return ReadFileBytes(file); }
  uint8_t AttrOfByte(int row, int i) const { return console.AttrAt(row, 13 + 3 * i); }
};

}  // namespace

TEST(HexEdit, TypingUndoAndBackspace) {
  HexSession h(std::string(32, '\0'));
  h.Start();
  h.console.Keys({KeyF(3), '4', '1'});
  h.console.Then([&] {
    EXPECT_EQ(h.Row(1).substr(13, 5), "41 00");
    EXPECT_EQ(h.AttrOfByte(1, 0), h.p().screen.colours[Colour::edited]);
    EXPECT_EQ(h.console.cursorCol(), 16);  // high nibble of the next byte
    EXPECT_EQ(h.Row(0).substr(19 + 23, 8), "<Editor>");
  });
  h.console.Keys({KeyLeft, KeyLeft, '0', '0'});  // back to byte 0, retype 00
  h.console.Then([&] { EXPECT_EQ(h.AttrOfByte(1, 0), h.p().screen.colours[Colour::normal]); });
  h.console.Keys({'7', 'F', KeyBackspace});  // type 7F over byte 1, Backspace restores it
  h.console.Then([&] {
    EXPECT_EQ(h.Row(1).substr(16, 2), "00");
    EXPECT_EQ(h.console.cursorCol(), 16);
  });
  h.console.Keys({'A', 'B', KeyLeft, KeyLeft, KeyF(3)});  // Undo on a changed byte moves right
  h.console.Then([&] {
    EXPECT_EQ(h.Row(1).substr(16, 2), "00");
    EXPECT_EQ(h.console.cursorCol(), 19);
  });
  h.console.Keys({KeyTab, 'Z', KeyEnter, KeyF(9), KeyF(10)});
  h.Run({h.file});
  std::string want(32, '\0');
  want[2] = 'Z';
  want[3] = '\r';
  EXPECT_EQ(h.Bytes(), want);
  EXPECT_EQ(h.p().file.access, FileAccess::Updated);
}

TEST(HexEdit, EscLeavesTheFileByteForByteUnchanged) {
  std::string original = "hello world, this stays";
  HexSession h(original);
  h.Start();
  h.console.Keys({KeyF(3), 'f', 'f', 'e', 'e', KeyEsc, KeyF(10)});
  h.Run({h.file});
  EXPECT_EQ(h.Bytes(), original);
  EXPECT_EQ(h.p().file.access, FileAccess::OpenForWrite);
}

TEST(HexEdit, AppendingAndRemovingAppendedBytes) {
  HexSession h("0123");
  h.Start();
  h.console.Keys({KeyIns, KeyTab, 'A', 'B', 'C'});  // Ins starts HexEdit at the end
  h.console.Then([&] {
    EXPECT_EQ(h.p().file.length, 7u);
    EXPECT_EQ(h.Row(1).substr(62, 7), "0123ABC");
    EXPECT_EQ(h.console.AttrAt(1, 66), h.p().screen.colours[Colour::appended]);
  });
  h.console.Key(KeyBackspace);
  h.console.Then([&] { EXPECT_EQ(h.p().file.length, 6u); });
  h.console.Keys({KeyF(9), KeyF(10)});
  h.Run({h.file});
  EXPECT_EQ(h.Bytes(), "0123AB");
}

TEST(HexEdit, OneDigitAtTheEndAppendsAndUndoRemovesIt) {
  HexSession h("xy");
  h.Start();
  h.console.Keys({KeyIns, '5'});
  h.console.Then([&] {
    EXPECT_EQ(h.p().file.length, 3u);
    EXPECT_EQ(h.Row(1).substr(19, 2), "50");
  });
  h.console.Key(KeyF(3));
  h.console.Then([&] { EXPECT_EQ(h.p().file.length, 2u); });
  h.console.Keys({'6', KeyBackspace});  // Backspace steps back to 'y' and keeps the new byte
  h.console.Then([&] { EXPECT_EQ(h.p().file.length, 3u); });
  h.console.Keys({KeyEsc, KeyF(10)});
  h.Run({h.file});
  EXPECT_EQ(h.Bytes(), "xy");
}

TEST(HexEdit, EditingAnEmptyFileAppends) {
  HexSession h("");
  h.Start();
  h.console.Keys({KeyIns, '4', '2', '4', '3', KeyF(9), KeyF(10)});
  h.Run({h.file});
  EXPECT_EQ(h.Bytes(), "BC");
}

TEST(HexEdit, CursorLimits) {
  HexSession h(std::string(0x20, 'a'));
  h.Start();
  h.console.Keys({KeyF(3), KeyLeft, KeyUp});
  h.console.Then([&] {
    EXPECT_EQ(h.console.cursorRow(), 1);
    EXPECT_EQ(h.console.cursorCol(), 13);
  });
  h.console.Keys({KeyDown, KeyDown, KeyDown});  // stops on the last row with bytes
  h.console.Then([&] { EXPECT_EQ(h.console.cursorRow(), 2); });
  h.console.Keys({KeyCtrlF(4), KeyAltLetter('B')});  // extended keys type nothing
  h.console.Keys({KeyEsc, KeyF(10)});
  h.Run({h.file});
  EXPECT_EQ(h.Bytes(), std::string(0x20, 'a'));
}

TEST(HexEdit, TruncAnsweredNoThenYes) {
  std::string bytes(0x400, 'q');
  HexSession h(bytes);
  h.Start();
  // Cursor to 0x100 (16 rows down), edit one byte there, then Trunc.
  for (int i = 0; i < 16; ++i) h.console.Key(KeyDown);
  h.console.Keys({KeyF(3), KeyUp, '4', '1', KeyDown, KeyLeft, KeyF(10), 'n'});
  h.console.Then([&] { EXPECT_TRUE(h.p().edit.active); });
  h.console.Keys({KeyF(10), 'y', KeyF(10)});
  h.Run({h.file});
  std::string want(0x100, 'q');
  want[0xF0] = 'A';
  EXPECT_EQ(h.Bytes(), want);
}

TEST(HexEdit, ReadOnlyRoundTripRestoresModeAndTimes) {
  HexSession h("abcdef");
  ASSERT_EQ(::chmod(h.file.c_str(), 0444), 0);
  FileTimes old{1000000000, 1, 1000000001, 2};
  ASSERT_TRUE(fileio::SetTimes(h.file, old));
  h.Start();
  h.console.Key(KeyF(3));
  h.console.Then([&] { EXPECT_EQ(h.Row(0)[19], 'W'); });
  h.console.Keys({'5', '8', KeyF(9)});
  h.console.Then([&] { EXPECT_EQ(h.Row(0)[19], 'U'); });
  h.console.Key(KeyEsc);
  h.Run({h.file});
  EXPECT_EQ(h.Bytes(), "Xbcdef");
  FileStatus st = fileio::Stat(h.file);
  EXPECT_EQ(st.mode, 0444u);
  EXPECT_EQ(st.times.modifySec, old.modifySec);
  EXPECT_EQ(st.times.modifyNsec, old.modifyNsec);
}

TEST(HexEdit, F10KeepsTheNewTimes) {
  HexSession h("abcdef");
  FileTimes old{1000000000, 0, 1000000000, 0};
  ASSERT_TRUE(fileio::SetTimes(h.file, old));
  h.Start();
  h.console.Keys({KeyF(3), '5', '8', KeyF(9), KeyF(10)});
  h.Run({h.file});
  EXPECT_GT(fileio::Stat(h.file).times.modifySec, old.modifySec);
}

TEST(HexEdit, AFileThatCannotBeMadeWritableShowsReadOnlyMode) {
  HexSession h("abc");
  // A directory we may not write into: replace the file by a read-only bind?
  // Simplest real case: a file on a read-only path is not available here, so
  // remove the file under the program and put a directory in its place.
  h.Start();
  h.console.Then([&] {
    ::unlink(h.file.c_str());
    ::mkdir(h.file.c_str(), 0755);
  });
  h.console.Key(KeyF(3));
  h.console.Then([&] { EXPECT_NE(h.console.ScreenText().find("Read-only mode"), std::string::npos); });
  h.console.Key(KeyEsc);
  h.console.Then([&] { EXPECT_FALSE(h.p().edit.active); });
  h.console.Key(KeyF(10));
  h.Run({h.file});
}

TEST(BitsEdit, LineColoursAndValue) {
  HexSession h("\x41\x34\x12zz");
  h.Start();
  h.console.Keys({KeyF(3), KeyF(4)});
  h.console.Then([&] {
    int row = h.p().screen.TopForHeight(1), col = h.p().screen.LeftForWidth(46);
    EXPECT_EQ(h.console.RowText(row, col + 27, 8), "01000001");
    EXPECT_EQ(h.console.RowText(row, col + 36, 4), "\xDD 41");
    EXPECT_EQ(h.console.cursorCol(), col + 27);
  });
  h.console.Keys({KeyHome, '1'});
  h.console.Then([&] {
    int row = h.p().screen.TopForHeight(1), col = h.p().screen.LeftForWidth(46);
    EXPECT_EQ(h.console.RowText(row, col + 38, 2), "C1");
    const ColourTable& c = h.p().screen.colours;
    EXPECT_EQ(h.console.AttrAt(row, col + 27), c[Colour::dialogBright]);
    EXPECT_EQ(h.console.AttrAt(row, col + 28), c[Colour::dialog]);
    EXPECT_EQ(h.console.AttrAt(row, col + 38), c[Colour::dialogBright]);
  });
  h.console.Key(KeyEnter);  // written; HexEdit moves one byte on
  h.console.Key(KeyF(5));   // word 34 12
  h.console.Then([&] {
    int row = h.p().screen.TopForHeight(1), col = h.p().screen.LeftForWidth(46);
    EXPECT_EQ(h.console.RowText(row, col + 18, 17), "00010010 00110100");
    EXPECT_EQ(h.console.RowText(row, col + 38, 4), "1234");
  });
  h.console.Keys({KeyEnd, KeyRight, '0', KeyEsc});  // Esc: nothing changes
  h.console.Keys({KeyEnd, KeyF(6)});  // a dword needs 4 valid bytes from the cursor: beep
  h.console.Keys({KeyF(9), KeyF(10)});
  h.Run({h.file});
  EXPECT_EQ(h.Bytes(), "\xC1\x34\x12zz");
  EXPECT_GE(h.console.beeps(), 1);
}

}  // namespace zarn::test

namespace zarn::test {

// A held key's repeats that come in while the program is busy run ahead of
// the screen only in the views, which drop them; the editor acts on every key.
TEST(HexEdit, HeldKeysAreDroppedInTheViewButNeverInTheEditor) {
  HexSession h(std::string(0x100, '\0'));
  h.Start();
  h.console.HeldKey(KeyDown, 4);
  h.console.Then([&] { EXPECT_EQ(h.p().pos.current, 0x10u); });
  h.console.Keys({KeyCtrlHome, KeyF(3)});
  h.console.HeldKey(KeyDown, 2);
  h.console.HeldKey(KeyRight, 1);
  h.console.Keys({'A', 'B', KeyF(9), KeyF(10)});
  h.Run({h.file});
  std::string want(0x100, '\0');
  want[0x31] = '\xAB';
  EXPECT_EQ(h.Bytes(), want);
}

}  // namespace zarn::test
