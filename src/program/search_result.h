// What a search, a replace or one of the Code view's scans gives back, and
// what the views keep in `FoundPending` until their next pass shows the hit.
#pragma once

#include <cstdint>

namespace zarn {

enum class SearchResult : int16_t {
  BlockNotMarked = -5,  // block mode, but no block is marked: "Block not marked"
  OutsideBlock = -4,    // next search in block mode, outside the block or without one: "Search out block"
  Stopped = -3,         // a replace run ended after replacing, or was stopped (inside Replace only)
  NothingDone = -2,     // input left or empty pattern; or nothing to repeat
  Aborted = -1,         // Esc during the scan
  NoHit = 0,            // nothing found: "Target not found"; in FoundPending: nothing to show
  Found = 1,            // a hit at FoundOffset
  ReferenceFound = 2,   // the Code view's Refer scan: a branch to the target at ReferenceFound
  PatternFound = 3,     // the Code view's pattern scan: a match at PatternFound
  // Replace's end after hits were seen and it stopped or ran out of hits:
  // show FoundOffset. It shares PatternFound's value, so the Code view turns
  // it into Found before keeping it.
  ReplaceEnded = 3,
};

// The results after which the view moves to a hit (FoundPending above 0).
constexpr bool IsHit(SearchResult r) { return static_cast<int16_t>(r) > 0; }

}  // namespace zarn
