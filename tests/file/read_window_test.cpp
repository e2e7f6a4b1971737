/*
 * Checks how the read window follows requested offsets in an opened file, what lies outside its
 * bytes, and what closing puts back on disk. The window tests write a pattern file through a
 * Scenario, open it and then move the window with EnsureInBuffer. They compare the window's limits
 * and bytes with the pattern, whose content depends just on its length. The later tests set fields
 * of the Program directly before the call under test, so that one condition at a time decides the
 * result.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "file/opened_file.h"
#include "platform/file_io.h"
#include "support/harness.h"

namespace zarn::test {

struct WindowCase {
  uint32_t length;
  uint32_t offset;
  uint32_t span;
  // The expected result, not an input: where the window must start after the move.
  uint32_t bufferTop;
};

// GoogleTest finds this by argument lookup and uses it to describe a failing case.
void PrintTo(const WindowCase& c, std::ostream* os) {
  *os << "length " << c.length << " offset " << c.offset << " span " << c.span;
}

class WindowMove : public ::testing::TestWithParam<WindowCase> {};

TEST_P(WindowMove, KeepsTheRequestedRangeInTheWindow) {
  const WindowCase c = GetParam();
  Scenario s;
  s.Open(s.dir.Write("f.bin", Pattern(c.length)));
  EnsureInBuffer(s.p(), c.offset, c.span);
  EXPECT_EQ(s.p().pos.bufferTop, c.bufferTop);
  EXPECT_EQ(s.p().pos.bufferBottom, std::min<uint32_t>(c.bufferTop + BufferSize, c.length));
  // The window holds the file's own bytes.
  std::vector<uint8_t> want = Pattern(c.length);
  // Probes the requested offset and both edges of the window, so data shifted by one byte would
  // show.
  for (uint32_t o : {c.offset, s.p().pos.bufferTop, s.p().pos.bufferBottom - 1})
    if (o < c.length) {
      EXPECT_EQ(*BufferPointer(s.p(), o), want[o]) << o;
    }
}

// Offset 99990 less BufferHalf (24576) is 75414, and a full window from there would run past
// 100000, so the start is held at 100000 - 49152 = 50848. Offset 10 is less than BufferHalf, so
// the start stays at 0.
INSTANTIATE_TEST_SUITE_P(
    Rules, WindowMove,
    ::testing::Values(WindowCase{49152, 49000, 0x300, 0},            // held whole, never moves
                      WindowCase{49153, 49000, 0x300, 1},            // one byte more: moves to the end
                      WindowCase{1 << 20, 0x80000, 0x300, 0x7A000},  // offset - BufferHalf
                      WindowCase{100000, 99990, 0x170, 50848},       // near the end: length - BufferSize
                      WindowCase{100000, 10, 0x170, 0}));

TEST(ReadWindow, NoReadWhileTheRangeStaysInside) {
  Scenario s;
  s.Open(s.dir.Write("f.bin", Pattern(1 << 20)));
  Program& p = s.p();
  EnsureInBuffer(p, 0x80000, 0x300);
  ASSERT_EQ(p.pos.bufferTop, 0x7A000u);
  // Mark the window so that a refill would show.
  p.rb.data[0] ^= 0xFF;
  EnsureInBuffer(p, 0x7A000 + 0x300, 0x300);
  // This range ends exactly at the window's bottom, 0x7A000 + 0xC000 = 0x86000, and still counts
  // as inside.
  EnsureInBuffer(p, 0x86000 - 0x300, 0x300);
  EXPECT_EQ(p.pos.bufferTop, 0x7A000u);
  // A refill would have put the file's byte back over the flipped one.
  EXPECT_NE(p.rb.data[0], Pattern(1 << 20)[0x7A000]);
  // Starting one byte later, the range ends at 0x86001, so the window has to move.
  EnsureInBuffer(p, 0x86000 - 0x2FF, 0x300);
  EXPECT_NE(p.pos.bufferTop, 0x7A000u);
}

TEST(ReadWindow, EmptyFileReadsAsZerosAndGuardBytesAreFF) {
  Scenario s;
  s.Open(s.dir.Write("empty", std::string()));
  Program& p = s.p();
  EXPECT_EQ(p.file.length, 0u);
  EXPECT_EQ(p.file.lastOffset, 0u);
  EXPECT_EQ(p.pos.bufferTop, 0u);
  EXPECT_EQ(p.pos.bufferBottom, 0u);
  EXPECT_EQ(*BufferPointer(p, 0), 0);
  EXPECT_EQ(*BufferPointer(p, BufferSize), 0xFF);
  // Offsets far outside the window never point outside its memory.
  EXPECT_EQ(*BufferPointer(p, 0x12345678), 0xFF);
}

TEST(ReadWindow, ValidatePositionsClearsWhatDoesNotFit) {
  Scenario s;
  s.Open(s.dir.Write("f.bin", Pattern(100)));
  Program& p = s.p();
  p.pos.current = 150;
  p.pos.blockTop = 5;
  p.pos.blockBottom = 10;
  EXPECT_EQ(ValidatePositions(p, BlockState::Marked, 100), BlockState::None);
  EXPECT_EQ(p.pos.blockBottom, 0u);
  // Drops the current offset of 150, so that the block's end alone decides the second result.
  p.pos = Position{};
  p.pos.blockTop = 5;
  // Block ends are inclusive: in 100 bytes the last valid one is 99.
  p.pos.blockBottom = 100;  // the end of the block lies past the file
  p.search.FoundOffset = 101;
  EXPECT_EQ(ValidatePositions(p, BlockState::Marked, 100), BlockState::None);
  EXPECT_EQ(p.pos.blockBottom, 100u);  // offsets themselves are kept
  EXPECT_EQ(p.search.FoundOffset, 0u);
}

TEST(OpenedFile, ClosingRestoresModeAndOnEscTheTimes) {
  Scenario s;
  std::string f = s.dir.Write("ro.bin", Pattern(64));
  ASSERT_EQ(::chmod(f.c_str(), 0444), 0);
  FileTimes old;
  old.accessSec = 1000000000;
  old.accessNsec = 123456789;
  old.modifySec = 1100000000;
  old.modifyNsec = 987654321;
  ASSERT_TRUE(fileio::SetTimes(f, old));
  // Opening comes after the mode and times are set, since closing must bring back what the file
  // had at this point.
  s.Open(f);
  Program& p = s.p();
  EXPECT_TRUE(p.file.wasReadOnly);
  // What an edit does: make it writable, write, mark it updated.
  ASSERT_TRUE(fileio::SetMode(f, 0644));
  int fd = fileio::OpenReadWrite(f);
  ASSERT_GE(fd, 0);
  // The write gives the file a new modify time, so the old one can be seen below only if CloseFile
  // restores it.
  ASSERT_EQ(fileio::WriteFull(fd, "X", 1), 1);
  fileio::Close(fd);
  p.file.access = FileAccess::Updated;
  p.file.leaving = true;
  CloseFile(p);
  FileStatus st = fileio::Stat(f);
  EXPECT_EQ(st.mode, 0444u);
  EXPECT_EQ(st.times.modifySec, old.modifySec);
  EXPECT_EQ(st.times.modifyNsec, old.modifyNsec);
  EXPECT_EQ(st.times.accessNsec, old.accessNsec);
}

TEST(OpenedFile, NameWithoutPath) {
  EXPECT_EQ(NameWithoutPath("/a/b/c.bin"), "c.bin");
  // A drive colon ends the path just as a slash does.
  EXPECT_EQ(NameWithoutPath("c:x.exe"), "x.exe");
  EXPECT_EQ(NameWithoutPath("plain"), "plain");
}

}  // namespace zarn::test
