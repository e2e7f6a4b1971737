// The edit session shared by HexEdit and CodeEdit: a private copy of the
// screen's bytes, the single write-back and truncation.
#pragma once

#include <cstdint>

namespace zarn {

struct Program;

// 0 when the file stays read-only (the reason was shown), else the access
// value (1 or 2). Only the file the user views is opened for writing, and its
// mode is changed through its handle.
int EnterWriteMode(Program& p);
// An editor starts from the file as it is now: the window is read again when
// another program changed the file since the user saw it.
void RereadIfChanged(Program& p);
uint32_t BeginEdit(Program& p, uint32_t size);
uint32_t EditableCount(const Program& p);
uint8_t* EditPointer(Program& p, uint32_t offset);
uint32_t EditOffset(const Program& p, const uint8_t* address);
uint8_t EditAttribute(Program& p, uint32_t offset);
// Writes the bytes the session changed (and appended) back: 2 written (or
// nothing to write), 0 the write failed, -1 refused or cancelled because
// another program changed, replaced or removed the file (the user was told).
int WriteBack(Program& p, uint32_t size);
// -2 when not done (answered no, refused, or the cut failed); 0 when cut.
int TruncateAtOffset(Program& p, uint32_t offset);
void EndEdit(Program& p, int result);

}  // namespace zarn
