// The edit session shared by HexEdit and CodeEdit: a private copy of the
// screen's bytes, the single write-back and truncation.
#pragma once

#include <cstdint>

namespace zarn {

struct Program;

// 0 when the file stays read-only, else the access value (1 or 2).
int EnterWriteMode(Program& p);
uint32_t BeginEdit(Program& p, uint32_t size);
uint32_t EditableCount(const Program& p);
uint8_t* EditPointer(Program& p, uint32_t offset);
uint32_t EditOffset(const Program& p, const uint8_t* address);
uint8_t EditAttribute(Program& p, uint32_t offset);
int WriteBack(Program& p, uint32_t size);
int TruncateAtOffset(Program& p, uint32_t offset);
void EndEdit(Program& p, int result);

}  // namespace zarn
