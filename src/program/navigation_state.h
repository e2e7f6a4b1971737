// Base offsets and bookmarks.
#pragma once

#include <cstdint>

namespace zarn {

struct Bookmark {
  uint32_t screenTop = 0xFFFFFFFF;  // 0xFFFFFFFF: empty slot
  uint32_t current = 0xFFFFFFFF;
  uint16_t extra = 0xFFFF;
  // Only screenTop decides; the other two fields are not looked at.
  bool Empty() const { return screenTop == 0xFFFFFFFF; }
};

struct NavigationState {
  uint32_t baseOffset = 0;
  int32_t BaseTable[8] = {0, 0, 0, 0, 0, 0, 0, 0x100};
  int16_t BaseIndex = 0;
  Bookmark BookmarkTable[3][8];
  int16_t currentBookmark[3] = {-1, -1, -1};
  // Eight marks per row, one for each slot, plus the terminating NUL.
  char BookmarkMarks[3][9] = {"--------", "--------", "--------"};
};

}  // namespace zarn
