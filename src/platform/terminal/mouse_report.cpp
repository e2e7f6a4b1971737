/*
 * Turns one already parsed mouse report into a button event with a zero-based cell and modifier
 * flags, keeping no state between calls.
 */
#include "platform/terminal/mouse_report.h"

namespace zarn::term {

bool MouseFromReport(int32_t b, int32_t x, int32_t y, bool release, MouseReport& report, uint16_t& shift) {
  // Each rejection comes before the first write, so on false both outputs keep their old values.
  if (b < 0 || b > 255 || x < 1 || y < 1 || x > 32767 || y > 32767) return false;
  if (b & 32) return false;  // motion: not asked for
  const int low = b & 3;
  // Tested before 64, so 192 gives Other, not WheelUp.
  if (b & 128) {
    report.button = MouseButton::Other;
  } else if (b & 64) {
    if (release) return false;
    report.button = low == 0 ? MouseButton::WheelUp : low == 1 ? MouseButton::WheelDown : MouseButton::Other;
  } else {
    report.button = low == 0 ? MouseButton::Left : low == 1 ? MouseButton::Middle
                  : low == 2 ? MouseButton::Right : MouseButton::Other;
  }
  report.press = !release;
  // The range check keeps this within 0..32766, so the cast loses nothing.
  report.row = static_cast<int16_t>(y - 1);
  report.col = static_cast<int16_t>(x - 1);
  shift = 0;
  if (b & 4) shift |= ShiftLeft;
  if (b & 8) shift |= ShiftAlt;
  if (b & 16) shift |= ShiftCtrl;
  return true;
}

}  // namespace zarn::term
