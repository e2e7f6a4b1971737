// The mouse in the program's key loops: what the wheel and clicks turn into.
//
// The views and editors read keys through the key bar; there a click on a
// label presses its key (the Ctrl form while the Ctrl labels show), the wheel
// gives the loop's own line-scrolling key a few times per notch, and a left
// click anywhere else comes back as KEY_MOUSE for the loop to place its
// cursor (the report is in the console context's `mouse`). Pick lists scroll with the wheel
// and take a clicked item as chosen. Every other mouse event is dropped
// silently.
#pragma once

#include "console/console_state.h"
#include "platform/keys.h"

namespace zarn {

struct ConsoleContext;

// Lines (keys) per wheel notch.
constexpr int WheelLines = 3;

// What a key loop with a key bar does with the mouse besides pressing labels.
struct MouseUse {
  KeyCode wheelUp = KeyNone;    // the key for one line of wheel up (KeyNone: the wheel does nothing)
  KeyCode wheelDown = KeyNone;
  bool clicks = false;          // left clicks above the key bar come back as KEY_MOUSE
};

// The Text, Hex and Code views: the wheel scrolls by lines, clicks place the cursor.
constexpr MouseUse ViewMouse{KeyCtrlPgUp, KeyCtrlPgDn, true};
// An editor over the screen: the wheel moves the cursor by rows, clicks place it.
constexpr MouseUse EditorMouse{KeyUp, KeyDown, true};

// The key of the label at column `col` of the key bar (`ctrlShown`: the Ctrl
// labels are up, so a label gives its Ctrl-F-key); KeyNone where no label is.
KeyCode KeyBarLabelKey(const ConsoleContext& p, const LabelSet& shown, bool ctrlShown, int col);

// The key the mouse event in p.mouse gives a loop with a key bar, or KeyNone.
KeyCode KeyBarMouse(ConsoleContext& p, const MouseUse& use, const LabelSet& shown, bool ctrlShown);

// The mouse event in p.mouse in a pick list of `n` items shown `h` at a time,
// `w` wide, as PickList lays it out: the wheel scrolls the list, keeping the
// selection on a shown item; a left press on an item selects it and returns
// true (the list takes it as chosen).
bool PickListMouse(ConsoleContext& p, int h, int w, int n, int& top, int& current);

// True for a left-button press: the only click that acts.
bool LeftPress(const ConsoleContext& p);

}  // namespace zarn
