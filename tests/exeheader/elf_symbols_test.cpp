/*
 * Checks which symbols are taken from ELF symbol tables and PLT sections, and how addresses are
 * named from them. Most tests adjust a SymbolImage, build it and pass the bytes to Read, which
 * parses the headers, makes the address map and returns the SymbolTable. Damaged tables must
 * report a problem and still give the symbols that can be read. The PLT test lays out its own
 * image, and the last test uses a sparse file on disk to limit how many bytes are read.
 */
#include "exeheader/image/elf_symbols.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "exeheader/image/executable_image.h"
#include "exeheader/image/file_image_reader.h"
#include "exeheader/image_builders.h"
#include "support/harness.h"
#include "support/large_file.h"

namespace zarn::test {

namespace {

// The high four bits of the info byte are the binding (0 local, 1 global, 2 weak) and the low four
// the type (1 object, 2 function), so 0x22 is a weak function.
constexpr uint8_t GlobalFunction = 0x12, LocalFunction = 0x02, GlobalObject = 0x11, WeakFunction = 0x22;
constexpr uint8_t SectionSymbol = 0x03, FileSymbol = 0x04, NoType = 0x10;

// Code at 0x401000 with a symbol table; section 1 is .text, 2 .symtab,
// 3 .strtab, 4 .data.
struct SymbolImage {
  ElfBuilder e;
  StringTable names;
  // Left open to the tests, which may change entries until Build encodes them.
  std::vector<ElfBuilder::Sym> syms;

