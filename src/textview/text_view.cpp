/*
 * Runs the Text view as a loop of passes: bring the read window round the top line, format the
 * file's lines into LineImage, draw them from the column HorizontalShift, then read a key whose
 * handler says how much of the next pass is needed. Formatting also leaves secondLine and
 * screenEnd, which the downward keys take as their new top, while the upward keys scan back
 * through the window for line starts. Both directions read bytes straight from the window, so
 * EnsureInBuffer has to come before them.
 */
#include "textview/text_view.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "console/keyboard.h"
#include "console/window.h"
#include "file/opened_file.h"
#include "navigation/bookmarks.h"
#include "program/program.h"
#include "program/status_line.h"
#include "textview/text_commands.h"
#include "textview/text_shift.h"

namespace zarn {

namespace {

struct Terminator {
  const char* item;
  uint8_t first, last;
  int length;
};
// The position in this table is the value kept in LineTerminator. One-byte terminators repeat
// their byte as first and last, so one pair of comparisons serves all four.
constexpr Terminator Terminators[4] = {
    {"F1: CR/LF", 0x0D, 0x0A, 2},
    {"F2: CR", 0x0D, 0x0D, 1},
    {"F3: LF", 0x0A, 0x0A, 1},
    {"F4: NULL", 0x00, 0x00, 1},
};

uint8_t ByteAt(Program& p, uint32_t offset) { return *BufferPointer(p, offset); }

// Scans back from `o` for a line start within a column budget.
uint32_t ScanBack(Program& p, uint32_t o, int budget, bool& met) {
  // `met` tells a line start found behind a terminator from a scan that merely stopped at the
  // window's top or used up its budget; both kinds return an offset.
  met = false;
  uint32_t top = p.pos.bufferTop;
  if (o <= top) return o;
  int cols = 0;
  bool tabs = p.text.TextTabs == 'Y';
  while (o > top && !TerminatorAt(p, o) && cols < budget) {
    uint8_t b = ByteAt(p, o);
    --o;
    cols += (b == 0x09 && tabs) ? 5 : 1;
  }
  // The loop can end for three reasons, so the terminator is tested again. The line starts after
  // it: a CR/LF at offset 100 gives 102.
  if (TerminatorAt(p, o)) {
    met = true;
    return o + static_cast<uint32_t>(p.text.terminatorLength);
  }
  return o;
}

void DrawTextRows(Program& p) {
  Screen& s = p.screen;
  TextViewState& t = p.text;
  uint8_t attr = s.Attr(Colour::normal);
  for (int r = 1; r <= s.geo.viewRows; ++r) {
    const uint8_t* row = t.LineImage.data() + (r - 1) * MaxTextLineWidth + t.HorizontalShift;
    // Limits the copy to what is left of this row in LineImage; without it a large shift would
    // read on into the next row's characters. Cells beyond are filled with spaces.
    int count = std::min(s.viewWidth, MaxTextLineWidth - t.HorizontalShift);
    s.PutField(r, s.viewLeft, row, count, attr);
    if (count < s.viewWidth) s.FillCells(r, s.viewLeft + count, s.viewWidth - count, ' ', attr);
  }
}

// Marks the hit from row 1 on, as the line holding it is expected at the top of the screen.
void PaintHit(Program& p) {
  Screen& s = p.screen;
  TextViewState& t = p.text;
  if (t.FoundColumn < 0) return;
  int n = p.search.patternLength;
  int c = s.viewLeft + t.FoundColumn - t.HorizontalShift;
  int right = s.viewLeft + s.viewWidth;
  uint8_t attr = s.Attr(Colour::highlight);
  // A hit crossing the right edge goes on at the left of row 2. With viewLeft 0, viewWidth 80,
  // column 78 and 5 characters, 2 cells are marked on row 1 and 3 on row 2. If it starts beyond
  // the edge, max(c, right) makes the rest the whole pattern.
  if (c + n > right) {
    if (c < right) s.PutAttrs(1, c, right - c, attr);
    int rest = c + n - std::max(c, right);
    s.PutAttrs(2, s.viewLeft, std::min(rest, s.viewWidth), attr);
  } else {
    s.PutAttrs(1, c, n, attr);
  }
}

void ShowShift(Program& p) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%d", p.text.HorizontalShift);
  ShowStatus(p, buf);
}

// Step 3 of a pass: draw (re-formatting when asked), paint a pending hit,
// settle `current` and the status line.
void DrawPass(Program& p, bool reformat) {
  TextViewState& t = p.text;
  Screen& s = p.screen;
  if (reformat) {
    // FormatTextLine sets the column only when it passes FoundOffset, so an old value must be
    // cleared first. A pass that only shifts the rows keeps the column it has.
    t.FoundColumn = -1;
    FormatTextScreen(p);
    ShowPosition(p, p.pos.screenEnd);
  }
  bool pending = IsHit(p.search.FoundPending);
  int n = p.search.patternLength;
  if (pending && t.FoundColumn >= 0 &&
      (t.FoundColumn < t.HorizontalShift || t.FoundColumn + n > s.viewWidth + t.HorizontalShift)) {
    // Puts the hit in the first cell, or shifts fully right when that would show columns past the
    // line's width. With a view of 80 and lines of 200, column 100 gives shift 100, but column 150
    // gives 120 and the hit appears in cell 30. This must precede DrawTextRows, which uses the
    // shift.
    t.HorizontalShift = s.viewWidth + t.FoundColumn > t.TextLineWidth
                            ? t.TextLineWidth - s.viewWidth
                            : t.FoundColumn;
    if (t.HorizontalShift < 0) t.HorizontalShift = 0;
  }
  DrawTextRows(p);
  if (pending) PaintHit(p);
  if (pending) {
    p.pos.current = p.search.FoundOffset;
    // The mark lasts for one drawing: the next pass finds no pending hit and sets `current` back
    // to the top line.
    p.search.FoundPending = SearchResult::NoHit;
  } else {
    p.pos.current = p.pos.screenTop;
  }
  ShowShift(p);
}

// Shifts just far enough to put the rightmost character of the formatted rows in the last cell. It
// searches LineImage from the right, so the rows must still be those on the screen; wrapped text
// needs no shift.
void HorizontalEnd(Program& p) {
  TextViewState& t = p.text;
  int viewWidth = p.screen.viewWidth;
  if (t.TextWrap == 'Y') {
    t.HorizontalShift = 0;
    return;
  }
  for (int c = t.TextLineWidth - 1; c >= viewWidth; --c)
    for (int r = 0; r < p.screen.geo.viewRows; ++r)
      if (t.LineImage[static_cast<size_t>(r * MaxTextLineWidth + c)] != 0x20) {
        // With a view of 80 and the last character in column 119, the shift is 40 and columns 40
        // to 119 are shown.
        t.HorizontalShift = c - viewWidth + 1;
        return;
      }
  t.HorizontalShift = 0;
}


}  // namespace

