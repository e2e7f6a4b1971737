/*
 * Works out the next sideways shift for one key from its arguments alone, so the caller has to
 * store the result and redraw.
 */
#include "textview/text_shift.h"

#include <algorithm>

namespace zarn {

std::optional<int> ShiftTextSideways(const TextShift& t, KeyCode key) {
  const int widest = t.lineWidth - t.viewWidth;
  switch (key) {
    case KeyLeft: return t.shift > 0 ? t.shift - 1 : t.shift;
    case KeyRight: return widest > t.shift ? t.shift + 1 : t.shift;
    case KeyHome: return 0;
    case KeyCtrlLeft: return std::max(0, t.shift - t.step);
    // A view wider than the line makes widest negative; the outer max then gives 0.
    case KeyCtrlRight: return std::max(0, std::min(t.shift + t.step, widest));
    default: return std::nullopt;
  }
}

}  // namespace zarn
