// Reading keys: the pushed-back key stack, the key bar and the Esc poll.
#pragma once

#include "console/console_state.h"
#include "console/mouse.h"
#include "platform/keys.h"

namespace zarn {

struct ConsoleContext;

// The next key code. With allowNone a shift-state change alone returns 0.
// With mouse a mouse event returns KEY_MOUSE (the event is in p.mouse);
// otherwise mouse events are passed over.
KeyCode GetKey(ConsoleContext& p, bool allowNone = false, bool mouse = false);
void PushKey(ConsoleContext& p, KeyCode code);
// Whether the key bar drops the repeats of a held key that ran ahead of the
// screen: the Text, Hex and Code views do; editors, dialogs and inputs never
// lose a key.
enum class HeldKeys { Keep, Drop };

// Draws the key bar and returns the next real key; the Ctrl labels show
// exactly while Ctrl is held. A click on a label gives its key; `mouse` says
// what the wheel and other clicks give (see mouse.h).
KeyCode KeyBarGetKey(ConsoleContext& p, const LabelSet& plain, const LabelSet& ctrl, HeldKeys held = HeldKeys::Keep,
                     const MouseUse& mouse = {});
void DrawLabels(ConsoleContext& p, const LabelSet& labels);
void DrawKeyNumbers(ConsoleContext& p);
// True when an Esc is among the keys typed ahead; they are consumed.
bool EscPressed(ConsoleContext& p);

}  // namespace zarn
