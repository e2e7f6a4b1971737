// The Hex view: offset, sixteen bytes in hexadecimal and their characters per
// row, with a cursor on one byte.
#pragma once

#include <cstdint>

#include "platform/keys.h"

namespace zarn {

struct Program;

int HexView(Program& p);
void DrawHexScreen(Program& p);
uint8_t HexAttribute(Program& p, uint32_t offset);
int HexViewRedraw(Program& p);
// Applies a movement key of the view; false when the key is not one.
bool HexMove(Program& p, KeyCode key);

}  // namespace zarn