// The window must hold one screenful on each side of the top line: every line
// takes at most TextLineWidth bytes plus its terminator.
uint32_t TextSpan(const Program& p) {
  return static_cast<uint32_t>((p.text.TextLineWidth + 2) * p.screen.geo.viewRows);
}

// The list's result goes on as it is, since SetLineTerminator itself handles the value for the
// next terminator and values outside the table.
void PickTerminator(Program& p) {
  std::vector<std::string> items;
  for (const auto& t : Terminators) items.emplace_back(t.item);
  int current = p.text.LineTerminator;
  int r = SimplePickList(p, items, current, " Select \"Line Feed\" ", "[F6: next]");
  SetLineTerminator(p, r);
}

bool TerminatorAt(Program& p, uint32_t o) {
  const TextViewState& t = p.text;
  uint32_t n = static_cast<uint32_t>(t.terminatorLength);
  // The sum is made in 64 bits so that an offset near 4 GB cannot wrap round. The test also lets
  // callers ask about the end of the file without reading there, and refuses a CR/LF cut off by
  // it.
  if (static_cast<uint64_t>(o) + n > p.file.length) return false;
  return ByteAt(p, o) == t.terminatorFirst && ByteAt(p, o + n - 1) == t.terminatorLast;
}

void SetLineTerminator(Program& p, int index) {
  TextViewState& t = p.text;
  // Stepping on from the last entry wraps round: 3 becomes 0.
  if (index == 5)
    index = (t.LineTerminator + 1) % 4;
  else if (index < 0 || index > 3)
    index = t.LineTerminator;
  t.LineTerminator = index;
  // The chosen entry is copied into the view's state, where TerminatorAt and the line scans read
  // it; changing LineTerminator alone would leave them on the old bytes.
  t.terminatorFirst = Terminators[index].first;
  t.terminatorLast = Terminators[index].last;
  t.terminatorLength = Terminators[index].length;
}

