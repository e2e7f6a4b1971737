// sources: src/exeheader/image/image_reader.cpp src/exeheader/image/pe_*.cpp src/exeheader/image/address_map.cpp src/exeheader/image/symbol_table.cpp src/exeheader/image/string_reader.cpp
// Reads arbitrary bytes as a PE image behind a DOS header: the header
// parser, the address map and the export reader. Checks: nothing is read
// past the image (the sanitizer sees the exact-size input, and the reader
// checks what it hands out), every mapped offset maps back to itself, and
// the symbol table's lookups find every export it holds.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "counting_reader.h"
#include "exeheader/image/address_map.h"
#include "exeheader/image/byte_order.h"
#include "exeheader/image/pe_exports.h"
#include "exeheader/image/pe_header.h"

namespace {

using namespace zarn;

void Check(bool ok, const char* what) { FuzzCheck(ok, what); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> bytes(data, data + size);
  CountingReader image(bytes.data(), bytes.size());
  // Where e_lfanew points, also when no signature is there.
  const std::optional<uint64_t> found = FindPeHeader(image);
  const uint64_t at = found ? *found : size >= pe::LfanewOffset + 4 ? Load32(bytes.data() + pe::LfanewOffset, false) : 0;
  const PeHeader h = ParsePeHeader(image, at);
  Check(!found || h.present, "a found header has its signature");
  Check(h.sections.size() <= pe::MaxSections && h.directories.size() <= pe::StandardDirectories, "counts");

  const AddressMap map = PeAddressMap(h, size);
  for (uint64_t offset = 0; offset <= size; ++offset) {
    const std::optional<uint64_t> address = map.ToAddress(offset);
    if (!address) continue;
    Check(offset < size, "only file bytes have addresses");
    Check(map.ToOffsetNear(*address, offset) == offset, "an address maps back to its offset");
  }

  const uint64_t before = image.total;
  const SymbolTable t = ReadPeSymbols(image, h, map);
  Check(image.total - before <= 3 * 4 * uint64_t{pe::MaxExports} + pe::MaxExportNameBytes + 64, "export reads bounded");
  for (size_t i = 0; i < t.size(); ++i) {
    const Symbol& s = t[i];
    Check(i == 0 || t[i - 1].address <= s.address, "sorted by address");
    Check(t.At(s.address) != nullptr, "At finds each address");
    const auto hit = t.Containing(s.address);
    Check(hit && hit->offset == 0, "Containing finds each start");
    const auto [first, last] = t.WithPrefix(t.Name(s));
    Check(first < last, "a name finds itself");
  }
  return 0;
}
