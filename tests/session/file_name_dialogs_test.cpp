// File names in every dialog that takes one, and names from the command
// line and the saved state: typed as a terminal sends them (UTF-8), they
// name the file the user typed; given from outside, they are shown readably
// and opened byte for byte.
#include <gtest/gtest.h>

#include "crypt/crypt_program.h"
#include "platform/file_io.h"
#include "session/saved_state.h"
#include "support/harness.h"

namespace zarn::test {

namespace {

const std::string Latin = "n\xc3\xa9";                             // né
const std::string Cyrillic = "\xd0\xb1\xd0\xbb\xd0\xbe\xd0\xba";  // блок

bool Exists(const std::string& path) { return fileio::Stat(path).kind == FileKind::Regular; }

// Marks bytes 0..3 in the Hex view.
void MarkFourBytes(Scenario& s) { s.console.Keys({KeyEnter, '*', KeyRight, KeyRight, KeyRight, '*'}); }

// The PutBlk or GetBlk dialog with the name typed as text and offset 0.
void BlockDialog(Scenario& s, KeyCode key, const std::string& name) {
  s.console.Keys({key, KeyPgUp});
  s.console.TypeText(name);
  s.console.Keys({KeyEnter, KeyEnter});
}

}  // namespace

TEST(FileNameDialogs, BlockFilesByTypedNames) {
  Scenario s;
  std::string f = s.dir.Write("f.bin", "ABCDEFGH");
  std::string source = s.dir.Write("\xc3\xa9.bin", "wxyz");  // é.bin
  MarkFourBytes(s);
  for (const std::string& n : {Latin, Cyrillic}) BlockDialog(s, KeyF(2), s.dir.File(n + ".bin"));
  BlockDialog(s, KeyCtrlF(2), source);
  s.console.Then([&] { EXPECT_EQ(s.console.ScreenText().find("Can't open file"), std::string::npos); });
  s.console.Keys({KeyF(10)});
  s.Run({f});
  EXPECT_EQ(ReadFileBytes(s.dir.File(Latin + ".bin")), "ABCD");
  EXPECT_EQ(ReadFileBytes(s.dir.File(Cyrillic + ".bin")), "ABCD");
  EXPECT_EQ(ReadFileBytes(f), "ABCwxyzH");  // read in at the cursor
  EXPECT_FALSE(Exists(s.dir.File("n\x82.bin")));
}

TEST(FileNameDialogs, ScreenDumpStateAndCryptFilesByTypedNames) {
  Scenario s;
  std::string f = s.dir.Write("f.bin", "abc");
  const std::string dump = s.dir.File("d" + Latin + ".txt");
  const std::string state = s.dir.File(Cyrillic + ".sav");
  const std::string crypt = s.dir.File(Cyrillic + Latin + ".cry");
  s.console.Keys({KeyAltP, KeyPgUp});
  s.console.TypeText(dump);
  s.console.Keys({KeyEnter, KeyCtrlF(10), KeyPgUp});
  s.console.TypeText(state);
  s.console.Key(KeyEnter);
  // The crypt editor from HexEdit: store, then load by the name offered.
  s.console.Keys({KeyEnter, KeyF(3), KeyF(8), KeyEsc, KeyF(9), KeyPgUp});  // Esc: no first line
  s.console.TypeText(crypt);
  s.console.Keys({KeyEnter, KeyF(10), KeyEnter});
  s.console.Then([&] { EXPECT_EQ(s.console.ScreenText().find("Can't open file"), std::string::npos); });
  s.console.Keys({KeyEsc, KeyEsc, KeyF(10)});
  s.Run({"-FS=" + s.dir.File("x.sav"), f});
  EXPECT_TRUE(Exists(dump));
  EXPECT_EQ(ReadFileBytes(state).size(), StateFileSize);
  EXPECT_EQ(ReadFileBytes(crypt).size(), CryptFileSize);
  EXPECT_EQ(s.p().saveFileName, state);
}

// Names from outside: shown in the code page (é is byte 0x82 there), opened,
// saved and offered again byte for byte, also bytes that are not UTF-8.
TEST(FileNameDialogs, NamesFromOutsideAreShownReadablyAndKeptByteForByte) {
  Scenario s;
  std::string f = s.dir.Write("\xc3\xa9.bin", "ABCD");
  std::string odd = s.dir.File("\xff\xfe.bin");
  s.console.Then([&] {
    EXPECT_EQ(s.Row(0).substr(5, 6), "\x82.bin ");
    s.p().blockFileName = odd;
  });
  s.console.Key(KeyF(1));
  s.console.Then([&] {
    EXPECT_NE(s.console.ScreenText().find("/\x82.bin "), std::string::npos);
  });
  s.console.Key(KeyEsc);
  MarkFourBytes(s);
  s.console.Keys({KeyF(2), KeyEnter, KeyEnter});  // PutBlk to the name offered
  s.console.Keys({KeyCtrlF(10), KeyEnter, KeyF(10)});
  s.Run({"-FS=" + s.dir.File("x.sav"), f});
  EXPECT_EQ(ReadFileBytes(odd), "ABCD");

  // The state brings both names back whole.
  Scenario t;
  t.console.Then([&] {
    EXPECT_EQ(t.p().file.name, f);
    EXPECT_EQ(t.p().blockFileName, odd);
    EXPECT_EQ(t.Row(0).substr(5, 6), "\x82.bin ");
  });
  t.console.Key(KeyF(10));
  t.Run({"-FS=" + s.dir.File("x.sav")});
}

// A name longer than the field scrolls in it and is never cut.
TEST(FileNameDialogs, ALongNameIsNotCutByItsField) {
  Scenario s;
  std::string f = s.dir.Write("f.bin", "abc");
  std::string deep = s.dir.File(std::string(90, 'd') + ".sav");
  s.console.Keys({KeyCtrlF(10)});
  s.console.Then([&] {
    std::string field = s.console.RowText(s.p().screen.TopForHeight(1), s.p().screen.LeftForWidth(62), 62);
    EXPECT_EQ(field.substr(field.size() - 6), "dd.sav") << field;  // the end shows, with the cursor
  });
  s.console.Key(KeyEnter);
  s.console.Key(KeyF(10));
  s.Run({"-FS=" + deep, f});
  EXPECT_EQ(ReadFileBytes(deep).size(), StateFileSize);
}

// A terminal that is not UTF-8: its bytes are the screen's and the names'.
TEST(FileNameDialogs, AnEightBitTerminalTypesTheBytesItShows) {
  Scenario s;
  s.console.SetUtf8(false);
  std::string f = s.dir.Write("f.bin", "ABCDEFGH");
  MarkFourBytes(s);
  s.console.Keys({KeyF(2), KeyPgUp});
  s.console.Type(s.dir.File("n\x82.bin"));
  s.console.Keys({KeyEnter, KeyEnter, KeyF(10)});
  s.Run({f});
  EXPECT_EQ(ReadFileBytes(s.dir.File("n\x82.bin")), "ABCD");
}

}  // namespace zarn::test
