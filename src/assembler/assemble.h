// The assembler's input window and its loop: one line typed, parsed and
// encoded for the current code mode.
#pragma once

#include <cstdint>
#include <string>

namespace zarn {

struct Program;

// Assembles one instruction to stand at file offset `offset`; `currentBytes`
// (or null) are the bytes now there, whose decoded text is offered as the
// input line. `row` shifts the input window vertically. Returns the number of
// bytes written to `output` (16 bytes), or 0 when nothing was assembled.
int AssembleInstruction(Program& p, uint8_t output[16], uint32_t offset, const uint8_t* currentBytes,
                        int row);

// The input window titled " Assembler386 " over `line` (62 characters);
// true when accepted with Enter.
bool AsmInputWindow(Program& p, std::string& line, int row);

}  // namespace zarn
