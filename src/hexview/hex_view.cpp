#include "hexview/hex_view.h"

#include <algorithm>
#include <cstring>

#include "console/help.h"
#include "console/keyboard.h"
#include "console/window.h"
#include "program/address_display.h"
#include "exeheader/header_view.h"
#include "exeheader/image_place.h"
#include "file/edit_session.h"
#include "file/file_list.h"
#include "file/opened_file.h"
#include "file/write_guard.h"
#include "hexview/block.h"
#include "hexview/hex_edit.h"
#include "hexview/hex_mouse.h"
#include "navigation/base_dialog.h"
#include "navigation/bookmarks.h"
#include "navigation/goto.h"
#include "program/program.h"
#include "program/status_line.h"
#include "search/replace.h"
#include "search/search.h"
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
  if (o < length || o == p.pos.current) {
    uint32_t shown = ShownOffset(p, o);
    for (int i = 0; i < 8; ++i) chars[2 + i] = HexDigits[(shown >> (28 - 4 * i)) & 15];
    chars[10] = ':';
    chars[24] = chars[36] = chars[48] = '-';
    bool editing = p.edit.active;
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
    next = std::min<uint64_t>(uint64_t{o} + 16, uint64_t{length} + 1);
  } else {
    next = uint64_t{o} + 1;
  }
  int left = s.viewLeft, width = s.viewWidth;
  s.PutFieldColoured(r, left, chars + left, std::min(width, RowImageWidth - left), attrs + left);
  return next;
}

void CursorToFirstRow(Program& p) {
  Position& pos = p.pos;
  pos.current = Down16(pos.screenTop) + (pos.current % 16);
  if (pos.current < pos.screenTop) pos.current += 16;
}

void CursorToLastRow(Program& p) {
  Position& pos = p.pos;
  uint32_t length = p.file.length;
  if (length == 0) return;
  uint32_t col = pos.current % 16;
  pos.current = Down16(pos.screenTop + p.screen.geo.PageBytes - 16) + col;
  if (pos.current > p.file.lastOffset) pos.current = Down16(length) + col;
  if (pos.current > p.file.lastOffset) pos.current -= 16;
}

}  // namespace

