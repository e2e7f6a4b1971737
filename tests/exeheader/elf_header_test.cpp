/*
 * Checks ParseElfHeader on ELF images built in memory: sound ones must be read exactly, damaged
 * ones as far as their bytes allow. SoundElf gives a description that raises no problems; a test
 * changes it before Build or patches the built bytes, then parses them through a
 * MemoryImageReader. Patch positions come from the builder or from the fixed record sizes of the
 * 32-bit or 64-bit layout, so a patch fits only the width it was written for. Two short tests
 * cover the names of numeric values and input without the ELF magic.
 */
#include "exeheader/image/elf_header.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "exeheader/image/elf_names.h"
#include "exeheader/image_builders.h"

namespace zarn::test {

namespace {

// A small executable: code, data and .bss in two loaded segments.
ElfBuilder SoundElf(int bits = 64, bool big = false) {
  ElfBuilder e;
  e.bits = bits;
  e.big = big;
  e.entry = 0x401000;
  // Section flags count write as 1, allocate as 2 and execute as 4, so 6 is loaded code here,
  // while the segment flags below count execute as 1, write as 2 and read as 4, so 6 there is
  // readable and writable data.
  e.Add({.name = ".text", .flags = 6, .address = 0x401000, .data = Bytes(0x40, 0x90), .offset = 0x1000});
  e.Add({.name = ".data", .flags = 3, .address = 0x402000, .data = Bytes(0x10, 0x11), .offset = 0x1040});
  e.Add({.name = ".bss", .type = 8, .flags = 3, .address = 0x402010, .data = {}, .size = 0x100});
  e.segments.push_back({.type = 1, .flags = 5, .offset = 0x1000, .address = 0x401000, .fileSize = 0x40, .memSize = 0x40});
  // The memory size is the 0x10 file bytes of .data plus the 0x100 bytes of .bss, which has an
  // address but takes no room in the file.
  e.segments.push_back({.type = 1, .flags = 6, .offset = 0x1040, .address = 0x402000, .fileSize = 0x10, .memSize = 0x110});
  return e;
}

// Keeps table order, so a comparison also checks each section's index; the null section 0
// contributes an empty name.
std::vector<std::string> Names(const ElfHeader& h) {
  std::vector<std::string> out;
  for (const ElfSection& s : h.sections) out.push_back(s.name);
  return out;
}

}  // namespace

TEST(ElfHeader, ReadsBothClassesAndByteOrders) {
  for (auto [bits, big] : {std::pair{64, false}, std::pair{32, false}, std::pair{32, true}, std::pair{64, true}}) {
    SCOPED_TRACE(std::to_string(bits) + (big ? " big-endian" : " little-endian"));
    ElfBuilder e = SoundElf(bits, big);
    // A 16-bit value that shows a wrong byte order: 20 is 0x0014 and would come back as 0x1400 if
    // its bytes were swapped.
    e.machine = big ? 20 : (bits == 64 ? 62 : 3);
    const Bytes image = e.Build();
    MemoryImageReader r(image);
    const ElfHeader h = ParseElfHeader(r);
    EXPECT_TRUE(h.present);
    EXPECT_EQ(h.bits, bits);
    EXPECT_EQ(h.bigEndian, big);
    EXPECT_EQ(h.type, elf::TypeExecutable);
    EXPECT_EQ(h.machine, e.machine);
    EXPECT_EQ(h.entry, 0x401000u);
    EXPECT_EQ(h.problems.list, std::vector<std::string>{});
    ASSERT_EQ(h.segments.size(), 2u);
    EXPECT_EQ(h.segments[1].offset, 0x1040u);
    EXPECT_EQ(h.segments[1].address, 0x402000u);
    EXPECT_EQ(h.segments[1].fileSize, 0x10u);
    EXPECT_EQ(h.segments[1].memSize, 0x110u);
    EXPECT_EQ(h.segments[1].flags, 6u);
    // Build adds the null section in front and .shstrtab at the end, so the three sections of
    // SoundElf have indexes 1 to 3, which the checks below rely on.
    EXPECT_EQ(Names(h), (std::vector<std::string>{"", ".text", ".data", ".bss", ".shstrtab"}));
    EXPECT_EQ(h.sections[3].type, elf::SectionNobits);
    EXPECT_EQ(h.sections[3].size, 0x100u);
    EXPECT_EQ(h.sections[1].flags, 6u);
  }
}

TEST(ElfHeader, NamesOfValues) {
  EXPECT_STREQ(ElfMachineName(62), "x86-64");
  EXPECT_STREQ(ElfMachineName(3), "i386");
  // A number without a name gives a null pointer, so a caller has to test the result before
  // printing it.
  EXPECT_EQ(ElfMachineName(183), nullptr);
  EXPECT_STREQ(ElfTypeName(3), "shared object");
  EXPECT_STREQ(ElfSegmentTypeName(0x6474E551), "GNU_STACK");
  EXPECT_STREQ(ElfSectionTypeName(11), "DYNSYM");
  // Section letters come out in a fixed order whatever the order of the bits, and segment letters
  // keep a dash for a missing permission, here write.
  EXPECT_EQ(ElfSectionFlagLetters(0x2 | 0x4 | 0x1), "WAX");
  EXPECT_EQ(ElfSegmentFlagLetters(4 | 1), "R-E");
}

TEST(ElfHeader, PaddedEntriesAndExtendedCountsAreRead) {
  // Entries larger than the records they hold, and the section count and
  // name table index kept in section 0.
  ElfBuilder e = SoundElf(32);
  Bytes image = e.Build();
  const uint64_t shoff = e.sectionHeaders;
  const uint16_t count = 5, names = 4;
  // A count of 0 and a name index of 0xFFFF are the ELF escapes that send the reader to section 0;
  // the real values are 5 headers with the names in the last one, index 4.
  Put(image, e.ShnumAt(), 0, 2);
  Put(image, e.ShstrndxAt(), 0xFFFF, 2);
  Put(image, shoff + 20, count, 4);  // sh_size of section 0
  Put(image, shoff + 24, names, 4);  // sh_link of section 0
  // Program headers re-laid 48 bytes apart at the end of the file.
  const size_t phoff = image.size();
  // A 32-bit file header takes 52 bytes and each program header 32, so entry i is copied from 52 +
  // 32 * i. A reader stepping by 32 instead of 48 would take the second entry from the padding.
  for (int i = 0; i < 2; ++i)
    for (int k = 0; k < 32; ++k) Put(image, phoff + 48 * i + k, image[52 + 32 * i + k], 1);
  // Entry 1 ends at byte 79 of the new table; this write extends the image to byte 95, so that
  // both 48-byte entries lie wholly inside the file.
  Put(image, phoff + 48 * 2 - 1, 0, 1);
  Put(image, e.PhoffAt(), phoff, 4);
  Put(image, e.PhentsizeAt(), 48, 2);
  MemoryImageReader r(image);
  const ElfHeader h = ParseElfHeader(r);
  EXPECT_EQ(h.problems.list, std::vector<std::string>{});
  EXPECT_EQ(Names(h), (std::vector<std::string>{"", ".text", ".data", ".bss", ".shstrtab"}));
  ASSERT_EQ(h.segments.size(), 2u);
  EXPECT_EQ(h.segments[1].memSize, 0x110u);
}

TEST(ElfHeader, MalformedHeadersShowWhatCanBeRead) {
  struct Case {
    const char* what;
    // Gets the builder for field positions and the finished image to damage; the builder is not
    // built again afterwards.
    std::function<void(ElfBuilder&, Bytes&)> spoil;
    std::string problem;
    size_t segments, sections;  // how many are still read (Any: as many as the file holds)
  };
  auto set = [](size_t (ElfBuilder::*field)() const, uint64_t v, int n) {
    // Captures by value, because the returned function runs in the loop below, after the helper's
    // own parameters are gone.
    return [=](ElfBuilder& e, Bytes& b) { Put(b, (e.*field)(), v, n); };
  };
  // Section i's header field at `at` (64-bit layout).
  auto section = [](int i, size_t at, uint64_t v, int n) {
    return [=](ElfBuilder& e, Bytes& b) { Put(b, e.sectionHeaders + 64 * i + at, v, n); };
  };
  auto segment = [](int i, size_t at, uint64_t v) {
    // Program headers follow the 64-byte file header directly, 56 bytes each; within one, 8 is the
    // file offset, 16 the address and 40 the memory size.
    return [=](ElfBuilder&, Bytes& b) { Put(b, 64 + 56 * i + at, v, 8); };
  };
  constexpr size_t Any = ~size_t{0};
  // Damage that hides the layout, such as an unknown class or byte order, leaves nothing to read,
  // while a bad version or a single bad field keeps the rest. The section headers end the file:
  // five take 320 bytes, so cutting 10 leaves four whole ones.
  const Case cases[] = {
      {"cut inside the header", [](ElfBuilder&, Bytes& b) { b.resize(40); }, "File header truncated", 0, 0},
      {"cut inside the ident", [](ElfBuilder&, Bytes& b) { b.resize(9); }, "File header truncated", 0, 0},
      {"class 3", [](ElfBuilder&, Bytes& b) { b[4] = 3; }, "Unknown ELF class", 0, 0},
      {"byte order 0", [](ElfBuilder&, Bytes& b) { b[5] = 0; }, "Unknown byte order", 0, 0},
      {"version 0", [](ElfBuilder&, Bytes& b) { b[6] = 0; }, "Unknown ELF version", 2, 5},
      {"section headers past the end", set(&ElfBuilder::ShoffAt, 1ull << 40, 8),
       "Section headers past the end of the file", 2, 0},
      {"section headers cut by the end", [](ElfBuilder&, Bytes& b) { b.resize(b.size() - 10); },
       "Section headers past the end of the file", 2, 4},
      {"section count too large", set(&ElfBuilder::ShnumAt, 0xFFFE, 2), "Section headers past the end of the file",
       2, 5},
      {"extended section count absurd",
       [](ElfBuilder& e, Bytes& b) {
         // A zero count makes the reader use the size field of section 0, at byte 32 of a 64-bit
         // header, which the next line sets to 2^40.
         Put(b, e.ShnumAt(), 0, 2);
         Put(b, e.sectionHeaders + 32, 1ull << 40, 8);
       },
       "Too many section headers", 2, 5},
      {"section header size 10", set(&ElfBuilder::ShentsizeAt, 10, 2), "Section header size too small", 2, 0},
      {"section header offset 0", set(&ElfBuilder::ShoffAt, 0, 8), "Section header offset missing", 2, 0},
      {"program headers past the end", set(&ElfBuilder::PhoffAt, ~0ull - 8, 8),
       "Program headers past the end of the file", 0, 5},
      {"program header count 0xFFFF", set(&ElfBuilder::PhnumAt, 0xFFFF, 2), "Too many program headers", Any, 5},
      {"program header size 8", set(&ElfBuilder::PhentsizeAt, 8, 2), "Program header size too small", 0, 5},
      {"no name table", set(&ElfBuilder::ShstrndxAt, 0, 2), "No section name string table", 2, 5},
      {"name table index 200", set(&ElfBuilder::ShstrndxAt, 200, 2), "Section name string table index out of range",
       2, 5},
      {"name table past the end", section(4, 24, 1ull << 33, 8), "Section name string table past the end of the file",
       2, 5},
      {"name table is code", set(&ElfBuilder::ShstrndxAt, 1, 2), "Section name table is not a string table", 2, 5},
      {"name outside the table", section(2, 0, 0x7FFFFFFF, 4), "Section name outside the string table", 2, 5},
      {"section past the end", section(1, 32, 1ull << 20, 8), "Section past the end of the file", 2, 5},
      {"sections overlap", section(2, 24, 0x1020, 8), "Overlapping sections", 2, 5},
      {"section address wraps", section(1, 16, ~0ull - 4, 8), "Section address range wraps", 2, 5},
      {"segment past the end", segment(0, 8, 1ull << 36), "Segment past the end of the file", 2, 5},
      {"file size above memory size", segment(1, 40, 8), "Segment file size above its memory size", 2, 5},
      {"segments overlap", segment(1, 16, 0x401020), "Overlapping segments", 2, 5},
      {"segment wraps", segment(1, 40, ~0ull), "Segment address range wraps", 2, 5},
      {"entry outside", [](ElfBuilder&, Bytes& b) { Put(b, 24, 0x500000, 8); }, "Entry point outside every segment",
       2, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Builder and image are made anew for each case, so that no damage carries over into the next.
    ElfBuilder e = SoundElf();
    Bytes image = e.Build();
    c.spoil(e, image);
    MemoryImageReader r(image);
    const ElfHeader h = ParseElfHeader(r);
    EXPECT_TRUE(h.present);
    // Looks for the expected message among all those reported, since one bad field can break
    // several rules.
    EXPECT_TRUE(h.problems.Has(c.problem)) << testing::PrintToString(h.problems.list);
    if (c.segments != Any) {
      EXPECT_EQ(h.segments.size(), c.segments);
    }
    EXPECT_EQ(h.sections.size(), c.sections);
  }
}

TEST(ElfHeader, NotAnElfFile) {
  // Eight bytes are also too few for an ELF header, but without the magic the result must be not
  // present, rather than present and truncated.
  const Bytes junk = {'M', 'Z', 0x90, 0x90, 0, 0, 0, 0};
  MemoryImageReader r(junk);
  EXPECT_FALSE(HasElfMagic(r));
  const ElfHeader h = ParseElfHeader(r);
  EXPECT_FALSE(h.present);
  EXPECT_TRUE(h.problems.Has("Not an ELF file"));
}

}  // namespace zarn::test
