// Goto: move the cursor to an absolute or relative offset.
#pragma once

namespace zarn {

struct Program;

// True when a value was accepted (`current` changed), false after Esc.
bool GotoOffset(Program& p);

}  // namespace zarn
