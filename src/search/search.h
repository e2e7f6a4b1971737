// Search: the two-row pattern input and the forward and backward scans over
// the file, window by window.
#pragma once

#include <cstdint>

#include "program/layer_hooks.h"
#include "program/search_result.h"

namespace zarn {

struct Program;
struct SearchState;

// The results are SearchResult's Found, NoHit, Aborted, NothingDone,
// OutsideBlock and BlockNotMarked.
//
// F7 of the views: pattern input, then a scan from `start` (forward) or from
// `end` (backward), with messages.
SearchResult Search(Program& p, uint32_t start, uint32_t end);
// Ctrl-F7, Shift-F7, Ctrl-Enter: continues next to FoundOffset. With an empty
// pattern it pushes F7 so that the view opens the input instead.
SearchResult NextSearch(Program& p, bool withMessages);
// Puts the saved position back after a failure, closes the Processing window
// and shows the code's message.
void ReportSearchResult(Program& p, SearchResult code);

// The scan of Search without input: applies block mode, then scans.
SearchResult SearchFrom(Program& p, uint32_t start, uint32_t end);
// The scans over the file, window by window, with the search kernel
// (scan_kernel.h); `start` is the first candidate's start. They return Found
// (FoundOffset set), NoHit or Aborted (Esc between two windows).
SearchResult ScanForward(Program& p, uint32_t start);
SearchResult ScanBackward(Program& p, uint32_t start);

// The two-row pattern editor: the character row at (row, col), the hex row two
// rows lower; the direction and area are shown on the title row, `titleDistance`
// rows above. Edits `pattern` and `length` in place; returns the length after
// Enter and 0 after Esc, which puts back the pattern, direction, area and
// active row it found (`escaped`, when given, tells the two zeros apart).
int FindEdit(Program& p, int row, int col, uint8_t* pattern, int maxLength, uint16_t& length,
             int titleDistance, bool* escaped = nullptr);
// Draws a pattern's two fields without editing (the inactive string of Replace).
void DrawPatternFields(Program& p, int row, int col, const uint8_t* pattern, int maxLength,
                       int length, uint8_t charAttr, uint8_t hexAttr);
// Refills the folded copy of the search pattern (after input and after the
// saved state was read).
void RebuildFoldedPattern(SearchState& s);
// A new file has no pending hit and no instruction assembled for it yet.
void SearchOnFileEvent(Program& p, FileEvent event);

}  // namespace zarn
