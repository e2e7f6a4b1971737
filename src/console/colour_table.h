// The screen colours by role; each can be changed by the configuration.
#pragma once

#include <cstdint>

namespace zarn {

enum class Colour : int {
  normal,
  highlight,
  block,
  edited,
  appended,
  message,
  processing,
  title,
  keyNumber,
  keyLabelLit,
  keyLabel,
  positionBar,
  dialog,
  dialogBright,
  dialogInput,
  menu,
  menuItem,
  menuSelected,
  helpMenu,
  helpItem,
  helpSelected,
};
constexpr int ColourRoleCount = 21;

struct ColourTable {
  uint8_t attr[ColourRoleCount] = {
      0x1B, 0x71, 0x5E, 0x1E, 0x1D, 0x4E, 0x2E, 0x70, 0x07, 0x30, 0x37,
      0x02, 0x70, 0x7F, 0x3F, 0x30, 0x31, 0x0F, 0x20, 0x2E, 0x0F,
  };
  uint8_t operator[](Colour r) const { return attr[static_cast<int>(r)]; }
};

}  // namespace zarn
