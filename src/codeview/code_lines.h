// The rows of the Code view. In a file with symbols the instruction where a
// function starts has a row of its own above it, its name ("<main>:"); every
// other row is one instruction.
//
// The model: the screen shows a stretch of one endless sequence of rows, in
// which each instruction is preceded by its name row when it has a name. A
// place in that sequence is a `CodeRow`: an instruction's offset and whether
// it is that instruction's name row. The line table (`LineOffsets`,
// `LineKinds`) holds the rows shown, a name row with the offset of the
// instruction below it, so that whatever reads an offset from the table
// (a click, the first line of a page) gets an instruction's offset. The top
// of the screen is `screenTop` and, when the instruction there has a name,
// whether its name row is shown: it is, unless scrolling passed it
// (`nameHiddenAt`). Scrolling moves the top through this sequence row by row,
// name rows counted, so nothing jumps; the cursor is always on an
// instruction, and moving it skips name rows.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zarn {

struct Program;
struct CodeViewState;

struct CodeRow {
  uint32_t offset = 0;
  bool name = false;  // the name row of the instruction at `offset`
  bool operator==(const CodeRow&) const = default;
};

// The name shown on a row above the instruction at `offset`, or empty (also
// for every offset of a file without symbols).
std::string NameAbove(Program& p, uint32_t offset);
// Whether a screen starting at `top` shows a name row above the instruction
// at `offset`.
bool ShowsNameRow(Program& p, uint32_t top, uint32_t offset);
// Writes the name row "<name>:" on screen row `row`.
void DrawNameRow(Program& p, int row, const std::string& name);

// The first row of the screen, and setting it.
CodeRow TopRow(Program& p);
void SetTopRow(Program& p, CodeRow top);
// The row `n` rows before `from`, name rows counted; the first row of the
// file when there are fewer.
CodeRow StepBackRows(Program& p, CodeRow from, int n);
// The starts of the instructions decoded from a little before `target` up
// to the first one at or past it (the last element).
std::vector<uint32_t> InstructionsUpTo(Program& p, uint32_t target);

// The table row of the nearest instruction above / below table row `row`,
// or -1. The rows below end at the last row shown.
int InstructionRowAbove(const CodeViewState& c, int row);
int InstructionRowBelow(const CodeViewState& c, int row);

// Scrolls the screen forward by `n` rows of the line table.
void ScrollRows(Program& p, int n);
// Scrolls forward just far enough that the instruction after the screen
// comes onto its last row (past its name row when it has one).
void ScrollToNextInstruction(Program& p);

}  // namespace zarn
