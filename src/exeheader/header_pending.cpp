// The header window is not built yet: its key beeps.
#include "console/window.h"
#include "exeheader/header_view.h"
#include "session/program.h"

namespace zarn {

uint32_t HeaderView(Program& p, uint32_t) {
  Beep(p);
  return 0xFFFFFFFF;
}

}  // namespace zarn
