// Reading the signed hexadecimal numbers typed in the Goto and Base dialogs.
#pragma once

#include <cstdint>
#include <string>

namespace zarn {

// An optional '+' or '-' and hexadecimal digits, read as a signed 32-bit
// value; reading stops at the first character that does not fit; empty or
// unreadable text gives 0; values beyond the range give the nearest limit.
int32_t ReadSignedHex(const std::string& text);

}  // namespace zarn
