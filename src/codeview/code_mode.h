// The Code view's code mode: 16-bit, 32-bit or 64-bit code. Ctrl-F1 swaps
// 16 and 32 (and leaves 64-bit mode for the 16/32-bit mode it came from),
// Alt-F1 enters or leaves 64-bit mode, and an x86-64 executable opens in
// 64-bit mode the first time the Code view shows it, unless the
// configuration's Code64 is OFF.
#pragma once

#include "codeview/disasm/disasm.h"

namespace zarn {

struct Program;

// "16", "32" or "64", for the status field.
const char* CodeModeText(const DecoderState& state);

// Ctrl-F1.
void SwapCodeWidth(DecoderState& state);
// Alt-F1.
void ToggleLongMode(DecoderState& state);

// Called as the Code view is entered and after each of its keys: once for
// each file shown, enters
// 64-bit mode for an x86-64 executable (when the configuration allows), and
// leaves a 64-bit mode that it had entered itself for any other file.
void ChooseCodeModeOnEntry(Program& p);

}  // namespace zarn
