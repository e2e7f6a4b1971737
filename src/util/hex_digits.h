// Upper-case hexadecimal digits: the one digit table of the program and the
// writers built on it.
#pragma once

#include <cstdint>
#include <cstring>

namespace zarn {

inline constexpr char HexDigits[] = "0123456789ABCDEF";

// The two digits of every byte, so that a byte is written with one copy.
struct HexPairTable {
  char pairs[256][2];
  constexpr HexPairTable() : pairs() {
    for (int b = 0; b < 256; ++b) {
      pairs[b][0] = HexDigits[b >> 4];
      pairs[b][1] = HexDigits[b & 15];
    }
  }
};
inline constexpr HexPairTable HexPairs{};

// Writes the last `digits` (2, 4, 6 or 8) hexadecimal digits of `value` to
// `out`, most significant first, without a NUL.
inline void PutHex(char* out, uint32_t value, int digits) {
  for (int i = digits - 2; i >= 0; i -= 2) {
    std::memcpy(out + i, HexPairs.pairs[value & 0xFF], 2);
    value >>= 8;
  }
}

// The 8 hexadecimal digits of `value` as 8 characters in memory order (most
// significant digit first), made by arithmetic without a table or a loop.
constexpr uint64_t HexDigitsOf(uint32_t value) {
  uint64_t v = value;
  // One nibble per byte, the least significant nibble in the highest byte.
  v = ((v & 0xFFFF0000u) >> 16) | ((v & 0x0000FFFFu) << 32);
  v = ((v & 0x0000FF000000FF00u) >> 8) | ((v & 0x000000FF000000FFu) << 16);
  v = ((v & 0x00F000F000F000F0u) >> 4) | ((v & 0x000F000F000F000Fu) << 8);
  // A nibble n becomes '0' + n, plus 7 more ('A' - '9' - 1) when n > 9.
  const uint64_t letters = ((v + 0x0606060606060606u) >> 4) & 0x0101010101010101u;
  return v + 0x3030303030303030u + letters * 7;
}

}  // namespace zarn
