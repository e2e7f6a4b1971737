// The assembler for 64-bit code: one line in the Code view's notation, up to
// 15 bytes of machine code out. The 16/32-bit assembler (assembler.h) is not
// involved; errors are the same codes and messages (AsmError).
#pragma once

#include <cstdint>

namespace zarn {

// Assembles `line` (read only) for an instruction standing at `address`, the
// address the Code view shows for it: branch targets and memory addresses
// without a base register are typed as the addresses they name, and the
// assembler works out the displacement from the instruction's own address
// and length (RIP-relative). Returns the byte count (1-15) written to
// `output`, or an error code -1 to -4. Never writes more than 15 bytes.
int Assemble64(const char* line, uint64_t address, uint8_t output[16]);

}  // namespace zarn
