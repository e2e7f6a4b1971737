#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/file_io.h"
#include "support/harness.h"

namespace zarn::test {

namespace {

// Marks a block in the Hex view from `a` to `b` (cursor moves by Goto).
void Mark(Scenario& s, uint32_t a, uint32_t b) {
  auto go = [&](uint32_t o) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%X", o);
    s.console.Key(KeyF(5));
    s.console.Type(buf);
    s.console.Key(KeyEnter);
  };
  go(a);
  s.console.Key('*');
  go(b);
  s.console.Key('*');
}

void Dialog(Scenario& s, KeyCode key, const std::string& name, const std::string& offset) {
  s.console.Key(key);
  s.console.Key(KeyPgUp);  // empty the name field
  s.console.Type(name);
  s.console.Key(KeyEnter);
  s.console.Type(offset);
  s.console.Key(KeyEnter);
}

}  // namespace

TEST(Blocks, MarkingSwapsEndsAndUnmarks) {
  Scenario s;
  std::string f = s.dir.Write("f.bin", Pattern(0x100));
  s.console.Key(KeyEnter);
  Mark(s, 0x20, 0x10);
  s.console.Then([&] {
    EXPECT_EQ(s.p().block.state, BlockState::Marked);
    EXPECT_EQ(s.p().pos.blockTop, 0x10u);
    EXPECT_EQ(s.p().pos.blockBottom, 0x20u);
    EXPECT_EQ(s.console.AttrAt(24, 10), s.p().screen.colours[Colour::keyLabelLit]);  // PutBlk lit
    EXPECT_EQ(s.console.AttrAt(2, 13), s.p().screen.colours[Colour::block]);
  });
  s.console.Key('*');
  s.console.Then([&] {
    EXPECT_EQ(s.p().block.state, BlockState::None);
    EXPECT_EQ(s.console.AttrAt(24, 10), s.p().screen.colours[Colour::keyLabel]);
  });
  // While marking, "]" is the cursor itself and "[" where marking began.
  s.console.Keys({KeyCtrlHome, '*', KeyDown, KeyDown, ']'});
  s.console.Then([&] { EXPECT_EQ(s.p().pos.current, 0x20u); });
  s.console.Key('[');
  s.console.Then([&] { EXPECT_EQ(s.p().pos.current, 0u); });
  s.console.Keys({KeyCtrlEnd, KeyRight, '*'});  // the end-of-file position cannot be marked
  s.console.Then([&] { EXPECT_EQ(s.p().block.state, BlockState::Marking); });
  s.console.Key(KeyF(10));
  s.Run({f});
}

TEST(Blocks, PutBlockAtAnOffsetAppendedAndLargerThanTheWindow) {
  Scenario s;
  std::vector<uint8_t> data = Pattern(200000, 7);
  std::string f = s.dir.Write("f.bin", data);
  std::string out = s.dir.Write("out.bin", "0123456789");
  s.console.Key(KeyEnter);
  Mark(s, 0x10, 0x13);
  Dialog(s, KeyF(2), out, "2");          // overwrite bytes 2..5, keep the rest
  Dialog(s, KeyF(2), out, "FFFFFFFF");   // append
  Dialog(s, KeyF(2), s.dir.File("new.bin"), "");  // a new file, offset 0
  s.console.Key('*');                   // unmark, then a 100000-byte block
  Mark(s, 0x100, 0x100 + 100000 - 1);
  Dialog(s, KeyF(2), s.dir.File("big.bin"), "");
  s.console.Key(KeyF(10));
  s.Run({f});
  std::string b(data.begin() + 0x10, data.begin() + 0x14);
  EXPECT_EQ(ReadFileBytes(out), "01" + b + "6789" + b);
  EXPECT_EQ(ReadFileBytes(s.dir.File("new.bin")), b);
  EXPECT_EQ(ReadFileBytes(s.dir.File("big.bin")),
            std::string(data.begin() + 0x100, data.begin() + 0x100 + 100000));
  EXPECT_EQ(ReadFileBytes(f), std::string(data.begin(), data.end()));
}

// PutBlk and GetBlk open the Processing notice before their dialog: its top
// frame shows above the dialog, and Esc in the dialog closes both.
TEST(Blocks, ProcessingNoticeStaysOpenUnderTheDialog) {
  Scenario s;
  std::string f = s.dir.Write("f.bin", Pattern(0x100));
  s.console.Key(KeyEnter);
  Mark(s, 0x10, 0x1F);
  std::string before;
  s.console.Then([&] { before = s.console.ScreenText(); });
  for (KeyCode key : {KeyF(2), KeyCtrlF(2)}) {
    s.console.Key(key);
    s.console.Then([&, key] {
      const Screen& sc = s.p().screen;
      ASSERT_EQ(s.p().windows.size(), 2u);
      // The notice: 13 + 8 text columns, three rows above the centre.
      int top = sc.TopForHeight(5) - 3, left = sc.LeftForWidth(29);
      ASSERT_LT(top + 1, sc.TopForHeight(7));  // its frame row is above the dialog
      EXPECT_EQ(s.console.At(top + 1, left + 2).ch, 0xC9);
      EXPECT_EQ(s.console.AttrAt(top + 1, left + 2), sc.colours[Colour::processing]);
      EXPECT_NE(s.console.ScreenText().find(key == KeyF(2) ? " Write block to file "
                                                           : " Read block from file "),
                std::string::npos);
    });
    s.console.Key(KeyEsc);
    s.console.Then([&] {
      EXPECT_TRUE(s.p().windows.empty());
      EXPECT_EQ(s.console.ScreenText(), before);
    });
  }
  s.console.Key(KeyF(10));
  s.Run({f});
}

