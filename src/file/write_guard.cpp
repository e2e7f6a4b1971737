/*
 * Compares the file behind the viewed handle, and whatever its name leads to now, with the
 * identity last recorded in p.file.seen, before a write or a re-read goes on. CheckStanding sorts
 * the situation into four cases. WriteViewedFile acts on it through the caller's stands and write
 * callbacks, while ReRead loads the window again and reports what it found. Both can move to
 * another file through AdoptFileUnderName, which leaves the window unread. RecordSeen has to
 * follow the program's own writes, or the next check would take them for another program's.
 */
#include "file/write_guard.h"

#include <algorithm>
#include <vector>

#include "console/window.h"
#include "file/edit_session.h"
#include "file/opened_file.h"
#include "platform/file_io.h"
#include "program/program.h"

namespace zarn {

const char FileChangedMessage[] = "File changed by another program";
const char FileReplacedMessage[] = "File replaced by another program";
const char FileRemovedMessage[] = "File removed by another program";

namespace {

const char WriteAnywayQuestion[] = "File changed by another program, write anyway";
const char NamelessMessage[] = "Written to the old file, which has no name";
const char OldFileMessage[] = "Written to the old file";

enum class Choice { UnderName, Old, Cancel };

// The file under the name, the old file, or nothing; Cancel is offered first.
Choice AskWhichFile(Program& p, bool replaced) {
  std::vector<std::string> items;
  if (replaced) items.push_back("  Write to the new file");
  items.push_back("  Write to the old file");
  items.push_back("         Cancel");
  // The cursor starts on the last item, Cancel: index 2 of three items, or 1 of two.
  int top = 0, current = static_cast<int>(items.size()) - 1;
  int r = PickList(p, items, static_cast<int>(items.size()), 34, top, current,
                   replaced ? std::string(" ") + FileReplacedMessage + " " : std::string(" ") + FileRemovedMessage + " ",
                   "", false, Colour::menu, Colour::menuItem, Colour::menuSelected);
  // Without the new-file item, the old file is row 0 and Cancel row 1; adding one gives both lists
  // the same numbering. A negative result stays negative and ends as Cancel.
  if (!replaced && r >= 0) ++r;
  if (r == 0) return Choice::UnderName;
  if (r == 1) return Choice::Old;
  return Choice::Cancel;
}

}  // namespace

// Device and inode tell which file it is, size and times whether it was touched. The change time
// also moves when only the mode or the links change, so identities can differ while the bytes are
// equal.
FileIdentity IdentityOf(const FileStatus& st) {
  FileIdentity id;
  id.device = st.device;
  id.inode = st.inode;
  id.size = st.size;
  id.modifySec = st.times.modifySec;
  id.modifyNsec = st.times.modifyNsec;
  id.changeSec = st.changeSec;
  id.changeNsec = st.changeNsec;
  return id;
}

// When the status can't be read, the earlier record stays in force.
void RecordSeen(Program& p) {
  FileStatus st = fileio::StatHandle(p.file.handle);
  if (st.error == 0) p.file.seen = IdentityOf(st);
}

bool SeenUnchanged(const Program& p) {
  FileStatus st = fileio::StatHandle(p.file.handle);
  return st.error == 0 && IdentityOf(st) == p.file.seen;
}

// The handle keeps leading to the old inode after another file is renamed over the name, so
// differing inodes mean Replaced. A status error other than a missing name also counts as
// Replaced. The recorded identity is compared only once both lead to one file.
Standing CheckStanding(const Program& p) {
  FileStatus held = fileio::StatHandle(p.file.handle);
  FileStatus named = fileio::Stat(p.file.name);
  if (named.kind == FileKind::Missing) return Standing::Removed;
  if (named.error != 0 || held.error != 0 || named.device != held.device || named.inode != held.inode)
    return Standing::Replaced;
  return IdentityOf(held) == p.file.seen ? Standing::Same : Standing::Changed;
}

// With a file of 100 bytes, 8 bytes at offset 96 would end at 104, so the answer is false before
// anything is read. A short read counts as a difference too.
bool BytesStand(int fd, uint64_t fileSize, uint64_t offset, const uint8_t* seen, uint32_t size) {
  if (offset + size > fileSize) return false;
  std::vector<uint8_t> now(size);
  if (fileio::ReadFullAt(fd, offset, now.data(), size) != static_cast<long>(size)) return false;
  return std::equal(now.begin(), now.end(), seen);
}

// Takes over fd as the viewed handle, so callers must not close it afterwards. The old file is
// closed first, while p.file still describes it; a problem there is shown but doesn't stop the
// change.
void AdoptFileUnderName(Program& p, int fd) {
  std::string problem = CloseFileQuietly(p);
  if (!problem.empty()) ErrorBox(p, problem);
  OpenedFile& f = p.file;
  FileStatus st = fileio::StatHandle(fd);
  f.handle = fd;
  f.access = FileAccess::ReadOnly;
  f.wasReadOnly = fileio::LacksOwnerWrite(st.mode);
  f.openedMode = st.mode;
  f.openedInfo = st.times;
  uint64_t size = st.size > MaxFileSize ? MaxFileSize : st.size;
  f.length = static_cast<uint32_t>(size);
  // An empty file gets 0 here, as 0 - 1 would wrap to 0xFFFFFFFF.
  f.lastOffset = f.length ? f.length - 1 : 0;
  f.seen = IdentityOf(st);
  // Listeners are told last, when the fields above already describe the new file.
  NotifyFileListeners(p, FileEvent::Adopted);
}

WriteOutcome WriteViewedFile(Program& p, const ViewedWrite& w) {
  const bool quiet = w.quietMessage != nullptr;
  auto refuse = [&](const char* message) {
    if (quiet)
      *w.quietMessage = message;
    else
      ErrorBox(p, message);
    return WriteOutcome::Refused;
  };
  OpenedFile& f = p.file;
  bool adopted = false, toOld = false;
  const Standing standing = CheckStanding(p);
  if (standing == Standing::Replaced || standing == Standing::Removed) {
    const bool replaced = standing == Standing::Replaced;
    const char* why = replaced ? FileReplacedMessage : FileRemovedMessage;
    if (quiet || !w.offerChoice) return refuse(why);
    const Choice choice = AskWhichFile(p, replaced);
    if (choice == Choice::Cancel) return WriteOutcome::Refused;
    if (choice == Choice::UnderName) {
      // The file under the name takes the write only where it holds what the
      // user saw; it becomes the viewed file.
      int fd = fileio::OpenReadOnly(f.name);
      FileStatus st = fd >= 0 ? fileio::StatHandle(fd) : FileStatus{};
      if (fd < 0 || st.kind != FileKind::Regular) {
        fileio::Close(fd);
        return refuse("Can't open file");
      }
      // Checked before the adoption, so that a refusal leaves the old file as the viewed one.
      if (!w.stands(fd, st.size)) {
        fileio::Close(fd);
        return refuse(FileChangedMessage);
      }
      AdoptFileUnderName(p, fd);
      if (EnterWriteMode(p) == FileAccess::ReadOnly) {
        // The adoption has already happened, so the window must be loaded from the new file even
        // though nothing is written.
        FillBuffer(p);
        return WriteOutcome::Refused;
      }
      adopted = true;
    } else {
      toOld = true;
    }
  }
  if (!adopted) {
    // The file behind the handle as it stands now, against what the user saw.
    FileStatus held = fileio::StatHandle(f.handle);
    auto identity = [&] {
      FileIdentity now = IdentityOf(held);
      if (toOld) {
        // Losing its name moved the old file's change time; its bytes count.
        now.changeSec = f.seen.changeSec;
        now.changeNsec = f.seen.changeNsec;
      }
      return now;
    };
    // Each pass judges one state of the file. If it was 500 bytes when seen, 520 when the question
    // came up and 530 after the answer, the bytes are compared and the question asked again for
    // 530.
    while (!(identity() == f.seen)) {
      if (!w.stands(f.handle, held.size)) return refuse(FileChangedMessage);
      if (quiet) break;
      if (AskYesNo(p, WriteAnywayQuestion) != 'Y') return WriteOutcome::Refused;
      // The answer holds for the file as it was when the user was asked:
      // when another program changed it (or put another file under its
      // name) meanwhile, everything is looked at again.
      if (!toOld) {
        const Standing again = CheckStanding(p);
        // Starts over with the new standing; the nested call does its own writing and recording,
        // so its outcome is final.
        if (again == Standing::Replaced || again == Standing::Removed) return WriteViewedFile(p, w);
      }
      const FileStatus after = fileio::StatHandle(f.handle);
      if (IdentityOf(after) == IdentityOf(held)) break;
      held = after;
    }
  }
  // The handle is taken from f here because an adoption replaces it.
  const bool ok = w.write(f.handle);
  // Whatever reached the file is the program's own doing.
  RecordSeen(p);
  if (!ok) return WriteOutcome::Failed;
  f.access = FileAccess::Updated;
  if (adopted) FillBuffer(p);  // the window shows the file now viewed
  // An old file may still have another hard link. With a count of 0 it has no name left, and its
  // contents go when the last handle closes.
  if (toOld) MessageBox(p, fileio::StatHandle(f.handle).links == 0 ? NamelessMessage : OldFileMessage, BoxTitle, "");
  return WriteOutcome::Written;
}

// The standing is taken before any adoption and chooses the message at the end. If the name now
// leads to something that can't be opened or isn't a regular file, the old handle stays in use.
void ReRead(Program& p) {
  Standing standing = CheckStanding(p);
  if (standing == Standing::Replaced) {
    int fd = fileio::OpenReadOnly(p.file.name);
    if (fd >= 0 && fileio::StatHandle(fd).kind == FileKind::Regular) {
      AdoptFileUnderName(p, fd);
    } else {
      fileio::Close(fd);
    }
  }
  RereadAround(p);
  switch (standing) {
    case Standing::Same: return;
    case Standing::Changed:
      // Recorded so that the same change isn't reported at the next check; an adopted file was
      // recorded during its adoption.
      RecordSeen(p);
      ErrorBox(p, FileChangedMessage);
      return;
    case Standing::Replaced: ErrorBox(p, FileReplacedMessage); return;
    case Standing::Removed: ErrorBox(p, FileRemovedMessage); return;
  }
}

}  // namespace zarn
