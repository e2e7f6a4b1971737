// Writing the view rows of the screen to a file or the printer.
#pragma once

namespace zarn {

struct Program;

void DumpScreen(Program& p);

}  // namespace zarn
