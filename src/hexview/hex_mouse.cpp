#include "hexview/hex_mouse.h"

#include "program/program.h"

namespace zarn {

namespace {

// The columns of the row image (DrawHexRow): byte i's digits at 13 + 3i and
// 14 + 3i, its character at 62 + i. The image is shown at the same columns.
constexpr int FirstDigitColumn = 13;
constexpr int FirstCharColumn = 62;

// The byte index within the screen under the click, or false.
bool ClickedIndex(const Program& p, uint32_t& index, bool& charColumn, bool& lowNibble) {
  const MouseReport& m = p.mouse.last;
  const Screen& s = p.screen;
  if (m.row < 1 || m.row > s.geo.viewRows || m.col < s.viewLeft || m.col >= s.viewLeft + s.viewWidth) return false;
  int byte = 0;
  if (!HexCellAt(m.col, byte, charColumn, lowNibble)) return false;
  index = static_cast<uint32_t>((m.row - 1) * 16 + byte);
  return true;
}

}  // namespace

bool HexCellAt(int col, int& byte, bool& charColumn, bool& lowNibble) {
  if (col >= FirstCharColumn && col < FirstCharColumn + 16) {
    byte = col - FirstCharColumn;
    charColumn = true;
    lowNibble = false;
    return true;
  }
  const int at = col - FirstDigitColumn;
  if (at < 0 || at >= 16 * 3 || at % 3 == 2) return false;
  byte = at / 3;
  charColumn = false;
  lowNibble = at % 3 == 1;
  return true;
}

bool HexViewClick(Program& p) {
  uint32_t index = 0;
  bool charColumn = false, lowNibble = false;
  if (!ClickedIndex(p, index, charColumn, lowNibble)) return false;
  const uint64_t offset = uint64_t{p.pos.screenTop} + index;
  if (offset > p.file.length) return false;
  p.pos.current = static_cast<uint32_t>(offset);
  return true;
}

bool HexEditClick(const Program& p, uint32_t count, uint32_t& index, bool& charColumn, bool& lowNibble) {
  uint32_t at = 0;
  bool chars = false, low = false;
  if (!ClickedIndex(p, at, chars, low)) return false;
  if (at > count || at >= p.screen.geo.PageBytes) return false;
  index = at;
  charColumn = chars;
  lowNibble = low && at < count;
  return true;
}

}  // namespace zarn
