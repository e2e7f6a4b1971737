#include "hexview/block.h"

#include <algorithm>
#include <cstdio>

#include "console/keyboard.h"
#include "console/string_edit.h"
#include "console/text_util.h"
#include "console/window.h"
#include "file/edit_session.h"
#include "file/opened_file.h"
#include "file/write_guard.h"
#include "platform/file_io.h"
#include "program/program.h"

namespace zarn {

namespace {

constexpr uint32_t AtEnd = 0xFFFFFFFF;

// Returns the offset typed (AtEnd for FFFFFFFF), or -2 when cancelled.
int64_t BlockDialog(Program& p, const char* title, uint32_t& length) {
  Screen& s = p.screen;
  length = p.pos.blockBottom - p.pos.blockTop + 1;
  char line1[64];
  std::snprintf(line1, sizeof line1, " Block: Start:%.8X, Length:%.8X", p.pos.blockTop, length);
  WindowImage img = BuildWindowImage(3, 62, title, 'C', "", 'C',
                                     {line1, "  File:", "Offset: ........ ( Hexadecimal )"}, 'L');
  OpenWindow(p, img, s.Attr(Colour::dialog), 0);
  int row = s.TopForHeight(3), col = s.LeftForWidth(62) + 8;
  if (!StringEditName(p, row + 1, col, p.blockFileName, 54, s.Attr(Colour::dialogInput),
                      s.Attr(Colour::dialog))) {
    CloseWindow(p);
    return -2;
  }
  std::string offset;
  if (!StringEdit(p, row + 2, col, offset, 8, "0123456789abcdefABCDEF", s.Attr(Colour::dialogInput),
                  s.Attr(Colour::dialog))) {
    CloseWindow(p);
    return -2;
  }
  CloseWindow(p);
  uint32_t v = 0;
  for (char c : offset) v = v * 16 + static_cast<uint32_t>(HexDigitValue(c));
  return v;
}

bool SameFile(int a, int b) {
  FileStatus x = fileio::StatHandle(a), y = fileio::StatHandle(b);
  return x.error == 0 && y.error == 0 && x.device == y.device && x.inode == y.inode;
}

struct CopyResult {
  uint64_t written = 0;  // bytes that reached the destination
  bool ok = true;        // false: a read or write failed or the user stopped it (shown)
};

// True when the user may stop a long copy here (Esc typed, or the program
// asked to end, which leaves through the shut-down path).
bool Stopped(Program& p) {
  if (!EscPressed(p)) return false;
  ErrorBox(p, "Aborted by user");
  return true;
}

// Copies `length` bytes from `src` at `srcOffset` to `dst` at `dstOffset`
// in window-sized chunks through the window's memory, and flushes once at
// the end. When both are the same file and the target lies inside the
// source range ahead of it, the chunks go from the end backwards so that no
// byte is overwritten before it is read. Between chunks Esc stops the copy.
CopyResult CopyFileRange(Program& p, int src, int dst, uint32_t srcOffset, uint64_t dstOffset,
                         uint32_t length) {
  WriteBackBuffer(p);
  uint8_t* buffer = p.rb.data.data();
  bool backward = dstOffset > srcOffset && dstOffset < uint64_t{srcOffset} + length && SameFile(src, dst);
  CopyResult r;
  bool first = true;
  if (backward) {
    FileStatus st = fileio::StatHandle(src);
    uint64_t end = std::min<uint64_t>(st.size, uint64_t{srcOffset} + length);
    uint32_t available = end > srcOffset ? static_cast<uint32_t>(end - srcOffset) : 0;
    if (available < length) ErrorBox(p, "End of inputfile");
    uint32_t remaining = available;
    while (remaining > 0) {
      if (!first && Stopped(p)) {
        r.ok = false;
        break;
      }
      first = false;
      uint32_t chunk = std::min(remaining, BufferSize);
      uint32_t at = remaining - chunk;
      if (fileio::ReadFullAt(src, uint64_t{srcOffset} + at, buffer, chunk) != static_cast<long>(chunk)) {
        ErrorBox(p, "Read error");
        r.ok = false;
        break;
      }
      if (fileio::WriteFullAt(dst, dstOffset + at, buffer, chunk) != static_cast<long>(chunk)) {
        ErrorBox(p, "Write error");
        r.ok = false;
        break;
      }
      r.written += chunk;
      remaining = at;
    }
  } else {
    uint64_t srcAt = srcOffset, dstAt = dstOffset;
    uint32_t remaining = length;
    while (remaining > 0) {
      if (!first && Stopped(p)) {
        r.ok = false;
        break;
      }
      first = false;
      uint32_t chunk = std::min(remaining, BufferSize);
      long n = fileio::ReadFullAt(src, srcAt, buffer, chunk);
      if (n < static_cast<long>(chunk)) ErrorBox(p, n < 0 ? "Read error" : "End of inputfile");
      if (n < 0) r.ok = false;
      if (n <= 0) break;
      if (fileio::WriteFullAt(dst, dstAt, buffer, static_cast<size_t>(n)) != n) {
        ErrorBox(p, "Write error");
        r.ok = false;
        break;
      }
      r.written += static_cast<uint64_t>(n);
      if (n < static_cast<long>(chunk)) break;
      remaining -= chunk;
      srcAt += chunk;
      dstAt += chunk;
    }
  }
  return r;
}

// True when the bytes of [offset, offset + length) that the window holds
// (what the user saw of them) are still in the file behind `fd`.
bool HeldBytesStand(Program& p, int fd, uint64_t size, uint64_t offset, uint64_t length) {
  uint64_t from = std::max<uint64_t>(offset, p.pos.bufferTop);
  uint64_t to = std::min<uint64_t>(offset + length, p.pos.bufferBottom);
  if (from >= to) return true;
  return BytesStand(fd, size, from, BufferPointer(p, static_cast<uint32_t>(from)),
                    static_cast<uint32_t>(to - from));
}

// PutBlk into the viewed file itself: a write into the viewed file, which
// must still hold the block (and the target offset) where the user saw them.
void PutIntoViewedFile(Program& p, uint32_t offset, uint32_t length) {
  if (EnterWriteMode(p) == FileAccess::ReadOnly) {
    ErrorBox(p, "Can't open file");
    return;
  }
  const Position pos = p.pos;
  const bool inWindow = pos.bufferTop <= pos.blockTop && pos.blockBottom < pos.bufferBottom;
  ViewedWrite w;
  w.stands = [&](int fd, uint64_t size) {
    return (offset == AtEnd || offset <= size) && pos.blockBottom < size &&
           HeldBytesStand(p, fd, size, pos.blockTop, length);
  };
  w.write = [&](int fd) {
    const uint64_t sizeBefore = fileio::StatHandle(fd).size;
    const uint64_t target = offset == AtEnd ? sizeBefore : offset;
    CopyResult r;
    if (inWindow) {
      if (fileio::WriteFullAt(fd, target, BufferPointer(p, pos.blockTop), length) == static_cast<long>(length)) {
        r.written = length;
        FlushFile(p, fd);
      } else {
        ErrorBox(p, "Write error");
        r.ok = false;
      }
    } else {
      r = CopyFileRange(p, fd, fd, pos.blockTop, target, length);
      if (r.written > 0) FlushFile(p, fd);
    }
    // What could not be finished past the old end is cut off again.
    if (!r.ok && fileio::StatHandle(fd).size > sizeBefore) fileio::Truncate(fd, sizeBefore);
    return r.written > 0;
  };
  WriteViewedFile(p, w);
  FillBuffer(p);
}

}  // namespace

void MarkStep(Program& p) {
  Position& pos = p.pos;
  if (pos.current >= p.file.length) return;
  BlockState& state = p.block.state;
  if (state == BlockState::None) pos.blockTop = pos.current;
  state = state == BlockState::None      ? BlockState::Marking
          : state == BlockState::Marking ? BlockState::Marked
                                         : BlockState::None;
  if (state == BlockState::Marked && pos.blockTop > pos.blockBottom) std::swap(pos.blockTop, pos.blockBottom);
}

bool GotoBlockEnd(Program& p, KeyCode key) {
  if (p.block.state == BlockState::None) return false;
  p.pos.current = key == '[' ? p.pos.blockTop : p.pos.blockBottom;
  return true;
}

// Both block operations open the Processing notice first and keep it for the
// whole operation, their dialog and messages included.
void PutBlock(Program& p) {
  if (p.block.state != BlockState::Marked) return;
  ShowProcessing(p);
  uint32_t length = 0;
  int64_t offset = BlockDialog(p, " Write block to file ", length);
  if (offset == -2) {
    HideProcessing(p);
    return;
  }
  // A file this write creates is removed again, and one it makes longer is
  // cut back, unless the write finishes.
  fileio::OutputFile out;
  if (!out.Open(p.blockFileName, false)) {
    ErrorBox(p, "Can't open file");
    HideProcessing(p);
    return;
  }
  if (SameFile(out.fd(), p.file.handle)) {
    out.Release();
    // Written into the viewed file itself, the block may not make it longer
    // than the last offset 32 bits reach.
    const uint64_t target = offset == AtEnd ? fileio::StatHandle(p.file.handle).size : static_cast<uint64_t>(offset);
    if (!WithinLargestFile(target, length)) {
      Beep(p);
      HideProcessing(p);
      return;
    }
    PutIntoViewedFile(p, static_cast<uint32_t>(offset), length);
    HideProcessing(p);
    return;
  }
  if (p.blockFileName == p.file.name) {
    // The viewed file's name, which no longer leads to the viewed file.
    const Standing standing = CheckStanding(p);
    if (standing == Standing::Replaced || standing == Standing::Removed) {
      out.Abandon();
      ErrorBox(p, standing == Standing::Replaced ? FileReplacedMessage : FileRemovedMessage);
      HideProcessing(p);
      return;
    }
  }
  const uint64_t target = offset == AtEnd ? out.oldSize() : static_cast<uint64_t>(offset);
  const Position& pos = p.pos;
  bool ok = true;
  if (pos.bufferTop <= pos.blockTop && pos.blockBottom < pos.bufferBottom) {
    ok = fileio::WriteFullAt(out.fd(), target, BufferPointer(p, pos.blockTop), length) == static_cast<long>(length);
    if (!ok) ErrorBox(p, "Write error");
  } else {
    ok = CopyFileRange(p, p.file.handle, out.fd(), pos.blockTop, target, length).ok;
    FillBuffer(p);
  }
  if (!ok) {
    out.Abandon();
  } else {
    // A failed flush is shown, and the write counts as done.
    if (!fileio::Sync(out.fd())) ErrorBox(p, "Flush buffer failure");
    if (!out.Commit()) ErrorBox(p, "Write error");
  }
  HideProcessing(p);
}

void GetBlock(Program& p) {
  if (p.block.state != BlockState::Marked) return;
  // The bytes go to the cursor: the file cannot grow past the last offset
  // 32 bits reach.
  if (!WithinLargestFile(p.pos.current, uint64_t{p.pos.blockBottom} - p.pos.blockTop + 1)) {
    Beep(p);
    return;
  }
  ShowProcessing(p);
  uint32_t length = 0;
  int64_t offset = BlockDialog(p, " Read block from file ", length);
  if (offset == -2) {
    HideProcessing(p);
    return;
  }
  int fd = OpenRegularFile(p.blockFileName);
  if (fd < 0 || EnterWriteMode(p) == FileAccess::ReadOnly) {
    if (fd >= 0) fileio::Close(fd);
    ErrorBox(p, "Can't open file");
    HideProcessing(p);
    return;
  }
  // The bytes go to the cursor the user chose, in the file as the user saw
  // it: nowhere else when another program changed it meanwhile.
  const uint32_t at = p.pos.current;
  ViewedWrite w;
  w.stands = [&](int file, uint64_t size) { return at <= size && HeldBytesStand(p, file, size, at, length); };
  w.write = [&](int file) {
    const uint64_t sizeBefore = fileio::StatHandle(file).size;
    CopyResult r = CopyFileRange(p, fd, file, static_cast<uint32_t>(offset), at, length);
    if (!r.ok && fileio::StatHandle(file).size > sizeBefore) fileio::Truncate(file, sizeBefore);
    if (r.written > 0) FlushFile(p, file);
    return r.written > 0;
  };
  WriteViewedFile(p, w);
  fileio::Close(fd);
  FillBuffer(p);
  HideProcessing(p);
}

}  // namespace zarn
