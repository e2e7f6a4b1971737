// Reading keys: the pushed-back key stack, the key bar and the Esc poll.
#pragma once

#include "console/console_state.h"
#include "platform/keys.h"

namespace zarn {

struct Program;

// The next key code. With allowNone a shift-state change alone returns 0.
KeyCode GetKey(Program& p, bool allowNone = false);
void PushKey(Program& p, KeyCode code);
// Draws the key bar, discards typed-ahead keys and returns the next real key;
// the Ctrl labels show exactly while Ctrl is held.
KeyCode KeyBarGetKey(Program& p, const LabelSet& plain, const LabelSet& ctrl);
void DrawLabels(Program& p, const LabelSet& labels);
void DrawKeyNumbers(Program& p);
void FlushTypeAhead(Program& p);
// True when an Esc is among the keys typed ahead; they are consumed.
bool EscPressed(Program& p);

}  // namespace zarn
