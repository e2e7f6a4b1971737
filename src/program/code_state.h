// State of the Code view: lines, labels, the jump-back ring and the
// reference and instruction-pattern searches.
#pragma once

#include <cstdint>
#include <string>

namespace zarn {

constexpr int MaxCodeLines = 75;
constexpr int MaxLabels = 48;

// What a row of the Code view's line table holds: an instruction, or the
// name of the symbol that starts at the instruction on the row below (the
// row carries that instruction's offset).
enum class CodeLineKind : uint8_t { Instruction, Name };

struct CodeViewState {
  uint32_t LineOffsets[MaxCodeLines];
  CodeLineKind LineKinds[MaxCodeLines] = {};
  int lastLine = -1;
  // The offset whose name row is scrolled off the top: while the screen
  // starts there, it starts with the instruction rather than its name.
  uint32_t nameHiddenAt = 0xFFFFFFFF;
  int labelLimit = 35;
  uint32_t LabelTable[MaxLabels];
  int labelCount = 0;
  uint32_t ringTop[16] = {}, ringCurrent[16] = {};
  int ringIndex = 0;
  int lastSaved = -1;
  uint32_t ReferenceTarget = 0xFFFFFFFF;
  uint32_t ReferenceFound = 0;
  uint32_t PatternFound = 0xFFFFFFFF;
  uint16_t PatternFoundLength = 0;
  bool PatternSearchLast = false;
  char InstructionPattern[65] = {};
  // The file whose code mode was chosen on entering the view (a restored
  // state counts as chosen), and whether that choice entered 64-bit mode.
  std::string modeChosenFor;
  bool longModeChosen = false;
  CodeViewState() {
    for (auto& o : LineOffsets) o = 0xFFFFFFFF;
    for (auto& l : LabelTable) l = 0xFFFFFFFF;
  }
};

}  // namespace zarn