// Lays out one line from `o` and returns the offset where the next begins. The caller supplies a
// row already filled with spaces, because a tab only moves the column and writes nothing.
uint32_t FormatTextLine(Program& p, uint32_t o, uint8_t* row) {
  TextViewState& t = p.text;
  uint32_t length = p.file.length;
  bool tabs = t.TextTabs == 'Y';
  int col = 0;
  for (;;) {
    if (o >= length || TerminatorAt(p, o) || col >= t.TextLineWidth) break;
    if (o == p.search.FoundOffset) t.FoundColumn = static_cast<int16_t>(col);
    uint8_t b = ByteAt(p, o);
    if (tabs && b == 0x09) {
      // Goes to the next multiple of 8: column 3 becomes 8, and 8 becomes 16. This may pass the
      // line's width, but the loop's test stops before another byte is stored.
      col += 8 - col % 8;
    } else {
      row[col] = b;
      ++col;
    }
    ++o;
  }
  // A terminator right after a full row belongs to that row. With a width of 80, 80 characters and
  // a CR/LF from offset 0 return 82; otherwise an empty row would follow.
  if (TerminatorAt(p, o)) o += static_cast<uint32_t>(t.terminatorLength);
  return o;
}

void FormatTextScreen(Program& p) {
  TextViewState& t = p.text;
  int rows = p.screen.geo.viewRows;
  std::fill(t.LineImage.begin(), t.LineImage.end(), 0x20);
  uint32_t o = p.pos.screenTop;
  for (int r = 0; r < rows; ++r) {
    if (o < p.file.length) o = FormatTextLine(p, o, t.LineImage.data() + r * MaxTextLineWidth);
    // Noted after the first row, so that moving down one line needs no second formatting. At the
    // end of the file `o` stops moving and the remaining rows stay blank.
    if (r == 0) p.pos.secondLine = o;
  }
  p.pos.screenEnd = o;
}

uint32_t TextLineStart(Program& p, uint32_t offset) {
  bool met;
  uint32_t r = ScanBack(p, offset, p.text.TextLineWidth, met);
  // When neither a terminator nor the window's top is within one line's width, no true start is
  // known and the line is shown from `offset` itself.
  if (met || r <= p.pos.bufferTop) return r;
  return offset;
}

uint32_t TextPreviousLine(Program& p, uint32_t o) {
  const TextViewState& t = p.text;
  uint32_t n = static_cast<uint32_t>(t.terminatorLength);
  int budget = t.TextLineWidth;
  // The terminator just before `o` ends the line wanted, and a scan starting on it would return
  // `o` again. The first test keeps the unsigned subtraction from wrapping, the second keeps the
  // read inside the window.
  if (o >= n && o - n >= p.pos.bufferTop && TerminatorAt(p, o - n)) {
    o -= n;
    if (o > p.pos.bufferTop) {
      // Steps onto the wanted line's last byte, which uses one column of the budget. For "a", LF,
      // LF, "b" with `o` at 3, this reaches the first LF at 1, and the scan returns 2, the empty
      // line.
      --o;
      --budget;
    }
  }
  bool met;
  return ScanBack(p, o, budget, met);
}

// Lines differ in length, so a page is walked one line at a time. It ends early at the window's
// top, which is why the window has to reach a screenful back.
uint32_t TextPageUp(Program& p, uint32_t top) {
  for (int i = 0; i < p.screen.geo.viewRows; ++i) {
    if (top <= p.pos.bufferTop) break;
    top = TextPreviousLine(p, top);
  }
  return top;
}

int TextViewRedraw(Program& p) {
  EnsureInBuffer(p, p.search.FoundOffset, TextSpan(p));
  // The scan back needs the bytes before the hit, hence the first call above; the second then
  // places the window for the top line just found.
  p.pos.screenTop = TextLineStart(p, p.search.FoundOffset);
  EnsureInBuffer(p, p.pos.screenTop, TextSpan(p));
  p.text.HorizontalShift = 0;
  // DrawPass paints a hit only while one is pending and clears that state afterwards, so it is
  // forced on here and the caller's value put back.
  SearchResult saved = p.search.FoundPending;
  p.search.FoundPending = SearchResult::Found;
  DrawPass(p, true);
  p.search.FoundPending = saved;
  p.pos.current = p.search.FoundOffset;
  return 0;
}

