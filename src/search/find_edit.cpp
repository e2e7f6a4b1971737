// FindEdit: the pattern editor with the character row and the hex row.
#include <algorithm>
#include <cstring>

#include "assembler/assemble.h"
#include "console/help.h"
#include "console/keyboard.h"
#include "console/screen.h"
#include "console/text_util.h"
#include "console/window.h"
#include "program/program.h"
#include "search/search.h"
#include "util/hex_digits.h"

namespace zarn {

namespace {

constexpr uint8_t EmptyCell = 0xB0;

// The keys with a meaning of their own; any other key enters a byte.
bool IsEditorKey(KeyCode key) {
  switch (key) {
    case KeyEnter: case KeyEsc: case KeyTab: case KeyUp: case KeyDown:
    case KeyLeft: case KeyRight: case KeyHome: case KeyEnd: case KeyPgUp: case KeyPgDn:
    case KeyCtrlEnd: case KeyAltX: case KeyIns: case KeyDel: case KeyBackspace:
    case KeyF(2): case KeyF(4): case KeyF(7): case KeyAltH:
      return true;
    default:
      return false;
  }
}

// The hex field's cells: two digits and a blank per byte, then 0xB0.
void BuildHexCells(uint8_t* cells, const uint8_t* pattern, int length, int maxLength) {
  std::memset(cells, EmptyCell, static_cast<size_t>(3 * maxLength));
  for (int i = 0; i < length; ++i) {
    cells[3 * i] = static_cast<uint8_t>(HexDigits[pattern[i] >> 4]);
    cells[3 * i + 1] = static_cast<uint8_t>(HexDigits[pattern[i] & 15]);
    cells[3 * i + 2] = ' ';
  }
}

// "Forward "/"Backward" after "[F2:" and "Full "/"Block" after "/F4:" of the
// title "[F2:        /F4:     ]", whose '[' stands 7 columns left of the fields.
void DrawSettings(Program& p, int titleRow, int col) {
  const SearchState& s = p.search;
  Screen& sc = p.screen;
  sc.PutChars(titleRow, col - 3, s.SearchBackward ? "Backward" : "Forward ", 8);
  sc.PutChars(titleRow, col + 9, s.SearchInBlock ? "Block" : "Full ", 5);
}

struct Editor {
  Program& p;
  int row, col;
  uint8_t* pattern;
  int maxLength;
  int length;
  int index;
  bool insert = false;

  int CursorCol() const { return p.search.HexInputRow ? col + 3 * index : col + index; }
  int CursorRow() const { return p.search.HexInputRow ? row + 2 : row; }

  void Draw() {
    Screen& sc = p.screen;
    uint8_t active = sc.Attr(Colour::dialogInput), inactive = sc.Attr(Colour::dialog);
    bool hex = p.search.HexInputRow;
    DrawPatternFields(p, row, col, pattern, maxLength, length, hex ? inactive : active,
                      hex ? active : inactive);
    sc.SetCursor(CursorRow(), CursorCol());
    sc.CursorShape(insert);
  }

  // Shows a half-typed byte: its digit and "." at the cursor (the bytes from
  // the cursor on move right first in insert mode).
  void ShowFirstDigit(int digit) {
    Screen& sc = p.screen;
    uint8_t cells[3 * MaxPattern];
    BuildHexCells(cells, pattern, length, maxLength);
    if (insert)
      std::memmove(cells + 3 * (index + 1), cells + 3 * index,
                   static_cast<size_t>(3 * (maxLength - index - 1)));
    cells[3 * index] = static_cast<uint8_t>(HexDigits[digit]);
    cells[3 * index + 1] = '.';
    cells[3 * index + 2] = ' ';
    sc.PutField(row + 2, col, cells, 3 * maxLength, sc.Attr(Colour::dialogInput));
    sc.SetCursor(row + 2, col + 3 * index + 1);
  }

  // Waits for the second digit; returns the byte, or -1 when the digit was
  // abandoned. Tab, Esc, Up and Down are given back to the editor.
  int SecondDigit(int first) {
    for (;;) {
      KeyCode key = GetKey(p, false);
      int d = HexDigitValue(key);
      if (d >= 0) return first * 16 + d;
      switch (key) {
        case KeyAltH:
          ShowHelp(p, "[FindEdit]");
          p.screen.SetCursor(row + 2, col + 3 * index + 1);
          break;
        case KeyBackspace:
        case KeyDel:
          return -1;
        case KeyTab:
        case KeyEsc:
        case KeyUp:
        case KeyDown:
          PushKey(p, key);
          return -1;
        default:
          break;
      }
    }
  }

  void EnterByte(KeyCode key) {
    if (length >= maxLength) return;  // a full pattern must be shortened first
    int b;
    if (!p.search.HexInputRow) {
      if (key <= 0 || key > 255) return;
      b = key;
    } else {
      int d = HexDigitValue(key);
      if (d < 0) return;
      ShowFirstDigit(d);
      b = SecondDigit(d);
      if (b < 0) return;
    }
    if (insert) {
      std::memmove(pattern + index + 1, pattern + index, static_cast<size_t>(length - index));
      ++length;
    }
    pattern[index++] = static_cast<uint8_t>(b);
  }

