#include "hexview/bits_edit.h"

#include <cstring>

#include "console/help.h"
#include "console/keyboard.h"
#include "console/window.h"
#include "program/program.h"
#include "util/hex_digits.h"

namespace zarn {

namespace {

constexpr int LineWidth = 46;
constexpr int LastBit = 34;

// Bit columns of byte k (0 = the byte at the cursor): 27 - 9k .. 34 - 9k.
void BuildLine(char* line, uint32_t value, int n) {
  std::memset(line, ' ', LineWidth);
  for (int k = 0; k < n; ++k) {
    uint8_t b = static_cast<uint8_t>(value >> (8 * k));
    for (int bit = 0; bit < 8; ++bit) line[27 - 9 * k + (7 - bit)] = (b >> bit) & 1 ? '1' : '0';
  }
  line[36] = '\xDD';
}

uint32_t LineValue(const char* line) {
  uint32_t value = 0;
  int bit = 0;
  for (int c = LastBit; c >= 0; --c) {
    if (line[c] == ' ') continue;
    if (line[c] == '1') value |= 1u << bit;
    ++bit;
  }
  return value;
}

int Right(int d) { return (d == 7 || d == 16 || d == 25) ? d + 2 : d + 1; }
int Left(int d) { return (d == 9 || d == 18 || d == 27) ? d - 2 : d - 1; }

}  // namespace

int BitsEdit(Program& p, uint8_t* buffer, int sizeCode, uint32_t index, uint32_t count) {
  int n = 1 << sizeCode;
  if (index + static_cast<uint32_t>(n) > count) {
    Beep(p);
    return 0;
  }
  Screen& s = p.screen;
  uint32_t value = 0;
  for (int k = 0; k < n; ++k) value |= static_cast<uint32_t>(buffer[index + k]) << (8 * k);
  char initial[LineWidth], work[LineWidth];
  BuildLine(initial, value, n);
  for (int i = 0; i < 2 * n; ++i) initial[38 + i] = HexDigits[(value >> (4 * (2 * n - 1 - i))) & 15];
  std::memcpy(work, initial, LineWidth);
  const int first = (4 - n) * 9;
  int d = first;
  WindowImage img = BuildWindowImage(1, LineWidth, "", 'C', "", 'C', {}, 'C');
  OpenWindow(p, img, s.Attr(Colour::dialog), 0);
  const int row = s.TopForHeight(1), col = s.LeftForWidth(LineWidth);
  static const LabelSet Labels("      Not   Undo                                Update      ", AllLit);
  int result = -1;
  while (result < 0) {
    value = LineValue(work);
    for (int i = 0; i < 2 * n; ++i) work[38 + i] = HexDigits[(value >> (4 * (2 * n - 1 - i))) & 15];
    uint8_t attrs[LineWidth];
    for (int i = 0; i < LineWidth; ++i)
      attrs[i] = s.Attr(work[i] == initial[i] ? Colour::dialog : Colour::dialogBright);
    s.PutFieldColoured(row, col, work, LineWidth, attrs);
    s.SetCursor(row, col + d);
    KeyCode key = KeyBarGetKey(p, Labels, EmptyLabels());
    switch (key) {
      case '0':
      case '1':
        work[d] = static_cast<char>(key);
        d = Right(d);
        break;
      case KeyF(2):
        work[d] = work[d] == '1' ? '0' : '1';
        d = Right(d);
        break;
      case KeyF(3):
        work[d] = initial[d];
        d = Right(d);
        break;
      case KeyBackspace:
        if (d > first) {
          d = Left(d);
          work[d] = initial[d];
        }
        break;
      case KeyLeft:
        if (d > first) d = Left(d);
        break;
      case KeyRight: d = Right(d); break;
      case KeyHome: d = first; break;
      case KeyEnd: d = LastBit; break;
      case KeyEnter:
      case KeyF(9): result = n; break;
      case KeyEsc: result = 0; break;
      case KeyAltH: ShowHelp(p, "[BitsEdit]"); break;
      default: Beep(p); break;
    }
    if (d > LastBit) d = LastBit;
  }
  CloseWindow(p);
  s.HideCursor(true);
  if (result == n) {
    value = LineValue(work);
    for (int k = 0; k < n; ++k) buffer[index + k] = static_cast<uint8_t>(value >> (8 * k));
  }
  return result;
}

}  // namespace zarn
