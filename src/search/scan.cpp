// The search scanners, the search entry points and their messages.
//
// Both scanners run the search kernel (scan_kernel.h) over the read window:
// they compare in place in the window's memory, move the window only when the
// candidates run past it, and look for Esc only between two windows. The
// kernel sifts with the widest vector compares the processor has.
#include <algorithm>
#include <span>

#include "console/keyboard.h"
#include "console/screen.h"
#include "console/text_util.h"
#include "console/window.h"
#include "file/opened_file.h"
#include "program/program.h"
#include "search/replace.h"
#include "search/scan_kernel.h"
#include "search/search.h"

namespace zarn {

namespace {

// The pattern of the next scan: the pattern as typed with exact bytes when
// the hex row is active, else the folded pattern with file bytes folded the
// same way.
ScanPattern PatternOf(const SearchState& s) {
  const uint32_t n = std::min<uint32_t>(s.patternLength, MaxPattern);
  if (s.HexInputRow) return ScanPattern({s.SearchPattern, n}, Fold::exact);
  return ScanPattern({s.FoldedPattern, n}, Fold::upperCase);
}

// End (exclusive) of the searched area: the block's end in block mode, never
// past the end of the file (a block left behind by a truncation would
// otherwise send the scan past the last byte).
uint64_t AreaLimit(const Program& p) {
  uint64_t limit = p.file.length;
  if (p.search.SearchInBlock) limit = std::min<uint64_t>(limit, uint64_t{p.pos.blockBottom} + 1);
  return limit;
}

}  // namespace

void RebuildFoldedPattern(SearchState& s) {
  for (int i = 0; i < MaxPattern; ++i) s.FoldedPattern[i] = UpperCaseTable[s.SearchPattern[i]];
}

SearchResult ScanForward(Program& p, uint32_t start) {
  const ScanPattern pattern = PatternOf(p.search);
  const uint32_t n = pattern.length();
  if (n == 0) return SearchResult::NoHit;
  uint64_t a = start;
  if (a + n > AreaLimit(p)) return SearchResult::NoHit;
  const VectorLevel level = WidestVectorLevel();

  PositionWindow(p, static_cast<uint32_t>(a), n);
  for (;;) {
    const uint64_t limit = AreaLimit(p);
    const uint64_t top = p.pos.bufferTop;
    const uint64_t end = std::min<uint64_t>(limit, p.pos.bufferBottom);
    if (a < top || a + n > end) return SearchResult::NoHit;  // the file shrank under the window
    // The window's bytes from a on; the candidates whose bytes it holds.
    const std::span<const uint8_t> bytes(p.rb.data.data() + (a - top), end - a);
    const ScanStep step = FindFirst(pattern, bytes, level);
    if (step.found) {
      p.search.FoundOffset = static_cast<uint32_t>(a + step.at);
      return SearchResult::Found;
    }
    a += static_cast<uint64_t>(step.at);  // the next candidate, past this window
    if (a + n > limit) return SearchResult::NoHit;
    if (EscPressed(p)) return SearchResult::Aborted;
    WriteBackReplacements(p);
    p.pos.bufferTop = static_cast<uint32_t>(a);
    FillBuffer(p);
  }
}

SearchResult ScanBackward(Program& p, uint32_t start) {
  const ScanPattern pattern = PatternOf(p.search);
  const uint32_t n = pattern.length();
  if (n == 0) return SearchResult::NoHit;
  const SearchState& s = p.search;
  const int64_t first = s.SearchInBlock ? int64_t{p.pos.blockTop} : 0;  // lowest candidate
  uint64_t limit = AreaLimit(p);
  if (limit < n) return SearchResult::NoHit;
  int64_t a = start;
  if (static_cast<uint64_t>(a) + n > limit) a = static_cast<int64_t>(limit - n);
  if (a < first) return SearchResult::NoHit;
  const VectorLevel level = WidestVectorLevel();

  PositionWindow(p, static_cast<uint32_t>(a), n);
  for (;;) {
    const int64_t top = p.pos.bufferTop;
    const int64_t lo = std::max(top, first);
    if (a < lo || static_cast<uint64_t>(a) + n > p.pos.bufferBottom) return SearchResult::NoHit;  // file shrank
    // The window's bytes from lo to the end of the candidate at a.
    const std::span<const uint8_t> bytes(p.rb.data.data() + (lo - top), static_cast<size_t>(a - lo) + n);
    const ScanStep step = FindLast(pattern, bytes, level);
    if (step.found) {
      p.search.FoundOffset = static_cast<uint32_t>(lo + step.at);
      return SearchResult::Found;
    }
    const int64_t c = lo + step.at;  // the next candidate, before this window
    if (c < first) return SearchResult::NoHit;
    if (EscPressed(p)) return SearchResult::Aborted;
    WriteBackReplacements(p);
    // The next window ends where the next candidate ends.
    p.pos.bufferTop = c + n > BufferSize ? static_cast<uint32_t>(c + n - BufferSize) : 0;
    FillBuffer(p);
    a = c;
  }
}

SearchResult SearchFrom(Program& p, uint32_t start, uint32_t end) {
  const SearchState& s = p.search;
  const Position& pos = p.pos;
  if (s.SearchInBlock) {
    if (p.block.state != BlockState::Marked) return SearchResult::BlockNotMarked;
    if (pos.blockTop <= pos.current && pos.current <= pos.blockBottom) {
      start = end = pos.current;
    } else {
      start = pos.blockTop;
      end = pos.blockBottom;
    }
  }
  return s.SearchBackward ? ScanBackward(p, end) : ScanForward(p, start);
}

SearchResult NextSearch(Program& p, bool withMessages) {
  SearchState& s = p.search;
  if (s.patternLength == 0) {
    PushKey(p, KeyF(7));
    return SearchResult::NothingDone;
  }
  if (withMessages) {
    s.savedPosition = p.pos;
    ShowProcessing(p);
  }
  SearchResult code;
  if (s.SearchInBlock && (p.block.state != BlockState::Marked || s.FoundOffset < p.pos.blockTop ||
                          s.FoundOffset > p.pos.blockBottom))
    code = SearchResult::OutsideBlock;
  else if (!s.SearchBackward)
    code = s.FoundOffset == UINT32_MAX ? SearchResult::NoHit : ScanForward(p, s.FoundOffset + 1);
  else
    code = s.FoundOffset == 0 ? SearchResult::NoHit : ScanBackward(p, s.FoundOffset - 1);
  if (withMessages) ReportSearchResult(p, code);
  return code;
}

void ReportSearchResult(Program& p, SearchResult code) {
  if (!IsHit(code)) p.pos = p.search.savedPosition;
  HideProcessing(p);
  switch (code) {
    case SearchResult::NoHit: ErrorBox(p, "Target not found"); break;
    case SearchResult::Aborted: ErrorBox(p, "Aborted by user"); break;
    case SearchResult::OutsideBlock: ErrorBox(p, "Search out block"); break;
    case SearchResult::BlockNotMarked: ErrorBox(p, "Block not marked"); break;
    default: break;
  }
  // A failed scan may have moved the window: read it again where it was.
  if (!IsHit(code) && (p.file.length > BufferSize || p.rb.readAt != p.pos.bufferTop)) FillBuffer(p);
}

SearchResult Search(Program& p, uint32_t start, uint32_t end) {
  SearchState& s = p.search;
  Screen& sc = p.screen;
  WindowImage img = BuildWindowImage(3, 66, "[F2:        /F4:     ]", 'L', "", 'C',
                                     {"ASCII:", "", "  Hex:"}, 'L');
  OpenWindow(p, img, sc.Attr(Colour::dialog), 0);
  int n = FindEdit(p, sc.TopForHeight(3), sc.LeftForWidth(66) + 7, s.SearchPattern, MaxPattern,
                   s.patternLength, 1);
  CloseWindow(p);
  RebuildFoldedPattern(s);
  if (n == 0) return SearchResult::NothingDone;
  s.savedPosition = p.pos;
  ShowProcessing(p);
  SearchResult code = SearchFrom(p, start, end);
  ReportSearchResult(p, code);
  return code;
}

void SearchOnFileEvent(Program& p, FileEvent event) {
  if (event == FileEvent::Adopted) return;
  p.search.FoundPending = SearchResult::NoHit;
  p.search.assembledInFindEdit = false;
}

}  // namespace zarn
