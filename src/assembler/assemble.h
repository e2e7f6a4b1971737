// The assembler's input window and its loop: one line typed, parsed and
// encoded for the current code mode.
#pragma once

#include <cstdint>
#include <string>

namespace zarn {

struct Program;

// The longest line the input window takes.
constexpr int AsmLineWidth = 62;

// Assembles one instruction to stand at file offset `offset`; `currentBytes`
// (or null) are the bytes now there, whose decoded text is offered as the
// input line; at least 16 bytes from `currentBytes` must be readable. Without
// them, the Code view outside an edit session offers the last instruction
// pattern (unless the search input has already assembled in its current run),
// and everything else starts from an empty line. `row` shifts the input window
// vertically. Returns the number of bytes written to `output` (16 bytes), or
// 0 when nothing was assembled.
int AssembleInstruction(Program& p, uint8_t output[16], uint32_t offset, const uint8_t* currentBytes,
                        int row);

// The input-parse-encode loop over `line`, which it edits. Errors show their
// message and reopen the window on the line as typed. A line holding "?" typed
// in the Code view outside an edit session becomes the instruction pattern:
// KEY_FIND_PATTERN and Esc are pushed and 0 returned. An empty line pushes
// Enter and returns 0. Otherwise as AssembleInstruction.
int AssembleLine(Program& p, std::string& line, uint8_t output[16], uint32_t offset, int row);

// The input window titled " Assembler386 " over `line` (62 characters);
// true when accepted with Enter. Runs of spaces in the line are collapsed.
bool AsmInputWindow(Program& p, std::string& line, int row);

}  // namespace zarn
