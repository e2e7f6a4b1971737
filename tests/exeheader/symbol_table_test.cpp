/*
 * Checks how a symbol table orders, looks up and limits the symbols put into it. A table is filled
 * with Add and closed with Finish, and only then asked: At wants the exact start address, Describe
 * accepts an address inside a symbol, and WithPrefix with ByName walks the names. Refused symbols
 * show up in the result of Add and in the problems list.
 */
#include "exeheader/image/symbol_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "exeheader/image/address_map.h"

namespace zarn::test {

namespace {

// At gives null unless a symbol starts exactly at the address, so 1001h finds nothing even though
// helper covers it.
std::string NameAt(const SymbolTable& t, uint64_t address) {
  const Symbol* s = t.At(address);
  return s ? std::string(t.Name(*s)) : "(none)";
}

// WithPrefix returns a half-open range of positions in name order, so they must go through ByName;
// t[i] uses a different numbering.
std::vector<std::string> Prefixed(const SymbolTable& t, const std::string& prefix) {
  std::vector<std::string> out;
  auto [first, last] = t.WithPrefix(prefix);
  for (size_t i = first; i < last; ++i) out.emplace_back(t.Name(t.ByName(i)));
  return out;
}

}  // namespace

TEST(SymbolTable, AtOneAddressTheFunctionAndTheGlobalNameWin) {
  SymbolTable t;
  t.Add(0x1000, 8, "table", SymbolKind::Object);
  t.Add(0x1000, 0x40, "helper", SymbolKind::Function, SymbolBinding::Local);
  t.Add(0x1000, 0x40, "entry_alias", SymbolKind::Function, SymbolBinding::Weak);
  t.Add(0x1000, 0x40, "entry", SymbolKind::Function);
  t.Add(0x1000, 0x40, "entry", SymbolKind::Function, SymbolBinding::Local);  // the same from .dynsym
  t.Add(0x2000, 0, "", SymbolKind::Function);                                 // nameless: not kept
  t.Finish();
  // Of six additions, the nameless one is dropped and the two called entry become one, which keeps
  // the global binding.
  EXPECT_EQ(t.size(), 4u);
  EXPECT_EQ(NameAt(t, 0x1000), "entry");
  EXPECT_EQ(t.At(0x1000)->binding, SymbolBinding::Global);
  EXPECT_EQ(NameAt(t, 0x1001), "(none)");
  EXPECT_EQ(NameAt(t, 0x2000), "(none)");
}

TEST(SymbolTable, ContainingFindsTheInnermostSymbol) {
  SymbolTable t;
  t.Add(0x1000, 0x100, "outer", SymbolKind::Function);
  t.Add(0x1020, 4, "inner", SymbolKind::Object);
  t.Add(0x1030, 4, "inner2", SymbolKind::Object);
  t.Add(0x2000, 0, "unsized", SymbolKind::Export);  // reaches the next symbol
  t.Add(0x2100, 0x10, "sized", SymbolKind::Function);
  t.Add(0x3000, 0, "last", SymbolKind::Export);  // nothing after it: only its own address
  t.Finish();
  // inner covers 1020h to 1023h, so 1024h falls back to outer, whose start gives +24. The unsized
  // symbol at 2000h runs up to 2100h, where the next one starts.
  struct Case {
    uint64_t address;
    std::string want;
  } cases[] = {
      {0xFFF, ""},          {0x1000, "outer"},     {0x1022, "inner+2"}, {0x1024, "outer+24"},
      {0x1050, "outer+50"}, {0x10FF, "outer+FF"},  {0x1100, ""},        {0x2000, "unsized"},
      {0x20FF, "unsized+FF"}, {0x210F, "sized+F"}, {0x2110, ""},        {0x3000, "last"},
      {0x3001, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(t.Describe(c.address), c.want) << std::hex << c.address;

  // At the top of the address space.
  SymbolTable top;
  // The start is FFFFFFFFFFFFFFF0h; adding 100h in 64 bits would wrap to F0h, an end below the
  // start, and the symbol would seem to contain nothing.
  top.Add(~0ull - 0xF, 0x100, "wraps", SymbolKind::Function);  // would end past 2^64
  top.Add(~0ull, 0, "top", SymbolKind::Object);
  top.Finish();
  EXPECT_EQ(top.Describe(~0ull - 0x10), "");
  EXPECT_EQ(top.Describe(~0ull - 1), "wraps+E");
  EXPECT_EQ(top.Describe(~0ull), "top");
}

TEST(SymbolTable, UnsizedSymbolsEndWithTheirMappedRange) {
  SymbolTable t;
  t.Add(0x401000, 0, "first_export", SymbolKind::Export);
  t.Add(0x403000, 0, "data_export", SymbolKind::Export);
  t.Add(0x900000, 0, "unmapped", SymbolKind::Export);
  const AddressMap map({{0x200, 0x100, 0x401000, 0x100}, {0x400, 0x100, 0x403000, 0x1000}}, 0x1000);
  // With the map, an unsized symbol ends with its range when that comes before the next symbol:
  // first_export stops at 401100h instead of running on to 403000h. A symbol outside every range
  // covers only its own address.
  t.Finish(&map);
  EXPECT_EQ(t.Describe(0x4010FF), "first_export+FF");
  EXPECT_EQ(t.Describe(0x401100), "");  // past .text, not yet the next export
  EXPECT_EQ(t.Describe(0x403FFF), "data_export+FFF");
  EXPECT_EQ(t.Describe(0x900000), "unmapped");
  EXPECT_EQ(t.Describe(0x900001), "");
}

TEST(SymbolTable, TypedPrefixesIgnoreCase) {
  SymbolTable t;
  for (const char* name : {"puts@plt", "Put", "putchar", "printf", "_start", "PUTENV"})
    t.Add(0x1000 + t.size() * 0x10, 0x10, name, SymbolKind::Function);
  t.Finish();
  // Sorting ignores case as well, otherwise the matches would not lie next to each other: PUTENV
  // comes between putchar and puts@plt.
  EXPECT_EQ(Prefixed(t, "put"), (std::vector<std::string>{"Put", "putchar", "PUTENV", "puts@plt"}));
  EXPECT_EQ(Prefixed(t, "PUTS"), (std::vector<std::string>{"puts@plt"}));
  EXPECT_EQ(Prefixed(t, "_"), (std::vector<std::string>{"_start"}));
  EXPECT_EQ(Prefixed(t, "zz"), (std::vector<std::string>{}));
  EXPECT_EQ(Prefixed(t, "").size(), 6u);
}

TEST(SymbolTable, CapsOnSymbolsAndNameBytes) {
  SymbolTable many;
  for (size_t i = 0; i < SymbolTable::MaxSymbols; ++i) ASSERT_TRUE(many.Add(i, 1, "f", SymbolKind::Function));
  EXPECT_FALSE(many.Add(0, 1, "g", SymbolKind::Function));
  EXPECT_TRUE(many.problems.Has("Too many symbols"));

  SymbolTable long_names;
  const std::string name(5000, 'n');
  size_t added = 0;
  while (long_names.Add(added, 1, name, SymbolKind::Function, SymbolBinding::Global, "@plt")) ++added;
  // Each name of 5000 characters is cut to MaxNameLength, suffix included, and uses that much of
  // MaxNameBytes. The loop ends when Add refuses the next one.
  EXPECT_EQ(added, SymbolTable::MaxNameBytes / SymbolTable::MaxNameLength);
  EXPECT_TRUE(long_names.problems.Has("Symbol names over the limit"));
  long_names.Finish();
  // The cut takes characters from the name and not from the suffix, so a PLT entry can still be
  // told from its function.
  EXPECT_EQ(long_names.Name(long_names[0]), name.substr(0, SymbolTable::MaxNameLength - 4) + "@plt");
}

}  // namespace zarn::test
