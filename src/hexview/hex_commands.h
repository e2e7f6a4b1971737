// The Hex view's own keys: the block commands, the editor, Goto, search and
// replace, the header window, the base dialog and clicks. Movement is HexMove.
#pragma once

#include "views/shared_keys.h"

namespace zarn {

struct Program;

// What a Hex view command returns when the view goes on.
constexpr int HexStay = -1;
// Returns HexStay, or the mode that runs next.
using HexCommand = Command<int (*)(Program& p, KeyCode key)>;

// The entry for `key` among the Hex view's own keys, or nullptr.
const HexCommand* FindHexCommand(KeyCode key);
// The view's plain and Ctrl key bars as the program's state has them now.
KeyBarBuilder HexKeyBars(const Program& p);

}  // namespace zarn
