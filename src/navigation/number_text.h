// Reading the signed hexadecimal numbers typed in the Goto and Base dialogs.
#pragma once

#include <cstdint>
#include <string>

namespace zarn {

// An optional '+' or '-' and hexadecimal digits, read as a signed 32-bit
// value; reading stops at the first character that does not fit; empty or
// unreadable text gives 0; values beyond the range give the nearest limit.
int32_t ReadSignedHex(const std::string& text);

// An offset typed in Goto: "+" or "-" and hexadecimal digits move relative to
// the cursor by that magnitude, digits alone give an absolute offset. The
// magnitude is unsigned, up to FFFFFFFF (more digits give FFFFFFFF); reading
// stops at the first character that does not fit.
struct OffsetText {
  int sign = 0;  // 0 absolute, +1 or -1 relative
  uint32_t magnitude = 0;
};
OffsetText ReadOffsetText(const std::string& text);

}  // namespace zarn