  // F7: assembles an instruction into the pattern at the index, and asks for
  // the next one while instructions keep coming.
  void Assemble() {
    SearchState& s = p.search;
    s.HexInputRow = true;
    uint8_t out[16] = {};
    uint8_t here[32] = {};  // the pattern's bytes from the index on, zeros after them
    const uint8_t* current = nullptr;
    if (index < length) {
      std::memcpy(here, pattern + index, static_cast<size_t>(length - index));
      current = here;
    }
    int k = AssembleInstruction(p, out, static_cast<uint32_t>(index), current, 4);
    if (k <= 0) return;
    k = std::min(k, 16);
    if (insert) {
      if (length + k > maxLength) {
        Beep(p);
        return;
      }
      std::memmove(pattern + index + k, pattern + index, static_cast<size_t>(length - index));
      length += k;
    } else if (index + k > maxLength) {
      Beep(p);
      return;
    }
    std::memcpy(pattern + index, out, static_cast<size_t>(k));
    index += k;
    PushKey(p, KeyF(7));
    s.assembledInFindEdit = true;
  }
};

}  // namespace

void DrawPatternFields(Program& p, int row, int col, const uint8_t* pattern, int maxLength,
                       int length, uint8_t charAttr, uint8_t hexAttr) {
  Screen& sc = p.screen;
  maxLength = std::clamp(maxLength, 0, MaxPattern);
  length = std::clamp(length, 0, maxLength);
  uint8_t chars[MaxPattern] = {};
  for (int i = 0; i < maxLength; ++i) chars[i] = i < length ? pattern[i] : EmptyCell;  // 0 shows blank
  sc.PutField(row, col, chars, maxLength, charAttr);
  uint8_t cells[3 * MaxPattern];
  BuildHexCells(cells, pattern, length, maxLength);
  sc.PutField(row + 2, col, cells, 3 * maxLength, hexAttr);
}

int FindEdit(Program& p, int row, int col, uint8_t* pattern, int maxLength, uint16_t& length,
             int titleDistance, bool* escaped) {
  SearchState& s = p.search;
  Screen& sc = p.screen;
  maxLength = std::clamp(maxLength, 0, MaxPattern);
  Editor e{p, row, col, pattern, maxLength, std::min<int>(length, maxLength), 0};
  e.index = e.length;
  // Esc means nothing done: the pattern, the direction, the area and the
  // active row go back to what they were when the editor opened.
  uint8_t keptPattern[MaxPattern];
  std::memcpy(keptPattern, pattern, static_cast<size_t>(maxLength));
  const uint16_t keptLength = length;
  const bool keptBackward = s.SearchBackward, keptRow = s.HexInputRow;
  const uint16_t keptArea = s.SearchInBlock;
  s.assembledInFindEdit = false;
  const LabelSet plain("      Direct      Area              Asm                     ", AllLit);
  const LabelSet ctrl = EmptyLabels();
  bool firstKey = true;
  bool leftWithEsc = false;
  int result = -1;
  while (result < 0) {
    DrawSettings(p, row - titleDistance, col);
    e.Draw();
    KeyCode key = KeyBarGetKey(p, plain, ctrl);
    // Typing as the very first key replaces the old pattern; switching rows
    // does not count as that key.
    if (firstKey && key != KeyTab && key != KeyUp && key != KeyDown) {
      firstKey = false;
      if (!IsEditorKey(key)) e.length = e.index = 0;
    }
    switch (key) {
      case KeyEnter: result = e.length; break;
      case KeyEsc:
        result = 0;
        leftWithEsc = true;
        break;
      case KeyTab:
      case KeyUp:
      case KeyDown: s.HexInputRow = !s.HexInputRow; break;
      case KeyLeft: if (e.index > 0) --e.index; break;
      case KeyRight: if (e.index < e.length) ++e.index; break;
      case KeyHome: e.index = 0; break;
      case KeyEnd: e.index = e.length; break;
      case KeyPgUp:
      case KeyPgDn: e.length = e.index = 0; break;
      case KeyCtrlEnd:
      case KeyAltX: e.length = e.index; break;
      case KeyIns: e.insert = !e.insert; break;
      case KeyDel:
        if (e.index < e.length) {
          std::memmove(pattern + e.index, pattern + e.index + 1,
                       static_cast<size_t>(e.length - e.index - 1));
          --e.length;
        }
        break;
      case KeyBackspace:
        if (e.index > 0) {
          std::memmove(pattern + e.index - 1, pattern + e.index,
                       static_cast<size_t>(e.length - e.index));
          --e.length;
          --e.index;
        }
        break;
      case KeyF(2): s.SearchBackward = !s.SearchBackward; break;
      case KeyF(4): s.SearchInBlock ^= 1; break;
      case KeyF(7): e.Assemble(); break;
      case KeyAltH: ShowHelp(p, "[FindEdit]"); break;
      default: e.EnterByte(key); break;
    }
    if (e.length < e.index) e.length = e.index;
  }
  if (escaped) *escaped = leftWithEsc;
  if (leftWithEsc) {
    std::memcpy(pattern, keptPattern, static_cast<size_t>(maxLength));
    e.length = keptLength;
    s.SearchBackward = keptBackward;
    s.SearchInBlock = keptArea;
    s.HexInputRow = keptRow;
  }
  length = static_cast<uint16_t>(e.length);
  uint8_t done = sc.Attr(Colour::dialog);
  DrawPatternFields(p, row, col, pattern, maxLength, e.length, done, done);
  sc.HideCursor(true);
  return result;
}

}  // namespace zarn
