#include "hexview/block.h"

#include <algorithm>
#include <cstdio>

#include "console/string_edit.h"
#include "console/text_util.h"
#include "console/window.h"
#include "file/edit_session.h"
#include "file/opened_file.h"
#include "platform/file_io.h"
#include "session/program.h"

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
  if (StringEditName(p, row + 1, col, p.blockFileName, 54, s.Attr(Colour::dialogInput),
                     s.Attr(Colour::dialog)) != 1) {
    CloseWindow(p);
    return -2;
  }
  std::string offset;
  if (StringEdit(p, row + 2, col, offset, 8, "0123456789abcdefABCDEF", s.Attr(Colour::dialogInput),
                 s.Attr(Colour::dialog)) != 1) {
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

// Copies `length` bytes from `src` at `srcOffset` to `dst` at `dstOffset`
// in window-sized chunks through the window's memory. When both are the same
// file and the target lies inside the source range ahead of it, the chunks
// go from the end backwards so that no byte is overwritten before it is read.
// Returns the number of bytes written.
uint64_t CopyFileRange(Program& p, int src, int dst, uint32_t srcOffset, uint64_t dstOffset,
                       uint32_t length) {
  WriteBackBuffer(p);
  uint8_t* buffer = p.rb.data.data();
  bool backward = dstOffset > srcOffset && dstOffset < uint64_t{srcOffset} + length && SameFile(src, dst);
  uint64_t written = 0;
  uint32_t remaining = length;
  uint32_t available = length;  // bytes the source can give, found on the way
  if (backward) {
    FileStatus st = fileio::StatHandle(src);
    uint64_t end = std::min<uint64_t>(st.size, uint64_t{srcOffset} + length);
    available = end > srcOffset ? static_cast<uint32_t>(end - srcOffset) : 0;
    if (available < length) ErrorBox(p, "End of inputfile");
    remaining = available;
    while (remaining > 0) {
      uint32_t chunk = std::min(remaining, BufferSize);
      uint32_t at = remaining - chunk;
      long n = fileio::Seek(src, uint64_t{srcOffset} + at) ? fileio::ReadFull(src, buffer, chunk) : -1;
      if (n != static_cast<long>(chunk)) {
        ErrorBox(p, "Read error");
        break;
      }
      if (!fileio::Seek(dst, dstOffset + at) || WriteAndFlush(p, dst, buffer, chunk) != 0) {
        ErrorBox(p, "Write error");
        break;
      }
      written += chunk;
      remaining = at;
    }
    return written;
  }
  uint64_t srcAt = srcOffset, dstAt = dstOffset;
  while (remaining > 0) {
    uint32_t chunk = std::min(remaining, BufferSize);
    long n = fileio::Seek(src, srcAt) ? fileio::ReadFull(src, buffer, chunk) : -1;
    if (n < static_cast<long>(chunk)) ErrorBox(p, n < 0 ? "Read error" : "End of inputfile");
    if (n <= 0) break;
    if (!fileio::Seek(dst, dstAt) || WriteAndFlush(p, dst, buffer, static_cast<uint32_t>(n)) != 0) {
      ErrorBox(p, "Write error");
      break;
    }
    written += static_cast<uint64_t>(n);
    if (n < static_cast<long>(chunk)) break;
    remaining -= chunk;
    srcAt += chunk;
    dstAt += chunk;
  }
  return written;
}

}  // namespace

void MarkStep(Program& p) {
  Position& pos = p.pos;
  if (pos.current >= p.file.length) return;
  if (p.block.state == 0) pos.blockTop = pos.current;
  p.block.state = static_cast<uint8_t>((p.block.state + 1) % 3);
  SetBlockLabels(p);
  if (p.block.state == 2 && pos.blockTop > pos.blockBottom) std::swap(pos.blockTop, pos.blockBottom);
}

int GotoBlockEnd(Program& p, KeyCode key) {
  if (p.block.state == 0) return 0;
  p.pos.current = key == '[' ? p.pos.blockTop : p.pos.blockBottom;
  return 1;
}

// Both block operations open the Processing notice first and keep it for the
// whole operation, their dialog and messages included.
void PutBlock(Program& p) {
  if (p.block.state != 2) return;
  ShowProcessing(p);
  uint32_t length = 0;
  int64_t offset = BlockDialog(p, " Write block to file ", length);
  if (offset == -2) {
    HideProcessing(p);
    return;
  }
  int fd = fileio::OpenCreate(p.blockFileName);
  if (fd < 0) {
    ErrorBox(p, "Can't open file");
    HideProcessing(p);
    return;
  }
  uint64_t target = offset == AtEnd ? fileio::StatHandle(fd).size : static_cast<uint64_t>(offset);
  bool same = SameFile(fd, p.file.handle);
  const Position& pos = p.pos;
  if (pos.bufferTop <= pos.blockTop && pos.blockBottom < pos.bufferBottom) {
    if (!fileio::Seek(fd, target) || WriteAndFlush(p, fd, BufferPointer(p, pos.blockTop), length) != 0)
      ErrorBox(p, "Write error");
    if (same) FillBuffer(p);
  } else {
    CopyFileRange(p, p.file.handle, fd, pos.blockTop, target, length);
    FillBuffer(p);
  }
  fileio::Close(fd);
  HideProcessing(p);
}

void GetBlock(Program& p) {
  if (p.block.state != 2) return;
  ShowProcessing(p);
  uint32_t length = 0;
  int64_t offset = BlockDialog(p, " Read block from file ", length);
  if (offset == -2) {
    HideProcessing(p);
    return;
  }
  int fd = fileio::OpenReadOnly(p.blockFileName);
  if (fd < 0 || EnterWriteMode(p) == 0) {
    if (fd >= 0) fileio::Close(fd);
    ErrorBox(p, "Can't open file");
    HideProcessing(p);
    return;
  }
  uint64_t written = CopyFileRange(p, fd, p.file.handle, static_cast<uint32_t>(offset), p.pos.current, length);
  fileio::Close(fd);
  FillBuffer(p);
  if (written > 0) p.file.access = FileAccess::Updated;
  HideProcessing(p);
}

}  // namespace zarn
