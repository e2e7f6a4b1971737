// The PE header window: machine, characteristics, image base, entry point,
// and a pick list of the entry point, the section table and the data
// directories.
#pragma once

#include <cstdint>

namespace zarn {

struct Program;

// Shows the viewed file's PE header (as read when it was opened). Returns the
// picked offset (also in `current`; for the entry point the window asks for
// the Code view through ImageState::showInCode), or NoPlace.
uint32_t PeHeaderWindow(Program& p);

}  // namespace zarn
