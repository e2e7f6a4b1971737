// Clicks in the Text view.
#pragma once

#include <cstdint>

namespace zarn {

struct Program;

// The file offset of the character shown at (row, col) of the Text view as
// it is laid out now (a click past a line's end gives the line's end), or
// false for a cell outside the file's lines. `shownCol`: the screen column
// where that character starts (may be left of the view when scrolled).
bool TextOffsetAt(Program& p, int row, int col, uint32_t& offset, int& shownCol);

// A click (p.mouse) in the Text view: the character under it becomes the
// current position (the Hex and Code views open there) and is marked in the
// highlight colour. The view must not draw itself again before its next key,
// which would put the position back to the top line. False when the click is
// on no line.
bool TextViewClick(Program& p);

}  // namespace zarn
