#include "views/edit_keys.h"

#include "console/help.h"
#include "crypt/crypt.h"
#include "file/edit_session.h"
#include "program/program.h"
#include "program/status_line.h"

namespace zarn {

EditKey HandleSharedEditKey(Program& p, KeyCode key, uint32_t current, const char* helpSection) {
  switch (key) {
    case KeyF(1): ShowInfo(p); return EditKey::Done;
    case KeyF(8): CryptEditor(p); return EditKey::Done;
    case KeyF(9): return EditKey::Update;
    // Truncation writes the shortened file through Update; a refusal keeps the session.
    case KeyF(10): return TruncateAtOffset(p, current) ? EditKey::Update : EditKey::Done;
    case KeyEsc: return EditKey::Leave;
    case KeyAltH: ShowHelp(p, helpSection); return EditKey::Done;
    default: return EditKey::NotShared;
  }
}

}  // namespace zarn
