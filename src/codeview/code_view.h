// The Code view: the file as x86 disassembly.
#pragma once

namespace zarn {

struct Program;

int CodeView(Program& p);

}  // namespace zarn
