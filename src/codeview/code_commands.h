// The Code view's own keys: the block commands, the editor, Goto, the
// reference and pattern searches, search and replace, the header window, the
// code width, symbols, the base dialog and clicks. Movement stays in the view.
#pragma once

#include "views/shared_keys.h"

namespace zarn {

struct Program;

using CodeCommand = Command<void (*)(Program& p, KeyCode key)>;

// The entry for `key` among the Code view's own keys, or nullptr.
const CodeCommand* FindCodeCommand(KeyCode key);
// The view's plain and Ctrl key bars as the program's state has them now.
KeyBarBuilder CodeKeyBars(const Program& p);

}  // namespace zarn
