// Small string helpers shared by several parts of the program.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>

namespace zarn {

// `s` cut or filled with blanks to exactly `width` characters.
inline std::string Padded(std::string s, size_t width) {
  s.resize(width, ' ');
  return s;
}

inline bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The value of a hexadecimal digit (a key code or a character), or -1.
constexpr int HexDigitValue(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Pointer to the first character of `s` that is not white space.
inline const char* SkipSpaces(const char* s) {
  while (*s == ' ' || *s == '\t' || *s == '\r' || *s == '\n' || *s == '\v' || *s == '\f') ++s;
  return s;
}
inline char* SkipSpaces(char* s) { return const_cast<char*>(SkipSpaces(static_cast<const char*>(s))); }

// Removes a trailing line feed and trailing white space in place.
inline void TrimLineEnd(char* s) {
  size_t n = std::strlen(s);
  while (n > 0 && (s[n - 1] == '\n' || s[n - 1] == '\r' || s[n - 1] == ' ' || s[n - 1] == '\t' ||
                   s[n - 1] == '\v' || s[n - 1] == '\f'))
    s[--n] = '\0';
}

// Replaces every run of two spaces by one, in place, until no two spaces stand
// together (so any run of spaces becomes one space).
inline void CollapseSpaces(char* s) {
  char* out = s;
  for (const char* in = s; *in; ++in) {
    if (*in == ' ' && out > s && out[-1] == ' ') continue;
    *out++ = *in;
  }
  *out = '\0';
}

// Exchanges two byte ranges of equal length.
inline void SwapRanges(void* a, void* b, size_t n) {
  auto* x = static_cast<unsigned char*>(a);
  auto* y = static_cast<unsigned char*>(b);
  for (size_t i = 0; i < n; ++i) {
    unsigned char t = x[i];
    x[i] = y[i];
    y[i] = t;
  }
}

// Upper-casing for ASCII letters and the Cyrillic letters of code page 866;
// every other code maps to itself.
struct UpperCaseTableType {
  unsigned char map[256];
  constexpr UpperCaseTableType() : map() {
    for (int i = 0; i < 256; ++i) map[i] = static_cast<unsigned char>(i);
    for (int i = 'a'; i <= 'z'; ++i) map[i] = static_cast<unsigned char>(i - 0x20);
    for (int i = 0xA0; i <= 0xAF; ++i) map[i] = static_cast<unsigned char>(i - 0x20);
    for (int i = 0xE0; i <= 0xEF; ++i) map[i] = static_cast<unsigned char>(i - 0x50);
  }
  constexpr unsigned char operator[](unsigned char c) const { return map[c]; }
};
inline constexpr UpperCaseTableType UpperCaseTable{};

}  // namespace zarn
