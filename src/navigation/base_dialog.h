// The Base dialog: the value added to every displayed offset.
#pragma once

namespace zarn {

struct Program;

void BaseDialog(Program& p);

}  // namespace zarn
