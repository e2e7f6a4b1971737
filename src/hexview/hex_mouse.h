// Clicks in the Hex view and in HexEdit: the byte under the mouse.
#pragma once

#include <cstdint>

namespace zarn {

struct Program;

// Where a screen column falls in a row of the Hex view: the byte 0..15 of
// the row, in its hex digits (the second digit: `lowNibble`) or in the
// character column. False between the fields.
bool HexCellAt(int col, int& byte, bool& charColumn, bool& lowNibble);

// A click (p.mouse) in the Hex view: the cursor goes to the byte under it (or
// to the end-of-file position just after the last byte). False when the
// click is on no byte.
bool HexViewClick(Program& p);

// A click in HexEdit, whose `count` bytes start at the screen's top: the
// cursor goes to the byte (hex digit or character) under it, or to the
// position after the last byte.
bool HexEditClick(const Program& p, uint32_t count, uint32_t& index, bool& charColumn, bool& lowNibble);

}  // namespace zarn
