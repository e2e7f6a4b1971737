// Writes into the viewed file land only where the user saw what is there.
//
// The file as the user last saw it (FileIdentity: the file itself, its size
// and times) is recorded when it is opened or re-read and after each of the
// program's own writes. Before a write the file is checked against it:
// another program may have changed it (cut it short, made it longer,
// overwritten bytes), put another file under its name, or removed it. Then
// only bytes that still hold what the user saw are written, and only after
// the user was told.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "program/file_state.h"

namespace zarn {

struct Program;

extern const char FileChangedMessage[];   // "File changed by another program"
extern const char FileReplacedMessage[];  // "File replaced by another program"
extern const char FileRemovedMessage[];   // "File removed by another program"

// How the viewed file stands against what the user last saw of it.
enum class Standing {
  Same,      // the name leads to it, and it is as the user saw it
  Changed,   // the name leads to it, but another program changed it
  Replaced,  // the name leads to another file (or directory, device ...)
  Removed,   // the name leads nowhere
};

FileIdentity IdentityOf(const FileStatus& st);
// The viewed file as it is now is what the user sees.
void RecordSeen(Program& p);
// True when the file behind the handle is as the user saw it (the name is
// not looked at).
bool SeenUnchanged(const Program& p);
Standing CheckStanding(const Program& p);

// True when `size` bytes at `offset` of the file behind `fd` (`fileSize`
// bytes long) all lie inside it and equal `seen`.
bool BytesStand(int fd, uint64_t fileSize, uint64_t offset, const uint8_t* seen, uint32_t size);

// One write into the viewed file.
struct ViewedWrite {
  // True when what the write replaces still holds what the user saw, in the
  // file behind `fd` of `size` bytes.
  std::function<bool(int fd, uint64_t size)> stands;
  // Makes the write through `fd`; false when it failed (the caller reports
  // that, after giving back what it can).
  std::function<bool(int fd)> write;
  // When the name no longer leads to the file: let the user choose between
  // the file now under the name, the old file, and cancelling (work the user
  // would otherwise lose). Otherwise such a write is refused.
  bool offerChoice = false;
  // At the shut-down: no question and no box; a refusal's reason goes here.
  std::string* quietMessage = nullptr;
};

enum class WriteOutcome { Written, Refused, Failed };

// Checks the file, tells the user and asks where needed, then writes:
// - as the user saw it: written;
// - changed by another program: refused with "File changed by another
//   program" unless what the write replaces still stands; then the user is
//   asked whether to write anyway;
// - replaced or removed: refused with its message, or with `offerChoice` the
//   user picks the file under the name (which must hold the bytes the write
//   replaces; it becomes the viewed file), the old file (and is told when it
//   has no name any more), or nothing.
// After a write (even a failed one) the file is recorded as seen; after a
// successful one `access` is Updated.
WriteOutcome WriteViewedFile(Program& p, const ViewedWrite& w);

// Makes the file opened read-only in `fd` (the file now under the name) the
// viewed file, closing the old one. The window is not read.
void AdoptFileUnderName(Program& p, int fd);

// The views' ReRead key: reads the window again from the file under the
// name, and says so when another program changed, replaced or removed it.
void ReRead(Program& p);

}  // namespace zarn
