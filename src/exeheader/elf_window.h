// The ELF header window: class, machine, type, entry point, and a pick list
// of the entry point, the program headers and the section headers.
#pragma once

#include <cstdint>

namespace zarn {

struct Program;

// Shows the viewed file's ELF header (as read when it was opened). Returns
// the picked offset (also in `current`; for the entry point the header window
// asks for the Code view through ImageState::showInCode), or NoPlace.
uint32_t ElfHeaderWindow(Program& p);

}  // namespace zarn