TEST(Blocks, GetBlockCopiesAtTheCursorAndReportsAShortSource) {
  Scenario s;
  std::string f = s.dir.Write("f.bin", std::string(0x200, '.'));
  std::string src = s.dir.Write("src.bin", "ABCDEFGHIJKLMNOPQRSTUVWXYZ");
  std::string small = s.dir.Write("small.bin", "0123456789");
  s.console.Key(KeyEnter);
  Mark(s, 0x40, 0x4F);  // 16 bytes
  s.console.Keys({KeyF(5), '1', '0', '0', KeyEnter});
  Dialog(s, KeyCtrlF(2), src, "2");
  s.console.Keys({KeyF(5), '1', '8', '0', KeyEnter});
  Dialog(s, KeyCtrlF(2), small, "");
  s.console.Then([&] {
    EXPECT_NE(s.console.ScreenText().find("End of inputfile"), std::string::npos);
  });
  s.console.Keys({KeyEsc, KeyF(10)});
  s.Run({f});
  std::string want(0x200, '.');
  want.replace(0x100, 16, "CDEFGHIJKLMNOPQR");
  want.replace(0x180, 10, "0123456789");
  EXPECT_EQ(ReadFileBytes(f), want);
}

TEST(Blocks, WritingToAndReadingFromTheViewedFileItself) {
  Scenario s;
  std::string data = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::string f = s.dir.Write("self.bin", data);
  s.console.Key(KeyEnter);
  Mark(s, 0, 9);                                // "abcdefghij"
  Dialog(s, KeyF(2), f, "5");                   // overlapping, ahead of the block
  s.console.Keys({KeyF(5), '1', '4', KeyEnter});
  Dialog(s, KeyCtrlF(2), f, "10");              // 10 bytes from 0x10 to the cursor 0x14
  s.console.Key(KeyF(10));
  s.Run({f});
  std::string want = data;
  want.replace(5, 10, "abcdefghij");                 // after PutBlk
  std::string afterPut = want;
  want.replace(0x14, 10, afterPut.substr(0x10, 10));  // GetBlk from the file itself
  EXPECT_EQ(ReadFileBytes(f), want);
}

TEST(Blocks, BadBlockFileNames) {
  Scenario s;
  std::string f = s.dir.Write("f.bin", Pattern(0x100));
  s.console.Key(KeyEnter);
  Mark(s, 0, 3);
  for (const std::string& name : {std::string(""), s.dir.path(), s.dir.File("missing/x.bin")}) {
    Dialog(s, KeyF(2), name, "0");
    s.console.Then([&] { EXPECT_NE(s.console.ScreenText().find("Can't open file"), std::string::npos) << name; });
    s.console.Key(KeyEsc);
  }
  // GetBlk reads only regular files, and leaves the viewed file read-only
  // when it cannot.
  for (const std::string& name : {s.dir.File("missing.bin"), s.dir.path()}) {
    Dialog(s, KeyCtrlF(2), name, "0");
    s.console.Then([&] {
      EXPECT_NE(s.console.ScreenText().find("Can't open file"), std::string::npos) << name;
      EXPECT_EQ(s.Row(0)[19], 'R') << name;
    });
    s.console.Key(KeyEsc);
  }
  s.console.Keys({KeyF(2), KeyEsc});  // Esc in the dialog: nothing happens
  s.console.Key(KeyF(10));
  s.Run({f});
  std::vector<uint8_t> data = Pattern(0x100);
  EXPECT_EQ(ReadFileBytes(f), std::string(data.begin(), data.end()));
}

// A long copy stops between its chunks: Esc typed while PutBlk writes a new
// file leaves no file, and while GetBlk appends to the viewed file leaves that
// as long as it was. A request to end the program (SIGTERM) stops a copy at
// once, and the new file is removed on the way out.
TEST(Blocks, LongCopiesStopAtEscAndWhenTheProgramMustEnd) {
  Scenario s;
  const std::vector<uint8_t> data = Pattern(300000, 5);
  const std::string f = s.dir.Write("f.bin", data);
  const std::string src = s.dir.Write("src.bin", Pattern(300000, 6));
  s.console.Key(KeyEnter);
  Mark(s, 0, 200000 - 1);
  Dialog(s, KeyF(2), s.dir.File("new.bin"), "");
  s.console.TypeAhead(KeyEsc);
  bool putStopped = false, getStopped = false;
  s.console.Then([&] { putStopped = s.console.ScreenText().find("Aborted by user") != std::string::npos; });
  s.console.Keys({KeyEsc, KeyCtrlEnd});
  Dialog(s, KeyCtrlF(2), src, "");
  s.console.TypeAhead(KeyEsc);
  s.console.Then([&] { getStopped = s.console.ScreenText().find("Aborted by user") != std::string::npos; });
  s.console.Key(KeyEsc);
  Dialog(s, KeyF(2), s.dir.File("last.bin"), "");
  s.console.TerminateAhead();
  s.console.NotReached("the view after a block copy stopped by the end request");
  s.console.Key(KeyF(10));
  EXPECT_EQ(s.Run({f}), "");
  EXPECT_TRUE(putStopped);
  EXPECT_TRUE(getStopped);
  EXPECT_EQ(fileio::Stat(s.dir.File("new.bin")).kind, FileKind::Missing);
  EXPECT_EQ(fileio::Stat(s.dir.File("last.bin")).kind, FileKind::Missing);
  // GetBlk at the last byte: that byte was overwritten in place before Esc;
  // what it had appended is cut off again.
  std::string want(data.begin(), data.end());
  want.back() = static_cast<char>(Pattern(1, 6)[0]);
  EXPECT_EQ(ReadFileBytes(f).size(), want.size());
  EXPECT_TRUE(ReadFileBytes(f) == want);
}

}  // namespace zarn::test
