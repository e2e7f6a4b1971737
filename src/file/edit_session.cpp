#include "file/edit_session.h"

#include <algorithm>
#include <cstring>

#include "console/window.h"
#include "file/opened_file.h"
#include "platform/file_io.h"
#include "session/program.h"

namespace zarn {

namespace {

// True when the file behind the handle is not the one the window was read
// from: another file under the name, or another length.
bool FileChanged(const Program& p, const FileStatus& held, const FileStatus& now) {
  uint64_t size = now.size > MaxFileSize ? MaxFileSize : now.size;
  return now.device != held.device || now.inode != held.inode || size != p.file.length;
}

}  // namespace

int EnterWriteMode(Program& p) {
  OpenedFile& f = p.file;
  // Another program may have changed the file since the window was read: an
  // editor must start from the file as it is now and never write old bytes
  // back (past a new end, say), so the window is read again first.
  FileStatus held = fileio::StatHandle(f.handle);
  if (f.access != FileAccess::ReadOnly) {
    if (FileChanged(p, held, held)) RereadAround(p);
    return static_cast<int>(f.access);
  }
  fileio::Close(f.handle);
  f.handle = -1;
  bool modeChanged = false;
  bool permitted = true;
  if (f.wasReadOnly) {
    modeChanged = fileio::SetMode(f.name, f.openedMode | 0600);
    permitted = modeChanged;
  }
  if (permitted) {
    int fd = fileio::OpenReadWrite(f.name);
    if (fd >= 0) {
      f.handle = fd;
      f.access = FileAccess::OpenForWrite;
      if (FileChanged(p, held, fileio::StatHandle(fd))) RereadAround(p);
      return 1;
    }
  }
  if (modeChanged) fileio::SetMode(f.name, f.openedMode);
  OpenReadOnly(p, f.name);
  ErrorBox(p, "Read-only mode");
  return 0;
}

uint32_t EditableCount(const Program& p) {
  uint32_t end = std::min(p.pos.screenEnd, p.file.length);
  return end > p.pos.screenTop ? end - p.pos.screenTop : 0;
}

uint32_t BeginEdit(Program& p, uint32_t size) {
  EditSession& e = p.edit;
  e.active = true;
  e.size = size;
  // 16 readable bytes of 0xFF after the screen's bytes, as after the window.
  e.buffer.assign(size + BufferGuard, 0xFF);
  e.savedLength = p.file.length;
  uint32_t room = BufferRoom(p, p.pos.screenTop);
  uint32_t inWindow = room > BufferGuard ? room - BufferGuard : 0;
  uint32_t n = std::min(size, inWindow);
  std::memcpy(e.buffer.data(), BufferPointer(p, p.pos.screenTop), n);
  std::memset(e.buffer.data() + n, 0, size - n);
  return EditableCount(p);
}

uint8_t* EditPointer(Program& p, uint32_t offset) {
  uint32_t rel = offset - p.pos.screenTop;
  if (rel > p.edit.size) rel = p.edit.size;  // the guard bytes
  return p.edit.buffer.data() + rel;
}

uint32_t EditOffset(const Program& p, const uint8_t* address) {
  return p.pos.screenTop + static_cast<uint32_t>(address - p.edit.buffer.data());
}

uint8_t EditAttribute(Program& p, uint32_t offset) {
  const Screen& s = p.screen;
  if (offset >= p.edit.savedLength) return s.Attr(Colour::appended);
  if (*EditPointer(p, offset) == *BufferPointer(p, offset)) return s.Attr(Colour::normal);
  return s.Attr(Colour::edited);
}

int WriteBack(Program& p, uint32_t size) {
  uint32_t count = p.file.length > p.pos.screenTop ? std::min(p.file.length - p.pos.screenTop, size) : 0;
  if (!fileio::Seek(p.file.handle, p.pos.screenTop)) return 0;
  uint64_t sizeBefore = fileio::StatHandle(p.file.handle).size;
  if (WriteAndFlush(p, p.file.handle, p.edit.buffer.data(), count) != 0) {
    // A write that failed part way (a full disk) may have appended some of
    // the new bytes: cut them off, so that a failed update leaves the file
    // as long as it was.
    if (fileio::StatHandle(p.file.handle).size > sizeBefore) fileio::Truncate(p.file.handle, sizeBefore);
    return 0;
  }
  p.file.access = FileAccess::Updated;
  return 2;
}

int TruncateAtOffset(Program& p, uint32_t offset) {
  if (AskYesNo(p, "Truncate file at current offset") != 'Y') return -2;
  if (!fileio::Truncate(p.file.handle, offset)) return -2;
  p.file.length = offset;
  p.file.lastOffset = offset ? offset - 1 : 0;
  // The file is cut either way: a flush failure shows its message, but the
  // truncation counts as done, so that the editor writes the screen and ends
  // with the window and the length re-read instead of going on with a length
  // the file no longer has.
  FlushFile(p, p.file.handle);
  return 0;
}

void EndEdit(Program& p, int result) {
  if (result == 0) {
    p.file.length = p.edit.savedLength;
    p.file.lastOffset = p.file.length ? p.file.length - 1 : 0;
    if (p.pos.current > p.file.length) p.pos.current = p.file.length;
  } else {
    RereadAround(p);
  }
  p.screen.HideCursor(true);
  p.edit.buffer.clear();
  p.edit.buffer.shrink_to_fit();
  p.edit.active = false;
}

}  // namespace zarn
