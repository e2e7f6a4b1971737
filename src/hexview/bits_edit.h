// BitsEdit: one byte, word or doubleword of the edit buffer bit by bit.
#pragma once

#include <cstdint>

namespace zarn {

struct Program;

// `sizeCode` 0, 1, 2 for 1, 2, 4 bytes at `index` of `buffer` (`count` valid
// bytes). Returns the byte count when the change was accepted, else 0.
int BitsEdit(Program& p, uint8_t* buffer, int sizeCode, uint32_t index, uint32_t count);

}  // namespace zarn
