/*
 * Turns a file name's bytes into screen characters and back. FromFileName walks the name with
 * Utf8Sequence, which says how many bytes each character takes, and keeps those bytes beside the
 * screen byte; ToFileName only joins them again. CharacterBytes supplies the bytes for a newly
 * typed character. No state is kept between calls.
 */
#include "platform/file_name.h"

#include "platform/terminal/codepage.h"

namespace zarn::names {
namespace {

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Length of the valid UTF-8 sequence at `at` and its code point; 0 when the
// byte there does not start one (overlong forms and surrogates included).
size_t Utf8Sequence(const std::string& s, size_t at, char32_t& cp) {
  const auto b = static_cast<unsigned char>(s[at]);
  size_t n = 0;
  char32_t min = 0;
  if (b < 0x80) {
    cp = b;
    return 1;
  } else if (b >= 0xC2 && b <= 0xDF) {
    n = 2, cp = b & 0x1F, min = 0x80;
  } else if (b >= 0xE0 && b <= 0xEF) {
    n = 3, cp = b & 0x0F, min = 0x800;
  } else if (b >= 0xF0 && b <= 0xF4) {
    n = 4, cp = b & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  if (at + n > s.size()) return 0;
  for (size_t i = 1; i < n; ++i) {
    const auto c = static_cast<unsigned char>(s[at + i]);
    if ((c & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (c & 0x3F);
  }
  // The bytes E0 80 AF decode to 0x2F, below the 0x800 that three bytes must reach, so they are
  // refused.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return n;
}

}  // namespace

NameText FromFileName(const std::string& name, bool utf8) {
  NameText t;
  for (size_t at = 0; at < name.size();) {
    char32_t cp = 0;
    size_t n = utf8 ? Utf8Sequence(name, at, cp) : 1;
    char shown = name[at];
    if (utf8) {
      if (n == 0) {
        // Stepping by one byte lets the next byte start a character of its own: C3 41 shows as
        // "?A".
        n = 1;
        shown = '?';
      } else {
        const int b = cp < 0x20 || cp == 0x7F ? -1 : term::UnicodeToScreenByte(cp);
        shown = b > 0 ? static_cast<char>(b) : '?';
      }
    }
    t.screen += shown;
    // One entry per screen byte, so both members stay the same length, and the real bytes survive
    // behind a '?'.
    t.bytes.push_back(name.substr(at, n));
    at += n;
  }
  return t;
}

std::string ToFileName(const NameText& text) {
  std::string name;
  for (const std::string& b : text.bytes) name += b;
  return name;
}

std::string ScreenName(const std::string& name, bool utf8) { return FromFileName(name, utf8).screen; }

std::string CharacterBytes(uint8_t screenByte, char32_t typed, bool utf8) {
  if (!utf8) return std::string(1, static_cast<char>(screenByte));
  std::string out;
  // Without a typed character, screen byte 0x82 becomes U+00E9 and is returned as C3 A9.
  AppendUtf8(out, typed != 0 ? typed : (screenByte < 0x80 ? screenByte : term::Cp437ToUnicode(screenByte)));
  return out;
}

}  // namespace zarn::names
