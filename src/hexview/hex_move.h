// The Hex view's movement as a pure function: the cursor and the screen's top
// after a movement key, from the file's length and the screen's size alone.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/keys.h"

namespace zarn {

struct HexCursor {
  uint32_t current = 0;    // the byte under the cursor (length: the end-of-file position)
  uint32_t screenTop = 0;  // the first byte shown; Ctrl-Left and Ctrl-Right move it off a 16-byte row
  uint32_t length = 0;     // the file's length
  uint32_t lastOffset = 0; // its last byte (0 for an empty file)
  uint32_t pageBytes = 0;  // the bytes a screen shows: 16 per row
  bool operator==(const HexCursor&) const = default;
};

// The cursor after `key`, or nothing when `key` is not a movement key. The
// view does the rest: Ctrl-Home and Ctrl-End set where the next search
// starts, Ins opens the editor.
std::optional<HexCursor> MoveHexCursor(HexCursor c, KeyCode key);

}  // namespace zarn
