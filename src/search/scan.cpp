// The search scanners, the search entry points and their messages.
//
// Both scanners are Boyer-Moore-Horspool over the read window: they compare in
// place in the window's memory, move the window only when the candidates run
// past it, and look for Esc only between two windows. The forward scan jumps
// with memchr to the next byte that can end a hit.
#include <algorithm>
#include <cstring>

#include "console/keyboard.h"
#include "console/screen.h"
#include "console/text_util.h"
#include "console/window.h"
#include "file/opened_file.h"
#include "search/replace.h"
#include "search/search.h"
#include "session/program.h"

namespace zarn {

namespace {

struct IdentityTableType {
  unsigned char map[256];
  constexpr IdentityTableType() : map() {
    for (int i = 0; i < 256; ++i) map[i] = static_cast<unsigned char>(i);
  }
};
constexpr IdentityTableType IdentityTable{};

// What one scan compares: the pattern as typed with exact bytes when the hex
// row is active, else the folded pattern with file bytes folded the same way.
struct Matcher {
  const uint8_t* pattern;
  const unsigned char* fold;  // f(b) = fold[b]
  uint32_t n;
};

Matcher MakeMatcher(const Program& p) {
  const SearchState& s = p.search;
  uint32_t n = std::min<uint32_t>(s.patternLength, MaxPattern);
  if (s.HexInputRow) return {s.SearchPattern, IdentityTable.map, n};
  return {s.FoldedPattern, UpperCaseTable.map, n};
}

// The file bytes that fold to the pattern's last byte, when there are one or
// two of them: a candidate can only end on one of those, so the forward scan
// jumps to the next one with memchr (many times faster than stepping through
// bytes that cannot end a hit). With more of them the scan steps as usual.
struct EndBytes {
  uint8_t bytes[2] = {};
  int count = 0;  // 0: step without jumping
  uint64_t next[2] = {};
  bool known[2] = {};

