/*
 * Draws the Hex screen and runs the view's key loop. Each pass of HexView takes over a pending
 * search hit, brings the cursor onto the screen, loads the page, draws it and hands one key to
 * HexKey, which tries the key groups in turn. Drawing reads p.pos, p.block and p.file, and takes
 * its bytes from the edit buffer while an editing session is active. HexEdit uses the same drawing
 * code.
 */
#include "hexview/hex_view.h"

#include <algorithm>
#include <cstring>

#include "console/keyboard.h"
#include "program/address_display.h"
#include "console/window.h"
#include "file/edit_session.h"
#include "file/opened_file.h"
#include "hexview/hex_commands.h"
#include "navigation/bookmarks.h"
#include "program/program.h"
#include "program/status_line.h"
#include "util/hex_digits.h"
#include "views/shared_keys.h"

namespace zarn {

namespace {

constexpr int RowImageWidth = 132;

uint32_t Down16(uint32_t v) { return v & ~15u; }

// Draws the row starting at file offset `o` on screen row `r`; returns the
// next row's start, which may lie past the last 32-bit offset.
uint64_t DrawHexRow(Program& p, int r, uint32_t o) {
  Screen& s = p.screen;
  uint8_t normalAttr = s.Attr(Colour::normal);
  uint8_t chars[RowImageWidth];
  uint8_t attrs[RowImageWidth];
  std::memset(chars, ' ', sizeof chars);
  std::memset(attrs, normalAttr, sizeof attrs);
  uint32_t length = p.file.length;
  uint64_t next;
  // When the length is a multiple of 16, the row after the last byte is empty and is drawn only if
  // the cursor stands there.
  if (o < length || o == p.pos.current) {
    uint32_t shown = ShownOffset(p, o);
    // Highest digit first: offset 0x1A2B shows as 00001A2B.
    for (int i = 0; i < 8; ++i) chars[2 + i] = HexDigits[(shown >> (28 - 4 * i)) & 15];
    chars[10] = ':';
    // These columns are the gaps after bytes 3, 7 and 11, splitting the row into groups of four.
    chars[24] = chars[36] = chars[48] = '-';
    bool editing = p.edit.active;
    // Runs up to `length` itself, so that the end-of-file position gets a colour and the cursor
    // shows there, though no byte is read for it.
    for (uint32_t i = 0; i < 16 && static_cast<uint64_t>(o) + i <= length; ++i) {
      uint32_t at = o + i;
      uint8_t attr = editing ? EditAttribute(p, at) : HexAttribute(p, at);
      int hc = 13 + 3 * static_cast<int>(i), cc = 62 + static_cast<int>(i);
      attrs[hc] = attrs[hc + 1] = attrs[cc] = attr;
      if (at < length) {
        uint8_t b = editing ? *EditPointer(p, at) : *BufferPointer(p, at);
        chars[hc] = HexDigits[b >> 4];
        chars[hc + 1] = HexDigits[b & 15];
        chars[cc] = b ? b : ' ';
      }
    }
    // Length + 1 ends the caller's loop: for length 20, the row at 16 returns 21. For length 16,
    // the row at 0 returns 16, and the end-of-file row still gets its turn.
    next = std::min<uint64_t>(uint64_t{o} + 16, uint64_t{length} + 1);
  } else {
    next = uint64_t{o} + 1;
  }
  int left = s.viewLeft, width = s.viewWidth;
  // The image is cut to the visible columns but not moved, so a column number means the same on
  // screen and in the image.
  s.PutFieldColoured(r, left, chars + left, std::min(width, RowImageWidth - left), attrs + left);
  return next;
}

}  // namespace

uint8_t HexAttribute(Program& p, uint32_t offset) {
  Screen& s = p.screen;
  // Tested first so that the cursor stays visible inside a marked block.
  if (offset == p.pos.current) return s.Attr(Colour::highlight);
  if (p.block.state != BlockState::None) {
    // The block may have been marked upwards, so its ends come in either order; both belong to it.
    uint32_t lo = std::min(p.pos.blockTop, p.pos.blockBottom);
    uint32_t hi = std::max(p.pos.blockTop, p.pos.blockBottom);
    if (offset >= lo && offset <= hi) return s.Attr(Colour::block);
  }
  return s.Attr(Colour::normal);
}

void DrawHexScreen(Program& p) {
  Screen& s = p.screen;
  // Counted in 64 bits: the row after the end of a file 4 GB - 1 long would
  // otherwise wrap round to offset 0.
  uint64_t o = p.pos.screenTop;
  int r = 1;
  for (; r <= s.geo.viewRows && o <= p.file.length; ++r) o = DrawHexRow(p, r, static_cast<uint32_t>(o));
  // `r` is now the first row not drawn; clearing from there removes what an earlier, longer screen
  // left.
  if (r <= s.geo.viewRows) s.ClearViewRows(r, s.geo.viewRows - r + 1, s.Attr(Colour::normal));
  // On a screen that shows the file's end, `o` is length + 1, which for the largest file no longer
  // fits in 32 bits.
  p.pos.screenEnd = static_cast<uint32_t>(std::min<uint64_t>(o, MaxFileSize));
  ShowStatus(p, "");
  ShowPosition(p, p.pos.screenEnd);
}

int HexViewRedraw(Program& p) {
  p.pos.current = p.search.FoundOffset;
  p.pos.screenTop = Down16(p.search.FoundOffset);
  // Must come before the drawing, which reads the bytes through BufferPointer.
  EnsureInBuffer(p, p.pos.screenTop, p.screen.geo.PageBytes);
  DrawHexScreen(p);
  return 0;
}

namespace {

// Runs `key`: the view's own, shared, movement and bookmark keys in turn;
// anything else beeps. Returns HexStay or the mode that runs next.
int HexKey(Program& p, KeyCode key) {
  // The view's own keys come first, so an entry in its table wins over a shared or movement key of
  // the same code.
  if (const HexCommand* command = FindHexCommand(key)) return command->run(p, key);
  SharedKeyResult shared = HandleSharedViewKey(p, key, ModeHex);
  if (shared.outcome == SharedKey::Leave) return shared.leaveFor;
  if (shared.outcome != SharedKey::NotShared) return HexStay;
  if (HexMove(p, key)) return HexStay;
  if (IsBookmarkKey(key))
    BookmarkKey(p, key, 0);
  else
    Beep(p);
  return HexStay;
}

}  // namespace

int HexView(Program& p) {
  Position& pos = p.pos;
  p.search.HexInputRow = true;
  pos.screenTop = Down16(pos.screenTop);
  for (;;) {
    const uint32_t page = p.screen.geo.PageBytes;
    if (IsHit(p.search.FoundPending)) {
      pos.current = p.search.FoundOffset;
      pos.screenTop = Down16(p.search.FoundOffset);
      // Cleared once used, or each later pass would pull the cursor back to the hit.
      p.search.FoundPending = SearchResult::NoHit;
    }
    // A command may have moved the cursor without the screen, or the page may have become smaller.
    if (uint64_t{pos.current} >= uint64_t{pos.screenTop} + page) pos.screenTop = Down16(pos.current);
    EnsureInBuffer(p, pos.screenTop, page);
    DrawHexScreen(p);
    // Built anew on each pass, because labels such as PutBlk depend on whether a block is marked.
    const KeyBarBuilder bars = HexKeyBars(p);
    const int next = HexKey(p, KeyBarGetKey(p, bars.plain(), bars.ctrl(), HeldKeys::Drop, ViewMouse));
    if (next != HexStay) return next;
    // Done after the key has moved the cursor, so the next drawing shows the block stretched to
    // it.
    if (p.block.state == BlockState::Marking) pos.blockBottom = pos.current;
  }
}

}  // namespace zarn
