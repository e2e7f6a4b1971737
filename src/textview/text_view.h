// The Text view: lines of characters with a choice of line terminator,
// wrapping and tab expansion, and backward line scans over the read window.
#pragma once

#include <cstdint>

namespace zarn {

struct Program;

int TextView(Program& p);
// The bytes the read window must hold from the top line: one screenful each way.
uint32_t TextSpan(const Program& p);
// The line terminator menu (F6).
void PickTerminator(Program& p);
uint32_t TextLineStart(Program& p, uint32_t offset);
// 0-3 selects a terminator; 5 selects the next one; anything else keeps it.
void SetLineTerminator(Program& p, int index);
// The per-view redraw used by Replace to show a hit; returns the hit's row - 1.
int TextViewRedraw(Program& p);

// Pieces exposed for tests.
uint32_t FormatTextLine(Program& p, uint32_t offset, uint8_t* row);
void FormatTextScreen(Program& p);
uint32_t TextPreviousLine(Program& p, uint32_t top);
uint32_t TextPageUp(Program& p, uint32_t top);
bool TerminatorAt(Program& p, uint32_t offset);

}  // namespace zarn
