// The size of a typed number without its sign.
#pragma once

#include <cstdint>

namespace zarn {

// The absolute value of `v` read as a signed 32-bit number (80000000h stays
// 80000000h).
constexpr uint32_t Magnitude(uint32_t v) { return (v & 0x80000000u) ? 0u - v : v; }

}  // namespace zarn
