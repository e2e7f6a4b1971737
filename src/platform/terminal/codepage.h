// The screen's 8-bit code page and its Unicode counterparts.
//
// Cells hold code page 437 bytes. On output every byte becomes the Unicode
// glyph of code page 437 (or a plain ASCII stand-in where the terminal cannot
// show UTF-8). On input typed Unicode text goes back to a byte by reverse
// lookup in code page 437; Cyrillic letters, which 437 lacks, take their code
// page 866 codes (the program's upper-casing and search tables know them).
#pragma once

#include <cstdint>

namespace zarn::term {

// Unicode code point of the glyph for a code page 437 byte (0x00 is a blank).
char32_t Cp437ToUnicode(uint8_t ch);

// A printable ASCII stand-in for a code page 437 byte (box lines become
// + - | =, shades # : ., accented letters their base letter).
char Cp437ToAscii(uint8_t ch);

// UTF-8 bytes of the glyph for a code page 437 byte; returns the length (1..3)
// and writes it to out (at least 4 bytes).
int Cp437ToUtf8(uint8_t ch, char* out);

// The screen byte (0x80..0xFF) for a typed non-ASCII code point, or -1 when
// the code page has no such character. ASCII (below 0x80) maps to itself.
int UnicodeToScreenByte(char32_t cp);

}  // namespace zarn::term
