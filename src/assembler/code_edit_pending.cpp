// CodeEdit is not built yet: its key beeps.
#include "assembler/code_edit.h"
#include "console/window.h"
#include "session/program.h"

namespace zarn {

int CodeEdit(Program& p) {
  Beep(p);
  return -1;
}

}  // namespace zarn