  explicit EndBytes(const Matcher& m) {
    int found = 0;
    for (int b = 0; b < 256; ++b) {
      if (m.fold[b] != m.pattern[m.n - 1]) continue;
      if (found < 2) bytes[found] = static_cast<uint8_t>(b);
      ++found;
    }
    count = found <= 2 ? found : 0;
  }
  // A new window: nothing known about where the bytes are.
  void Restart() { known[0] = known[1] = false; }
  // The first index >= from (and < room) of a byte of the set in w, or room.
  // Each byte's next place is kept, so that two bytes cost no rescanning.
  uint64_t Next(const uint8_t* w, uint64_t from, uint64_t room) {
    uint64_t best = room;
    for (int t = 0; t < count; ++t) {
      if (!known[t] || next[t] < from) {
        const void* hit = std::memchr(w + from, bytes[t], room - from);
        next[t] = hit != nullptr ? static_cast<uint64_t>(static_cast<const uint8_t*>(hit) - w) : room;
        known[t] = true;
      }
      best = std::min(best, next[t]);
    }
    return best;
  }
};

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

int ScanForward(Program& p, uint32_t start) {
  const Matcher m = MakeMatcher(p);
  const uint32_t n = m.n;
  if (n == 0) return 0;
  uint64_t a = start;
  if (a + n > AreaLimit(p)) return 0;

  // Shift by the distance from the last occurrence (before the last place)
  // of the byte under the candidate's last byte.
  uint8_t skip[256];
  std::memset(skip, static_cast<int>(n), sizeof skip);
  for (uint32_t i = 0; i + 1 < n; ++i) skip[m.pattern[i]] = static_cast<uint8_t>(n - 1 - i);
  EndBytes ends(m);

  PositionWindow(p, static_cast<uint32_t>(a), n);
  for (;;) {
    const uint64_t limit = AreaLimit(p);
    const uint64_t top = p.pos.bufferTop;
    const uint64_t end = std::min<uint64_t>(limit, p.pos.bufferBottom);
    if (a < top || a + n > end) return 0;  // the file shrank under the window
    const uint8_t* w = p.rb.data.data() + (a - top);  // w[i] is the byte at a + i
    const uint64_t room = end - a;
    ends.Restart();
    uint64_t pos = n;
    while (pos <= room) {
      if (ends.count > 0 && m.fold[w[pos - 1]] != m.pattern[n - 1]) {
        pos = ends.Next(w, pos - 1, room) + 1;
        if (pos > room) break;
      }
      uint32_t k = 0;
      while (k < n && m.pattern[n - 1 - k] == m.fold[w[pos - 1 - k]]) ++k;
      if (k == n) {
        p.search.FoundOffset = static_cast<uint32_t>(a + pos - n);
        return 1;
      }
      pos += skip[m.fold[w[pos - 1]]];
    }
    a = a + pos - n;  // the next candidate, past this window
    if (a + n > limit) return 0;
    if (EscPressed(p)) return -1;
    WriteBackReplacements(p);
    p.pos.bufferTop = static_cast<uint32_t>(a);
    FillBuffer(p);
  }
}

int ScanBackward(Program& p, uint32_t start) {
  const Matcher m = MakeMatcher(p);
  const uint32_t n = m.n;
  if (n == 0) return 0;
  const SearchState& s = p.search;
  const int64_t first = s.SearchInBlock ? int64_t{p.pos.blockTop} : 0;  // lowest candidate
  uint64_t limit = AreaLimit(p);
  if (limit < n) return 0;
  int64_t a = start;
  if (static_cast<uint64_t>(a) + n > limit) a = static_cast<int64_t>(limit - n);
  if (a < first) return 0;

  // Shift by the smallest index >= 1 at which the byte under the candidate's
  // first byte occurs in the pattern.
  uint8_t skip[256];
  std::memset(skip, static_cast<int>(n), sizeof skip);
  for (uint32_t i = n - 1; i >= 1; --i) skip[m.pattern[i]] = static_cast<uint8_t>(i);

  PositionWindow(p, static_cast<uint32_t>(a), n);
  for (;;) {
    const int64_t top = p.pos.bufferTop;
    const int64_t lo = std::max(top, first);
    if (a < lo || static_cast<uint64_t>(a) + n > p.pos.bufferBottom) return 0;  // file shrank
    const uint8_t* w = p.rb.data.data() + (lo - top);  // w[i] is the byte at lo + i
    int64_t rel = a - lo;
    while (rel >= 0) {
      uint32_t k = 0;
      while (k < n && m.pattern[k] == m.fold[w[rel + k]]) ++k;
      if (k == n) {
        p.search.FoundOffset = static_cast<uint32_t>(lo + rel);
        return 1;
      }
      rel -= skip[m.fold[w[rel]]];
    }
    const int64_t c = lo + rel;  // the next candidate, before this window
    if (c < first) return 0;
    if (EscPressed(p)) return -1;
    WriteBackReplacements(p);
    // The next window ends where the next candidate ends.
    p.pos.bufferTop = c + n > BufferSize ? static_cast<uint32_t>(c + n - BufferSize) : 0;
    FillBuffer(p);
    a = c;
  }
}

int SearchFrom(Program& p, uint32_t start, uint32_t end) {
  const SearchState& s = p.search;
  const Position& pos = p.pos;
  if (s.SearchInBlock) {
    if (p.block.state != 2) return -5;
    if (pos.blockTop <= pos.current && pos.current <= pos.blockBottom) {
      start = end = pos.current;
    } else {
      start = pos.blockTop;
      end = pos.blockBottom;
    }
  }
  return s.SearchBackward ? ScanBackward(p, end) : ScanForward(p, start);
}

int NextSearch(Program& p, bool withMessages) {
  SearchState& s = p.search;
  if (s.patternLength == 0) {
    PushKey(p, KeyF(7));
    return -2;
  }
  if (withMessages) {
    s.savedPosition = p.pos;
    ShowProcessing(p);
  }
  int code;
  if (s.SearchInBlock && (p.block.state != 2 || s.FoundOffset < p.pos.blockTop ||
                          s.FoundOffset > p.pos.blockBottom))
    code = -4;
  else if (!s.SearchBackward)
    code = s.FoundOffset == UINT32_MAX ? 0 : ScanForward(p, s.FoundOffset + 1);
  else
    code = s.FoundOffset == 0 ? 0 : ScanBackward(p, s.FoundOffset - 1);
  if (withMessages) ReportSearchResult(p, code);
  return code;
}

void ReportSearchResult(Program& p, int code) {
  if (code < 1) p.pos = p.search.savedPosition;
  HideProcessing(p);
  switch (code) {
    case 0: ErrorBox(p, "Target not found"); break;
    case -1: ErrorBox(p, "Aborted by vorlek"); break;
    case -4: ErrorBox(p, "Search out block"); break;
    case -5: ErrorBox(p, "Block not marked"); break;
    default: break;
  }
  // A failed scan may have moved the window: read it again where it was.
  if (code < 1 && (p.file.length > BufferSize || p.rb.readAt != p.pos.bufferTop)) FillBuffer(p);
}

int Search(Program& p, uint32_t start, uint32_t end) {
  SearchState& s = p.search;
  Screen& sc = p.screen;
  WindowImage img = BuildWindowImage(3, 66, "[F2:        /F4:     ]", 'L', "", 'C',
                                     {"ASCII:", "", "  Hex:"}, 'L');
  OpenWindow(p, img, sc.Attr(Colour::dialog), 0);
  int n = FindEdit(p, sc.TopForHeight(3), sc.LeftForWidth(66) + 7, s.SearchPattern, MaxPattern,
                   s.patternLength, 1);
  CloseWindow(p);
  RebuildFoldedPattern(s);
  if (n == 0) return -2;
  s.savedPosition = p.pos;
  ShowProcessing(p);
  int code = SearchFrom(p, start, end);
  ReportSearchResult(p, code);
  return code;
}

}  // namespace zarn
