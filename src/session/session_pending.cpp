// The saved state and the screen dump are not built yet.
#include "console/window.h"
#include "session/program.h"
#include "session/saved_state.h"
#include "session/screen_dump.h"
#include "session/shutdown.h"

namespace zarn {

int LoadState(Program& p, bool full) {
  if (full) Fatal(p, "Can't open savefile");
  return 0;
}
void SaveState(Program& p) { Beep(p); }
void DumpScreen(Program& p) { Beep(p); }

}  // namespace zarn
