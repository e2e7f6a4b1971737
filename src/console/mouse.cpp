/*
 * Turns the report in p.mouse.last into key codes for the key bar loop, or into a new position in
 * a pick list. The report must be stored there before a call, as GetKey does when it returns
 * KEY_MOUSE.
 */
#include "console/mouse.h"

#include <algorithm>

#include "console/keyboard.h"
#include "console/console_context.h"

namespace zarn {

bool LeftPress(const ConsoleContext& p) { return p.mouse.last.button == MouseButton::Left && p.mouse.last.press; }

KeyCode KeyBarLabelKey(const ConsoleContext& p, const LabelSet& shown, bool ctrlShown, int col) {
  // Key n's slot: its number, then its six-character label.
  const int at = col - p.screen.viewLeft;
  if (at < 0) return KeyNone;
  // Slots are 8 columns wide and the last column is a gap: offset 19 is slot 2, column 3, so F3,
  // while offset 23 gives nothing.
  const int i = at / 8;
  if (i > 9 || at % 8 > 6) return KeyNone;
  bool blank = true;
  for (int k = 0; k < 6; ++k) blank = blank && shown.text[i * 6 + k] == ' ';
  if (blank) return KeyNone;
  return ctrlShown ? KeyCtrlF(i + 1) : KeyF(i + 1);
}

KeyCode KeyBarMouse(ConsoleContext& p, const MouseUse& use, const LabelSet& shown, bool ctrlShown) {
  const MouseReport& m = p.mouse.last;
  const bool wheelUp = m.button == MouseButton::WheelUp;
  if (wheelUp || m.button == MouseButton::WheelDown) {
    const KeyCode key = wheelUp ? use.wheelUp : use.wheelDown;
    // One key is returned and the others wait on the key stack, which GetKey empties before it
    // reads the console, so one wheel step gives WheelLines keys.
    if (key != KeyNone)
      for (int i = 1; i < WheelLines; ++i) PushKey(p, key);
    return key;
  }
  if (!LeftPress(p)) return KeyNone;
  if (m.row == p.screen.geo.lastRow) return KeyBarLabelKey(p, shown, ctrlShown, m.col);
  if (use.clicks && m.row > 0 && m.row < p.screen.geo.lastRow) return KEY_MOUSE;
  return KeyNone;
}

bool PickListMouse(ConsoleContext& p, int h, int w, int n, int& top, int& current) {
  const MouseReport& m = p.mouse.last;
  // An empty list would give the clamp of `current` an upper bound below its lower one, which
  // std::clamp does not allow.
  if (n <= 0 || h <= 0) return false;
  if (m.button == MouseButton::WheelUp || m.button == MouseButton::WheelDown) {
    const int step = m.button == MouseButton::WheelUp ? -WheelLines : WheelLines;
    top = std::clamp(top + step, 0, std::max(0, n - h));
    // Keeps the selection in sight: with 20 items in 10 rows, top stops at 10 and current stays
    // within 10 to 19.
    current = std::clamp(current, top, std::min(n, top + h) - 1);
    return false;
  }
  if (!LeftPress(p)) return false;
  const int row = m.row - p.screen.TopForHeight(h);
  const int col = m.col - p.screen.LeftForWidth(w);
  if (row < 0 || row >= h || col < 0 || col >= w || top + row >= n) return false;
  current = top + row;
  return true;
}

}  // namespace zarn
