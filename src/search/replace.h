// Replace: overwrite each hit of the search pattern with the replacement.
#pragma once

#include <cstdint>

#include "program/search_result.h"

namespace zarn {

struct Program;

// Ctrl-F3 of the views. Returns the result for FoundPending: Found (after Esc)
// or ReplaceEnded after a run that replaced or was stopped (the view moves to
// FoundOffset), NoHit when nothing was found, NothingDone when the input was
// cancelled, BlockNotMarked when block mode has no block.
SearchResult Replace(Program& p, uint32_t start, uint32_t end);
// The end the Hex and Code views give Replace for their screen of `span`
// bytes from `top`: it stops at the last 32-bit offset instead of wrapping
// round to 0 on the last screen of a file 4 GB - 1 long.
inline uint32_t ScreenAreaEnd(uint32_t top, uint32_t span) {
  return uint64_t{top} + span > 0xFFFFFFFFu ? 0xFFFFFFFFu : top + span;
}

// Vertical offset for the question box so that it leaves screen row `row` free.
int QuestionOffset(const Program& p, int row);

// Writes a window that holds stored replacements back to the file. False after
// "Write error"; the replacements that were waiting in it are then taken off
// the run's count. The scanners call it before they move the window.
bool WriteBackReplacements(Program& p);
// EnsureInBuffer that writes stored replacements back through
// WriteBackReplacements first when the window has to move.
void PositionWindow(Program& p, uint32_t offset, uint32_t span);

}  // namespace zarn
