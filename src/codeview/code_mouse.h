// Clicks in the Code view.
#pragma once

#include "platform/keys.h"

namespace zarn {

struct Program;

// A click (p.mouse) in the Code view. On a branch's label mark
// "---------- (X)" it returns the label's key X, which the view follows like
// the typed key; on any other line the cursor goes to that line's
// instruction and KeyNone is returned (also for a click on no line); a
// symbol's name row stands for the instruction below it.
KeyCode CodeViewClick(Program& p);

}  // namespace zarn
