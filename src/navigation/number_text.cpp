/*
 * Turns typed hexadecimal text into numbers, clamping instead of overflowing however many digits
 * are given.
 */
#include "navigation/number_text.h"

#include <algorithm>

#include "console/text_util.h"

namespace zarn {

int32_t ReadSignedHex(const std::string& text) {
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int64_t magnitude = 0;
  for (; i < text.size(); ++i) {
    int d = HexDigitValue(static_cast<unsigned char>(text[i]));
    if (d < 0) break;
    magnitude = magnitude * 16 + d;
    // Clamping inside the loop keeps long input from overflowing. The cap is one above INT32_MAX
    // so that -80000000 can still be read, while +80000000 ends as 7FFFFFFF.
    if (magnitude > 0x80000000LL) magnitude = 0x80000000LL;
  }
  int64_t v = negative ? -magnitude : magnitude;
  if (v > 0x7FFFFFFFLL) v = 0x7FFFFFFFLL;
  return static_cast<int32_t>(v);
}

OffsetText ReadOffsetText(const std::string& text) {
  OffsetText t;
  size_t i = 0;
  // A typed sign makes the number relative, so +10 and 10 differ: sign 1 against sign 0, both with
  // magnitude 16.
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) t.sign = text[i++] == '-' ? -1 : 1;
  uint64_t magnitude = 0;
  for (; i < text.size(); ++i) {
    int d = HexDigitValue(static_cast<unsigned char>(text[i]));
    if (d < 0) break;
    magnitude = std::min<uint64_t>(magnitude * 16 + static_cast<uint64_t>(d), 0xFFFFFFFFu);
  }
  t.magnitude = static_cast<uint32_t>(magnitude);
  return t;
}

}  // namespace zarn
