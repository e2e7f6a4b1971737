/*
 * Checks how a PE header is located through the DOS header and parsed, for both PE32 and PE32+
 * images. SoundPe supplies an image that parses without problems, and the tests either compare the
 * parsed fields with what went into the builder or patch a copy of the bytes and look for the
 * expected problem text. A damaged header must still yield the parts that can be read, so the
 * malformed cases also check how many directories and sections survive. The patches use fixed
 * offsets and rely on the layout of SoundPe.
 */
#include "exeheader/image/pe_header.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "exeheader/image_builders.h"
#include "exeheader/image/pe_names.h"

namespace zarn::test {

namespace {

// The malformed cases count on these values: two sections that do not overlap, 16 directories
// after building, and an image that ends at RVA 3000h. Changing them can turn a case's single
// fault into several, or into none.
PeBuilder SoundPe(bool plus) {
  PeBuilder b;
  b.plus = plus;
  b.machine = plus ? 0x8664 : 0x14C;
  b.characteristics = plus ? 0x0022 : 0x0102;
  // The PE32+ base needs more than 32 bits, so a parser that reads only the low half gives
  // 40000000h and fails the comparison.
  b.imageBase = plus ? 0x140000000ull : 0x400000;
  b.sections.push_back({".text", 0x1000, 0x30, Bytes(0x30, 0xC3), 0x60000020});
  b.sections.push_back({".data", 0x2000, 0x100, Bytes(0x10, 0x11), 0xC0000040});
  b.directories.push_back({1, {0x2000, 0x28}});  // imports
  return b;
}

// Goes straight to the given offset without FindPeHeader, so a test can parse at a place the DOS
// header does not point to.
PeHeader Parse(const Bytes& image, uint64_t at) {
  MemoryImageReader r(image);
  return ParsePeHeader(r, at);
}

std::vector<std::string> SectionNames(const PeHeader& h) {
  std::vector<std::string> out;
  for (const PeSection& s : h.sections) out.push_back(s.name);
  return out;
}

}  // namespace

TEST(PeHeader, ReadsPe32AndPe32Plus) {
  for (bool plus : {false, true}) {
    SCOPED_TRACE(plus ? "PE32+" : "PE32");
    const PeBuilder b = SoundPe(plus);
    const Bytes image = b.Build();
    MemoryImageReader r(image);
    ASSERT_EQ(FindPeHeader(r), b.lfanew);
    const PeHeader h = ParsePeHeader(r, b.lfanew);
    EXPECT_TRUE(h.present);
    EXPECT_EQ(h.problems.list, std::vector<std::string>{});
    EXPECT_EQ(h.machine, b.machine);
    EXPECT_EQ(h.characteristics, b.characteristics);
    EXPECT_EQ(h.magic, plus ? 0x20B : 0x10B);
    EXPECT_EQ(h.plus, plus);
    EXPECT_EQ(h.imageBase, b.imageBase);
    EXPECT_EQ(h.entryRva, 0x1000u);
    EXPECT_EQ(h.subsystem, 3);
    EXPECT_EQ(h.sectionAlignment, 0x1000u);
    EXPECT_EQ(h.fileAlignment, 0x200u);
    // .data ends at 2000h + 100h = 2100h, which rounds up to 3000h with the section alignment of
    // 1000h.
    EXPECT_EQ(h.imageSize, 0x3000u);
    EXPECT_EQ(h.headersSize, 0x200u);
    // An ASSERT, because the next lines index the list. The builder was given one directory, yet
    // all 16 slots are present.
    ASSERT_EQ(h.directories.size(), 16u);
    EXPECT_EQ(h.directories[1].rva, 0x2000u);
    EXPECT_EQ(h.directories[1].size, 0x28u);
    EXPECT_EQ(SectionNames(h), (std::vector<std::string>{".text", ".data"}));
    EXPECT_EQ(h.sections[1].virtualAddress, 0x2000u);
    EXPECT_EQ(h.sections[1].virtualSize, 0x100u);
    // The 10h data bytes are padded to the file alignment of 200h, while the virtual size stays at
    // the 100h that was asked for.
    EXPECT_EQ(h.sections[1].rawSize, 0x200u);
    EXPECT_EQ(h.sections[1].rawOffset, 0x400u);
    EXPECT_EQ(h.VirtualAddress(h.entryRva), b.imageBase + 0x1000);
  }
}

TEST(PeHeader, NamesOfValues) {
  EXPECT_STREQ(PeMachineName(0x8664), "x86-64");
  EXPECT_STREQ(PeMachineName(0x14C), "i386");
  // A value without a name gives null instead of a placeholder text, so callers have to test for
  // it before printing.
  EXPECT_EQ(PeMachineName(0xAA64), nullptr);
  EXPECT_STREQ(PeSubsystemName(2), "Windows GUI");
  EXPECT_STREQ(PeDirectoryName(0), "Export");
  EXPECT_STREQ(PeDirectoryName(12), "Import address table");
  EXPECT_EQ(PeDirectoryName(16), nullptr);
  // Names come in order from the lowest bit up: 2122h is 2h + 20h + 100h + 2000h. A set bit that
  // has no name is still listed, by its number, as 40h shows with "bit 6".
  EXPECT_EQ(PeCharacteristicNames(0x2122),
            (std::vector<std::string>{"Executable", "Large address aware", "32-bit machine", "DLL"}));
  EXPECT_EQ(PeCharacteristicNames(0x0040), (std::vector<std::string>{"bit 6"}));
  EXPECT_EQ(PeDllCharacteristicNames(0x0160),
            (std::vector<std::string>{"High entropy addresses", "Dynamic base", "NX compatible"}));
  // One letter for each flag: 20h is C, 20000000h X and 40000000h R; in the next value 80h is U
  // and 80000000h W.
  EXPECT_EQ(PeSectionFlagLetters(0x60000020), "CRX");
  EXPECT_EQ(PeSectionFlagLetters(0xC0000080), "URW");
}

// The offsets sit on the edges of the fields: 3Eh bytes cut the 4-byte e_lfanew at 3Ch in half,
// and 82h bytes leave two of the four signature bytes at 80h. FFFFFFF0h plus the 24 bytes up to
// the optional header would wrap to 8 in 32 bits.
TEST(PeHeader, FoundOnlyThroughTheDosHeader) {
  const Bytes sound = SoundPe(false).Build();
  struct Case {
    const char* what;
    std::function<void(Bytes&)> change;
    bool found;
  } cases[] = {
      {"sound", [](Bytes&) {}, true},
      {"ZM", [](Bytes& b) { PutText(b, 0, "ZM"); }, true},
      {"no DOS signature", [](Bytes& b) { PutText(b, 0, "XY"); }, false},
      {"e_lfanew past the end", [](Bytes& b) { Put(b, 0x3C, 0xFFFFFFF0, 4); }, false},
      {"e_lfanew at DOS code", [](Bytes& b) { Put(b, 0x3C, 0x40, 4); }, false},
      {"signature cut by the end", [](Bytes& b) { b.resize(0x82); }, false},
      {"shorter than a DOS header", [](Bytes& b) { b.resize(0x3E); }, false},
  };
  for (const Case& c : cases) {
    Bytes image = sound;
    c.change(image);
    MemoryImageReader r(image);
    EXPECT_EQ(FindPeHeader(r).has_value(), c.found) << c.what;
  }
  MemoryImageReader r(sound);
  // Offset 40h is inside the file but holds no signature, so parsing there must report the problem
  // and leave present false.
  const PeHeader h = ParsePeHeader(r, 0x40);
  EXPECT_FALSE(h.present);
  EXPECT_TRUE(h.problems.Has("PE signature missing"));
}

TEST(PeHeader, LongSectionNamesComeFromTheStringTable) {
  PeBuilder b = SoundPe(false);
  // A slash and a decimal number stand for an offset into the string table. Its first 4 bytes are
  // its own size, so /4 names the first string.
  b.sections[1].name = "/4";
  Bytes image = b.Build();
  const size_t symbols = image.size();
  Put(image, b.lfanew + 12, symbols, 4);  // the COFF symbol table: 2 entries of 18 bytes
  Put(image, b.lfanew + 16, 2, 4);
  // The string table has no pointer of its own; it starts right after the symbols, here 2 * 18 =
  // 36 bytes on.
  Put(image, symbols + 36, 20, 4);  // the string table's size, then its strings
  PutText(image, symbols + 40, std::string(".debug_info") + '\0');
  EXPECT_EQ(SectionNames(Parse(image, b.lfanew)), (std::vector<std::string>{".text", ".debug_info"}));
}

TEST(PeHeader, MalformedHeadersShowWhatCanBeRead) {
  struct Case {
    const char* what;
    bool plus;
    std::function<void(const PeBuilder&, Bytes&)> spoil;
    std::string problem;
    size_t directories, sections;  // still read (Any: as many as the file holds)
  };
  // The largest size_t cannot be a real count, so it can mark the cases whose section count is not
  // checked.
  constexpr size_t Any = ~size_t{0};
  // The signature takes 4 bytes and the COFF header 20, so the optional header starts 24 bytes
  // after the signature. Fixed offsets are enough because each case starts from SoundPe.
  const uint32_t pe = 0x80, coff = pe + 4, opt = pe + 24;
  auto field = [](uint32_t at, uint64_t v, int n) { return [=](const PeBuilder&, Bytes& b) { Put(b, at, v, n); }; };
  // A section header takes 40 bytes; the cases patch its virtual address at 12 and its raw data
  // offset at 20.
  auto section = [](int i, size_t at, uint32_t v) {
    return [=](const PeBuilder& p, Bytes& b) { Put(b, p.SectionTableAt() + 40 * i + at, v, 4); };
  };
  // The directories start 96 bytes into a PE32 optional header and 112 into a PE32+ one, 8 bytes
  // each. So a PE32+ size of 112 + 32 leaves room for 4, and a PE32 header cut after 100 bytes has
  // none complete. Cutting the section table after 60 bytes leaves one whole entry of 40.
  const Case cases[] = {
      {"cut in the COFF header", false, [](const PeBuilder&, Bytes& b) { b.resize(0x80 + 14); },
       "COFF header truncated", 0, 0},
      {"no optional header", false, field(coff + 16, 0, 2), "Optional header missing", 0, 2},
      {"unknown magic", false, field(opt, 0x999, 2), "Unknown optional header magic", 0, 2},
      {"optional header of 64 bytes", false, field(coff + 16, 64, 2), "Optional header size too small", 0, 2},
      {"PE32+ header of 100 bytes", true, field(coff + 16, 100, 2), "Optional header size too small", 0, Any},
      {"4096 directories", false, field(opt + 92, 4096, 4), "Too many data directories", 16, 2},
      {"directories past the header", true, field(coff + 16, 112 + 32, 2),
       "Data directories past the optional header", 4, 2},
      {"cut in the optional header", false, [](const PeBuilder&, Bytes& b) { b.resize(0x80 + 24 + 100); },
       "Optional header truncated", 0, 0},
      {"65535 sections", false, field(coff + 2, 0xFFFF, 2), "Too many sections", 16, Any},
      {"section table cut", false, [](const PeBuilder& p, Bytes& b) { b.resize(p.SectionTableAt() + 60); },
       "Section table past the end of the file", 16, 1},
      {"section data past the end", false, section(1, 20, 0x100000), "Section data past the end of the file", 16, 2},
      {"sections overlap", false, section(1, 12, 0x1010), "Overlapping sections", 16, 2},
      {"section outside the image", true, section(1, 12, 0x90000), "Section outside the image", 16, 2},
      {"entry outside", false, field(opt + 16, 0x9000, 4), "Entry point outside every section", 16, 2},
      {"alignment 1001h", false, field(opt + 32, 0x1001, 4), "Alignment not a power of two", 16, 2},
      {"headers past the end", false, field(opt + 60, 0x100000, 4), "Headers past the end of the file", 16, 2},
      {"import directory outside", false, field(opt + 96 + 8, 0xFFFFFF00, 4), "Data directory outside the image",
       16, 2},
      {"certificate past the end", false,
       [](const PeBuilder& p, Bytes& b) {
         // This directory's address is a file offset, not an RVA. 500h itself lies within the
         // file, so it is the end, 500h + 1000h = 1500h, that goes too far.
         Put(b, p.DirectoryAt(4), 0x500, 4);
         Put(b, p.DirectoryAt(4) + 4, 0x1000, 4);
       },
       "Certificate table past the end of the file", 16, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const PeBuilder b = SoundPe(c.plus);
    Bytes image = b.Build();
    c.spoil(b, image);
    const PeHeader h = Parse(image, pe);
    // Holds for every case, since none of them damages the signature: a broken header is still a
    // present one.
    EXPECT_TRUE(h.present);
    EXPECT_TRUE(h.problems.Has(c.problem)) << testing::PrintToString(h.problems.list);
    EXPECT_EQ(h.directories.size(), c.directories);
    if (c.sections != Any) {
      EXPECT_EQ(h.sections.size(), c.sections);
    }
  }
}

}  // namespace zarn::test
