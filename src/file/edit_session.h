// The edit session shared by HexEdit and CodeEdit: a private copy of the
// screen's bytes, the single write-back and truncation.
#pragma once

#include <cstdint>

#include "file/write_guard.h"
#include "program/file_state.h"

namespace zarn {

struct Program;

// How an editor's session stands, and how HexEdit and CodeEdit end.
enum class EditEnd : int8_t {
  Running = -2,     // the session goes on
  NotStarted = -1,  // the file stays read-only: no session
  Left = 0,         // left with Esc (a failed write writes nothing)
  Written = 2,      // the changes were written
};

// ReadOnly when the file stays read-only (the reason was shown), else the
// access it has now. Only the file the user views is opened for writing, and
// its mode is changed through its handle.
FileAccess EnterWriteMode(Program& p);
// An editor starts from the file as it is now: the window is read again when
// another program changed the file since the user saw it.
void RereadIfChanged(Program& p);
uint32_t BeginEdit(Program& p, uint32_t size);
uint32_t EditableCount(const Program& p);
uint8_t* EditPointer(Program& p, uint32_t offset);
uint32_t EditOffset(const Program& p, const uint8_t* address);
uint8_t EditAttribute(Program& p, uint32_t offset);
// Writes the bytes the session changed (and appended) back: Written (also
// when nothing was changed), Failed, or Refused when cancelled because
// another program changed, replaced or removed the file (the user was told).
WriteOutcome WriteBack(Program& p, uint32_t size);
// True when the file was cut; false when not (answered no, refused, or the
// cut failed).
bool TruncateAtOffset(Program& p, uint32_t offset);
// Left puts the length back as the session began; Written reads the window again.
void EndEdit(Program& p, EditEnd result);

}  // namespace zarn
