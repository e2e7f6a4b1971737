/*
 * Edits one, two or four bytes as a row of binary digits in a one-line window, with the value in
 * hex beside it. The bytes are gathered lowest first into a number and drawn as text, and that
 * text is then the working copy. Keys found in BitsCommands change its digits, and the loop turns
 * it back into a number on each pass to refresh the hex. A result of zero or more ends the loop,
 * and only an accepted edit reaches the buffer.
 */
#include "hexview/bits_edit.h"

#include <cstring>

#include "console/help.h"
#include "console/keyboard.h"
#include "console/window.h"
#include "program/program.h"
#include "util/hex_digits.h"
#include "program/command_table.h"

namespace zarn {

namespace {

// Bits take columns 0 to 34, the separator 36, and up to eight hex digits 38 to 45.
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

// Reads from the right and skips blanks without counting them: column 26 is a gap, so a 1 in
// column 25 is bit 8. Blank columns of a shorter value add nothing.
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

// Steps over the gaps at columns 8, 17 and 26, so 7 leads to 9. From 34 it gives 35, which the
// main loop pulls back; Left has no such limit, so its callers compare with first beforehand.
int Right(int d) { return (d == 7 || d == 16 || d == 25) ? d + 2 : d + 1; }
int Left(int d) { return (d == 9 || d == 18 || d == 27) ? d - 2 : d - 1; }

// The line being edited: the bits as they were and as they are, the cursor's
// column and, once a key ends the editor, its result.
struct BitsLine {
  Program& p;
  int n;      // bytes: 1, 2 or 4
  int first;  // the column of the first bit
  int d;      // the cursor's column
  char initial[LineWidth], work[LineWidth];
  // Stays -1 while editing; 0 means cancelled, and the byte count means accepted.
  int result = -1;

  void Set(char bit) {
    work[d] = bit;
    d = Right(d);
  }
};

using BitsCommand = Command<void (*)(BitsLine& b, KeyCode key)>;

void Accept(BitsLine& b, KeyCode) { b.result = b.n; }

constexpr BitsCommand BitsCommands[] = {
    {'0', [](BitsLine& b, KeyCode key) { b.Set(static_cast<char>(key)); }},
    {'1', [](BitsLine& b, KeyCode key) { b.Set(static_cast<char>(key)); }},
    {KeyF(2), [](BitsLine& b, KeyCode) { b.Set(b.work[b.d] == '1' ? '0' : '1'); }, {"Not"}},
    {KeyF(3), [](BitsLine& b, KeyCode) { b.Set(b.initial[b.d]); }, {"Undo"}},
    {KeyBackspace,
     [](BitsLine& b, KeyCode) {
       if (b.d > b.first) {
         b.d = Left(b.d);
         b.work[b.d] = b.initial[b.d];
       }
     }},
    {KeyLeft,
     [](BitsLine& b, KeyCode) {
       if (b.d > b.first) b.d = Left(b.d);
     }},
    {KeyRight, [](BitsLine& b, KeyCode) { b.d = Right(b.d); }},
    {KeyHome, [](BitsLine& b, KeyCode) { b.d = b.first; }},
    {KeyEnd, [](BitsLine& b, KeyCode) { b.d = LastBit; }},
    {KeyEnter, Accept},
    {KeyF(9), Accept, {"Update"}},
    {KeyEsc, [](BitsLine& b, KeyCode) { b.result = 0; }},
    {KeyAltH, [](BitsLine& b, KeyCode) { ShowHelp(b.p, "[BitsEdit]"); }},
};

}  // namespace

int BitsEdit(Program& p, uint8_t* buffer, int sizeCode, uint32_t index, uint32_t count) {
  int n = 1 << sizeCode;
  // A word at index 15 of 16 valid bytes would need 17, so it is turned down.
  if (index + static_cast<uint32_t>(n) > count) {
    Beep(p);
    return 0;
  }
  Screen& s = p.screen;
  uint32_t value = 0;
  for (int k = 0; k < n; ++k) value |= static_cast<uint32_t>(buffer[index + k]) << (8 * k);
  // Values are right-aligned: four bytes start at column 0, two at 18, one at 27.
  const int first = (4 - n) * 9;
  BitsLine b{p, n, first, first, {}, {}};
  char* const initial = b.initial;
  char* const work = b.work;
  BuildLine(initial, value, n);
  // Highest digit first: two bytes use shifts 12, 8, 4 and 0 for columns 38 to 41.
  for (int i = 0; i < 2 * n; ++i) initial[38 + i] = HexDigits[(value >> (4 * (2 * n - 1 - i))) & 15];
  std::memcpy(work, initial, LineWidth);
  WindowImage img = BuildWindowImage(1, LineWidth, "", 'C', "", 'C', {}, 'C');
  OpenWindow(p, img, s.Attr(Colour::dialog), 0);
  const int row = s.TopForHeight(1), col = s.LeftForWidth(LineWidth);
  KeyBarBuilder bars(p, BlankSlots::Lit);
  bars.AddTable(BitsCommands);
  while (b.result < 0) {
    value = LineValue(work);
    for (int i = 0; i < 2 * n; ++i) work[38 + i] = HexDigits[(value >> (4 * (2 * n - 1 - i))) & 15];
    uint8_t attrs[LineWidth];
    // Both lines carry hex digits, so changed ones light up along with the changed bits.
    for (int i = 0; i < LineWidth; ++i)
      attrs[i] = s.Attr(work[i] == initial[i] ? Colour::dialog : Colour::dialogBright);
    s.PutFieldColoured(row, col, work, LineWidth, attrs);
    s.SetCursor(row, col + b.d);
    KeyCode key = KeyBarGetKey(p, bars.plain(), EmptyLabels());
    if (const BitsCommand* command = FindCommand(BitsCommands, key))
      command->run(b, key);
    else
      Beep(p);
    if (b.d > LastBit) b.d = LastBit;
  }
  const int result = b.result;
  CloseWindow(p);
  s.HideCursor(true);
  // Esc leaves 0, which never equals n, so the buffer keeps its bytes.
  if (result == n) {
    value = LineValue(work);
    for (int k = 0; k < n; ++k) buffer[index + k] = static_cast<uint8_t>(value >> (8 * k));
  }
  return result;
}

}  // namespace zarn
