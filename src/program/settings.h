// Settings read from the configuration file, with their defaults.
#pragma once

#include <cstdint>

namespace zarn {

struct Settings {
  char Beep = 'Y';            // 'Y' on, 'N' off
  char PositionBar = 'L';     // 'L' left, 'R' right, 'P' percent
  char StartMode = 'T';       // 'T' text, 'H' hex, 'C' code
  char Wrap = 'A';            // 'A' auto, 'Y' on, 'N' off
  char Tabs = 'A';            // 'A' auto, 'Y' on, 'N' off
  uint8_t HorizontalStep = 20;
  char AfterSaveState = 'N';  // 'A' quit (F10), 'E' exit (Esc), 'N' stay
  // 'Y': in 16/32-bit code too, an assembled instruction keeps the next one
  // in place (nop fill, a question before overwriting); 64-bit code always
  // does. 'N' off.
  char FitPatch = 'N';
  uint8_t LineFeed = 'A';     // 'A' auto, or 0 CR/LF, 1 CR, 2 LF
  char Code64 = 'A';          // 'A' x86-64 executables open in 64-bit code, 'N' off
  char Mouse = 'Y';           // 'Y' the terminal reports the mouse, 'N' not
  char LabelChars[49] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
};

}  // namespace zarn
