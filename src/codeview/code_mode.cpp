/*
 * Keeps the decoder's width in codeMode and the alternative in otherMode, which during 64-bit mode
 * remembers the width to go back to.
 */
#include "codeview/code_mode.h"

#include "codeview/disasm/disasm64.h"
#include "exeheader/image/executable_image.h"
#include "program/program.h"

namespace zarn {

const char* CodeModeText(const DecoderState& state) {
  return state.codeMode == LongCodeMode ? "64" : state.codeMode == 32 ? "32" : "16";
}

void SwapCodeWidth(DecoderState& state) {
  if (state.codeMode == LongCodeMode) {
    ToggleLongMode(state);
    return;
  }
  std::swap(state.codeMode, state.otherMode);
}

void ToggleLongMode(DecoderState& state) {
  if (state.codeMode == LongCodeMode) {
    // Entering from 32/16 gave 64/32, so leaving restores 32/16; an otherMode other than 32 gives
    // 16/32.
    state.codeMode = state.otherMode == 32 ? 32 : 16;
    state.otherMode = state.codeMode == 32 ? 16 : 32;
  } else {
    state.otherMode = state.codeMode;
    state.codeMode = LongCodeMode;
  }
  state.operandSize = state.addressSize = state.codeMode;
  state.firstByte = 0;
}

void ChooseCodeModeOnEntry(Program& p) {
  CodeViewState& c = p.code;
  if (c.modeChosenFor == p.file.name) return;
  // Stored before the checks below, so later calls for the same name return early and leave a mode
  // switched by key alone.
  c.modeChosenFor = p.file.name;
  if (p.settings.Code64 == 'N' || p.file.handle < 0) return;
  const bool x64 = IsX64Image(p.image.exe);
  const bool inLongMode = p.decoder.codeMode == LongCodeMode;
  if (x64 && !inLongMode) {
    ToggleLongMode(p.decoder);
    c.longModeChosen = true;
  } else if (!x64 && inLongMode && c.longModeChosen) {
    ToggleLongMode(p.decoder);
    c.longModeChosen = false;
  }
}

}  // namespace zarn
