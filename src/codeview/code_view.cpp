#include "codeview/code_view.h"

#include "console/window.h"
#include "session/program.h"

namespace zarn {

// Not built yet: the view cycle skips it.
int CodeView(Program& p) {
  (void)p;
  return ModeText;
}

}  // namespace zarn
