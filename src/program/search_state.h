// Search and replace state, kept for the whole run.
#pragma once

#include <cstdint>

#include "program/file_state.h"
#include "program/search_result.h"

namespace zarn {

constexpr int MaxPattern = 20;

struct SearchState {
  uint8_t SearchPattern[MaxPattern + 1] = {};
  uint8_t FoldedPattern[MaxPattern + 1] = {};  // UpperCaseTable of every pattern byte
  uint16_t patternLength = 0;
  uint8_t ReplacePattern[MaxPattern + 1] = {};
  uint16_t replaceLength = 0;
  bool SearchBackward = false;
  uint16_t SearchInBlock = 0;
  bool HexInputRow = false;  // true: the hex row is active (exact bytes)
  uint32_t FoundOffset = 0;
  SearchResult FoundPending = SearchResult::NoHit;  // the hit the views show on their next pass
  Position savedPosition;
  bool assembledInFindEdit = false;  // the search input has assembled an instruction in this run

  // One replace run: replacements that reached the file or wait in the window,
  // and how many of them wait in the window (lost again if its write fails).
  uint32_t replaceCount = 0;
  uint32_t replacePending = 0;
  bool replaceStopped = false;  // a write-back was refused or failed: no more replacements
};

}  // namespace zarn
