// The header window of a DOS executable and HeaderEdit.
#pragma once

#include <cstdint>

namespace zarn {

struct Program;

// Returns 0xFFFFFFFF when no place was picked, else the picked offset (also
// stored in `current`).
uint32_t HeaderView(Program& p, uint32_t offset);

}  // namespace zarn
