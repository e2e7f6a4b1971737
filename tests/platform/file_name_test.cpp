// File names between the file system and the screen: shown in the code page,
// given back byte for byte, typed characters in the terminal's encoding.
#include <gtest/gtest.h>

#include "platform/file_name.h"

namespace zarn::names {
namespace {

TEST(FileName, NamesAreShownInTheCodePageAndComeBackByteForByte) {
  struct Case {
    const char* what;
    std::string name;
    bool utf8;
    std::string screen;
  };
  const Case cases[] = {
      {"Latin", "n\xc3\xa9.bin", true, "n\x82.bin"},
      {"Cyrillic", "\xd1\x84\xd0\xb0\xd0\xb9\xd0\xbb", true, "\xE4\xA0\xA9\xAB"},
      {"not UTF-8", "sp \xff\xfe.bin", true, "sp ??.bin"},
      {"cut short", "a\xd0", true, "a?"},
      {"overlong", "\xc0\xaf", true, "??"},
      {"no code page byte", "\xe2\x82\xac\xf0\x9f\x98\x80", true, "??"},
      {"control character", "a\x01" "b", true, "a?b"},
      {"8-bit terminal", "n\x82\xff", false, "n\x82\xff"},
  };
  for (const Case& c : cases) {
    const NameText t = FromFileName(c.name, c.utf8);
    EXPECT_EQ(t.screen, c.screen) << c.what;
    EXPECT_EQ(t.bytes.size(), t.screen.size()) << c.what;
    EXPECT_EQ(ToFileName(t), c.name) << c.what;
    EXPECT_EQ(ScreenName(c.name, c.utf8), c.screen) << c.what;
  }
}

TEST(FileName, TypedCharactersGoBackAsTheTerminalSentThem) {
  // é and В share the screen byte 0x82: the character typed decides.
  EXPECT_EQ(CharacterBytes(0x82, U'\u00e9', true), "\xc3\xa9");
  EXPECT_EQ(CharacterBytes(0x82, U'\u0412', true), "\xd0\x92");
  EXPECT_EQ(CharacterBytes(0x82, 0, true), "\xc3\xa9");  // unknown: the screen's own glyph
  EXPECT_EQ(CharacterBytes('a', 0, true), "a");
  EXPECT_EQ(CharacterBytes(0x82, 0, false), "\x82");
}

}  // namespace
}  // namespace zarn::names
