/*
 * Checks the saved state, a 1014-byte image holding names, positions, bookmarks and search
 * strings, from single bytes up to whole program runs. EncodeState and DecodeState are first
 * tested on Programs filled by hand; later tests save with Ctrl-F10 and start again with -FS=. An
 * image is accepted when its size, signature and check byte are right, so tests that alter one on
 * purpose call Reseal afterwards to get past that check and reach the handling of the fields.
 * Console steps are queued before Run and take place during it.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <fstream>

#include "file/opened_file.h"
#include "session/saved_state.h"
#include "support/harness.h"

namespace zarn::test {

namespace {

// Reads a little-endian value. Each char goes through uint8_t first, since a negative char would
// fill the upper bits with ones. The top byte is widened to uint32_t before the shift, because
// 0x80 << 24 doesn't fit an int.
uint32_t U32(const std::string& b, size_t at) {
  return static_cast<uint32_t>(static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8 |
                               static_cast<uint8_t>(b[at + 2]) << 16 |
                               static_cast<uint32_t>(static_cast<uint8_t>(b[at + 3])) << 24);
}
uint16_t U16(const std::string& b, size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8);
}
std::string ToString(const StateImage& image) { return std::string(image.begin(), image.end()); }

// Sets the check byte so that the image is valid again after a change.
void Reseal(StateImage& image) {
  // Cleared first, since the byte lies inside the summed range and its old value would otherwise
  // be counted.
  image[StateCheckByteOffset] = 0;
  unsigned sum = 0;
  for (size_t i = StateMainOffset; i < StateFileSize; ++i) sum += image[i];
  // Makes the whole sum a multiple of 256: for a sum of 0x1234 the byte becomes 0xCC, and 0x34 +
  // 0xCC is 0x100.
  image[StateCheckByteOffset] = static_cast<uint8_t>(-sum);
}

// The lines end in CR LF, which is terminator index 0 with length 2. Tests can thus tell a
// terminator found in the file from the index 2 they set or save.
std::string Lines(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += "line " + std::to_string(i) + " of the text file\r\n";
  return s;
}

// A program with a file open and every saved field set to a distinct value.
void FillState(Program& p) {
  p.blockFileName = "block.bin";
  // Entry 3 becomes 0x4000 - 0x20000, a negative number, to show that the sign survives in the
  // 32-bit field.
  for (int i = 0; i < 8; ++i) p.nav.BaseTable[i] = 0x1000 * (i + 1) - (i == 3 ? 0x20000 : 0);
  p.nav.baseOffset = 0x4000;
  p.nav.BaseIndex = 3;
  // Index and length have to agree: index 2 is the single LF, hence length 1.
  p.text.LineTerminator = 2;
  p.text.terminatorLength = 1;
  p.decoder.codeMode = 32;
  p.decoder.otherMode = 16;
  // -1 stands for no current bookmark in that view.
  p.nav.currentBookmark[0] = -1;
  p.nav.currentBookmark[1] = 2;
  p.nav.currentBookmark[2] = 7;
  p.nav.BookmarkTable[1][2] = Bookmark{0x100, 0x123, 0};
  p.nav.BookmarkTable[0][0] = Bookmark{0x40, 0x40, 17};
  p.text.TextWrap = 'Y';
  p.text.TextTabs = 'N';
  p.ViewMode = ModeCode;
  p.block.state = BlockState::Marked;
  p.pos = Position{0, 0x300, 0x100, 0x120, 0x250, 0x123, 0x10, 0x20};
  p.code.ReferenceTarget = 0x55;
  p.code.PatternFound = 0x66;
  p.code.ReferenceFound = 0x77;
  p.search.FoundOffset = 0x88;
  std::memcpy(p.search.SearchPattern, "abc", 3);
  std::memcpy(p.search.FoldedPattern, "ABC", 3);
  p.search.patternLength = 3;
  p.code.PatternFoundLength = 2;
  std::memcpy(p.search.ReplacePattern, "xy", 2);
  p.search.replaceLength = 2;
  p.search.SearchBackward = true;
  p.search.SearchInBlock = 1;
  p.search.HexInputRow = true;
  p.text.FoundColumn = 12;
  std::strcpy(p.code.InstructionPattern, "mov ax,?");
}

}  // namespace

TEST(SavedState, ImageLayoutIsByteExact) {
  Scenario s;
  s.Open(s.dir.Write("f.txt", Lines(100)));
  Program& p = s.p();
  // Replaces the temporary path after the file is open, so that the bytes expected in the name
  // field are fixed.
  p.file.name = "some/dir/f.txt";
  FillState(p);
  std::string b = ToString(EncodeState(p));
  // Written as a number and not as StateFileSize, so that a changed constant can't carry the test
  // along with it.
  ASSERT_EQ(b.size(), 1014u);
  // The length is given because the signature contains zero bytes, at which a plain literal would
  // end.
  EXPECT_EQ(b.substr(0, 16), std::string("ZarnSave\0\0\0\0\0\0\x05\x02", 16));
  // Each name has a field of 256 bytes with its terminator: the file name from 16, the block file
  // name from 272, and the base table follows at 528.
  EXPECT_EQ(b.substr(16, 15), "some/dir/f.txt" + std::string(1, '\0'));
  EXPECT_EQ(b.substr(272, 10), "block.bin" + std::string(1, '\0'));
  EXPECT_EQ(U32(b, 528), 0x1000u);
  // Entries take four bytes, so entry 3 is at 540. Its negative value is stored in two's
  // complement, as 0xFFFE4000.
  EXPECT_EQ(U32(b, 528 + 12), static_cast<uint32_t>(0x4000 - 0x20000));
  EXPECT_EQ(U32(b, 560), 0x4000u);   // baseOffset
  EXPECT_EQ(U16(b, 564), 3);         // BaseIndex
  EXPECT_EQ(U16(b, 566), 1);         // terminator length
  EXPECT_EQ(U16(b, 568), 2);         // terminator index
  EXPECT_EQ(U16(b, 570), 32);        // codeMode
  EXPECT_EQ(U16(b, 572), 16);        // otherMode
  EXPECT_EQ(U16(b, 574), 0xFFFF);    // current bookmark of the Text view
  EXPECT_EQ(U16(b, 576), 2);
  EXPECT_EQ(U16(b, 578), 7);
  // A bookmark takes ten bytes, two 32-bit offsets and a 16-bit number, so the number of slot 0 is
  // at 588 and slot 1 starts at 590. An unused slot is marked by all ones in its first offset.
  EXPECT_EQ(U32(b, 580), 0x40u);     // Text view slot 0
  EXPECT_EQ(U16(b, 588), 17);
  EXPECT_EQ(U32(b, 590), 0xFFFFFFFFu);  // Text view slot 1: empty
  // Eight slots for each view, so slot 2 of the Hex view, which is view 1, is record 10 and starts
  // at 680. Three views take 240 bytes and end at 820, where the wrap setting follows.
  size_t hexSlot2 = 580 + (8 + 2) * 10;
  EXPECT_EQ(U32(b, hexSlot2), 0x100u);
  EXPECT_EQ(U32(b, hexSlot2 + 4), 0x123u);
  EXPECT_EQ(b[820], 'Y');
  EXPECT_EQ(b[821], 'N');
  EXPECT_EQ(b[822], 3);
  EXPECT_EQ(b[823], 2);
  const uint32_t pos[8] = {0, 0x300, 0x100, 0x120, 0x250, 0x123, 0x10, 0x20};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(U32(b, 824 + 4 * i), pos[i]) << i;
  EXPECT_EQ(U32(b, 856), 0x55u);
  EXPECT_EQ(U32(b, 860), 0x66u);
  EXPECT_EQ(U32(b, 864), 0x77u);
  EXPECT_EQ(U32(b, 868), 0x88u);
  EXPECT_EQ(U16(b, 872), 3);
  EXPECT_EQ(U16(b, 874), 2);
  EXPECT_EQ(U16(b, 876), 2);
  // This flag is stored as all ones when true, unlike HexInputRow at 882, which is stored as 1.
  EXPECT_EQ(U16(b, 878), 0xFFFF);  // backward
  EXPECT_EQ(U16(b, 880), 1);
  EXPECT_EQ(U16(b, 882), 1);
  EXPECT_EQ(U16(b, 884), 12);
  // The three patterns have fields of 21 bytes, 20 characters and a terminator, at 886, 907 and
  // 928. The instruction pattern at 949 has 65 and ends the image at 1014.
  EXPECT_EQ(b.substr(886, 4), std::string("abc\0", 4));
  EXPECT_EQ(b.substr(907, 4), std::string("ABC\0", 4));
  EXPECT_EQ(b.substr(928, 3), std::string("xy\0", 3));
  EXPECT_EQ(b.substr(949, 9), std::string("mov ax,?\0", 9));
  unsigned sum = 0;
  // The sum starts after the 16 signature bytes and includes the check byte, which brings it to a
  // multiple of 256.
  for (size_t i = 16; i < 1014; ++i) sum += static_cast<uint8_t>(b[i]);
  EXPECT_EQ(sum % 256, 0u);
  EXPECT_TRUE(StateImageValid(reinterpret_cast<const uint8_t*>(b.data()), b.size()));
}

TEST(SavedState, DecodeRestoresWhatEncodeWrote) {
  Scenario a;
  a.Open(a.dir.Write("f.txt", Lines(100)));
  FillState(a.p());
  StateImage image = EncodeState(a.p());

  Scenario b;
  b.Open(b.dir.Write("g.txt", "x"));
  DecodeState(b.p(), image, true);
  // Encoding again compares the saved fields in one go, so a field that is written but not read
  // back shows up here.
  EXPECT_EQ(EncodeState(b.p()), image);
  EXPECT_EQ(b.p().file.name, a.p().file.name);
  // The line width is not in the image; decoding has to work it out from the wrap setting and the
  // width of the screen.
  EXPECT_EQ(b.p().text.TextLineWidth, b.p().screen.viewWidth);  // wrapped
  EXPECT_EQ(b.p().text.terminatorLength, 1);
  // The row of marks isn't stored either but rebuilt from the bookmark table. FillState fills slot
  // 2 of this view alone, hence one mark at index 2 and seven dashes.
  EXPECT_STREQ(b.p().nav.BookmarkMarks[1], "--\x04-----");

  // Only the search and reference block when a file name was given.
  Scenario c;
  c.Open(c.dir.Write("g.txt", "x"));
  DecodeState(c.p(), image, false);
  EXPECT_EQ(c.p().search.patternLength, 3);
  EXPECT_EQ(std::string(c.p().code.InstructionPattern), "mov ax,?");
  EXPECT_EQ(c.p().ViewMode, ModeText);
  EXPECT_EQ(c.p().pos.current, 0u);
  EXPECT_EQ(c.p().nav.baseOffset, 0u);
}

// A matching check byte says nothing about the values, so DecodeState must bring each of these
// back into range itself. Numbers and letters out of range fall back to a default, lengths are cut
// to their field, and strings get a terminator.
TEST(SavedState, HostileFieldsAreClampedToTheirRanges) {
  Scenario a;
  a.Open(a.dir.Write("f.txt", "x"));
  StateImage image = EncodeState(a.p());
  // The fields are addressed relative to their blocks: m[548] is byte 564 of the file, and q[16]
  // is byte 872.
  uint8_t* m = image.data() + StateMainOffset;
  uint8_t* q = image.data() + StateSearchOffset;
  // Fills the 256 bytes of the first name and 255 of the second. Decoding must stop at 255 and 254
  // characters, the longest names each field can give.
  std::memset(m, 'A', 511);                 // both names without a terminator
  m[548] = 9;                               // BaseIndex
  m[552] = 7;                               // terminator index
  m[554] = 5;                               // codeMode
  m[558] = 12;                              // current bookmark
  m[559] = 0;
  m[560] = 0xFE;                            // -2
  m[561] = 0xFF;
  m[804] = 'x';
  m[805] = 0;
  m[806] = 9;                               // ViewMode
  m[807] = 7;                               // block state
  // Low byte first: 0x01F4 is 500.
  q[16] = 0xF4; q[17] = 0x01;               // pattern length 500
  q[20] = 0xFF; q[21] = 0xFF;               // replace length 65535
  q[28] = 0xE8; q[29] = 0x03;               // FoundColumn 1000
  // 128 bytes are the three pattern fields of 21 and the instruction field of 65, up to the end of
  // the image.
  std::memset(q + 30, 'p', 128);            // patterns and instruction text without terminators
  // Without this the check byte would be wrong and the image would count as damaged.
  Reseal(image);
  ASSERT_TRUE(StateImageValid(image.data(), image.size()));

  Scenario b;
  b.Open(b.dir.Write("g.txt", "x"));
  Program& p = b.p();
  DecodeState(p, image, true);
  EXPECT_EQ(p.file.name, std::string(255, 'A'));
  EXPECT_EQ(p.blockFileName, std::string(254, 'A'));
  EXPECT_EQ(p.nav.BaseIndex, 0);
  EXPECT_EQ(p.text.LineTerminator, 0);
  // The length follows the corrected index: 0 is CR LF, two bytes.
  EXPECT_EQ(p.text.terminatorLength, 2);
  EXPECT_EQ(p.decoder.codeMode, 16);
  EXPECT_EQ(p.decoder.otherMode, 32);
  EXPECT_EQ(p.nav.currentBookmark[0], -1);
  EXPECT_EQ(p.nav.currentBookmark[1], -1);
  EXPECT_EQ(p.text.TextWrap, 'N');
  EXPECT_EQ(p.text.TextTabs, 'N');
  // A view number out of range doesn't become one of the views but ModeQuit.
  EXPECT_EQ(p.ViewMode, ModeQuit);
  EXPECT_EQ(p.block.state, BlockState::None);
  EXPECT_EQ(p.search.patternLength, 20);
  EXPECT_EQ(p.search.replaceLength, 20);
  EXPECT_EQ(p.text.FoundColumn, -1);
  // A length of 20 leaves index 20, the last byte of the field, for the terminator.
  EXPECT_EQ(p.search.SearchPattern[20], 0);
  EXPECT_EQ(p.search.ReplacePattern[20], 0);
  EXPECT_EQ(std::strlen(p.code.InstructionPattern), 64u);
}

TEST(SavedState, SaveRestartAndSeeTheSameScreen) {
  TempDir dir;
  std::string f = dir.Write("f.txt", Lines(300));
  std::string sav = dir.File("x.sav");
  // Declared outside the blocks, because the second run compares its screen with the one recorded
  // in the first.
  std::string first;
  {
    Scenario s;
    s.console.Keys({KeyPgDn, KeyF(6), KeyF(3), KeyEnter});  // LF terminator, then the Hex view
    s.console.Keys({KeyDown, KeyDown, KeyRight, '+', '*', KeyDown, '*', KeyDown});
    s.console.Then([&] {
      Program& p = s.p();
      // Put straight into the program, as a search by keys would also move the position.
      std::memcpy(p.search.SearchPattern, "line 2", 6);
      std::memcpy(p.search.FoldedPattern, "LINE 2", 6);
      p.search.patternLength = 6;
      first = s.console.ScreenText();
    });
    // The prompt offers the name given with -FS=, and Enter accepts it.
    s.console.Keys({KeyCtrlF(10), KeyEnter});
    // Saving must leave the view as it was, with the prompt removed.
    s.console.Then([&] { EXPECT_EQ(s.console.ScreenText(), first); });
    s.console.Key(KeyF(10));
    EXPECT_EQ(s.Run({"-FS=" + sav, f}), "");
  }
  std::string saved = ReadFileBytes(sav);
  ASSERT_EQ(saved.size(), 1014u);
  EXPECT_EQ(saved.substr(16, f.size() + 1), f + std::string(1, '\0'));
  EXPECT_EQ(saved[822], ModeHex);
  EXPECT_EQ(saved[823], 2);  // a marked block
  {
    // Without a file name: exactly where the first run was.
    Scenario s;
    s.console.Then([&] {
      EXPECT_EQ(s.console.ScreenText(), first);
      EXPECT_EQ(s.p().search.patternLength, 6);
      EXPECT_EQ(s.p().text.LineTerminator, 2);
    });
    std::string again = dir.File("y.sav");
    s.console.Key(KeyCtrlF(10));
    // Typing at once replaces the name offered, so this second state goes to a file of its own.
    s.console.Type(again);
    s.console.Key(KeyEnter);
    s.console.Key(KeyF(10));
    // The option is written in lower case here, which must work as well.
    EXPECT_EQ(s.Run({"-fs=" + sav}), "");
    // A restored state saved again gives the same bytes, so nothing is lost or changed on the way
    // through the program.
    EXPECT_EQ(ReadFileBytes(again), saved);
  }
  {
    // With a file name: only the search strings come along.
    Scenario s;
    std::string g = s.dir.Write("g.txt", Lines(300));
    s.console.Then([&] {
      const Program& p = s.p();
      EXPECT_EQ(p.ViewMode, ModeText);
      EXPECT_EQ(p.pos.screenTop, 0u);
      EXPECT_EQ(p.search.FoundOffset, 0u);
      EXPECT_EQ(p.search.patternLength, 6);
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(p.search.SearchPattern), 6), "line 2");
      EXPECT_EQ(p.file.name, g);
      EXPECT_EQ(p.text.LineTerminator, 0);  // from the file, not from the state
      EXPECT_EQ(s.Row(1).substr(1, 6), "line 0");
    });
    s.console.Key(KeyF(10));
    EXPECT_EQ(s.Run({"-FS=" + sav, g}), "");
  }
}

TEST(SavedState, SavingOverALongerFileLeavesExactly1014Bytes) {
  Scenario s;
  std::string f = s.dir.Write("f.bin", "abc");
  // Longer than a state file: if the old contents were not cut off, the 1014 new bytes would be
  // followed by z's and the size would be wrong.
  std::string other = s.dir.Write("other.dat", std::string(5000, 'z'));
  s.console.Key(KeyCtrlF(10));
  s.console.Type(other);
  s.console.Key(KeyEnter);
  s.console.Then([&] { EXPECT_NE(s.console.ScreenText().find(" File exist... "), std::string::npos); });
  // Overwrite is the entry selected when the menu opens, so Enter alone chooses it.
  s.console.Keys({KeyEnter, KeyF(10)});  // Overwrite
  s.Run({"-FS=" + s.dir.File("x.sav"), f});
  std::string saved = ReadFileBytes(other);
  ASSERT_EQ(saved.size(), 1014u);
  EXPECT_TRUE(StateImageValid(reinterpret_cast<const uint8_t*>(saved.data()), saved.size()));
  EXPECT_EQ(s.p().saveFileName, other);  // offered again at the next save
}

// Saving over an existing file asks first, and Cancel keeps it; the viewed
// file itself is refused, not cut to a state file.
TEST(SavedState, AnExistingFileIsReplacedOnlyWhenChosenAndNeverTheViewedOne) {
  Scenario s;
  std::string f = s.dir.Write("f.bin", "abc");
  std::string other = s.dir.Write("other.dat", "keep");
  s.console.Key(KeyCtrlF(10));
  s.console.Type(other);
  s.console.Keys({KeyEnter, KeyDown, KeyEnter});  // Cancel
  s.console.Key(KeyCtrlF(10));
  s.console.Type(f);
  s.console.Key(KeyEnter);
  // Kept in a flag and tested after Run, so the test also fails if the step is not reached.
  bool refused = false;
  s.console.Then([&] { refused = s.console.ScreenText().find("Can't overwrite the viewed file") != std::string::npos; });
  s.console.Keys({KeyEsc, KeyF(10)});
  s.Run({"-FS=" + s.dir.File("x.sav"), f});
  EXPECT_TRUE(refused);
  EXPECT_EQ(ReadFileBytes(other), "keep");
  EXPECT_EQ(ReadFileBytes(f), "abc");
}

// Without a file name an invalid state file ends the program; with one it is
// reported and the file opens all the same.
TEST(SavedState, InvalidFilesEndTheProgramOnlyWithoutAFileName) {
  TempDir dir;
  std::string f = dir.Write("f.txt", Lines(10));
  StateImage good;
  {
    Scenario s;
    s.Open(f);
    // The good image names a file that exists, so each failure below comes from the damage done to
    // the image and not from its contents.
    good = EncodeState(s.p());
  }
  struct Case {
    std::string what;
    std::string bytes;
  };
  std::string changed = ToString(good);
  // Byte 316 lies in the field of the block file name. Flipping its lowest bit changes the sum by
  // one, which the check byte must catch.
  changed[16 + 300] ^= 0x01;  // one byte of the main block
  std::string signature = ToString(good);
  // The signature is outside the summed range, so the check byte still matches and the signature
  // has to be compared on its own.
  signature[15] = 0x03;
  const Case cases[] = {
      {"changed byte", changed},
      {"1013 bytes", ToString(good).substr(0, 1013)},
      {"wrong signature", signature},
      {"empty", ""},
  };
  for (const Case& c : cases) {
    for (bool withName : {false, true}) {
      Scenario s;
      std::string sav = s.dir.Write("x.sav", c.bytes);
      bool reachedView = false;
      // The message appears in both cases; what differs is whether a view follows once it is
      // closed.
      s.console.Then([&] {
        EXPECT_NE(s.console.ScreenText().find("Invalid data in savefile"), std::string::npos) << c.what;
      });
      s.console.Key(KeyEsc);
      // With a name the view must open on the file from the command line. Without one, any further
      // step of the script would be an error.
      if (withName)
        s.console.Then([&] { reachedView = s.p().file.handle >= 0 && s.p().file.name == f; });
      else
        s.console.NotReached("a view after an invalid state file without a file name: " + c.what);
      std::vector<std::string> args = {"-FS=" + sav};
      if (withName) args.push_back(f);
      EXPECT_EQ(s.Run(args), "") << c.what;
      EXPECT_EQ(reachedView, withName) << c.what;
      EXPECT_TRUE(s.console.restored());
    }
  }
  {
    // A missing state file matters only without a file name.
    Scenario s;
    std::string missing = s.dir.File("none.sav");
    s.console.Then([&] { EXPECT_NE(s.console.ScreenText().find("Can't open savefile"), std::string::npos); });
    s.console.Key(KeyEsc);
    EXPECT_EQ(s.Run({"-FS=" + missing}), "");
    Scenario t;
    bool viewing = false;
    // The first thing seen is already the view: with a file name, a missing state file isn't even
    // reported.
    t.console.Then([&] { viewing = t.p().ViewMode == ModeText; });
    t.console.Key(KeyF(10));
    t.Run({"-FS=" + missing, f});
    EXPECT_TRUE(viewing);
  }
}

TEST(SavedState, PositionsThatDoNotFitTheFileAreCleared) {
  Scenario a;
  std::string f = a.dir.Write("f.bin", std::vector<uint8_t>(100, 0x41));
  a.Open(f);
  // Several of these offsets are 0x1000 or more, far past the 100 bytes of the file. The image
  // itself is valid, so they can be rejected only by comparing them with the file opened.
  a.p().pos = Position{0, 100, 0x1000, 0x1010, 0x1100, 0x1234, 0x10, 0x2000};
  a.p().block.state = BlockState::Marked;
  a.p().search.FoundOffset = 0x5000;
  a.p().ViewMode = ModeHex;
  std::string sav = a.dir.Write("x.sav", ToString(EncodeState(a.p())));

  Scenario s;
  s.console.Then([&] {
    const Program& p = s.p();
    EXPECT_EQ(p.pos.current, 0u);
    EXPECT_EQ(p.pos.screenTop, 0u);
    EXPECT_EQ(p.block.state, BlockState::None);
    EXPECT_EQ(p.search.FoundOffset, 0u);
    // Positions, block and find result are dropped, but the Hex view chosen in the state is kept
    // and starts at offset 0.
    EXPECT_EQ(s.Row(1).substr(2, 9), "00000000:");
  });
  s.console.Key(KeyF(10));
  EXPECT_EQ(s.Run({"-FS=" + sav}), "");
}

// STAY returns to the view after a save, while EXIT and QUIT both end the program. They differ in
// file.leaving, which is set by EXIT and not by QUIT.
TEST(SavedState, AfterSaveStateLeavesOrStays) {
  struct Case {
    const char* setting;
    bool leaves;
    bool leaving;
  };
  const Case cases[] = {{"STAY", false, false}, {"EXIT", true, true}, {"QUIT", true, false}};
  for (const Case& c : cases) {
    Scenario s;
    s.dir.Write("zarn.INI", std::string("[ZarnIni 5.03]\nAfterSaveState = ") + c.setting + "\n");
    std::string f = s.dir.Write("f.bin", "abc");
    bool stayed = false;
    s.console.Keys({KeyCtrlF(10), KeyEnter});
    if (c.leaves)
      s.console.NotReached(std::string("the view after a save with ") + c.setting);
    else
      s.console.Then([&] { stayed = true; });
    // Needed for STAY, where the program is still running after the save.
    s.console.Key(KeyF(10));
    s.Run({"-FS=" + s.dir.File("x.sav"), f});
    EXPECT_EQ(stayed, !c.leaves) << c.setting;
    EXPECT_EQ(s.p().file.leaving, c.leaving) << c.setting;
    EXPECT_EQ(ReadFileBytes(s.dir.File("x.sav")).size(), 1014u) << c.setting;
  }
}

// A name cut to fit the state's field would be another file at the next
// start: such a state is refused and nothing is written.
TEST(SavedState, NamesThatDoNotFitAreRefused) {
  for (bool blockName : {false, true}) {
    Scenario s;
    // Two directories of 120 characters and a name of 40 exceed the 255 that fit, while each part
    // stays within the usual limit of 255 bytes for one path component.
    std::string deep = s.dir.path() + "/" + std::string(120, 'd');
    ASSERT_EQ(::mkdir(deep.c_str(), 0700), 0);
    deep += "/" + std::string(120, 'e');
    ASSERT_EQ(::mkdir(deep.c_str(), 0700), 0);
    // One round makes the viewed file's name too long, the other the block file's, since both are
    // stored in the state.
    std::string f = blockName ? s.dir.Write("f.bin", "abc") : deep + "/" + std::string(40, 'f');
    if (!blockName) {
      ASSERT_GT(f.size(), 255u);
      std::ofstream(f) << "abc";
    }
    // The long block name is set inside the run; no such file has to exist, as the save is refused
    // on the name alone.
    if (blockName) s.console.Then([&] { s.p().blockFileName = deep + "/" + std::string(40, 'b'); });
    s.console.Key(KeyCtrlF(10));
    // The message comes right after Ctrl-F10, before a name for the state is asked for.
    s.console.Then([&] {
      EXPECT_NE(s.console.ScreenText().find("File name too long for savefile"), std::string::npos);
    });
    s.console.Keys({KeyEsc, KeyF(10)});
    s.Run({"-FS=" + s.dir.File("x.sav"), f});
    EXPECT_EQ(fileio::Stat(s.dir.File("x.sav")).kind, FileKind::Missing);
    EXPECT_EQ(s.p().exitStatus, 0);
  }
  // The longest names that fit are saved whole.
  Scenario s;
  s.Open(s.dir.Write("f.bin", "abc"));
  // Each field has 256 bytes, but the block file name may use one character less than the file
  // name: 254 against 255.
  s.p().file.name = std::string(255, 'n');
  s.p().blockFileName = std::string(254, 'b');
  EXPECT_TRUE(NamesFitTheState(s.p()));
  StateImage image = EncodeState(s.p());
  Scenario t;
  t.Open(s.dir.File("f.bin"));
  DecodeState(t.p(), image, true);
  EXPECT_EQ(t.p().file.name, std::string(255, 'n'));
  EXPECT_EQ(t.p().blockFileName, std::string(254, 'b'));
}

TEST(SavedState, SaveFailures) {
  {
    // Esc in the name prompt: nothing written.
    Scenario s;
    std::string f = s.dir.Write("f.bin", "abc");
    s.console.Keys({KeyCtrlF(10), KeyEsc, KeyF(10)});
    s.Run({"-FS=" + s.dir.File("x.sav"), f});
    EXPECT_EQ(fileio::Stat(s.dir.File("x.sav")).kind, FileKind::Missing);
  }
  {
    Scenario s;
    std::string f = s.dir.Write("f.bin", "abc");
    // A failure to create the file is reported and the program goes on, so F10 is still needed to
    // leave.
    s.console.Keys({KeyCtrlF(10), KeyEnter});
    s.console.Then([&] { EXPECT_NE(s.console.ScreenText().find("Can't create file"), std::string::npos); });
    s.console.Keys({KeyEsc, KeyF(10)});
    EXPECT_EQ(s.Run({"-FS=" + s.dir.File("no/such/dir/x.sav"), f}), "");
  }
  {
    // A device that takes no bytes: a fatal write error.
    Scenario s;
    std::string f = s.dir.Write("f.bin", "abc");
    s.console.Keys({KeyCtrlF(10), KeyEnter});
    s.console.Then([&] { EXPECT_NE(s.console.ScreenText().find("Write error"), std::string::npos); });
    s.console.Key(KeyEsc);
    s.console.NotReached("the view after a fatal write error");
    // On Linux /dev/full can be opened but fails each write as if the disk were full, which gets
    // past the creation and into the write error.
    EXPECT_EQ(s.Run({"-FS=/dev/full", f}), "");
  }
}

}  // namespace zarn::test

namespace zarn::test {

// Whatever a (correctly sealed) state file holds, the program opens the file,
// walks through the views and leaves normally.
TEST(SavedState, RandomStateFilesAreSafeInEveryView) {
  TempDir dir;
  std::string f = dir.Write("f.bin", Pattern(3000, 7));
  StateImage base;
  {
    Scenario s;
    s.Open(f);
    base = EncodeState(s.p());
  }
  // Enough bytes for 40 images; each round takes its own slice, round 2 for example starting at 2
  // * 1014 = 2028.
  std::vector<uint8_t> noise = Pattern(40 * StateFileSize, 11);
  for (int round = 0; round < 40; ++round) {
    StateImage image = base;
    // The signature and the 256-byte file name stay as they were, so that the image is accepted
    // and still names a file that can be opened.
    for (size_t i = StateMainOffset + 256; i < StateFileSize; ++i)
      image[i] = noise[static_cast<size_t>(round) * StateFileSize + i];
    // Random bytes would seldom give a valid view, so the rounds go through 1, 2 and 3 in turn:
    // round 4 starts in view 2.
    image[StateMainOffset + 806] = static_cast<uint8_t>(1 + round % 3);  // a view, mostly
    if (round % 4 == 0) image[StateMainOffset + 807] = 2;                // a marked block
    // Must follow the last change to the image, since the check byte covers all the bytes altered
    // above.
    Reseal(image);
    std::string sav = dir.Write("x.sav", ToString(image));
    Scenario s;
    // 'x' closes a message box where one opens and only beeps (or follows a
    // label) in the views.
    s.console.Keys({KeyDown, KeyPgDn, KeyRight, KeyEnd, '-', KeyAltDigit(3), KeyCtrlF(7), 'x', 'x'});
    s.console.Keys({KeyEnter, KeyDown, KeyPgUp, '-', KeyAltDigit(1), ']', KeyEnter, KeyUp, KeyPgDn});
    s.console.Keys({KeyEnter, KeyCtrlEnd, KeyLeft, KeyEnter});
    bool walked = false;
    // Shows that the script was played to its end; a program that stopped earlier would leave the
    // flag false.
    s.console.Then([&] { walked = true; });
    s.console.Key(KeyF(10));
    EXPECT_EQ(s.Run({"-FS=" + sav}), "") << round;
    EXPECT_TRUE(walked) << round;
    EXPECT_TRUE(s.console.restored()) << round;
  }
}

}  // namespace zarn::test
