// The viewed file meeting faults of its own: made read-only or removed while
// open, replaced by another file of the same name, and a disk whose flush
// fails in the kernel.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "faults/fault_support.h"
#include "file/opened_file.h"
#include "platform/file_io.h"

namespace zarn::test {

namespace {

uint32_t ModeOf(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return 0;
  return st.st_mode & 07777;
}

bool ScreenShows(const Scenario& s, const std::string& text) {
  return s.console.ScreenText().find(text) != std::string::npos;
}

}  // namespace

// Another process takes the write permission away after the file was
// opened. The editor cannot start: "Read-only mode", the file stays as it
// was, and its mode is not touched when it is closed. Run as an ordinary
// user, for whom the permission bits count.
TEST(FileFaults, MadeReadOnlyWhileOpen) {
  RunInChild([] { return BecomeNobody() || ::getuid() != 0; },
             [] {
               Scenario s;
               const std::string original(300, 'r');
               const std::string f = s.dir.Write("f.bin", original);
               s.console.Key(KeyEnter);  // Hex
               s.console.Then([&] { ASSERT_EQ(::chmod(f.c_str(), 0444), 0); });
               s.console.Keys({KeyF(3)});
               bool readOnly = false;
               s.console.Then([&] { readOnly = ScreenShows(s, "Read-only mode"); });
               s.console.Keys({KeyEsc, '4', '1', KeyF(9), KeyF(10)});  // typing does nothing now
               s.Run({f});
               EXPECT_TRUE(readOnly);
               EXPECT_EQ(s.p().file.access, FileAccess::ReadOnly);
               EXPECT_EQ(ReadFileBytes(f), original);
               EXPECT_EQ(ModeOf(f), 0444u);
             });
}

// The file is removed while open: the open handle still reads it, so paging,
// re-reading (which says so) and searching go on; the editor cannot open it
// for writing ("Can't open file") and no new file is created.
TEST(FileFaults, RemovedWhileOpen) {
  Scenario s;
  std::vector<uint8_t> bytes = Pattern(100000, 21);
  bytes[90000] = 'N';
  bytes[90001] = 'E';
  bytes[90002] = 'E';
  bytes[90003] = 'D';
  const std::string f = s.dir.Write("f.bin", bytes);
  s.console.Key(KeyEnter);  // Hex
  s.console.Then([&] { ASSERT_EQ(::unlink(f.c_str()), 0); });
  s.console.Keys({KeyCtrlEnd, KeyPgUp, KeyCtrlF(4)});
  bool removed = false;
  s.console.Then([&] { removed = ScreenShows(s, "File removed by another program"); });
  s.console.Keys({KeyEsc, KeyCtrlHome, KeyPgDn});
  s.console.Key(KeyF(7));
  s.console.Type("4E454544");  // NEED in the hex row
  s.console.Key(KeyEnter);
  uint32_t found = 0;
  s.console.Then([&] { found = s.p().pos.current; });
  s.console.Key(KeyF(3));
  bool cannotOpen = false;
  s.console.Then([&] { cannotOpen = ScreenShows(s, "Can't open file"); });
  s.console.Key(KeyEsc);
  EXPECT_EQ(s.Run({f}), "");
  EXPECT_TRUE(removed);
  EXPECT_EQ(found, 90000u);
  EXPECT_TRUE(cannotOpen);
  EXPECT_EQ(fileio::Stat(f).kind, FileKind::Missing);
}

// The file is replaced while being edited (another program saved a new file
// under the name). Leaving with Esc gives the opened file its dates back and
// a read-only file its mode; neither may land on the new file.
TEST(FileFaults, ReplacedWhileOpenTheNewFileKeepsItsModeAndTimes) {
  Scenario s;
  const std::string f = s.dir.Write("f.bin", std::string(200, 'o'));
  ASSERT_EQ(::chmod(f.c_str(), 0444), 0);
  const std::string other = s.dir.Write("other.bin", "the new file");
  ASSERT_EQ(::chmod(other.c_str(), 0640), 0);
  FileTimes old;
  old.accessSec = old.modifySec = 1000000000;
  ASSERT_TRUE(fileio::SetTimes(other, old));
  s.console.Keys({KeyEnter, KeyF(3), '4', '1', KeyF(9)});  // edit and write the old file
  s.console.Then([&] { ASSERT_EQ(::rename(other.c_str(), f.c_str()), 0); });
  s.console.Key(KeyEsc);  // leaving restores dates and mode
  s.Run({f});
  EXPECT_EQ(ReadFileBytes(f), "the new file");
  EXPECT_EQ(ModeOf(f), 0640u);
  EXPECT_EQ(fileio::Stat(f).times.modifySec, 1000000000);
}

// A disk whose flush fails (fsync gives EIO in the kernel): Update reports
// "Flush buffer failure" and counts as written; so does a truncation, after
// which the view knows the file's real length.
TEST(FileFaults, FailingFlush) {
  RunInChild([] { return FailSystemCalls({SYS_fsync, SYS_fdatasync}, EIO); },
             [] {
               Scenario s;
               const std::string f = s.dir.Write("f.bin", std::string(0x400, '.'));
               s.console.Keys({KeyEnter, KeyF(3), KeyTab, 'A', 'B', KeyF(9)});
               bool updateFlush = false, editorEnded = false;
               s.console.Then([&] { updateFlush = ScreenShows(s, "Flush buffer failure"); });
               s.console.Key(KeyEsc);
               s.console.Then([&] { editorEnded = !s.p().edit.active; });
               // Truncate at 0x100: Goto, edit, Trunc, yes.
               s.console.Keys({KeyF(5), '1', '0', '0', KeyEnter, KeyF(3), KeyF(10), 'Y'});
               bool truncFlush = false;
               s.console.Then([&] { truncFlush = ScreenShows(s, "Flush buffer failure"); });
               s.console.Key(KeyEsc);
               uint32_t length = 0;
               bool editorAfterTrunc = true;
               s.console.Then([&] {
                 length = s.p().file.length;
                 editorAfterTrunc = s.p().edit.active;
               });
               s.console.Key(KeyF(10));
               s.Run({f});
               EXPECT_TRUE(updateFlush);
               EXPECT_TRUE(editorEnded);
               EXPECT_TRUE(truncFlush);
               EXPECT_FALSE(editorAfterTrunc);
               std::string want(0x100, '.');
               want.replace(0, 2, "AB");
               EXPECT_EQ(ReadFileBytes(f), want);
               EXPECT_EQ(length, 0x100u);
             });
}

// Giving the file back its dates fails in the kernel when the user leaves an
// updated file: the program says so on its way out instead of ending as if
// all went well.
TEST(FileFaults, AFailedRestorationIsReported) {
  RunInChild([] { return FailSystemCalls({SYS_utimensat}, EIO); },
             [] {
               Scenario s;
               const std::string f = s.dir.Write("f.bin", "abc");
               s.console.Keys({KeyEnter, KeyF(3), '4', '1', KeyF(9), KeyEsc});
               EXPECT_EQ(s.Run({f}), "Can't restore file dates\n");
               EXPECT_EQ(ReadFileBytes(f), "Abc");
             });
}

}  // namespace zarn::test