uint8_t HexAttribute(Program& p, uint32_t offset) {
  Screen& s = p.screen;
  if (offset == p.pos.current) return s.Attr(Colour::highlight);
  if (p.block.state != BlockState::None) {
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
  if (r <= s.geo.viewRows) s.ClearViewRows(r, s.geo.viewRows - r + 1, s.Attr(Colour::normal));
  p.pos.screenEnd = static_cast<uint32_t>(std::min<uint64_t>(o, MaxFileSize));
  ShowStatus(p, "");
  ShowPosition(p, p.pos.screenEnd);
}

int HexViewRedraw(Program& p) {
  p.pos.current = p.search.FoundOffset;
  p.pos.screenTop = Down16(p.search.FoundOffset);
  EnsureInBuffer(p, p.pos.screenTop, p.screen.geo.PageBytes);
  DrawHexScreen(p);
  return 0;
}

bool HexMove(Program& p, KeyCode key) {
  Position& pos = p.pos;
  uint32_t length = p.file.length;
  uint32_t page = p.screen.geo.PageBytes;
  switch (key) {
    case KeyUp:
      if (pos.current >= 16) {
        pos.current -= 16;
        if (pos.current < pos.screenTop) {
          if (pos.screenTop >= 16)
            pos.screenTop -= 16;
          else
            pos.current += 16;
        }
      }
      return true;
    case KeyDown:
      if (uint64_t{pos.current} + 16 < length) pos.current += 16;
      if (uint64_t{pos.current} >= uint64_t{pos.screenTop} + page) pos.screenTop += 16;
      return true;
    case KeyLeft:
      if (pos.current > 0) {
        --pos.current;
        if (pos.current < pos.screenTop) {
          if (pos.screenTop >= 16)
            pos.screenTop -= 16;
          else
            --pos.screenTop;
        }
      }
      return true;
    case KeyRight:
      if (length > 0 && pos.current < length) {
        ++pos.current;
        if (uint64_t{pos.current} >= uint64_t{pos.screenTop} + page) pos.screenTop += 16;
      }
      return true;
    case KeyHome:
      if (pos.screenTop % 16 != 0) {
        pos.screenTop = Down16(pos.screenTop);
        if (uint64_t{pos.screenTop} + page <= pos.current) pos.screenTop += 16;
      } else {
        pos.current = Down16(pos.current);
      }
      return true;
    case KeyPgUp:
      if (pos.screenTop >= page) {
        pos.screenTop -= page;
        CursorToLastRow(p);
      } else {
        pos.screenTop %= 16;
        CursorToFirstRow(p);
      }
      return true;
    case KeyPgDn:
      if (uint64_t{pos.screenTop} + page + pos.current % 16 < length) {
        pos.screenTop += page;
        CursorToFirstRow(p);
      } else {
        CursorToLastRow(p);
      }
      return true;
    case KeyCtrlPgUp:
      if (uint64_t{pos.current} + 16 < uint64_t{pos.screenTop} + page && pos.screenTop >= 16)
        pos.screenTop -= 16;
      else if (pos.screenTop >= 16) {
        pos.screenTop -= 16;
        pos.current -= 16;
      } else
        HexMove(p, KeyUp);
      return true;
    case KeyCtrlPgDn:
      if (uint64_t{pos.screenTop} + 16 <= pos.current && uint64_t{pos.screenTop} + page < length)
        pos.screenTop += 16;
      else if (uint64_t{pos.screenTop} + page + pos.current % 16 < length) {
        pos.screenTop += 16;
        pos.current += 16;
      } else
        HexMove(p, KeyDown);
      return true;
    case KeyCtrlLeft:
      if (pos.screenTop % 16 != 0 && uint64_t{pos.current} + 1 < uint64_t{pos.screenTop} + page)
        --pos.screenTop;
      return true;
    case KeyCtrlRight:
      if (pos.screenTop % 16 < 15 && pos.current > pos.screenTop) ++pos.screenTop;
      return true;
    case KeyCtrlHome:
      pos.current = pos.screenTop = 0;
      p.search.FoundOffset = 0;
      return true;
    case KeyCtrlEnd:
      if (length > 0) {
        pos.current = p.search.FoundOffset = p.file.lastOffset;
        pos.screenTop = page < length ? Down16(length + 15) - page : 0;
      }
      return true;
    case KeyIns:
      pos.current = length;
      pos.screenTop = Down16(length > 16 ? length - 16 : 0);
      PushKey(p, KeyF(3));
      return true;
    default:
      return false;
  }
}

int HexView(Program& p) {
  Position& pos = p.pos;
  p.search.HexInputRow = true;
  pos.screenTop = Down16(pos.screenTop);
  for (;;) {
    const uint32_t page = p.screen.geo.PageBytes;
    if (IsHit(p.search.FoundPending)) {
      pos.current = p.search.FoundOffset;
      pos.screenTop = Down16(p.search.FoundOffset);
      p.search.FoundPending = SearchResult::NoHit;
    }
    if (uint64_t{pos.current} >= uint64_t{pos.screenTop} + page) pos.screenTop = Down16(pos.current);
    EnsureInBuffer(p, pos.screenTop, page);
    DrawHexScreen(p);
    KeyCode key = KeyBarGetKey(p, p.hexBars.plain, p.hexBars.ctrl, HeldKeys::Drop, ViewMouse);
    switch (key) {
      case KeyF(2): PutBlock(p); break;
      case KeyF(3): HexEdit(p); break;
      case KeyF(5):
        if (GotoOffset(p)) pos.screenTop = Down16(pos.current);
        break;
      case KeyF(7): p.search.FoundPending = Search(p, pos.current, pos.current); break;
      case KeyF(8):
        if (HeaderView(p, pos.current) != 0xFFFFFFFF) pos.screenTop = Down16(pos.current);
        if (TakeCodeRequest(p)) return ModeCode;
        break;
      case KeyCtrlF(2): GetBlock(p); break;
      case KeyCtrlF(3):
        p.search.FoundPending = Replace(p, pos.screenTop, ScreenAreaEnd(pos.screenTop, page));
        break;
      case KeyAltLetter('A'): ToggleAddresses(p); break;
      case KeyCtrlF(5): BaseDialog(p); break;
      case KeyCtrlF(7):
      case KeyShiftF(7):
      case KeyCtrlEnter: p.search.FoundPending = NextSearch(p, true); break;
      case KEY_MOUSE: HexViewClick(p); break;
      case '*': MarkStep(p); break;
      case '[':
      case ']':
        if (GotoBlockEnd(p, key)) pos.screenTop = Down16(pos.current);
        break;
      default: {
        SharedKeyResult shared = HandleSharedViewKey(p, key, ModeHex);
        if (shared.outcome == SharedKey::Leave) return shared.leaveFor;
        if (shared.outcome != SharedKey::NotShared) break;
        if (HexMove(p, key)) break;
        if (IsBookmarkKey(key)) {
          BookmarkKey(p, key, 0);
          break;
        }
        Beep(p);
        break;
      }
    }
    if (p.block.state == BlockState::Marking) pos.blockBottom = pos.current;
  }
}

}  // namespace zarn
