#include "codeview/code_lines.h"

#include <algorithm>
#include <cstring>

#include "codeview/code_view.h"
#include "exeheader/symbol_view.h"
#include "file/opened_file.h"
#include "program/program.h"

namespace zarn {

namespace {

constexpr uint32_t NoOffset = 0xFFFFFFFF;

// The column where a name row starts: that of the offsets below it.
constexpr int NameColumn = 2;

bool HasName(Program& p, uint32_t offset) { return !NameAbove(p, offset).empty(); }

CodeRow TableRow(const CodeViewState& c, int row) {
  return {c.LineOffsets[row], c.LineKinds[row] == CodeLineKind::Name};
}

// The row after the last one shown.
CodeRow RowAfterScreen(Program& p) {
  const CodeViewState& c = p.code;
  if (c.lastLine >= 0 && c.LineKinds[c.lastLine] == CodeLineKind::Name) return {c.LineOffsets[c.lastLine], false};
  return {p.pos.screenEnd, HasName(p, p.pos.screenEnd)};
}

}  // namespace

std::string NameAbove(Program& p, uint32_t offset) {
  if (offset >= p.file.length) return "";
  return SymbolStartingAt(p, offset);
}

bool ShowsNameRow(Program& p, uint32_t top, uint32_t offset) {
  if (offset == top && offset == p.code.nameHiddenAt) return false;
  return HasName(p, offset);
}

void DrawNameRow(Program& p, int row, const std::string& name) {
  Screen& s = p.screen;
  DisasmLine line;
  line.Clear();
  std::string text = "<" + name + ">:";
  text.resize(std::min<size_t>(text.size(), DisasmLineSize - 1 - NameColumn));
  // A name is bytes from the file: control characters are not written.
  for (char& ch : text)
    if (static_cast<unsigned char>(ch) < 0x20 || ch == 0x7F) ch = '?';
  std::memcpy(line.text + NameColumn, text.data(), text.size());
  uint8_t colours[DisasmLineSize];
  std::memset(colours, s.Attr(Colour::normal), sizeof colours);
  s.PutFieldColoured(row, s.viewLeft, line.text + s.viewLeft, std::min(s.viewWidth, DisasmLineSize - s.viewLeft),
                     colours + s.viewLeft);
}

CodeRow TopRow(Program& p) {
  const uint32_t top = p.pos.screenTop;
  return {top, ShowsNameRow(p, top, top)};
}

void SetTopRow(Program& p, CodeRow top) {
  p.pos.screenTop = top.offset;
  p.code.nameHiddenAt = top.name ? NoOffset : top.offset;
}

std::vector<uint32_t> InstructionsUpTo(Program& p, uint32_t target) {
  const uint32_t w = p.screen.geo.CodeScreenBytes;
  const uint32_t start = target > w ? target - w : 0;
  // A little more than the span: the last instruction before the target may
  // reach past it.
  EnsureInBuffer(p, start, w + 16);
  std::vector<uint32_t> list;
  list.reserve(w + 1);
  list.push_back(start);
  DisasmEnv env = CodeEnv(p);
  // Counted in 64 bits: an instruction that reaches past 2^32 ends the walk
  // instead of wrapping round to offset 0 and starting it over. Only the
  // lengths count here, so no text is made.
  for (uint64_t s = start; s < target;) {
    ResetOperandSizes(p.decoder);
    const uint32_t at = static_cast<uint32_t>(s);
    s += static_cast<uint32_t>(DecodeLength(p.decoder, env, CodeBytes(p, at)));
    list.push_back(static_cast<uint32_t>(s));
  }
  return list;
}

CodeRow StepBackRows(Program& p, CodeRow from, int n) {
  if (n <= 0) return from;
  const std::vector<uint32_t> list = InstructionsUpTo(p, from.offset);
  int left = n;
  // Above an instruction row comes its own name row, then the rows of the
  // instructions before it, each instruction below its name.
  if (!from.name && HasName(p, from.offset) && --left == 0) return {from.offset, true};
  for (size_t i = list.size() - 1; i-- > 0;) {
    if (--left == 0) return {list[i], false};
    if (HasName(p, list[i]) && --left == 0) return {list[i], true};
  }
  return {0, HasName(p, 0)};
}

int InstructionRowAbove(const CodeViewState& c, int row) {
  for (int r = std::min(row, MaxCodeLines) - 1; r >= 0; --r)
    if (c.LineKinds[r] == CodeLineKind::Instruction) return r;
  return -1;
}

int InstructionRowBelow(const CodeViewState& c, int row) {
  for (int r = row + 1; r <= c.lastLine && r < MaxCodeLines; ++r)
    if (c.LineKinds[r] == CodeLineKind::Instruction) return r;
  return -1;
}

void ScrollRows(Program& p, int n) {
  const CodeViewState& c = p.code;
  SetTopRow(p, n <= c.lastLine ? TableRow(c, n) : RowAfterScreen(p));
}

void ScrollToNextInstruction(Program& p) { ScrollRows(p, RowAfterScreen(p).name ? 2 : 1); }

}  // namespace zarn
