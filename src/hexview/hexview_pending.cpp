// Editing, blocks, goto and base are not built yet: their keys beep.
#include "console/window.h"
#include "file/edit_session.h"
#include "hexview/block.h"
#include "hexview/hex_edit.h"
#include "navigation/base_dialog.h"
#include "navigation/goto.h"
#include "session/program.h"

namespace zarn {

void MarkStep(Program& p) { Beep(p); }
// The 0 tells BlockEnd to leave the screen's top alone.
int GotoBlockEnd(Program& p, KeyCode) {
  Beep(p);
  return 0;
}
void PutBlock(Program& p) { Beep(p); }
void GetBlock(Program& p) { Beep(p); }
int HexEdit(Program& p) {
  Beep(p);
  return -1;
}
// The 0 keeps GotoKey from moving the screen.
int GotoOffset(Program& p) {
  Beep(p);
  return 0;
}
void BaseDialog(Program& p) { Beep(p); }
uint8_t EditAttribute(Program& p, uint32_t) { return p.screen.Attr(Colour::normal); }
// Entry 0 is the byte at the screen's top: offset 0x105 with top 0x100 is entry 5. An offset
// before the top is not allowed.
uint8_t* EditPointer(Program& p, uint32_t offset) {
  return p.edit.buffer.data() + (offset - p.pos.screenTop);
}

}  // namespace zarn
