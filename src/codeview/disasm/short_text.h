// A short text (a register, a size mark, a bracketed base register) in a
// NUL-padded block of 8 bytes with its length, so that it is written with
// one 8-byte copy.
#pragma once

#include <cstdint>

namespace zarn {

struct ShortText {
  char text[8] = {};
  uint8_t length = 0;
};

// `s` has at most 7 characters.
constexpr ShortText MakeShortText(const char* s) {
  ShortText n{};
  while (s[n.length] != '\0') {
    n.text[n.length] = s[n.length];
    ++n.length;
  }
  return n;
}

}  // namespace zarn
