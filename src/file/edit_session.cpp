#include "file/edit_session.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "console/window.h"
#include "file/opened_file.h"
#include "file/write_guard.h"
#include "platform/file_io.h"
#include "program/program.h"

namespace zarn {

namespace {

// The ranges of the screen's first `count` bytes that the session changed.
// Bytes past the file's old end were appended and count as changed.
std::vector<ByteRun> ChangedRuns(const Program& p, uint32_t count) {
  const EditSession& e = p.edit;
  const uint32_t top = p.pos.screenTop;
  const uint32_t appendFrom = e.savedLength > top ? e.savedLength - top : 0;
  std::vector<ByteRun> runs;
  for (uint32_t i = 0; i < count;) {
    if (i < appendFrom && e.buffer[i] == e.original[i]) {
      ++i;
      continue;
    }
    uint32_t j = i + 1;
    while (j < count && (j >= appendFrom || e.buffer[j] != e.original[j])) ++j;
    runs.push_back(ByteRun{top + i, j - i});
    i = j;
  }
  return runs;
}

// True when the bytes the runs replace still hold what the session began
// with, and appended bytes still start at the file's end.
bool RunsStand(const Program& p, const std::vector<ByteRun>& runs, int fd, uint64_t size) {
  const EditSession& e = p.edit;
  for (const ByteRun& r : runs) {
    uint64_t end = uint64_t{r.offset} + r.size;
    uint64_t old = std::min<uint64_t>(end, e.savedLength);
    if (old > r.offset &&
        !BytesStand(fd, size, r.offset, e.original.data() + (r.offset - p.pos.screenTop),
                    static_cast<uint32_t>(old - r.offset)))
      return false;
    if (end > e.savedLength && size != e.savedLength) return false;
  }
  return true;
}

const char ReadOnlyMessage[] = "Read-only mode";

}  // namespace

FileAccess EnterWriteMode(Program& p) {
  OpenedFile& f = p.file;
  // Writing starts only on the file the user views: when the name leads
  // elsewhere now (another file renamed over it, a symbolic link put in its
  // place), nothing is opened and no mode is changed.
  const Standing standing = CheckStanding(p);
  if (standing == Standing::Removed) {
    ErrorBox(p, "Can't open file");
    return FileAccess::ReadOnly;
  }
  if (standing == Standing::Replaced) {
    FileStatus named = fileio::Stat(f.name);
    ErrorBox(p, named.kind == FileKind::Regular ? FileReplacedMessage : ReadOnlyMessage);
    return FileAccess::ReadOnly;
  }
  if (f.access != FileAccess::ReadOnly) return f.access;
  const FileStatus held = fileio::StatHandle(f.handle);
  const bool unchanged = IdentityOf(held) == f.seen;
  bool modeChanged = false;
  bool permitted = true;
  if (f.wasReadOnly) {
    // Through the handle: the mode of exactly this file, restored on closing.
    f.openedMode = held.mode;
    modeChanged = fileio::SetModeHandle(f.handle, held.mode | 0600);
    permitted = modeChanged;
  }
  const char* message = ReadOnlyMessage;
  if (permitted) {
    int fd = fileio::OpenReadWrite(f.name);
    if (fd >= 0) {
      FileStatus opened = fileio::StatHandle(fd);
      if (opened.device == held.device && opened.inode == held.inode) {
        fileio::Close(f.handle);
        f.handle = fd;
        f.access = FileAccess::OpenForWrite;
        // The mode change moved the change time; another program's change
        // before it must still show.
        if (unchanged) RecordSeen(p);
        return FileAccess::OpenForWrite;
      }
      fileio::Close(fd);  // the name went to another file meanwhile
      message = FileReplacedMessage;
    }
  }
  if (modeChanged) {
    fileio::SetModeHandle(f.handle, f.openedMode);
    if (unchanged) RecordSeen(p);
  }
  ErrorBox(p, message);
  return FileAccess::ReadOnly;
}

void RereadIfChanged(Program& p) {
  if (SeenUnchanged(p)) return;
  RereadAround(p);
  RecordSeen(p);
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
  e.original.assign(e.buffer.begin(), e.buffer.begin() + size);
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

WriteOutcome WriteBack(Program& p, uint32_t size) {
  uint32_t count = p.file.length > p.pos.screenTop ? std::min(p.file.length - p.pos.screenTop, size) : 0;
  const std::vector<ByteRun> runs = ChangedRuns(p, count);
  if (runs.empty()) return WriteOutcome::Written;  // nothing was changed: nothing to write
  ViewedWrite w;
  w.stands = [&](int fd, uint64_t fileSize) { return RunsStand(p, runs, fd, fileSize); };
  w.write = [&](int fd) {
    const uint64_t sizeBefore = fileio::StatHandle(fd).size;
    for (const ByteRun& r : runs) {
      const uint8_t* bytes = p.edit.buffer.data() + (r.offset - p.pos.screenTop);
      if (fileio::WriteFullAt(fd, r.offset, bytes, r.size) != static_cast<long>(r.size)) {
        // A write that failed part way (a full disk) may have appended some
        // of the new bytes: cut them off, so that a failed update leaves the
        // file as long as it was.
        if (fileio::StatHandle(fd).size > sizeBefore) fileio::Truncate(fd, sizeBefore);
        return false;
      }
    }
    FlushFile(p, fd);
    return true;
  };
  w.offerChoice = true;
  return WriteViewedFile(p, w);
}

bool TruncateAtOffset(Program& p, uint32_t offset) {
  if (AskYesNo(p, "Truncate file at current offset") != 'Y') return false;
  // The edits before the cut are written next: they must stand as well.
  const uint32_t top = p.pos.screenTop;
  const uint32_t before = offset > top ? offset - top : 0;
  const uint32_t inFile = p.file.length > top ? p.file.length - top : 0;
  const std::vector<ByteRun> runs =
      p.edit.active ? ChangedRuns(p, std::min({before, inFile, p.edit.size})) : std::vector<ByteRun>();
  ViewedWrite w;
  w.stands = [&](int fd, uint64_t size) { return offset <= size && RunsStand(p, runs, fd, size); };
  w.write = [&](int fd) {
    if (!fileio::Truncate(fd, offset)) return false;
    // The file is cut either way: a flush failure shows its message, but the
    // truncation counts as done, so that the editor writes the screen and
    // ends with the window and the length re-read instead of going on with a
    // length the file no longer has.
    FlushFile(p, fd);
    return true;
  };
  w.offerChoice = true;
  if (WriteViewedFile(p, w) != WriteOutcome::Written) return false;
  p.file.length = offset;
  p.file.lastOffset = offset ? offset - 1 : 0;
  return true;
}

void EndEdit(Program& p, EditEnd result) {
  if (result == EditEnd::Left) {
    p.file.length = p.edit.savedLength;
    p.file.lastOffset = p.file.length ? p.file.length - 1 : 0;
    if (p.pos.current > p.file.length) p.pos.current = p.file.length;
  } else {
    RereadAround(p);
  }
  p.screen.HideCursor(true);
  p.edit.buffer.clear();
  p.edit.buffer.shrink_to_fit();
  p.edit.original.clear();
  p.edit.original.shrink_to_fit();
  p.edit.active = false;
}

}  // namespace zarn
