// Crypt programs are not built yet: their keys beep.
#include "console/window.h"
#include "crypt/crypt.h"
#include "session/program.h"

namespace zarn {

int CryptRun(Program& p, uint8_t*, uint32_t, uint32_t) {
  Beep(p);
  return 0;
}
int CryptEditor(Program& p) {
  Beep(p);
  return 0;
}

}  // namespace zarn
