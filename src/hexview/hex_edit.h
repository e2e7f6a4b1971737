// HexEdit: editing the bytes of the Hex screen in place.
#pragma once

namespace zarn {

struct Program;

// 2 written, 0 left with Esc or the write failed, -1 not started.
int HexEdit(Program& p);

}  // namespace zarn
