/*
 * Checks how MZ and ZM headers are found, shown, followed and edited, mostly by running the whole
 * program on a small file. Key and Then only queue keystrokes and checks; they are played in order
 * once Quit adds F10 and calls Run. Checks inside Then therefore see the program in mid-session,
 * while statements after Quit see its final state and the file left on disk. The lambdas capture
 * by reference, so what they use must live until Quit returns.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "exeheader/exe_header.h"
#include "exeheader/header_view.h"
#include "file/opened_file.h"
#include "support/harness.h"

namespace zarn::test {

namespace {

// A 28-byte header: "MZ" and the given fields.
std::string Header(std::initializer_list<std::pair<int, uint16_t>> fields, const char* sig = "MZ") {
  HeaderRecord r;
  // The signature is stored as two characters, not through SetField, so "MZ" lies in the file as
  // 4D 5A. The window shows it in that order, whereas the other fields are words with the low byte
  // first.
  r.bytes[0] = static_cast<uint8_t>(sig[0]);
  r.bytes[1] = static_cast<uint8_t>(sig[1]);
  for (auto [at, v] : fields) r.SetField(at, v);
  return std::string(reinterpret_cast<const char*>(r.bytes), HeaderSize);
}

// `length` bytes of 0x90 with each header written at its offset.
std::string FileOf(size_t length, std::initializer_list<std::pair<size_t, std::string>> parts) {
  std::string f(length, '\x90');
  for (const auto& [at, bytes] : parts) f.replace(at, bytes.size(), bytes);
  return f;
}

// The whole program on one file, started in the Hex view.
struct HeaderSession : Scenario {
  std::string file;
  explicit HeaderSession(const std::string& bytes) {
    file = dir.Write("prog.exe", bytes);
    console.Key(KeyEnter);  // Text -> Hex
  }
  // The window's text is 13 rows of 29 columns, and these two give its top left cell. The frame
  // lies one row above and below and two columns out on either side.
  int Top() { return p().screen.TopForHeight(13); }
  int Left() { return p().screen.LeftForWidth(29); }
  // Text of the header window's inner row `row` from column `col`.
  std::string Win(int row, int col = 0, int n = 29) { return console.RowText(Top() + row, Left() + col, n); }
  uint8_t WinAttr(int row, int col) { return console.AttrAt(Top() + row, Left() + col); }
  uint8_t Colour(zarn::Colour c) { return p().screen.colours[c]; }
  std::string KeyBar() { return console.RowText(p().screen.geo.lastRow); }
  // The ten labels of the key bar, joined.
  std::string Labels() {
    std::string all;
    for (int i = 0; i < 10; ++i)
      all += console.RowText(p().screen.geo.lastRow, p().screen.viewLeft + 1 + 8 * i, 6);
    return all;
  }
  bool Shows(const std::string& text) { return console.ScreenText().find(text) != std::string::npos; }
  std::string Bytes() const { return ReadFileBytes(file); }
  // Must come after all keys and checks of the session are queued, since Run plays them and
  // returns once F10 has ended the program.
  void Quit() {
    console.Key(KeyF(10));
    Run({file});
  }
};

// Reads a word stored low byte first: E8 01 gives 0x01E8. The casts to uint8_t keep a char of 0x80
// or more from being sign-extended into the high byte.
uint16_t Word(const std::string& s, size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(s[at]) | (static_cast<uint8_t>(s[at + 1]) << 8));
}

// The image starts at 0x20 paragraphs * 16 = 0x200 and the entry is (CS 1 + 0x20) * 16 + IP 0x10 =
// 0x220. Both lie inside the 0x400 bytes, so neither jump is clamped.
std::string Exe0x400() {
  return FileOf(0x400, {{0, Header({{hdr::LastPageBytes, 0x0100},
                                    {hdr::Pages, 0x0002},
                                    {hdr::Relocations, 0x0003},
                                    {hdr::Paragraphs, 0x0020},
                                    {hdr::MinMemory, 0x0010},
                                    {hdr::MaxMemory, 0xFFFF},
                                    {hdr::SS, 0x0030},
                                    {hdr::SP, 0x0200},
                                    {hdr::Checksum, 0xBEEF},
                                    {hdr::IP, 0x0010},
                                    {hdr::CS, 0x0001},
                                    {hdr::RelocTable, 0x001C},
                                    {hdr::Overlay, 0x0000}})}});
}

}  // namespace

// Opening records the paragraph count for a signature of either byte order at offset 0, and 0 in
// the other cases listed. The 28-byte case gives 0 although its header is complete: the file has
// to be longer than the header.
TEST(ExeHeader, ParagraphsAreRecordedAtOpening) {
  struct Case {
    const char* what;
    std::string bytes;
    uint16_t want;
  } cases[] = {
      {"MZ", FileOf(64, {{0, Header({{hdr::Paragraphs, 0x20}})}}), 0x20},
      {"ZM", FileOf(64, {{0, Header({{hdr::Paragraphs, 0x07}}, "ZM")}}), 0x07},
      {"no signature", FileOf(64, {{0, Header({{hdr::Paragraphs, 0x20}}, "PE")}}), 0},
      {"MZ not at 0", FileOf(64, {{4, Header({{hdr::Paragraphs, 0x20}})}}), 0},
      {"exactly 28 bytes", Header({{hdr::Paragraphs, 0x20}}), 0},
      {"short file", "MZ\x20", 0},
  };
  for (const Case& c : cases) {
    Scenario s;
    // A value no case expects, so a count of 0 proves that Open stored it and did not just leave
    // the field alone.
    s.p().headerParagraphs = 0x1234;
    s.Open(s.dir.Write("f.bin", c.bytes));
    EXPECT_EQ(s.p().headerParagraphs, c.want) << c.what;
  }
}

TEST(ExeHeader, EntryOffsetWrapsTheSegmentAt64K) {
  HeaderRecord r;
  r.SetField(hdr::CS, 0xFFF0);
  r.SetField(hdr::IP, 0x0100);
  r.SetField(hdr::Paragraphs, 0x20);
  // CS + paragraphs is cut to 16 bits before the shift: 0xFFF0 + 0x20 = 0x10010 becomes 0x0010,
  // and 0x0010 * 16 + 0x100 = 0x200.
  EXPECT_EQ(EntryOffset(r), 0x200u);
  r.SetField(hdr::CS, 0xFFFF);
  r.SetField(hdr::IP, 0xFFFF);
  r.SetField(hdr::Paragraphs, 0);
  EXPECT_EQ(EntryOffset(r), 0x10FFEFu);  // the sum is taken in 32 bits
}

TEST(HeaderView, ShowsTheFieldsAndJumpsToImageAndEntry) {
  HeaderSession h(Exe0x400());
  h.console.Then([&] { EXPECT_EQ(h.p().headerParagraphs, 0x20); });
  h.console.Key(KeyF(8));
  h.console.Then([&] {
    // Values are right-aligned to column 28: single fields start at column 25, the SS and CS
    // halves at column 20, and the eight digits of the computed entry point at column 21.
    const char* want[13] = {
        "Signature                4D5A", "Bytes on last page       0100", "Pages in file            0002",
        "Relocations              0003", "Paragraphs in header     0020", "Minimum memory           0010",
        "Maximum memory           FFFF", "SS:SP               0030:0200", "Checksum                 BEEF",
        "CS:IP               0001:0010", "Relocation table address 001C", "Overlay number           0000",
        ">Entry point         00000220"};
    for (int r = 0; r < 13; ++r) EXPECT_EQ(h.Win(r), want[r]) << "row " << r;
    // Empty title: an unbroken frame line.
    EXPECT_EQ(h.console.RowText(h.Top() - 1, h.Left() - 2, 33), "\xC9" + std::string(31, '\xCD') + "\xBB");
    EXPECT_EQ(h.console.RowText(h.Top() + 13, h.Left() - 2, 33), "\xC8" + std::string(31, '\xCD') + "\xBC");
    EXPECT_EQ(h.WinAttr(0, 25), h.Colour(Colour::dialog));
    EXPECT_EQ(h.WinAttr(12, 28), h.Colour(Colour::dialog));
    EXPECT_EQ(h.Labels(), "Info        Edit  Image Entry " + std::string(30, ' '));
    EXPECT_EQ(h.console.AttrAt(h.p().screen.geo.lastRow, h.p().screen.viewLeft + 1 + 8 * 9),
              h.Colour(Colour::keyLabelLit));
  });
  h.console.Key(KeyF(4));  // Image: 0x20 paragraphs
  h.console.Then([&] {
    EXPECT_EQ(h.p().pos.current, 0x200u);
    EXPECT_EQ(h.p().pos.screenTop, 0x200u);
    EXPECT_FALSE(h.Shows("Paragraphs in header"));
  });
  h.console.Keys({KeyF(8), KeyF(5)});  // no signature at 0x200: the header at 0 again
  h.console.Then([&] { EXPECT_EQ(h.p().pos.current, 0x220u); });
  h.console.Keys({KeyCtrlHome, KeyF(8), KeyF(7)});  // an unknown key beeps and stays
  h.console.Then([&] {
    EXPECT_EQ(h.console.beeps(), 1);
    EXPECT_TRUE(h.Shows("Paragraphs in header"));
  });
  h.console.Key(KeyEsc);  // closes without moving
  h.console.Then([&] {
    EXPECT_EQ(h.p().pos.current, 0u);
    EXPECT_FALSE(h.Shows("Paragraphs in header"));
  });
  h.console.Keys({KeyEnter, KeyF(8), KeyF(5)});  // the Code view shows the entry as its first line
  h.console.Then([&] {
    EXPECT_EQ(h.p().pos.current, 0x220u);
    EXPECT_EQ(h.p().pos.screenTop, 0x220u);
    EXPECT_EQ(h.Row(1).substr(2, 9), "00000220:");
  });
  h.Quit();
  EXPECT_EQ(h.Bytes(), Exe0x400());
  EXPECT_EQ(h.p().file.access, FileAccess::ReadOnly);
}

// The jump drops the high bits of the offset first and limits it to the last byte of the file
// second. Entry FFFF:0020 with no paragraphs is 0xFFFF0 + 0x20 = 0x100010 and becomes 0x10;
// limited first, it would end at 0x3FF. Entry 0100:0000 gives (0x100 + 0x20) * 16 = 0x1200, past
// the 0x400 bytes, so it does land on 0x3FF. An image of 0x1001 paragraphs is 0x10010 bytes in,
// which modulo 64K is 0x10.
TEST(HeaderView, ImageAndEntryAreClampedToTheFile) {
  struct Case {
    const char* what;
    uint16_t paragraphs, cs, ip;
    KeyCode key;
    uint32_t want;
  } cases[] = {
      {"entry with CS wrapping at 64K", 0x20, 0xFFF0, 0x0100, KeyF(5), 0x200},
      {"entry beyond the file", 0x20, 0x0100, 0x0000, KeyF(5), 0x3FF},
      {"entry above 0xFFFFF loses its high bits", 0x00, 0xFFFF, 0x0020, KeyF(5), 0x10},
      {"image beyond the file", 0x50, 0, 0, KeyF(4), 0x3FF},
      {"image size taken modulo 64K", 0x1001, 0, 0, KeyF(4), 0x10},
  };
  for (const Case& c : cases) {
    HeaderSession h(FileOf(
        0x400, {{0, Header({{hdr::Paragraphs, c.paragraphs}, {hdr::CS, c.cs}, {hdr::IP, c.ip}})}}));
    h.console.Keys({KeyF(8), c.key});
    h.Quit();
    EXPECT_EQ(h.p().pos.current, c.want) << c.what;
  }
}

TEST(HeaderView, EntryPointWrapExampleIsShown) {
  HeaderSession h(FileOf(0x400, {{0, Header({{hdr::Paragraphs, 0x20}, {hdr::CS, 0xFFF0}, {hdr::IP, 0x100}})}}));
  h.console.Key(KeyF(8));
  // The row must show the wrapped sum: without the cut to 16 bits, 0x10010 * 16 + 0x100 would read
  // 00100200.
  h.console.Then([&] { EXPECT_EQ(h.Win(12, 21, 8), "00000200"); });
  h.console.Key(KeyEsc);
  h.Quit();
}

// A signature under the cursor wins over the header at 0. Its offsets count from its own start:
// the window shows the entry as (0 + 4) * 16 + 8 = 0x48, while F4 goes to 0x100 + 0x40 = 0x140 and
// F5 to 0x100 + 0x48 = 0x148.
TEST(HeaderView, EmbeddedHeaderIsRelativeToTheCursor) {
  // The file's own header at 0 and a "ZM" executable embedded at 0x100.
  std::string bytes = FileOf(0x300, {{0, Header({{hdr::Paragraphs, 0x02}})},
                                     {0x100, Header({{hdr::Paragraphs, 0x04}, {hdr::IP, 0x08}}, "ZM")}});
  HeaderSession h(bytes);
  for (int i = 0; i < 16; ++i) h.console.Key(KeyDown);
  h.console.Key(KeyF(8));
  h.console.Then([&] {
    EXPECT_EQ(h.p().pos.current, 0x100u);
    EXPECT_EQ(h.Win(0, 25, 4), "5A4D");
    EXPECT_EQ(h.Win(4, 25, 4), "0004");
    EXPECT_EQ(h.Win(12, 21, 8), "00000048");
  });
  h.console.Key(KeyF(4));
  h.console.Then([&] { EXPECT_EQ(h.p().pos.current, 0x140u); });
  h.console.Keys({KeyUp, KeyUp, KeyUp, KeyUp, KeyF(8), KeyF(5)});
  h.console.Then([&] { EXPECT_EQ(h.p().pos.current, 0x148u); });
  // Back on the signature: write a new paragraph count into the embedded header.
  h.console.Keys({KeyUp, KeyUp, KeyUp, KeyUp});
  for (int i = 0; i < 8; ++i) h.console.Key(KeyLeft);
  h.console.Keys({KeyF(8), KeyF(3), KeyDown, KeyDown, KeyDown, KeyDown, '0', '0', '0', '9', KeyF(9)});
  h.console.Then([&] {
    Program& p = h.p();
    EXPECT_EQ(p.pos.current, 0x100u);
    EXPECT_EQ(p.headerParagraphs, 0x02);  // the file's own header is untouched
    // OpenForWrite only says that the file may be written; Updated says that it was.
    EXPECT_EQ(p.file.access, FileAccess::Updated);
    // Read from disk with the program still running: the write happens on F9, not at exit.
    EXPECT_EQ(Word(h.Bytes(), 0x108), 0x0009);
    // The Hex view shows the written bytes at once.
    int row = 1 + static_cast<int>((0x100 - p.pos.screenTop) / 16);
    EXPECT_EQ(h.Row(row).substr(13 + 3 * 8, 5), "09 00");
  });
  h.Quit();
  std::string want = bytes;
  want[0x108] = 0x09;
  EXPECT_EQ(h.Bytes(), want);
}

// A header needs all its 28 bytes inside the file. The embedded one starts at 0x30 and would end
// at 0x4C, past 0x40; its signature is found, so F8 reports the end instead of falling back to the
// complete header at 0.
TEST(HeaderView, FoundEndOfFile) {
  struct Case {
    const char* what;
    std::string bytes;
    int downs;  // cursor moves before F8
  } cases[] = {
      {"20-byte file", FileOf(20, {{0, "MZ"}}), 0},
      {"empty file", "", 0},
      {"embedded header reaching past the end", FileOf(0x40, {{0, Header({})}, {0x30, "MZ"}}), 3},
  };
  for (const Case& c : cases) {
    HeaderSession h(c.bytes);
    for (int i = 0; i < c.downs; ++i) h.console.Key(KeyDown);
    h.console.Key(KeyF(8));
    h.console.Then([&] { EXPECT_TRUE(h.Shows("Found end of file")) << c.what; });
    h.console.Key(KeyEsc);  // answers the message; no window is open
    h.console.Then([&] { EXPECT_FALSE(h.Shows("Signature")) << c.what; });
    h.Quit();
    EXPECT_EQ(h.Bytes(), c.bytes);
  }
}

TEST(HeaderView, HeaderReadError) {
  HeaderSession h(FileOf(0x100, {{0, Header({{hdr::Paragraphs, 2}})}}));
  // The file shrinks under the program: its length on record still allows a header.
  h.console.Then([&] { ASSERT_EQ(::truncate(h.file.c_str(), 10), 0); });
  // The length check passes on the recorded 0x100 bytes, so it is the read that fails, with 10
  // bytes where 28 are needed. That gets a different message from a file known to be short.
  h.console.Key(KeyF(8));
  h.console.Then([&] { EXPECT_TRUE(h.Shows("Header read error")); });
  h.console.Key(KeyEsc);
  h.console.Then([&] { EXPECT_FALSE(h.Shows("Signature")); });
  h.Quit();
}

// F2 fills both page fields from the file length in 512-byte pages: 1000 = 512 + 488 gives 2 pages
// with 0x1E8 bytes in the last, and 1024 gives 2 full pages, written as 0 rather than 0x200. The
// stale values 0x1234 and 0x0077 prove that both fields are replaced.
TEST(HeaderEdit, PagesFromTheFileLength) {
  struct Case {
    size_t length;
    uint16_t lastPage, pages;
    const char* shown;
  } cases[] = {{1000, 0x1E8, 2, "01E8"}, {1024, 0, 2, "0000"}};
  for (const Case& c : cases) {
    HeaderSession h(FileOf(c.length, {{0, Header({{hdr::LastPageBytes, 0x1234}, {hdr::Pages, 0x0077}})}}));
    h.console.Keys({KeyF(8), KeyF(3)});
    h.console.Then([&] {
      EXPECT_EQ(h.Labels(), "      Pages Undo  " + std::string(30, ' ') + "Update      ");
    });
    h.console.Key(KeyF(2));
    h.console.Then([&] {
      EXPECT_EQ(h.Win(1, 25, 4), c.shown);
      EXPECT_EQ(h.Win(2, 25, 4), "0002");
      EXPECT_EQ(h.WinAttr(2, 25), h.Colour(Colour::dialogBright));
    });
    h.console.Key(KeyEnter);
    h.Quit();
    std::string bytes = h.Bytes();
    ASSERT_EQ(bytes.size(), c.length);
    EXPECT_EQ(Word(bytes, 2), c.lastPage) << c.length;
    EXPECT_EQ(Word(bytes, 4), c.pages) << c.length;
  }
}

// Esc has two levels: during an edit it restores the values read from the file and returns to
// viewing, and only a second Esc closes the window.
TEST(HeaderEdit, TypingOverTheSignatureAndDroppingWithEsc) {
  std::string bytes = Exe0x400();
  HeaderSession h(bytes);
  h.console.Keys({KeyF(8), KeyF(3)});
  h.console.Then([&] {
    EXPECT_EQ(h.console.cursorRow(), h.Top());
    EXPECT_EQ(h.console.cursorCol(), h.Left() + 25);
  });
  h.console.Key('5');
  h.console.Then([&] {
    EXPECT_EQ(h.Win(0, 25, 4), "5D5A");
    EXPECT_EQ(h.WinAttr(0, 25), h.Colour(Colour::dialogBright));
    EXPECT_EQ(h.WinAttr(0, 28), h.Colour(Colour::dialogBright));
    EXPECT_EQ(h.WinAttr(1, 25), h.Colour(Colour::dialog));
    EXPECT_EQ(h.console.cursorCol(), h.Left() + 26);
    // F3 has already reopened the file for writing, though nothing is written before an update.
    EXPECT_EQ(h.p().file.access, FileAccess::OpenForWrite);
  });
  h.console.Key(KeyF(7));
  h.console.Then([&] { EXPECT_EQ(h.console.beeps(), 1); });
  // The last digit of a field moves on to the next field.
  h.console.Keys({'d', '5', 'B'});
  // Typing resumed on the second digit, so d, 5 and B finish the field. Lower-case digits are
  // accepted and shown in upper case.
  h.console.Then([&] {
    EXPECT_EQ(h.Win(0, 25, 4), "5D5B");
    EXPECT_EQ(h.console.cursorRow(), h.Top() + 1);
    EXPECT_EQ(h.console.cursorCol(), h.Left() + 25);
  });
  h.console.Key(KeyEsc);  // drops the changes; the window stays
  h.console.Then([&] {
    EXPECT_EQ(h.Win(0, 25, 4), "4D5A");
    EXPECT_EQ(h.WinAttr(0, 25), h.Colour(Colour::dialog));
    EXPECT_FALSE(h.console.cursorVisible());
  });
  h.console.Key(KeyEsc);
  h.Quit();
  EXPECT_EQ(h.Bytes(), bytes);
  EXPECT_EQ(h.p().headerParagraphs, 0x20);
}

TEST(HeaderEdit, UndoNavigationAndTheEntryPoint) {
  std::string bytes = Exe0x400();
  HeaderSession h(bytes);
  h.console.Keys({KeyF(8), KeyF(3), KeyDown, KeyDown, '7', '7'});  // pages 0002 -> 7702
  h.console.Then([&] { EXPECT_EQ(h.Win(2, 25, 4), "7702"); });
  h.console.Key(KeyF(3));  // Undo restores the field and moves to the next
  h.console.Then([&] {
    EXPECT_EQ(h.Win(2, 25, 4), "0002");
    EXPECT_EQ(h.WinAttr(2, 25), h.Colour(Colour::dialog));
    EXPECT_EQ(h.console.cursorRow(), h.Top() + 3);
    EXPECT_EQ(h.console.cursorCol(), h.Left() + 25);
  });
  // Right and Left stop at the field's ends; Up stops at the signature.
  h.console.Keys({KeyRight, KeyRight, KeyRight, KeyRight, 'E'});
  h.console.Then([&] {
    EXPECT_EQ(h.Win(3, 25, 4), "000E");
    EXPECT_EQ(h.console.cursorRow(), h.Top() + 4);
  });
  h.console.Keys({KeyUp, KeyUp, KeyUp, KeyUp, KeyUp, KeyUp, KeyLeft});
  h.console.Then([&] {
    EXPECT_EQ(h.console.cursorRow(), h.Top());
    EXPECT_EQ(h.console.cursorCol(), h.Left() + 25);
  });
  // SP comes before SS, IP before CS; changing CS moves the entry point.
  for (int i = 0; i < 8; ++i) h.console.Key(KeyTab);
  // Six tabs from the signature reach Maximum memory, the seventh SP at column 25 and the eighth
  // SS at column 20. Three more will pass Checksum and IP to reach CS.
  h.console.Then([&] {
    EXPECT_EQ(h.console.cursorRow(), h.Top() + 7);
    EXPECT_EQ(h.console.cursorCol(), h.Left() + 20);
  });
  h.console.Keys({KeyTab, KeyTab, KeyTab, '0', '0', '0', '2'});  // CS 0001 -> 0002
  h.console.Then([&] {
    EXPECT_EQ(h.Win(9, 20, 9), "0002:0010");
    EXPECT_EQ(h.WinAttr(9, 20), h.Colour(Colour::dialogBright));
    EXPECT_EQ(h.WinAttr(9, 25), h.Colour(Colour::dialog));
    // The entry point follows at once, (2 + 0x20) * 16 + 0x10 = 0x230, and turns bright too,
    // although the cursor cannot be moved onto it.
    EXPECT_EQ(h.Win(12, 21, 8), "00000230");
    EXPECT_EQ(h.WinAttr(12, 21), h.Colour(Colour::dialogBright));
    EXPECT_EQ(h.console.cursorRow(), h.Top() + 10);
  });
  for (int i = 0; i < 5; ++i) h.console.Key(KeyDown);  // stops at the overlay number
  h.console.Then([&] { EXPECT_EQ(h.console.cursorRow(), h.Top() + 11); });
  h.console.Keys({KeyShiftTab, KeyF(3)});  // Undo on an unchanged field
  h.console.Key(KeyF(9));
  h.console.Then([&] { EXPECT_FALSE(h.Shows("Paragraphs in header")); });
  h.Quit();
  std::string want = bytes;
  want[6] = 0x0E;
  want[0x16] = 0x02;
  EXPECT_EQ(h.Bytes(), want);
}

// Writing the header at offset 0 must also refresh headerParagraphs, on which far-call targets and
// the start of the Refer scan depend.
TEST(HeaderEdit, UpdateAtZeroMovesFarTargetsAndReferStart) {
  // Header of 2 paragraphs; the load image holds
  //   0x20: jmp short 0x50          (only found by Refer when it starts at 0x20)
  //   0x30: call far 0000:0010      (target (0 + paragraphs) * 16 + 0x10)
  //   0x35: jmp short 0x50
  std::string bytes = FileOf(0x60, {{0, Header({{hdr::Paragraphs, 0x02}})},
                                    {0x1C, std::string(4, '\0')},
                                    {0x20, "\xEB\x2E"},
                                    {0x30, std::string("\x9A\x10\x00\x00\x00\xEB\x19", 7)}});
  HeaderSession h(bytes);
  h.console.Keys({KeyF(8), KeyF(3), KeyTab, KeyTab, KeyTab, KeyTab, '0', '0', '0', '3', KeyEnter});
  h.console.Then([&] {
    EXPECT_EQ(h.p().headerParagraphs, 3);
    EXPECT_EQ(h.Row(1).substr(13, 29), "4D 5A 00 00-00 00 00 00-03 00");
  });
  h.console.Keys({KeyEnter, KeyF(8), KeyF(4)});  // Code view, Image: 0x30
  h.console.Then([&] {
    EXPECT_EQ(h.p().pos.screenTop, 0x30u);
    EXPECT_NE(h.Row(1).find("0000:0010"), std::string::npos) << h.Row(1);
  });
  // The target is (0 + 3) * 16 + 0x10 = 0x40; the old count of 2 would lead to 0x30.
  h.console.Key('1');  // follow the far call's label
  h.console.Then([&] { EXPECT_EQ(h.p().pos.current, 0x40u); });
  h.console.Keys({'0', '2'});  // back, then follow the jump at 0x35 to 0x50
  h.console.Then([&] { EXPECT_EQ(h.p().pos.current, 0x50u); });
  // The jump at 0x20 also leads to 0x22 + 0x2E = 0x50, and a scan from the old start would stop
  // there first. From 0x30 the first match is the one at 0x35, with 0x37 + 0x19 = 0x50.
  h.console.Key(KeyF(6));  // Refer starts at the new image start 0x30
  h.console.Then([&] { EXPECT_EQ(h.p().pos.current, 0x35u); });
  h.Quit();
  EXPECT_EQ(Word(h.Bytes(), 8), 3);
}

// The reopening happens on F3, before a field can be changed, so a refusal leaves the window in
// viewing mode with no edit to lose.
TEST(HeaderEdit, AFileThatCannotBeMadeWritableKeepsTheWindowOpen) {
  std::string bytes = Exe0x400();
  HeaderSession h(bytes);
  h.console.Key(KeyF(8));
  h.console.Then([&] {
    // Put a directory where the file was: it cannot be reopened for writing.
    ::unlink(h.file.c_str());
    ::mkdir(h.file.c_str(), 0755);
  });
  h.console.Key(KeyF(3));
  h.console.Then([&] { EXPECT_TRUE(h.Shows("Read-only mode")); });
  h.console.Key(KeyEsc);  // answers the message
  h.console.Then([&] {
    EXPECT_EQ(h.Win(4), "Paragraphs in header     0020");
    EXPECT_NE(h.KeyBar().find("Image"), std::string::npos);
    EXPECT_EQ(h.p().file.access, FileAccess::ReadOnly);
  });
  h.console.Key(KeyF(4));  // the window still works
  h.console.Then([&] { EXPECT_EQ(h.p().pos.current, 0x200u); });
  h.Quit();
}

// The write comes first; headerParagraphs, the view buffer and the screen may change only after it
// succeeds. The window closes all the same, and the typed 0009 is lost.
TEST(HeaderEdit, AFailedWriteChangesNeitherTheFileNorTheViews) {
  std::string bytes = Exe0x400();
  HeaderSession h(bytes);
  h.console.Keys({KeyF(8), KeyF(3)});
  h.console.Then([&] {
    // The handle reopened for writing turns read-only under the program.
    int ro = ::open(h.file.c_str(), O_RDONLY);
    // ASSERT inside a lambda leaves just the lambda, so a failure here is recorded but the rest of
    // the script still runs.
    ASSERT_GE(ro, 0);
    // dup2 swaps what stands behind the same descriptor number: the program still has OpenForWrite
    // on record, and its write fails.
    ASSERT_GE(::dup2(ro, h.p().file.handle), 0);
    ::close(ro);
  });
  h.console.Keys({KeyDown, KeyDown, KeyDown, KeyDown, '0', '0', '0', '9', KeyF(9)});
  h.console.Then([&] {
    EXPECT_TRUE(h.Shows("Header write error"));
  });
  h.console.Key(KeyEsc);  // answers the message; the window is gone
  h.console.Then([&] {
    Program& p = h.p();
    EXPECT_FALSE(h.Shows("Paragraphs in header"));
    EXPECT_EQ(p.headerParagraphs, 0x20);
    EXPECT_EQ(p.file.access, FileAccess::OpenForWrite);
    EXPECT_EQ(BufferPointer(p, 8)[0], 0x20);
    EXPECT_EQ(h.Row(1).substr(13 + 3 * 8, 5), "20 00");
  });
  h.Quit();
  EXPECT_EQ(h.Bytes(), bytes);
}

// F1 and Alt-H open on top of the header window. Esc closes just the topmost one, so the header
// text must be back after each, and the third Esc closes the header window itself.
TEST(HeaderView, InfoAndHelpKeepTheWindow) {
  HeaderSession h(Exe0x400());
  h.console.Keys({KeyF(8), KeyF(1)});
  h.console.Then([&] { EXPECT_TRUE(h.Shows("Filename:")); });
  h.console.Key(KeyEsc);
  h.console.Then([&] { EXPECT_EQ(h.Win(0), "Signature                4D5A"); });
  h.console.Key(KeyAltH);
  h.console.Key(KeyEsc);
  h.console.Then([&] { EXPECT_EQ(h.Win(0), "Signature                4D5A"); });
  h.console.Key(KeyEsc);
  h.Quit();
}

}  // namespace zarn::test
