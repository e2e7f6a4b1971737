// sources: src/exeheader/image/image_reader.cpp src/exeheader/image/elf_*.cpp src/exeheader/image/address_map.cpp src/exeheader/image/symbol_table.cpp src/exeheader/image/string_reader.cpp
// Reads arbitrary bytes as an ELF image: the header parser, the address map
// and the symbol reader (symbol tables, relocations, PLT entries). Checks:
// nothing is read past the image (the sanitizer sees the exact-size input,
// and the reader counts what is asked), the reads stay within the budgets,
// every mapped offset maps back to itself, and the symbol table's lookups
// find every symbol it holds.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "counting_reader.h"
#include "exeheader/image/elf_header.h"
#include "exeheader/image/elf_symbols.h"

namespace {

using namespace zarn;

void Check(bool ok, const char* what) { FuzzCheck(ok, what); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A copy of exactly the input's size, so that the sanitizer sees any read
  // past its end.
  std::vector<uint8_t> bytes(data, data + size);
  CountingReader image(bytes.data(), bytes.size());
  const ElfHeader h = ParseElfHeader(image);
  Check(h.segments.size() <= elf::MaxSegments && h.sections.size() <= elf::MaxSections, "counts");
  for (const ElfSection& s : h.sections) Check(s.name.size() <= elf::MaxSectionName, "section name length");
  const uint64_t headerBytes = image.total;

  const AddressMap map = ElfAddressMap(h, size);
  for (uint64_t offset = 0; offset <= size; ++offset) {
    const std::optional<uint64_t> address = map.ToAddress(offset);
    if (!address) continue;
    Check(offset < size, "only file bytes have addresses");
    Check(map.ToOffsetNear(*address, offset) == offset, "an address maps back to its offset");
    const std::optional<uint64_t> back = map.ToOffset(*address);
    Check(!back || *back < size, "offsets inside the file");
  }
  for (const MappedRange& r : map.ranges()) {
    Check(r.fileSize <= r.memSize && r.address + r.memSize >= r.address, "range sizes");
    Check(r.fileSize == 0 || r.offset + r.fileSize <= size, "file parts inside the file");
  }

  const SymbolTable t = ReadElfSymbols(image, h, map);
  Check(image.total - headerBytes <= elf::MaxTableBytes + elf::MaxStringBytes + 8 * elf::MaxPltBytes + (1u << 20),
        "symbol reads within the budgets");
  for (size_t i = 0; i < t.size(); ++i) {
    const Symbol& s = t[i];
    Check(i == 0 || t[i - 1].address <= s.address, "sorted by address");
    Check(!t.Name(s).empty() && t.Name(s).size() <= SymbolTable::MaxNameLength, "name length");
    const Symbol* at = t.At(s.address);
    Check(at && at->address == s.address, "At finds each address");
    const auto hit = t.Containing(s.address);
    Check(hit && hit->symbol->address == s.address && hit->offset == 0, "Containing finds each start");
    const auto [first, last] = t.WithPrefix(t.Name(s));
    Check(first < last, "a name finds itself");
  }
  return 0;
}
