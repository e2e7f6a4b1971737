// File names between the file system and the screen.
//
// The program shows and edits text in the screen's 8-bit code page, while
// the file system knows a name by its bytes: UTF-8 under a UTF-8 locale, and
// under any other locale the terminal's own 8-bit bytes, which are also the
// screen's. This is the one conversion between the two. A name is held
// everywhere as its file-system bytes; for showing and editing it becomes a
// NameText, one screen byte per character together with that character's
// bytes in the name, so that whatever is not edited goes back byte for byte
// (also bytes that are not UTF-8), and what is typed goes back as the
// terminal sent it (Cyrillic and Latin letters share screen bytes, so the
// screen byte alone could not tell them apart).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zarn::names {

struct NameText {
  std::string screen;              // one code page byte per character
  std::vector<std::string> bytes;  // each character's bytes in the name
};

// A name's characters: under UTF-8 each valid sequence is one character,
// shown as its code page byte ('?' when the code page lacks it, and for
// control characters); a byte that is not UTF-8 is a character of its own,
// shown as '?'. Otherwise every byte is a character, shown as itself.
NameText FromFileName(const std::string& name, bool utf8);

// The name's bytes again.
std::string ToFileName(const NameText& text);

// The name as the screen shows it.
std::string ScreenName(const std::string& name, bool utf8);

// The bytes in a name of a character typed as `screenByte`: the character
// the terminal sent (`typed`, 0 when unknown) in UTF-8, else the screen
// byte's own character in the terminal's encoding.
std::string CharacterBytes(uint8_t screenByte, char32_t typed, bool utf8);

}  // namespace zarn::names
