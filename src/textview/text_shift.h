// The Text view's sideways shift as a pure function of the shift, the
// formatted line width, the screen width and the Ctrl step.
#pragma once

#include <optional>

#include "platform/keys.h"

namespace zarn {

struct TextShift {
  int shift = 0;      // the first column shown
  int lineWidth = 0;  // the columns a formatted line may take
  int viewWidth = 0;  // the columns the screen shows
  int step = 0;       // the columns Ctrl-Left and Ctrl-Right shift by
};

// The shift after Left, Right, Home, Ctrl-Left or Ctrl-Right; nothing for
// any other key. It stays between 0 and lineWidth - viewWidth.
std::optional<int> ShiftTextSideways(const TextShift& t, KeyCode key);

}  // namespace zarn
