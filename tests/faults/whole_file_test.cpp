// Files written beside the viewed one (the saved state, a crypt program, a
// screen dump, a block file) meet a full disk or a file-size limit in the
// middle of the write: "Write error", and the file holds what it held
// before: an overwritten file its old contents, an appended one its old
// length, a new one is not there; no temporary file is left behind.
#include <dirent.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "faults/fault_support.h"
#include "platform/file_io.h"

namespace zarn::test {

namespace {

class WholeFile : public ::testing::TestWithParam<Medium> {};

// The names in the disk's directory, the filler left out.
std::vector<std::string> Names(const DiskSession& s) {
  std::vector<std::string> names;
  std::string dir = s.disk.File("");
  dir.pop_back();
  if (DIR* d = ::opendir(dir.c_str())) {
    while (dirent* e = ::readdir(d)) {
      std::string n = e->d_name;
      if (n != "." && n != ".." && n != ".filler") names.push_back(n);
    }
    ::closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Types a name over the offered one and confirms it.
void Name(DiskSession& s, const std::string& name) {
  s.console.Key(KeyPgUp);
  s.console.Type(name);
  s.console.Key(KeyEnter);
}

}  // namespace

// The state file: an older one is kept whole (and the program ends, as after
// every failed state write); a new one is not created.
TEST_P(WholeFile, StateSave) {
  for (bool existing : {true, false}) {
    SCOPED_TRACE(existing ? "existing" : "new");
    DiskSession s(GetParam(), std::string(3000, 'v'));
    if (!s.disk.Available()) GTEST_SKIP() << "no tmpfs here";
    const std::string old(1014, 's');
    const std::string sav = s.disk.File("ZARN.SAV");
    if (existing) s.disk.Write("ZARN.SAV", old);
    s.console.Then([&] { s.disk.Fill(500); });
    s.console.Key(KeyCtrlF(10));
    Name(s, sav);
    if (existing) s.console.Key(KeyEnter);  // Overwrite
    bool error = false;
    s.Expect("Write error", &error);
    s.console.Key(KeyEsc);
    s.Run({s.file});
    s.disk.Free();
    EXPECT_TRUE(error);
    if (existing)
      EXPECT_EQ(ReadFileBytes(sav), old);
    else
      EXPECT_EQ(fileio::Stat(sav).kind, FileKind::Missing);
    std::vector<std::string> want = {"f.bin"};
    if (existing) want.push_back("ZARN.SAV");
    std::sort(want.begin(), want.end());
    EXPECT_EQ(Names(s), want);
  }
}

// A crypt program stored over an older file: the older file stays whole.
TEST_P(WholeFile, CryptStore) {
  DiskSession s(GetParam(), std::string(3000, 'v'));
  if (!s.disk.Available()) GTEST_SKIP() << "no tmpfs here";
  const std::string old(424, 'c');
  const std::string cry = s.disk.Write("prog.cry", old);
  s.console.Keys({KeyF(3), KeyF(8), KeyEsc});  // HexEdit, the crypt editor (its input closed)
  s.console.Then([&] { s.disk.Fill(200); });
  s.console.Key(KeyF(9));
  Name(s, cry);
  s.console.Key(KeyEnter);  // Overwrite
  bool error = false;
  s.Expect("Write error", &error);
  s.console.Keys({KeyEsc, KeyEsc, KeyEsc, KeyF(10)});
  s.Run({s.file});
  s.disk.Free();
  EXPECT_TRUE(error);
  EXPECT_EQ(ReadFileBytes(cry), old);
  EXPECT_EQ(Names(s), (std::vector<std::string>{"f.bin", "prog.cry"}));
}

// The screen dump: overwriting keeps the old contents after a failure,
// appending cuts the file back to its old end, a new file is not created.
TEST_P(WholeFile, ScreenDump) {
  DiskSession s(GetParam(), std::string(3000, 'v'));
  if (!s.disk.Available()) GTEST_SKIP() << "no tmpfs here";
  const std::string old(4000, 'd');
  const std::string over = s.disk.Write("over.txt", old);
  const std::string app = s.disk.Write("app.txt", old);
  bool overError = false, appError = false, newError = false;
  s.console.Then([&] { s.disk.Fill(1000); });
  s.console.Key(KeyAltP);
  Name(s, over);
  s.console.Keys({KeyDown, KeyEnter});  // Overwrite
  s.Expect("Write error", &overError);
  s.console.Key(KeyEsc);
  s.console.Then([&] {
    s.disk.Free();
    s.disk.Fill(PageEnd(old.size()));  // room for 96 of the dump's bytes
  });
  s.console.Key(KeyAltP);
  Name(s, app);
  s.console.Key(KeyEnter);  // Append
  s.Expect("Write error", &appError);
  s.console.Key(KeyEsc);
  s.console.Then([&] {
    s.disk.Free();
    s.disk.Fill(1000);
  });
  s.console.Key(KeyAltP);
  Name(s, s.disk.File("new.txt"));
  s.Expect("Write error", &newError);
  s.console.Keys({KeyEsc, KeyF(10)});
  s.Run({s.file});
  s.disk.Free();
  EXPECT_TRUE(overError);
  EXPECT_TRUE(appError);
  EXPECT_TRUE(newError);
  EXPECT_EQ(ReadFileBytes(over), old);
  EXPECT_EQ(ReadFileBytes(app), old);
  EXPECT_EQ(Names(s), (std::vector<std::string>{"app.txt", "f.bin", "over.txt"}));
}

// PutBlk of a block larger than the window: a new block file is removed
// again, an existing one appended to is cut back to its old end.
TEST_P(WholeFile, PutBlock) {
  const std::vector<uint8_t> bytes = Pattern(200000, 3);
  DiskSession s(GetParam(), std::string(bytes.begin(), bytes.end()));
  if (!s.disk.Available()) GTEST_SKIP() << "no tmpfs here";
  const std::string old(4000, 'b');
  const std::string app = s.disk.Write("app.bin", old);
  s.Goto(0x100);
  s.console.Key('*');
  s.Goto(0x100 + 100000 - 1);
  s.console.Key('*');
  bool newError = false, appError = false;
  s.console.Then([&] { s.disk.Fill(50000); });
  s.console.Key(KeyF(2));
  Name(s, s.disk.File("new.bin"));
  s.console.Key(KeyEnter);  // offset 0
  s.Expect("Write error", &newError);
  s.console.Key(KeyEsc);
  s.console.Then([&] {
    s.disk.Free();
    s.disk.Fill(PageEnd(old.size()) + 50000);
  });
  s.console.Key(KeyF(2));
  Name(s, app);
  s.console.Type("FFFFFFFF");
  s.console.Key(KeyEnter);
  s.Expect("Write error", &appError);
  s.console.Keys({KeyEsc, KeyF(10)});
  s.Run({s.file});
  s.disk.Free();
  EXPECT_TRUE(newError);
  EXPECT_TRUE(appError);
  EXPECT_EQ(ReadFileBytes(app), old);
  EXPECT_EQ(Names(s), (std::vector<std::string>{"app.bin", "f.bin"}));
}

INSTANTIATE_TEST_SUITE_P(Media, WholeFile, ::testing::Values(Medium::Tmpfs, Medium::FileSizeLimit),
                         [](const auto& info) { return std::string(MediumName(info.param)); });

}  // namespace zarn::test
