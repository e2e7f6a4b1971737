// Replace: finds the search pattern hit by hit and overwrites each hit in the
// read window; the window reaches the file when it moves and at the end.
#include "search/replace.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "console/keyboard.h"
#include "console/screen.h"
#include "console/window.h"
#include "file/edit_session.h"
#include "file/opened_file.h"
#include "program/program.h"
#include "program/text_state.h"
#include "search/search.h"

namespace zarn {

namespace {

// The most any view asks to hold around a hit it shows: a Text screen of
// unwrapped lines, plus the line reaching back from the hit to its start.
uint32_t RedrawSpan(const Program& p) {
  return static_cast<uint32_t>(MaxTextLineWidth * (p.screen.geo.viewRows + 1));
}

// True when EnsureInBuffer (offset, span) would leave the window where it is.
bool WindowHolds(const Program& p, uint32_t offset, uint32_t span) {
  const Position& pos = p.pos;
  uint64_t length = p.file.length;
  if (length <= BufferSize) return pos.bufferTop == 0 && p.rb.readAt == 0;
  uint64_t back = std::min<uint64_t>(span, offset);
  uint64_t forward = offset <= length ? std::min<uint64_t>(length - offset, span) : span;
  return pos.bufferTop + back <= offset && offset + forward <= pos.bufferBottom;
}

// Puts the window around the hit before the view shows it. The view's own
// positioning then finds everything held and never writes the window behind
// this run's back.
void HoldHit(Program& p) { PositionWindow(p, p.search.FoundOffset, RedrawSpan(p)); }

// Stores the replacement over the hit in the window. Found: stored; Stopped:
// the file cannot be written; Aborted: Esc was typed.
SearchResult StoreReplacement(Program& p) {
  SearchState& s = p.search;
  if (EnterWriteMode(p) == FileAccess::ReadOnly) {
    ErrorBox(p, "Can't open file");
    return SearchResult::Stopped;
  }
  if (EscPressed(p)) return SearchResult::Aborted;
  uint64_t at = s.FoundOffset;
  uint64_t want = std::min<uint64_t>(at + s.replaceLength, p.file.length);
  if (at < p.pos.bufferTop || want > p.pos.bufferBottom)
    PositionWindow(p, s.FoundOffset, RedrawSpan(p));
  if (s.replaceStopped) return SearchResult::Stopped;
  // Only the bytes inside the file are written: the file never grows.
  uint64_t held = p.pos.bufferBottom > at ? p.pos.bufferBottom - at : 0;
  uint32_t count = static_cast<uint32_t>(std::min<uint64_t>(s.replaceLength, held));
  KeepChangedRange(p, s.FoundOffset, count);
  std::memcpy(BufferPointer(p, s.FoundOffset), s.ReplacePattern, count);
  ++s.replaceCount;
  ++s.replacePending;
  return SearchResult::Found;
}

// The replace input: the search pattern, then the replacement. False when
// either was left with Esc or empty.
bool ReplaceInput(Program& p) {
  SearchState& s = p.search;
  Screen& sc = p.screen;
  const std::string rule = std::string(29, '\xC4') + " Replace " + std::string(28, '\xC4');
  WindowImage img = BuildWindowImage(7, 66, "[F2:        /F4:     ]", 'L', "", 'C',
                                     {"ASCII:", "", "  Hex:", rule, "ASCII:", "", "  Hex:"}, 'L');
  OpenWindow(p, img, sc.Attr(Colour::dialog), 0);
  int top = sc.TopForHeight(7), col = sc.LeftForWidth(66) + 7;
  uint8_t plain = sc.Attr(Colour::dialog);
  DrawPatternFields(p, top + 4, col, s.ReplacePattern, MaxPattern, s.replaceLength, plain, plain);
  // Esc means nothing done: both strings and the settings stay as they were
  // before the dialog opened, also after the search string was accepted.
  const SearchState kept = s;
  bool escaped = false;
  int n = FindEdit(p, top, col, s.SearchPattern, MaxPattern, s.patternLength, 1, &escaped);
  if (n != 0) n = FindEdit(p, top + 4, col, s.ReplacePattern, MaxPattern, s.replaceLength, 5, &escaped);
  if (escaped) {
    std::memcpy(s.SearchPattern, kept.SearchPattern, sizeof s.SearchPattern);
    s.patternLength = kept.patternLength;
    std::memcpy(s.ReplacePattern, kept.ReplacePattern, sizeof s.ReplacePattern);
    s.replaceLength = kept.replaceLength;
    s.SearchBackward = kept.SearchBackward;
    s.SearchInBlock = kept.SearchInBlock;
    s.HexInputRow = kept.HexInputRow;
  }
  RebuildFoldedPattern(s);
  CloseWindow(p);
  return n != 0;
}

}  // namespace

void PositionWindow(Program& p, uint32_t offset, uint32_t span) {
  if (p.rb.dirty && !WindowHolds(p, offset, span)) WriteBackReplacements(p);
  EnsureInBuffer(p, offset, span);
}

bool WriteBackReplacements(Program& p) {
  SearchState& s = p.search;
  if (!p.rb.dirty) return true;
  bool written = WriteBackBuffer(p);
  if (!written) {
    s.replaceCount -= s.replacePending;  // those never reached the file
    s.replaceStopped = true;             // and the run goes no further
  }
  s.replacePending = 0;
  return written;
}

int QuestionOffset(const Program& p, int row) {
  // A centred one-line box covers, with its margins and shadow, rows t - 2 to t + 3.
  int t = p.screen.TopForHeight(1);
  if (row < t - 2 || row > t + 3) return 0;
  int up = (t + 3) - row + 1, down = row - (t - 2) + 1;
  return up < down ? row - (t + 3) - 1 : row - (t - 2) + 1;
}

SearchResult Replace(Program& p, uint32_t start, uint32_t end) {
  SearchState& s = p.search;
  if (!ReplaceInput(p)) return SearchResult::NothingDone;
  s.replaceCount = 0;
  s.replacePending = 0;
  s.replaceStopped = false;
  bool all = false;
  bool stored = false;
  s.savedPosition = p.pos;
  ShowProcessing(p);
  SearchResult code = SearchFrom(p, start, end);
  while (code == SearchResult::Found) {
    DropWindow(p);  // the view paints over the Processing window
    HoldHit(p);
    if (s.replaceStopped) {  // a write-back was refused or failed
      ShowProcessing(p);       // closed with the result below
      code = SearchResult::Stopped;
      break;
    }
    int row = RedrawRunningView(p) + 1;
    if (all) {
      code = StoreReplacement(p);
    } else {
      int answer = MessageBox(p, "(Y)es, (N)o, (A)ll ?", " Replace ", "", QuestionOffset(p, row));
      if (answer == 'Y') {
        code = StoreReplacement(p);
      } else if (answer == 'A') {
        all = true;
        code = StoreReplacement(p);
      } else if (answer == 'N') {
        code = SearchResult::NoHit;
      } else {
        code = SearchResult::Stopped;
      }
    }
    if (code == SearchResult::Found) stored = true;
    ShowProcessing(p);
    if (code != SearchResult::Stopped && code != SearchResult::Aborted) code = NextSearch(p, false);
  }
  WriteBackReplacements(p);
  if (stored && code == SearchResult::NoHit) code = SearchResult::Stopped;
  ReportSearchResult(p, code);
  if (code == SearchResult::Aborted || code == SearchResult::Stopped) {
    PositionWindow(p, s.FoundOffset,
                   static_cast<uint32_t>(p.text.TextLineWidth * p.screen.geo.viewRows));
    char number[16];
    std::snprintf(number, sizeof number, "%u", static_cast<unsigned>(s.replaceCount));
    ErrorBox2(p, "Total replaces: ", number);
    // The view shows the last hit seen.
    code = code == SearchResult::Aborted ? SearchResult::Found : SearchResult::ReplaceEnded;
  }
  return code;
}

}  // namespace zarn
