// Program's constructor connects the layers: the lower layers reach the
// views and the session only through the hooks filled in here.
#include "codeview/code_view.h"
#include "exeheader/exe_header.h"
#include "hexview/hex_view.h"
#include "program/program.h"
#include "search/search.h"
#include "session/saved_state.h"
#include "session/screen_dump.h"
#include "session/settings_apply.h"
#include "session/startup.h"
#include "textview/text_view.h"

namespace zarn {

Program::Program(Console& c) : ConsoleContext(c) {
  // The header size first: the file's settings may read it.
  hooks.fileListeners = {HeaderOnFileEvent, SearchOnFileEvent, CodeViewOnFileEvent, SettingsOnFileEvent};
  hooks.viewRedraw[ModeText - 1] = TextViewRedraw;
  hooks.viewRedraw[ModeHex - 1] = HexViewRedraw;
  hooks.viewRedraw[ModeCode - 1] = CodeViewRedraw;
  hooks.selectMode = SelectMode;
  hooks.resizeScreen = ResizeScreen;
  hooks.saveState = SaveState;
  hooks.dumpScreen = DumpScreen;
}

}  // namespace zarn
