/*
 * Opens and closes the viewed file and keeps a window of its bytes in memory. pos.bufferTop says
 * where the window should start, and rb.readAt where the bytes now held were read from; FillBuffer
 * brings the two together after writing out pending changes. Callers use EnsureInBuffer before
 * taking a BufferPointer, and KeepChangedRange before changing bytes in the window. Positions are
 * checked against the length before a read, since they decide which part is read.
 */
#include "file/opened_file.h"

#include <algorithm>
#include <cstring>

#include "console/keyboard.h"
#include "console/window.h"
#include "file/write_guard.h"
#include "platform/file_io.h"
#include "platform/file_name.h"
#include "program/program.h"
#include "program/shutdown.h"

namespace zarn {

// The guard bytes of 0xFF behind the window are set once here; FillBuffer writes below BufferSize
// and leaves them as they are.
void AllocateReadBuffer(Program& p) {
  p.rb.data.assign(BufferSize + BufferGuard, 0);
  std::memset(p.rb.data.data() + BufferSize, 0xFF, BufferGuard);
}

// Cuts after the last separator of either style or a drive colon; a name that ends in one gives an
// empty string.
std::string NameWithoutPath(const std::string& name) {
  size_t cut = name.find_last_of(":\\/");
  return cut == std::string::npos ? name : name.substr(cut + 1);
}

void ShowFileName(Program& p) {
  Screen& s = p.screen;
  std::string base = names::ScreenName(NameWithoutPath(p.file.name), p.console.Utf8());
  std::string field = base.substr(0, 13);
  s.PutText(0, 5, field.c_str(), 13, ' ', s.Attr(Colour::title));
  // The mark covers the 13th column, so a name of 13 characters shows 12 of them and the mark.
  if (base.size() > 12) s.PutChars(0, 17, "\x10", 1);
}

void OpenReadOnly(Program& p, const std::string& name) {
  int fd = fileio::OpenReadOnly(name);
  if (fd < 0) Fatal(p, "Can't open file");
  p.file.handle = fd;
}

int OpenRegularFile(const std::string& name) {
  int fd = fileio::OpenReadOnly(name);
  // Checked through the handle, so the answer is about the file that was opened, even if the name
  // has moved to another since.
  if (fd >= 0 && fileio::StatHandle(fd).kind != FileKind::Regular) {
    fileio::Close(fd);
    fd = -1;
  }
  return fd;
}

// With `fatal` false, a failure shows its message and returns -1 for the caller to handle.
int CreateFile(Program& p, const std::string& name, bool fatal) {
  int fd = fileio::OpenCreate(name);
  if (fd < 0) {
    if (fatal) Fatal(p, "Can't create file");
    ErrorBox(p, "Can't create file");
    return -1;
  }
  return fd;
}

void OpenFile(Program& p, const std::string& name, bool restored) {
  // Must come before the fields of p.file are overwritten: closing needs the former file's handle,
  // mode and dates.
  CloseFile(p);
  OpenedFile& f = p.file;
  f.name = name;
  ShowFileName(p);
  f.access = FileAccess::ReadOnly;
  p.edit.active = false;
  f.leaving = false;

  FileStatus st = fileio::Stat(name);
  if (st.kind == FileKind::Missing) {
    int key = MessageBox(p, "File not found", BoxTitle, " Press 'C' for create ", 0);
    if (key != 'C') Shutdown(p, ExitFatal);
    f.handle = CreateFile(p, name, true);
    f.access = FileAccess::OpenForWrite;
    f.wasReadOnly = false;
    st = fileio::StatHandle(f.handle);
  } else {
    if (st.kind == FileKind::Directory) Fatal(p, "Can't open a directory");
    if (st.kind == FileKind::Other && st.error == 0) Fatal(p, "Not a regular file");
    f.wasReadOnly = fileio::LacksOwnerWrite(st.mode);
    OpenReadOnly(p, name);
    // The status is taken again from the handle, because the name may lead to another file by now.
    // The size, mode and identity kept below then belong to the open file.
    st = fileio::StatHandle(f.handle);
    if (st.kind != FileKind::Regular) Fatal(p, "Not a regular file");
  }
  if (st.size > MaxFileSize) {
    // The handle is cleared before the error, so that a later close finds nothing to do.
    fileio::Close(f.handle);
    f.handle = -1;
    Fatal(p, "File too large: 4 GB or more");
  }
  // Mode and dates are kept to be put back on closing; `seen` is what later checks for changes by
  // other programs compare with.
  f.openedMode = st.mode;
  f.openedInfo = st.times;
  f.seen = IdentityOf(st);
  f.length = static_cast<uint32_t>(st.size);
  f.lastOffset = f.length ? f.length - 1 : 0;
  // Comes before FillBuffer, because a reset of the positions also moves bufferTop.
  p.block.state = ValidatePositions(p, p.block.state, f.length);
  FillBuffer(p);
  // The header reader, the search, the Code view and the file's settings
  // start afresh for this file.
  NotifyFileListeners(p, restored ? FileEvent::Restored : FileEvent::Opened);
  DrawKeyNumbers(p);
}

// Returns the problem as text instead of showing it. A failed step does not stop the later ones; a
// mode problem replaces a date problem, and a close problem is reported only when there is no
// other. With no file open it does nothing.
std::string CloseFileQuietly(Program& p) {
  OpenedFile& f = p.file;
  if (f.handle < 0) return std::string();
  // Dates and mode go back through the handle, to the file that was open:
  // the name may have been removed or given to another file meanwhile.
  std::string problem;
  if (f.leaving && f.access == FileAccess::Updated && !fileio::SetTimesHandle(f.handle, f.openedInfo))
    problem = "Can't restore file dates";
  if (f.wasReadOnly && f.access != FileAccess::ReadOnly && !fileio::SetModeHandle(f.handle, f.openedMode))
    problem = "Can't restore file mode";
  if (!fileio::CloseChecked(f.handle) && problem.empty()) problem = "Can't close file";
  f.handle = -1;
  // A finished mark outlives the file, and OpenFile then checks it against the next file's length.
  if (p.block.state != BlockState::Marked) p.block.state = BlockState::None;
  return problem;
}

void CloseFile(Program& p) {
  std::string problem = CloseFileQuietly(p);
  if (!problem.empty()) ErrorBox(p, problem);
}

void FillBuffer(Program& p) {
  // Has to run before the read, which would overwrite the changed bytes, and while rb.readAt still
  // names the old window: callers have already moved bufferTop.
  WriteBackBuffer(p);
  ReadBuffer& rb = p.rb;
  Position& pos = p.pos;
  rb.readAt = pos.bufferTop;
  long n = fileio::ReadFullAt(p.file.handle, pos.bufferTop, rb.data.data(), BufferSize);
  if (n < 0) {
    // Leaves an empty but consistent window behind before the error is raised.
    std::memset(rb.data.data(), 0, BufferSize);
    rb.count = 0;
    pos.bufferBottom = pos.bufferTop;
    Fatal(p, "Read error");
  }
  rb.count = static_cast<uint32_t>(n);
  // Bytes past what the read returned read as 0.
  std::memset(rb.data.data() + rb.count, 0, BufferSize - rb.count);
  pos.bufferBottom = pos.bufferTop + rb.count;
  // The length is taken anew with each fill, so a file that grew or shrank is noticed. The limit
  // keeps it within 32 bits.
  FileStatus st = fileio::StatHandle(p.file.handle);
  uint64_t size = st.size > MaxFileSize ? MaxFileSize : st.size;
  p.file.length = static_cast<uint32_t>(size);
  p.file.lastOffset = p.file.length ? p.file.length - 1 : 0;
}

// Makes sure that `span` bytes on both sides of `offset` are in the window, as far as the file has
// them.
void EnsureInBuffer(Program& p, uint32_t offset, uint32_t span) {
  Position& pos = p.pos;
  uint32_t length = p.file.length;
  if (length <= BufferSize) {
    // A file that fits is held whole. It is read again when the positions no longer agree with
    // what the buffer holds.
    if (pos.bufferTop == 0 && p.rb.readAt == 0 && p.rb.count == pos.bufferBottom) return;
    pos.bufferTop = 0;
    FillBuffer(p);
    return;
  }
  // The span is clipped at the file's ends: with length 1000 and span 100, offset 10 needs 10
  // bytes back and offset 950 needs 50 forward. The sums below are in 64 bits, as they could wrap
  // near 4 GB.
  uint64_t back = std::min<uint64_t>(span, offset);
  uint64_t forward = offset <= length ? std::min<uint64_t>(length - offset, span) : span;
  if (static_cast<uint64_t>(pos.bufferTop) + back > offset ||
      static_cast<uint64_t>(offset) + forward > pos.bufferBottom) {
    // Puts `offset` in the middle, then slides the window back if it would pass the end. With a
    // buffer of 100, a half of 50 and length 250, offset 240 gives 190, then 150. The length
    // exceeds BufferSize here, so the subtraction cannot wrap.
    pos.bufferTop = offset > BufferHalf ? offset - BufferHalf : 0;
    if (static_cast<uint64_t>(pos.bufferTop) + BufferSize > length) pos.bufferTop = length - BufferSize;
    FillBuffer(p);
  }
}

// Reads again even if the window already covers the screen. The size comes from the handle, since
// p.file.length is not updated until FillBuffer.
void RereadAround(Program& p) {
  FileStatus st = fileio::StatHandle(p.file.handle);
  uint64_t size = st.size > MaxFileSize ? MaxFileSize : st.size;
  Position& pos = p.pos;
  // Another program may have cut the file short: positions past its new end
  // start again at 0, as when a file is opened.
  if (pos.current > size || pos.screenTop > size) {
    p.block.state = ValidatePositions(p, p.block.state, static_cast<uint32_t>(size));
  }
  if (size <= BufferSize) {
    pos.bufferTop = 0;
  } else {
    pos.bufferTop = pos.screenTop > BufferHalf ? pos.screenTop - BufferHalf : 0;
    if (static_cast<uint64_t>(pos.bufferTop) + BufferSize > size)
      pos.bufferTop = static_cast<uint32_t>(size - BufferSize);
  }
  FillBuffer(p);
}

uint8_t* BufferPointer(Program& p, uint32_t offset) {
  // An offset before the window wraps to a huge value: bufferTop 1000 and offset 990 give
  // 4294967286. The limit then sends it to the guard bytes, like an offset past the window.
  uint32_t rel = offset - p.pos.bufferTop;
  if (rel > BufferSize) rel = BufferSize;
  return p.rb.data.data() + rel;
}

// Counts the guard bytes too, so the result is at least BufferGuard.
uint32_t BufferRoom(const Program& p, uint32_t offset) {
  uint32_t rel = offset - p.pos.bufferTop;
  if (rel > BufferSize) rel = BufferSize;
  return BufferSize + BufferGuard - rel;
}

bool WriteBackBuffer(Program& p, std::string* quietMessage) {
  ReadBuffer& rb = p.rb;
  if (!rb.dirty) return true;
  // Only the changed ranges are written: bytes another program wrote
  // elsewhere in the window since it was read stay as they are.
  rb.dirty = false;
  // The changes are taken out and the dirty flag is cleared before the write, so a call made
  // meanwhile finds nothing to do. Changes that are refused or fail are not tried again.
  const std::vector<ByteRun> changes = std::move(rb.changes);
  const std::vector<uint8_t> original = std::move(rb.original);
  rb.changes.clear();
  rb.original.clear();
  const uint32_t readAt = rb.readAt;
  const bool quiet = quietMessage != nullptr;
  ViewedWrite w;
  // The file must still hold the bytes as they were before the change, or another program's work
  // would be overwritten.
  w.stands = [&](int fd, uint64_t size) {
    for (const ByteRun& r : changes)
      if (!BytesStand(fd, size, r.offset, original.data() + (r.offset - readAt), r.size)) return false;
    return true;
  };
  w.write = [&](int fd) {
    for (const ByteRun& r : changes)
      if (fileio::WriteFullAt(fd, r.offset, rb.data.data() + (r.offset - readAt), r.size) !=
          static_cast<long>(r.size))
        return false;
    if (quiet)
      fileio::Sync(fd);
    else
      FlushFile(p, fd);  // a failed flush is shown; the write counts as done
    return true;
  };
  w.offerChoice = true;
  w.quietMessage = quietMessage;
  switch (WriteViewedFile(p, w)) {
    case WriteOutcome::Written: return true;
    // Only a failed write gets the message below; a refusal adds none here.
    case WriteOutcome::Refused: return false;
    case WriteOutcome::Failed: break;
  }
  if (quiet)
    *quietMessage = "Write error";
  else
    ErrorBox(p, "Write error");
  return false;
}

// Call this before changing the bytes: the first call copies the window as it was read, and later
// calls only add ranges to that copy. Offsets are file offsets and must lie within the bytes read,
// because the copy ends at rb.count.
void KeepChangedRange(Program& p, uint32_t offset, uint32_t size) {
  ReadBuffer& rb = p.rb;
  if (!rb.dirty) {
    rb.original.assign(rb.data.begin(), rb.data.begin() + rb.count);
    rb.changes.clear();
    rb.dirty = true;
  }
  if (size > 0) rb.changes.push_back(ByteRun{offset, size});
}

// A short write counts as failure, but a failed flush is shown and still returns true.
bool WriteAndFlush(Program& p, int handle, const void* data, uint32_t size) {
  long n = fileio::WriteFull(handle, data, size);
  if (n != static_cast<long>(size)) return false;
  FlushFile(p, handle);
  return true;
}

bool FlushFile(Program& p, int handle) {
  if (fileio::Sync(handle)) return true;
  ErrorBox(p, "Flush buffer failure");
  return false;
}

// Resets the positions as a whole when one of them does not fit. `current` may equal the length,
// just past the last byte. The block state is returned, not stored, so the caller must assign it.
BlockState ValidatePositions(Program& p, BlockState blockState, uint32_t length) {
  Position& pos = p.pos;
  if (p.search.FoundOffset > length) p.search.FoundOffset = 0;
  if (pos.current > length || pos.screenTop < pos.bufferTop || pos.current < pos.screenTop) {
    pos = Position{};
    blockState = BlockState::None;
  }
  // Both block ends are offsets of bytes in the file: at length 100, 99 is valid and 100 is not.
  // An empty file therefore has no block.
  if (pos.blockTop >= length || pos.blockBottom >= length) blockState = BlockState::None;
  return blockState;
}

}  // namespace zarn
