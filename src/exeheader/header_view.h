// The header window of a DOS executable and HeaderEdit.
#pragma once

#include <cstdint>

#include "exeheader/exe_header.h"

namespace zarn {

struct Program;

// Opens the header window on the header at `offset` when the file holds "MZ"
// or "ZM" there, else on the header at offset 0. Returns 0xFFFFFFFF when no
// place was picked, else the picked offset (also stored in `current`).
uint32_t HeaderView(Program& p, uint32_t offset);

// Edits `record` inside the open header window. 1: keep the changes (the
// caller writes them); 0: changes dropped, `record` is as it was, also when
// the file cannot be made writable.
int HeaderEdit(Program& p, HeaderRecord& record);

// Draws the fourteen fields and the entry point into the open header window;
// a value that differs from `before` is drawn in dialogBright.
void ShowHeaderValues(Program& p, const HeaderRecord& record, const HeaderRecord& before);

}  // namespace zarn