  explicit SymbolImage(int bits = 64, bool big = false) {
    e.bits = bits;
    e.big = big;
    e.segments.push_back({.type = 1, .flags = 5, .offset = 0x1000, .address = 0x401000, .fileSize = 0x100,
                          .memSize = 0x100});
    // Each entry is name offset, value, size, info byte and section index. Of the nine, only the
    // first four are expected in the result; the others are undefined, absolute, or of a type that
    // is neither function nor object.
    syms = {
        {names.Add("main"), 0x401000, 0x20, GlobalFunction, 1},
        {names.Add("helper"), 0x401020, 0x10, LocalFunction, 1},
        {names.Add("table"), 0x402000, 0x40, GlobalObject, 4},
        {names.Add("memcpy@@GLIBC_2.14"), 0x401040, 0x30, WeakFunction, 1},
        {names.Add("undefined"), 0, 0, GlobalFunction, 0},          // not defined here
        {names.Add("absolute"), 0x1234, 0, GlobalObject, 0xFFF1},   // not an address in the image
        {names.Add(".text"), 0x401000, 0, SectionSymbol, 1},
        {names.Add("t.c"), 0, 0, FileSymbol, 0xFFF1},
        {names.Add("label"), 0x401010, 0, NoType, 1},
    };
  }
  Bytes Build() {
    // Starts from an empty list, so that a second Build does not add the sections again. The order
    // below is fixed, because the link to .strtab and the section indexes in syms are plain
    // numbers.
    e.sections.clear();
    e.Add({.name = ".text", .flags = 6, .address = 0x401000, .data = Bytes(0x100, 0x90), .offset = 0x1000});
    e.Add({.name = ".symtab", .type = 2, .data = e.Symbols(syms), .link = 3, .entrySize = e.Wide() ? 24u : 16u});
    e.Add({.name = ".strtab", .type = 3, .data = names.bytes});
    e.Add({.name = ".data", .flags = 3, .address = 0x402000, .data = Bytes(0x40, 0)});
    return e.Build();
  }
};

// Gives each symbol as upper-case hex and name, in the table's own order, so the tests can check
// the order as well.
std::vector<std::string> Listed(const SymbolTable& t) {
  std::vector<std::string> out;
  for (size_t i = 0; i < t.size(); ++i) {
    char address[24];
    std::snprintf(address, sizeof address, "%llX ", static_cast<unsigned long long>(t[i].address));
    out.push_back(address + std::string(t.Name(t[i])));
  }
  return out;
}

// The reader, header and map end with this function, so the returned table must not depend on
// them.
SymbolTable Read(const Bytes& image) {
  MemoryImageReader r(image);
  const ElfHeader h = ParseElfHeader(r);
  return ReadElfSymbols(r, h, ElfAddressMap(h, image.size()));
}

}  // namespace

TEST(ElfSymbols, FunctionAndObjectSymbolsInBothClassesAndByteOrders) {
  for (auto [bits, big] : {std::pair{64, false}, std::pair{32, true}}) {
    SymbolImage s(bits, big);
    const SymbolTable t = Read(s.Build());
    EXPECT_EQ(t.problems.list, std::vector<std::string>{});
    // The order is by address and not that of the file, where table comes before memcpy.
    EXPECT_EQ(Listed(t), (std::vector<std::string>{"401000 main", "401020 helper", "401040 memcpy@@GLIBC_2.14",
                                                   "402000 table"}));
    // The last byte of helper, which starts at 0x401020 and is 0x10 long.
    EXPECT_EQ(t.Describe(0x40102F), "helper+F");
    EXPECT_EQ(t.At(0x402000)->kind, SymbolKind::Object);
  }
}

TEST(ElfSymbols, RelocatableObjectsAddTheSectionAddress) {
  SymbolImage s;
  s.e.type = elf::TypeRelocatable;
  s.e.segments.clear();
  // Values in an object file count from the start of their section, so 0 in .text at 0x401000 must
  // become 0x401000.
  s.syms[0].value = 0;     // main at .text+0
  s.syms[2].value = 0x10;  // table at .data+10h
  Bytes image = s.Build();
  // Byte 16 of a section header is its address. With .data moved to 0x500000, the value 0x10 must
  // give 0x500010, which shows that each symbol uses its own section's address.
  Put(image, s.e.sectionHeaders + 4 * 64 + 16, 0x500000, 8);  // .data's address
  const SymbolTable t = Read(image);
  EXPECT_EQ(t.Describe(0x401000), "main");
  EXPECT_EQ(t.Describe(0x500010), "table");
}

TEST(ElfSymbols, HostileTablesAreReadAsFarAsTheyGo) {
  struct Case {
    const char* what;
    std::function<void(SymbolImage&, Bytes&)> spoil;
    std::string problem;
    size_t symbols;  // still read
  };
  // Field `at` of the .symtab section header (64-bit layout).
  auto symtab = [](size_t at, uint64_t v) {
    // The link field at byte 40 is four bytes wide and the other fields used here eight; writing
    // eight there would also overwrite the field after it.
    return [=](SymbolImage& s, Bytes& b) { Put(b, s.e.sectionHeaders + 2 * 64 + at, v, at == 40 ? 4 : 8); };
  };
  // No symbols are left when the entries cannot be located or their names cannot be read. When
  // only the table's size is too large, the four good symbols at its start must survive.
  const Case cases[] = {
      {"entry size 8", symtab(56, 8), "Symbol entry size too small", 0},
      {"link to the code", symtab(40, 1), "Symbol string table missing", 0},
      {"link out of range", symtab(40, 99), "Symbol string table missing", 0},
      {"table past the end", symtab(24, 1ull << 40), "Symbol table past the end of the file", 0},
      {"table cut by the end of the file",
       [](SymbolImage& s, Bytes& b) {
         // The declared size reaches ten entries of 24 bytes past the end of the file, so the real
         // entries still lie in the part that exists.
         const uint64_t at = s.e.placed[2];
         Put(b, s.e.sectionHeaders + 2 * 64 + 32, b.size() - at + 10 * 24, 8);
       },
       "Symbol table past the end of the file", 4},
      {"table of 2^40 entries", symtab(32, 1ull << 40), "Symbol table past the end of the file", 4},
      {"names outside the string table",
       [](SymbolImage& s, Bytes& b) { Put(b, s.e.sectionHeaders + 3 * 64 + 32, 1, 8); },
       "Symbol name outside the string table", 0},
      {"string table past the end",
       [](SymbolImage& s, Bytes& b) { Put(b, s.e.sectionHeaders + 3 * 64 + 24, 1ull << 50, 8); },
       "Symbol string table past the end of the file", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SymbolImage s;
    Bytes image = s.Build();
    c.spoil(s, image);
    const SymbolTable t = Read(image);
    EXPECT_TRUE(t.problems.Has(c.problem)) << testing::PrintToString(t.problems.list);
    EXPECT_EQ(t.size(), c.symbols) << testing::PrintToString(Listed(t));
  }
}

TEST(ElfSymbols, PaddedEntriesAndTheDynamicTableTogether) {
  SymbolImage s;
  Bytes padded;
  const Bytes plain = s.e.Symbols(s.syms);
  // Follows each 24-byte entry with eight bytes of 0xEE, to match the entry size of 32 declared
  // below. A reader stepping by 24 would take the filler for symbol fields.
  for (size_t at = 0; at < plain.size(); at += 24) {
    padded.insert(padded.end(), plain.begin() + at, plain.begin() + at + 24);
    padded.resize(padded.size() + 8, 0xEE);
  }
  // Adds the sections directly, since SymbolImage::Build would clear them and put the plain layout
  // back.
  s.e.Add({.name = ".text", .flags = 6, .address = 0x401000, .data = Bytes(0x100, 0x90), .offset = 0x1000});
  s.e.Add({.name = ".symtab", .type = 2, .data = padded, .link = 3, .entrySize = 32});
  s.e.Add({.name = ".strtab", .type = 3, .data = s.names.bytes});
  s.e.Add({.name = ".dynsym", .type = 11, .data = plain, .link = 3, .entrySize = 24});
  const SymbolTable t = Read(s.e.Build());
  EXPECT_EQ(t.problems.list, std::vector<std::string>{});
  EXPECT_EQ(t.size(), 4u);  // the dynamic table's copies are dropped
}

TEST(ElfSymbols, PltEntriesOfAHandBuiltImageAndAHostileOne) {
  // x86-64: .plt with PLT0 and two entries, GOT slots named by .rela.plt.
  auto build = [](uint64_t pltOffsetField) {
    ElfBuilder e;
    e.type = elf::TypeShared;
    StringTable names;
    const uint32_t puts = names.Add("puts"), exit = names.Add("exit");
    // Three entries of 16 bytes.
    Bytes plt(48, 0x90);
    auto entry = [&](size_t at, uint64_t slot) {
      const uint64_t address = 0x1020 + at;
      // The jump counts from the end of its six bytes: the entry at 16 lies at 0x1030, so slot
      // 0x4018 needs 0x4018 - 0x1036 = 0x2FE2.
      const int64_t disp = static_cast<int64_t>(slot - (address + 6));
      plt[at] = 0xFF;
      plt[at + 1] = 0x25;
      Put(plt, at + 2, static_cast<uint64_t>(disp), 4);
    };
    plt[0] = 0xFF;
    plt[1] = 0x35;  // PLT0: push, then jmp
    entry(16, 0x4018);
    entry(32, 0x4020);
    // The slots at 0x4018 and 0x4020 lie beyond the 0x2000 file bytes but inside the memory size,
    // so the names can come only from the relocations.
    e.segments.push_back({.type = 1, .flags = 5, .offset = 0, .address = 0, .fileSize = 0x2000, .memSize = 0x5000});
    // Both symbols are undefined, so they lend their names to PLT entries but do not appear in the
    // list themselves.
    e.Add({.name = ".dynsym", .type = 11, .flags = 2, .data = e.Symbols({{puts, 0, 0, GlobalFunction, 0},
                                                                            {exit, 0, 0, GlobalFunction, 0}}),
           .link = 2, .entrySize = 24});
    e.Add({.name = ".dynstr", .type = 3, .flags = 2, .data = names.bytes});
    // Each relocation ties a slot to a symbol index. Index 0 is the null symbol, so puts is 1 and
    // exit is 2.
    e.Add({.name = ".rela.plt", .type = 4, .flags = 2, .data = e.Relocations({{0x4018, 1, 7}, {0x4020, 2, 7}}, true),
           .link = 1, .entrySize = 24});
    e.Add({.name = ".plt", .flags = 6, .address = 0x1020, .data = plt, .offset = 0x1020});
    Bytes image = e.Build();
    // Section 4 is .plt and byte 24 of its header the file offset; an argument of 0 leaves the
    // image as built.
    if (pltOffsetField) Put(image, e.sectionHeaders + 4 * 64 + 24, pltOffsetField, 8);
    return image;
  };
  SymbolTable t = Read(build(0));
  EXPECT_EQ(t.problems.list, std::vector<std::string>{});
  // PLT0 at 0x1020 gets no name, and the first named entry follows 16 bytes later.
  EXPECT_EQ(Listed(t), (std::vector<std::string>{"1030 puts@plt", "1040 exit@plt"}));
  EXPECT_EQ(t.Describe(0x1045), "exit@plt+5");

  t = Read(build(1ull << 40));
  EXPECT_TRUE(t.problems.Has("PLT past the end of the file"));
  EXPECT_TRUE(t.empty());
}

TEST(ElfSymbols, ALargeFileIsNotReadWhole) {
  // 100 MB: the headers at the start, the section headers and the symbol
  // tables near the end, nothing in between.
  SymbolImage s;
  const Bytes small = s.Build();
  // Leaves 64 KiB at the end of the file, enough for the small image's tables once they are moved.
  const uint64_t size = 100u << 20, moved = size - 0x10000;
  Bytes image = small;
  // Section data and headers move up by `moved`, except .text.
  for (int i = 2; i <= 5; ++i) Put(image, s.e.sectionHeaders + i * 64 + 24, s.e.placed[i] + moved, 8);
  Put(image, s.e.ShoffAt(), s.e.sectionHeaders + moved, 8);
  TempDir dir;
  // The first 0x1100 bytes run from the file header to the end of .text, which stays at 0x1000.
  const std::string front(image.begin(), image.begin() + 0x1100);
  const std::string back(image.begin() + 0x1100, image.end());
  // Writing the rest at moved + 0x1100 shifts each of its bytes by exactly moved, in step with the
  // offsets patched above.
  const std::string path = WriteSparse(dir, "big", size, {{0, front}, {moved + 0x1100, back}});
  const int fd = ::open(path.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  FileImageReader r(fd, FileSize(path));
  const ExecutableImage exe = OpenExecutableImage(r);
  EXPECT_EQ(exe.elf.problems.list, std::vector<std::string>{});
  EXPECT_EQ(exe.elf.sections.size(), 6u);
  // Has to be checked before the symbols are read, as the reader's count goes on from here and the
  // later limit covers both steps.
  EXPECT_LT(r.bytesRead(), 4096u);  // the header window's reads
  const SymbolTable t = ReadImageSymbols(r, exe);
  EXPECT_EQ(t.size(), 4u);
  EXPECT_LT(r.bytesRead(), 256u * 1024);
  ::close(fd);
}

}  // namespace zarn::test
