#include "textview/text_mouse.h"

#include <vector>

#include "file/opened_file.h"
#include "program/program.h"
#include "textview/text_view.h"

namespace zarn {

namespace {

// The width of byte `b` at column `col` of a line, as FormatTextLine lays it out.
int CharWidth(const TextViewState& t, uint8_t b, int col) {
  return (t.TextTabs == 'Y' && b == 0x09) ? 8 - col % 8 : 1;
}

}  // namespace

bool TextOffsetAt(Program& p, int row, int col, uint32_t& offset, int& shownCol) {
  TextViewState& t = p.text;
  const Screen& s = p.screen;
  if (row < 1 || row > s.geo.viewRows || col < s.viewLeft || col >= s.viewLeft + s.viewWidth) return false;
  // The start of the clicked row: the lines before it formatted again into
  // scratch rows (FormatTextLine also notes a search hit's column: kept).
  const int16_t foundColumn = t.FoundColumn;
  std::vector<uint8_t> scratch(MaxTextLineWidth, ' ');
  uint32_t o = p.pos.screenTop;
  for (int r = 1; r < row && o < p.file.length; ++r) o = FormatTextLine(p, o, scratch.data());
  t.FoundColumn = foundColumn;
  if (o >= p.file.length) return false;
  const int target = col - s.viewLeft + t.HorizontalShift;
  int c = 0;
  while (o < p.file.length && !TerminatorAt(p, o) && c < t.TextLineWidth) {
    const int w = CharWidth(t, *BufferPointer(p, o), c);
    if (target < c + w) break;
    c += w;
    ++o;
  }
  offset = o < p.file.length ? o : p.file.lastOffset;
  shownCol = c - t.HorizontalShift + s.viewLeft;
  return true;
}

bool TextViewClick(Program& p) {
  const MouseReport& m = p.mouse.last;
  uint32_t offset = 0;
  int col = 0;
  if (!TextOffsetAt(p, m.row, m.col, offset, col)) return false;
  p.pos.current = offset;
  // One mark at a time: the view's rows back to their colour, then the
  // clicked cell marked.
  Screen& s = p.screen;
  const uint8_t normal = s.Attr(Colour::normal);
  for (int r = 1; r <= s.geo.viewRows; ++r) s.PutAttrs(r, s.viewLeft, s.viewWidth, normal);
  if (col >= s.viewLeft && col < s.viewLeft + s.viewWidth) s.PutAttrs(m.row, col, 1, s.Attr(Colour::highlight));
  return true;
}

}  // namespace zarn
