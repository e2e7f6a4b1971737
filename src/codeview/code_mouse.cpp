#include "codeview/code_mouse.h"

#include <cstring>

#include "codeview/code_lines.h"
#include "codeview/disasm/disasm.h"
#include "program/program.h"

namespace zarn {

namespace {

// The mark the view writes on a branch's line: "---------- (X)".
constexpr char MarkDashes[] = "---------- (";
constexpr int MarkLength = 14;

// The label character of the mark shown at the row, or 0.
int LabelShownAt(const Program& p, int row) {
  const Screen& s = p.screen;
  const int first = DisasmLabelColumn;
  if (first < s.viewLeft || first + MarkLength > s.viewLeft + s.viewWidth) return 0;
  for (int k = 0; k < 12; ++k)
    if (s.CellAddress(row, first + k)->ch != static_cast<uint8_t>(MarkDashes[k])) return 0;
  if (s.CellAddress(row, first + 13)->ch != ')') return 0;
  return s.CellAddress(row, first + 12)->ch;
}

}  // namespace

KeyCode CodeViewClick(Program& p) {
  const MouseReport& m = p.mouse.last;
  const CodeViewState& c = p.code;
  const int line = m.row - 1;
  if (line < 0 || line > c.lastLine || line >= MaxCodeLines) return KeyNone;
  const uint32_t offset = c.LineOffsets[line];
  if (offset == 0xFFFFFFFF) return KeyNone;
  if (c.LineKinds[line] == CodeLineKind::Name) {
    // A name row stands for the instruction below it; when that is below the
    // screen, the screen scrolls up one row to show it.
    if (line == c.lastLine) ScrollToNextInstruction(p);
    p.pos.current = offset;
    return KeyNone;
  }
  if (m.col >= DisasmLabelColumn && m.col < DisasmLabelColumn + MarkLength) {
    const int label = LabelShownAt(p, m.row);
    if (label != 0) return static_cast<KeyCode>(label);
  }
  // The line after the end of the file is a place for the cursor only when
  // it is there already (appending).
  if (offset >= p.file.length && offset != p.pos.current) return KeyNone;
  p.pos.current = offset;
  return KeyNone;
}

}  // namespace zarn