namespace {

// Moves the screen or shifts it sideways; false when `key` is not a movement key.
bool TextMove(Program& p, KeyCode key, TextRedraw& level) {
  TextViewState& t = p.text;
  Position& pos = p.pos;
  const TextShift now{t.HorizontalShift, t.TextLineWidth, p.screen.viewWidth, p.settings.HorizontalStep};
  // The shift keys leave the top line alone, so LineImage still holds the right rows and needs no
  // formatting.
  if (const std::optional<int> shift = ShiftTextSideways(now, key)) {
    t.HorizontalShift = *shift;
    level = TextRedraw::RowsOnly;
    return true;
  }
  // Cases that do not set `level` rely on the Full that TextView puts there before the call.
  switch (key) {
    case KeyUp:
    case KeyCtrlPgUp: pos.screenTop = TextPreviousLine(p, pos.screenTop); break;
    case KeyPgUp: pos.screenTop = TextPageUp(p, pos.screenTop); break;
    case KeyDown:
    case KeyCtrlPgDn:
      // screenEnd at the file's length means the last line is already on the screen.
      if (p.file.length > pos.screenEnd)
        pos.screenTop = pos.secondLine;
      else
        Beep(p);
      break;
    case KeyPgDn:
      if (p.file.length > pos.screenEnd)
        pos.screenTop = pos.screenEnd;
      else
        Beep(p);
      break;
    case KeyEnd: HorizontalEnd(p); level = TextRedraw::RowsOnly; break;
    case KeyCtrlHome:
      t.HorizontalShift = 0;
      pos.screenTop = 0;
      p.search.FoundOffset = 0;
      break;
    case KeyCtrlEnd:
      // An empty file has no last byte to show: no key is pushed and the screen stays as it is.
      if (p.file.length > 0) {
        t.HorizontalShift = 0;
        p.search.FoundOffset = p.file.lastOffset;
        // The pushed PgUp pages up from the end of the file, so that the
        // last byte ends the bottom row even inside a last line longer
        // than a row. A file that ends with a line end pages up from that
        // line end and keeps the empty line after it at the bottom.
        EnsureInBuffer(p, p.file.lastOffset, TextSpan(p));
        const uint32_t n = static_cast<uint32_t>(t.terminatorLength);
        const bool endsLine = p.file.length >= n && TerminatorAt(p, p.file.length - n);
        pos.screenTop = endsLine ? p.file.lastOffset : p.file.length;
        PushKey(p, KeyPgUp);
      }
      level = TextRedraw::WindowOnly;
      break;
    default: return false;
  }
  return true;
}

}  // namespace

int TextView(Program& p) {
  TextViewState& t = p.text;
  Screen& s = p.screen;
  Position& pos = p.pos;
  p.search.HexInputRow = false;
  t.HorizontalShift = 0;
  EnsureInBuffer(p, pos.current, TextSpan(p));
  pos.screenTop = TextLineStart(p, pos.current);
  TextRedraw level = TextRedraw::Full;
  for (;;) {
    const bool full = level == TextRedraw::Full;
    // The window moves before anything is formatted, as DrawPass reads the lines from it.
    if (full || level == TextRedraw::WindowOnly) EnsureInBuffer(p, pos.screenTop, TextSpan(p));
    if (full || level == TextRedraw::RowsOnly) DrawPass(p, full);
    const KeyBarBuilder bars = TextKeyBars(p);
    KeyCode key = KeyBarGetKey(p, bars.plain(), bars.ctrl(), HeldKeys::Drop, ViewMouse);
    // Handlers that say nothing about drawing get a full pass. The view's own table is asked
    // first, then the shared keys, movement and bookmarks, so a key present in two of them goes to
    // the earlier one.
    level = TextRedraw::Full;
    if (const TextCommand* command = FindTextCommand(key)) {
      level = command->run(p, key);
      continue;
    }
    SharedKeyResult shared = HandleSharedViewKey(p, key, ModeText);
    if (shared.outcome == SharedKey::Leave) return shared.leaveFor;
    if (shared.outcome == SharedKey::ScreenKept) level = TextRedraw::None;
    if (shared.outcome != SharedKey::NotShared) continue;
    if (TextMove(p, key, level)) continue;
    if (IsBookmarkKey(key)) {
      t.HorizontalShift = BookmarkKey(p, key, t.HorizontalShift);
      // Fits the shift returned by BookmarkKey to the present line and screen widths; lines
      // narrower than the screen give 0.
      t.HorizontalShift = std::max(0, std::min(t.HorizontalShift, t.TextLineWidth - s.viewWidth));
    } else {
      Beep(p);
      level = TextRedraw::None;
    }
  }
}

}  // namespace zarn
