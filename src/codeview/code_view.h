// The Code view: the file as x86 disassembly, one instruction per line (and a
// line with the name of each symbol that starts a function), with
// one-key labels on branch targets, the jump-back ring, the reference search
// and the instruction-pattern search.
#pragma once

#include <cstdint>

#include "codeview/disasm/disasm.h"
#include "platform/keys.h"
#include "program/layer_hooks.h"
#include "program/search_result.h"

namespace zarn {

struct Program;

int CodeView(Program& p);
// The per-view redraw used by Replace: shows FoundOffset near the middle of
// the screen; returns the hit's screen row - 1.
int CodeViewRedraw(Program& p);

void RefreshCode(Program& p);
// Builds the line table, labels and screenEnd from `top`; with `draw` also
// writes the lines. Returns the instruction line covering `current`, or
// viewRows.
int DrawCodeScreen(Program& p, uint32_t top, bool draw);
// Returns the next line's offset, which may lie past the last 32-bit offset.
uint64_t DrawCodeLine(Program& p, int row, uint32_t offset, bool draw, int& cursorLine);
// The offset of the row `n` rows before the instruction at `target`, the
// rows of symbols' names counted (a name row gives its instruction's offset).
uint32_t StepBack(Program& p, uint32_t target, int n);
// ReferenceFound, PatternFound, NoHit or Aborted.
SearchResult ScanInstructions(Program& p, uint32_t start, const char* pattern);
bool WildcardMatch(const char* text, const char* pattern);
// The label character a key stands for (Cyrillic letters folded to the Latin
// letter on the same key), or 0.
int LabelKey(KeyCode key);

// The environment for decoding at file offset `offset` through the window or
// the edit buffer of an active edit session.
DisasmEnv CodeEnv(Program& p);
const uint8_t* CodeBytes(Program& p, uint32_t offset);
// A new file has no pattern search to repeat and no Refer target.
void CodeViewOnFileEvent(Program& p, FileEvent event);

}  // namespace zarn
