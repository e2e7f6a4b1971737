/*
 * Works out where a movement key takes the cursor and the screen's top. MoveHexCursor changes only
 * its own copy of the state; HexMove fills that copy from Program, stores the two new positions
 * and adds the effects on search and editing. The cursor may stand at `length`, one past the last
 * byte, but several keys stop at existing bytes. Sums that may pass the last 32-bit offset are
 * made in 64 bits.
 */
#include "hexview/hex_move.h"

#include "console/keyboard.h"
#include "hexview/hex_view.h"
#include "program/program.h"

namespace zarn {

namespace {

uint32_t Down16(uint32_t v) { return v & ~15u; }

// The cursor's column on the screen's first row. A first row that starts off
// a 16-byte row may not reach that column in a short last screen: the cursor
// then stops at the end-of-file position.
void CursorToFirstRow(HexCursor& c) {
  // With the top at 0x105 and column 3, 0x103 lies before the screen, so the cursor goes to 0x113.
  c.current = Down16(c.screenTop) + (c.current % 16);
  if (c.current < c.screenTop) c.current += 16;
  if (c.current > c.length) c.current = c.length;
}

void CursorToLastRow(HexCursor& c) {
  if (c.length == 0) return;
  const uint32_t col = c.current % 16;
  // With length 100, a 400-byte page from 0 and column 9, this gives 393, past the end; the file's
  // last row gives 105, still past it, and one row up gives 89.
  c.current = Down16(c.screenTop + c.pageBytes - 16) + col;
  if (c.current > c.lastOffset) c.current = Down16(c.length) + col;
  if (c.current > c.lastOffset) c.current -= 16;
}

// Whether `offset` lies below the screen (counted in 64 bits: the screen may
// end past the last 32-bit offset).
bool BelowScreen(const HexCursor& c, uint64_t offset) { return offset >= uint64_t{c.screenTop} + c.pageBytes; }

}  // namespace

std::optional<HexCursor> MoveHexCursor(HexCursor c, KeyCode key) {
  const uint32_t length = c.length;
  const uint32_t page = c.pageBytes;
  switch (key) {
    case KeyUp:
      if (c.current >= 16) {
        c.current -= 16;
        if (c.current < c.screenTop) {
          // A top below 16 cannot go up a whole row, so the cursor's move is taken back: top 5 and
          // cursor 18 stay as they are.
          if (c.screenTop >= 16)
            c.screenTop -= 16;
          else
            c.current += 16;
        }
      }
      return c;
    case KeyDown:
      // Needs a byte in the same column of the next row, so Down does not reach the end-of-file
      // position; Right does.
      if (uint64_t{c.current} + 16 < length) c.current += 16;
      if (BelowScreen(c, c.current)) c.screenTop += 16;
      return c;
    case KeyLeft:
      if (c.current > 0) {
        --c.current;
        if (c.current < c.screenTop) {
          if (c.screenTop >= 16)
            c.screenTop -= 16;
          else
            --c.screenTop;
        }
      }
      return c;
    case KeyRight:
      if (length > 0 && c.current < length) {
        ++c.current;
        if (BelowScreen(c, c.current)) c.screenTop += 16;
      }
      return c;
    case KeyHome:
      // On a shifted screen the first press only realigns the rows, and a second one goes to the
      // row's start. Realigning also moves the screen's end back, which may leave the cursor one
      // row below it.
      if (c.screenTop % 16 != 0) {
        c.screenTop = Down16(c.screenTop);
        if (BelowScreen(c, c.current)) c.screenTop += 16;
      } else {
        c.current = Down16(c.current);
      }
      return c;
    case KeyPgUp:
      if (c.screenTop >= page) {
        c.screenTop -= page;
        CursorToLastRow(c);
      } else {
        // Less than a page remains above: go to the first screen but keep the shift, so top 37
        // becomes 5.
        c.screenTop %= 16;
        CursorToFirstRow(c);
      }
      return c;
    case KeyPgDn:
      // Pages on only if the next screen's first row has a byte in the cursor's column.
      if (uint64_t{c.screenTop} + page + c.current % 16 < length) {
        c.screenTop += page;
        CursorToFirstRow(c);
      } else {
        CursorToLastRow(c);
      }
      return c;
    case KeyCtrlPgUp:
      // Scrolls under a resting cursor while it would still be on the screen one row higher;
      // otherwise both move.
      if (uint64_t{c.current} + 16 < uint64_t{c.screenTop} + page && c.screenTop >= 16) {
        c.screenTop -= 16;
      } else if (c.screenTop >= 16) {
        c.screenTop -= 16;
        c.current -= 16;
      } else {
        return MoveHexCursor(c, KeyUp);
      }
      return c;
    case KeyCtrlPgDn:
      // The cursor rests if it is past the first row. The next case is thus reached only from the
      // first row, where the cursor must move along.
      if (uint64_t{c.screenTop} + 16 <= c.current && uint64_t{c.screenTop} + page < length) {
        c.screenTop += 16;
      } else if (uint64_t{c.screenTop} + page + c.current % 16 < length) {
        c.screenTop += 16;
        c.current += 16;
      } else {
        return MoveHexCursor(c, KeyDown);
      }
      return c;
    case KeyCtrlLeft:
      // Stops at the row boundary, or when the cursor would drop off the screen's end.
      if (c.screenTop % 16 != 0 && !BelowScreen(c, uint64_t{c.current} + 1)) --c.screenTop;
      return c;
    case KeyCtrlRight:
      if (c.screenTop % 16 < 15 && c.current > c.screenTop) ++c.screenTop;
      return c;
    case KeyCtrlHome:
      c.current = c.screenTop = 0;
      return c;
    case KeyCtrlEnd:
      // Length 1000 with a 400-byte page rounds up to 1008, so the top is 608.
      if (length > 0) {
        c.current = c.lastOffset;
        // The last row ends the screen; 64 bits, as the row after a file
        // 4 GB - 1 long lies past the last 32-bit offset.
        c.screenTop = page < length ? static_cast<uint32_t>(((uint64_t{length} + 15) & ~uint64_t{15}) - page) : 0;
      }
      return c;
    case KeyIns:
      c.current = length;
      // Keeps some of the file in view above the append position: length 1000 gives top 976, with
      // the cursor in the second row.
      c.screenTop = Down16(length > 16 ? length - 16 : 0);
      return c;
    default: return std::nullopt;
  }
}

bool HexMove(Program& p, KeyCode key) {
  const HexCursor before{p.pos.current, p.pos.screenTop, p.file.length, p.file.lastOffset, p.screen.geo.PageBytes};
  const std::optional<HexCursor> after = MoveHexCursor(before, key);
  if (!after) return false;
  p.pos.current = after->current;
  p.pos.screenTop = after->screenTop;
  if (key == KeyCtrlHome) p.search.FoundOffset = 0;
  if (key == KeyCtrlEnd && p.file.length > 0) p.search.FoundOffset = p.file.lastOffset;
  // F3 is the view's Edit key, so the editor opens next with the cursor at the end of the file.
  if (key == KeyIns) PushKey(p, KeyF(3));
  return true;
}

}  // namespace zarn
