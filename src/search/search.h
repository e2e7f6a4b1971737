// Search: the two-row pattern input and the forward and backward scans over
// the file, window by window.
#pragma once

#include <cstdint>

namespace zarn {

struct Program;

// Result codes: 1 found, 0 not found, -1 aborted by Esc, -2 nothing done,
// -4 next search outside the block, -5 block not marked.
int Search(Program& p, uint32_t start, uint32_t end);
int NextSearch(Program& p, bool withMessages);
void ReportSearchResult(Program& p, int code);

}  // namespace zarn
