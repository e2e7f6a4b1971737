#include "navigation/number_text.h"

namespace zarn {

int32_t ReadSignedHex(const std::string& text) {
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int64_t magnitude = 0;
  for (; i < text.size(); ++i) {
    char c = text[i];
    int d;
    if (c >= '0' && c <= '9')
      d = c - '0';
    else if (c >= 'a' && c <= 'f')
      d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
      d = c - 'A' + 10;
    else
      break;
    magnitude = magnitude * 16 + d;
    if (magnitude > 0x80000000LL) magnitude = 0x80000000LL;
  }
  int64_t v = negative ? -magnitude : magnitude;
  if (v > 0x7FFFFFFFLL) v = 0x7FFFFFFFLL;
  return static_cast<int32_t>(v);
}

}  // namespace zarn
