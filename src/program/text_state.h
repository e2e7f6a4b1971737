// Settings and state of the Text view.
#pragma once

#include <cstdint>
#include <vector>

namespace zarn {

constexpr int MaxTextLineWidth = 296;

struct TextViewState {
  char TextWrap = 'N';   // 'Y': lines wrap at the view width
  char TextTabs = 'Y';   // 'Y': TAB expands to the next multiple of 8 columns
  int TextLineWidth = MaxTextLineWidth;
  int LineTerminator = 0;   // 0 CR/LF, 1 CR, 2 LF, 3 NULL
  int terminatorLength = 2; // t: 1 or 2 bytes
  uint8_t terminatorFirst = 0x0D, terminatorLast = 0x0A;
  int16_t FoundColumn = -1;
  int HorizontalShift = 0;
  std::vector<uint8_t> LineImage;  // viewRows x 296, one row per screen row
};

}  // namespace zarn
