// Replace: overwrite each hit of the search pattern with the replacement.
#pragma once

#include <cstdint>

namespace zarn {

struct Program;

int Replace(Program& p, uint32_t start, uint32_t end);

}  // namespace zarn
