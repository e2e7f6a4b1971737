// Writing on a full disk: every write that needs room reports its message,
// none is reported as done, and no byte outside the range written changes.
// Overwriting in place needs no room and still works.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "faults/fault_support.h"
#include "file/opened_file.h"
#include "platform/file_io.h"

namespace zarn::test {

namespace {

class FullDisk : public ::testing::TestWithParam<Medium> {
 protected:
  // Skips on a machine where no tmpfs can be mounted.
  bool Skip(const DiskSession& s) const { return !s.disk.Available(); }
};

std::string Bytes(size_t n, uint32_t seed) {
  std::vector<uint8_t> v = Pattern(n, seed);
  return std::string(v.begin(), v.end());
}

// The block dialog: a file name and an offset (empty: 0).
void BlockDialog(DiskSession& s, KeyCode key, const std::string& name, const std::string& offset) {
  s.console.Key(key);
  s.console.Key(KeyPgUp);  // empty the name field
  s.console.Type(name);
  s.console.Key(KeyEnter);
  s.console.Type(offset);
  s.console.Key(KeyEnter);
}

void MarkBlock(DiskSession& s, uint32_t a, uint32_t b) {
  s.Goto(a);
  s.console.Key('*');
  s.Goto(b);
  s.console.Key('*');
}

}  // namespace

// Appending in HexEdit: the disk takes the bytes up to its last page, then
// refuses. "Write error", the session and its bytes stay, the file keeps its
// length; once there is room again the same Update writes everything.
TEST_P(FullDisk, HexEditAppendingReportsAndLeavesTheFileAsItWas) {
  const std::string original = Bytes(4000, 3);
  DiskSession s(GetParam(), original);
  if (Skip(s)) GTEST_SKIP() << "no tmpfs here";
  const std::string typed(120, 'Z');  // 4000 + 120 passes the page end at 4096
  s.console.Keys({KeyIns, KeyTab});   // HexEdit at the end, character column
  s.console.Type(typed);
  s.console.Then([&] { s.disk.Fill(PageEnd(original.size())); });
  s.console.Key(KeyF(9));
  bool error = false, editorStays = false;
  std::string afterFailure;
  s.Expect("Write error", &error);
  s.console.Then([&] { afterFailure = s.Bytes(); });
  s.console.Key(KeyEsc);  // answers the box
  s.console.Then([&] {
    editorStays = s.p().edit.active && s.p().file.length == original.size() + typed.size();
    s.disk.Free();
  });
  s.console.Keys({KeyF(9), KeyF(10)});
  s.Run({s.file});
  EXPECT_TRUE(error);
  EXPECT_TRUE(editorStays);
  EXPECT_EQ(afterFailure.size(), original.size());
  EXPECT_TRUE(afterFailure == original);
  EXPECT_TRUE(s.Bytes() == original + typed);
}

// PutBlk and GetBlk: a block appended to a full file, a large block (copied
// through the window in pieces) to a new file, and a block read in at the
// viewed file's last byte. Each reports "Write error"; what was there before
// is untouched and whatever reached a new file is a prefix of the block.
TEST_P(FullDisk, BlockWritesReport) {
  const std::string viewed = Bytes(200000, 5);
  DiskSession s(GetParam(), viewed);
  if (Skip(s)) GTEST_SKIP() << "no tmpfs here";
  const std::string full = Bytes(4096, 9);  // ends on its page's end
  const std::string fullFile = s.disk.Write("full.bin", full);
  const std::string source = s.disk.Write("source.bin", std::string(64, 'S'));

  bool appendError = false, bigError = false;
  MarkBlock(s, 0x10, 0x1F);
  s.console.Then([&] { s.disk.Fill(4096); });
  BlockDialog(s, KeyF(2), fullFile, "FFFFFFFF");
  s.Expect("Write error", &appendError);
  s.console.Key(KeyEsc);
  s.console.Key('*');  // unmark; a block larger than the window
  MarkBlock(s, 0x100, 0x100 + 100000 - 1);
  BlockDialog(s, KeyF(2), s.disk.File("big.bin"), "");
  s.Expect("Write error", &bigError);
  s.console.Key(KeyEsc);
  s.console.Then([&] { s.disk.Free(); });
  s.console.Key(KeyF(10));
  s.Run({s.file});

  EXPECT_TRUE(appendError);
  EXPECT_TRUE(bigError);
  EXPECT_TRUE(ReadFileBytes(fullFile) == full);
  const std::string big = ReadFileBytes(s.disk.File("big.bin"));
  EXPECT_LT(big.size(), 100000u);
  EXPECT_TRUE(big == viewed.substr(0x100, big.size()));
  EXPECT_TRUE(s.Bytes() == viewed);

  // GetBlk at the last byte of a file that fills its page: the first byte is
  // overwritten in place, the 15 after it find no room.
  const std::string small = Bytes(4096, 11);
  DiskSession g(GetParam(), small);
  bool getError = false;
  uint32_t lengthAfter = 0;
  MarkBlock(g, 0x0, 0xF);
  g.Goto(0xFFF);
  g.console.Then([&] { g.disk.Fill(4096); });
  BlockDialog(g, KeyCtrlF(2), source, "");
  g.Expect("Write error", &getError);
  g.console.Key(KeyEsc);
  g.console.Then([&] {
    g.disk.Free();
    lengthAfter = g.p().file.length;
  });
  g.console.Key(KeyF(10));
  g.Run({g.file});
  EXPECT_TRUE(getError);
  EXPECT_EQ(lengthAfter, 4096u);
  std::string want = small;
  want[0xFFF] = 'S';
  EXPECT_TRUE(g.Bytes() == want);
}

// The saved state and the screen dump to new files, and a dump appended to
// a full file: "Write error" each time, the viewed file untouched.
TEST_P(FullDisk, StateAndScreenDumpReport) {
  const std::string viewed = Bytes(3000, 13);
  DiskSession s(GetParam(), viewed);
  if (Skip(s)) GTEST_SKIP() << "no tmpfs here";
  const std::string dumpFull = s.disk.Write("dump.txt", std::string(4096, 'd'));
  bool newDump = false, appendDump = false, state = false;
  s.console.Then([&] { s.disk.Fill(0); });
  s.console.Key(KeyAltP);
  s.console.Key(KeyPgUp);
  s.console.Type(s.disk.File("new.txt"));
  s.console.Key(KeyEnter);
  s.Expect("Write error", &newDump);
  s.console.Key(KeyEsc);
  s.console.Then([&] {
    s.disk.Free();
    s.disk.Fill(4096);
  });
  s.console.Key(KeyAltP);
  s.console.Key(KeyPgUp);
  s.console.Type(dumpFull);
  s.console.Keys({KeyEnter, KeyEnter});  // the list: Append
  s.Expect("Write error", &appendDump);
  s.console.Key(KeyEsc);
  s.console.Then([&] {
    s.disk.Free();
    s.disk.Fill(0);
  });
  // The state: a failed write ends the program after its box.
  s.console.Key(KeyCtrlF(10));
  s.console.Key(KeyPgUp);
  s.console.Type(s.disk.File("ZARN.SAV"));
  s.console.Key(KeyEnter);
  s.Expect("Write error", &state);
  s.console.Key(KeyEsc);
  s.console.NotReached("the view after the state's write error");
  s.console.Key(KeyF(10));
  EXPECT_EQ(s.Run({s.file}), "");
  s.disk.Free();
  EXPECT_TRUE(newDump);
  EXPECT_TRUE(appendDump);
  EXPECT_TRUE(state);
  EXPECT_TRUE(ReadFileBytes(dumpFull) == std::string(4096, 'd'));
  EXPECT_LT(ReadFileBytes(s.disk.File("ZARN.SAV")).size(), 1014u);
  EXPECT_TRUE(s.Bytes() == viewed);
}

// Overwriting in place needs no room: a replacement, a HexEdit update inside
// the file and a header write all reach a full disk and report nothing.
TEST_P(FullDisk, OverwritingInPlaceStillWorks) {
  std::string original = Bytes(8192, 17);
  original.replace(0, 2, "MZ");
  original.replace(0x1000, 4, "QQQQ");
  DiskSession s(GetParam(), original);
  if (Skip(s)) GTEST_SKIP() << "no tmpfs here";
  s.console.Then([&] { s.disk.Fill(original.size()); });
  s.console.Key(KeyCtrlF(3));
  s.console.Type("51515151");  // QQQQ in the hex row, replaced by RRRR
  s.console.Key(KeyEnter);
  s.console.Type("52525252");
  s.console.Keys({KeyEnter, 'A'});
  bool replaced = false, anyError = true;
  s.Expect("Total replaces: 1", &replaced);
  s.console.Key(KeyEsc);
  s.Goto(0x20);
  s.console.Keys({KeyF(3), KeyTab, 'a', 'b', KeyF(9)});
  s.console.Key(KeyCtrlHome);
  s.console.Keys({KeyF(8), KeyF(3), KeyDown, KeyDown, '1', '2', '3', '4', KeyF(9)});  // Pages
  s.console.Then([&] {
    anyError = s.Shows("error") || s.Shows("failure");
    s.disk.Free();
  });
  s.console.Key(KeyF(10));
  s.Run({s.file});
  EXPECT_TRUE(replaced);
  EXPECT_FALSE(anyError) << s.console.ScreenText();
  std::string want = original;
  want.replace(0x1000, 4, "RRRR");
  want.replace(0x20, 2, "ab");
  want[4] = 0x34;
  want[5] = 0x12;
  EXPECT_EQ(s.Bytes().size(), want.size());
  EXPECT_TRUE(s.Bytes() == want);
}

INSTANTIATE_TEST_SUITE_P(Media, FullDisk, ::testing::Values(Medium::Tmpfs, Medium::FileSizeLimit),
                         [](const auto& info) { return std::string(MediumName(info.param)); });

}  // namespace zarn::test
