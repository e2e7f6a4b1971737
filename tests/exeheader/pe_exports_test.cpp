/*
 * Builds small PE images with an export table and checks the symbols read from them, first with a
 * sound table and then with one spoiled or cut short. ExportImage makes the bytes, Read takes them
 * through OpenExecutableImage and ReadImageSymbols, and Listed turns the result into strings to
 * compare. The spoiled cases patch the finished bytes at fixed offsets, so they depend on the
 * layout that ExportImage gives.
 */
#include "exeheader/image/pe_exports.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "exeheader/image/executable_image.h"
#include "exeheader/image_builders.h"

namespace zarn::test {

namespace {

// A DLL with code at RVA 1000h and its exports in .edata at RVA 2000h.
struct ExportImage {
  PeBuilder b;
  // Forwarded, given 0 instead of an RVA in .text, is the one name expected to be absent, so the
  // sound default table yields 3 symbols.
  explicit ExportImage(bool plus, std::vector<std::pair<std::string, uint32_t>> named = {
                                      {"Alpha", 0x1000}, {"beta", 0x1010}, {"Forwarded", 0}, {"gamma", 0x1020}}) {
    b.plus = plus;
    b.machine = plus ? 0x8664 : 0x14C;
    b.characteristics = 0x2102;
    b.imageBase = plus ? 0x180000000ull : 0x10000000;
    b.sections.push_back({".text", 0x1000, 0x30, Bytes(0x30, 0xC3), 0x60000020});
    // The headers take 200h bytes and the padded .text another 200h, which puts this section at
    // file offset 400h, the value Directory returns.
    b.sections.push_back({".edata", 0x2000, 0, b.Exports(0x2000, named), 0x40000040});
  }
  Bytes Build() const { return b.Build(); }
  // Where the export directory's fields are in the file.
  size_t Directory() const { return 0x400; }
};

SymbolTable Read(const Bytes& image) {
  MemoryImageReader r(image);
  const ExecutableImage exe = OpenExecutableImage(r);
  // ASSERT_EQ cannot be used here: it returns without a value, and this function must return a
  // table.
  EXPECT_EQ(exe.format, ImageFormat::Pe);
  return ReadImageSymbols(r, exe);
}

std::vector<std::string> Listed(const SymbolTable& t) {
  std::vector<std::string> out;
  for (size_t i = 0; i < t.size(); ++i) {
    char address[24];
    std::snprintf(address, sizeof address, "%llX ", static_cast<unsigned long long>(t[i].address));
    out.push_back(address + std::string(t.Name(t[i])));
  }
  return out;
}

}  // namespace

TEST(PeExports, NamedExportsAtTheImageBaseAndNoForwarders) {
  SymbolTable t = Read(ExportImage(false).Build());
  EXPECT_EQ(t.problems.list, std::vector<std::string>{});
  EXPECT_EQ(Listed(t), (std::vector<std::string>{"10001000 Alpha", "10001010 beta", "10001020 gamma"}));
  EXPECT_EQ(t.Describe(0x1000100F), "Alpha+F");
  EXPECT_EQ(t.Describe(0x1000102F), "gamma+F");  // up to the end of .text
  EXPECT_EQ(t.Describe(0x10001030), "");

  t = Read(ExportImage(true).Build());
  EXPECT_EQ(Listed(t), (std::vector<std::string>{"180001000 Alpha", "180001010 beta", "180001020 gamma"}));
}

TEST(PeExports, HostileExportTables) {
  struct Case {
    const char* what;
    std::function<void(ExportImage&, Bytes&)> spoil;
    std::string problem;
    size_t symbols;
  };
  // The values are captured by copy because the returned lambda runs later, in the loop, when at
  // and v are gone.
  auto dir = [](size_t at, uint32_t v) { return [=](ExportImage& e, Bytes& b) { Put(b, e.Directory() + at, v, 4); }; };
  // After the 40-byte directory come 4 function RVAs at +40, 4 name RVAs at +56 and the 2-byte
  // ordinals at +72. One bad ordinal or name loses just its own symbol, hence 2 of 3. 80000000h
  // names of 4 bytes make 2^33, which a 32-bit product would turn into 0.
  const Case cases[] = {
      {"directory unmapped",
       [](ExportImage& e, Bytes& b) { Put(b, e.b.DirectoryAt(0), 0x7000, 4); },
       "Export directory outside every section", 0},
      {"directory cut by the end of the file", [](ExportImage& e, Bytes& b) { b.resize(e.Directory() + 20); },
       "Export directory past the end of the file", 0},
      {"2^31 names", dir(24, 0x80000000), "Too many exports", 3},
      {"names past the section", dir(24, 0x10000), "Export table past the end of its section", 3},
      {"function table unmapped", dir(28, 0x9000), "Export table outside every section", 0},
      {"ordinal out of range", [](ExportImage& e, Bytes& b) { Put(b, e.Directory() + 40 + 32 + 2, 0x7777, 2); },
       "Export ordinal out of range", 2},
      {"name unmapped", [](ExportImage& e, Bytes& b) { Put(b, e.Directory() + 40 + 16, 0x8000, 4); },
       "Export name outside every section", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ExportImage e(false);
    Bytes image = e.Build();
    c.spoil(e, image);
    const SymbolTable t = Read(image);
    EXPECT_TRUE(t.problems.Has(c.problem)) << testing::PrintToString(t.problems.list);
    EXPECT_EQ(t.size(), c.symbols) << testing::PrintToString(Listed(t));
  }
}

}  // namespace zarn::test
