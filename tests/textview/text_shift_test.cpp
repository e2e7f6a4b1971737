/*
 * Checks how a key changes the sideways shift of text lines, from a table of start shift, line
 * width, key and expected shift. Keys that do not move sideways must give no value at all, which
 * differs from a shift that stays the same.
 */
#include <gtest/gtest.h>

#include "textview/text_shift.h"

namespace zarn::test {

// Lines of 200 columns on 78 shown: the shift runs from 0 to 122.
TEST(TextShift, StaysBetweenZeroAndTheWidestShift) {
  struct Case {
    const char* name;
    int shift, lineWidth;
    KeyCode key;
    int want;
  };
  // Ctrl-Right from 110 would reach 130 with this step, so it stops at 200 - 78 = 122.
  constexpr int View = 78, Step = 20;
  const Case cases[] = {
      {"left", 5, 200, KeyLeft, 4},
      {"left at 0", 0, 200, KeyLeft, 0},
      {"right", 5, 200, KeyRight, 6},
      {"right at the widest", 122, 200, KeyRight, 122},
      {"home", 50, 200, KeyHome, 0},
      {"ctrl-left", 50, 200, KeyCtrlLeft, 30},
      {"ctrl-left stops at 0", 10, 200, KeyCtrlLeft, 0},
      {"ctrl-right", 50, 200, KeyCtrlRight, 70},
      {"ctrl-right stops at the widest", 110, 200, KeyCtrlRight, 122},
      // Wrapped lines are as wide as the screen: nothing to shift.
      {"wrapped right", 0, View, KeyRight, 0},
      {"wrapped ctrl-right", 0, View, KeyCtrlRight, 0},
  };
  for (const Case& c : cases) {
    std::optional<int> got = ShiftTextSideways({c.shift, c.lineWidth, View, Step}, c.key);
    // Stops the test before an empty optional is read below.
    ASSERT_TRUE(got.has_value()) << c.name;
    EXPECT_EQ(*got, c.want) << c.name;
  }
  for (KeyCode key : {KeyEnd, KeyUp, KeyPgDn, KeyCode{'x'}})
    EXPECT_FALSE(ShiftTextSideways({5, 200, View, Step}, key).has_value()) << key;
}

}  // namespace zarn::test
