// Goto: move the cursor to an absolute or relative offset.
#pragma once

namespace zarn {

struct Program;

// 1 when a value was accepted (`current` changed), 0 after Esc.
int GotoOffset(Program& p);

}  // namespace zarn
