/*
 * Lists the named exports of a PE image as symbols. The export directory gives three arrays, which
 * are read whole: names and ordinals run in parallel, and each ordinal is an index into the array
 * of function addresses. Every RVA goes through the address map to become a file offset. Problems
 * are noted in the table, which is finished on every path, so a damaged directory still gives a
 * usable, perhaps empty, result.
 */
#include "exeheader/image/pe_exports.h"

#include <algorithm>
#include <vector>

#include "exeheader/image/byte_order.h"
#include "exeheader/image/string_reader.h"

namespace zarn {

namespace {

constexpr size_t DirectorySize = 40;

// `count` entries of `width` bytes at an RVA, as far as one mapped range
// holds them in the file.
std::vector<uint8_t> ReadArray(ImageReader& image, const PeHeader& h, const AddressMap& map, uint32_t rva,
                               uint32_t count, size_t width, SymbolTable& table) {
  if (count == 0) return {};
  const uint64_t va = h.VirtualAddress(rva);
  const std::optional<uint64_t> offset = map.ToOffset(va);
  const MappedRange* r = map.RangeAt(va);
  if (!offset || !r) {
    table.problems.Add("Export table outside every section");
    return {};
  }
  // Bytes left in the range from this address on: a range at 0x2000 with 0x600 bytes in the file
  // has 0x500 left at 0x2100.
  const uint64_t inRange = r->fileSize - (va - r->address);
  uint64_t want = uint64_t{count} * width;
  if (want > inRange) {
    table.problems.Add("Export table past the end of its section");
    want = inRange;
  }
  std::vector<uint8_t> bytes = image.ReadRange(*offset, static_cast<size_t>(want));
  // A short read may end inside an entry; whole entries are kept, so 10 bytes at width 4 become 8.
  bytes.resize(bytes.size() / width * width);
  return bytes;
}

}  // namespace

SymbolTable ReadPeSymbols(ImageReader& image, const PeHeader& h, const AddressMap& map) {
  SymbolTable table;
  // The directory list may be shorter than the export index, so its length is checked before the
  // element is read.
  if (h.directories.size() <= pe::DirectoryExport || h.directories[pe::DirectoryExport].size == 0) {
    table.Finish(&map);
    return table;
  }
  const PeDirectory dir = h.directories[pe::DirectoryExport];
  const std::optional<uint64_t> at = map.ToOffset(h.VirtualAddress(dir.rva));
  uint8_t d[DirectorySize];
  if (!at) {
    table.problems.Add("Export directory outside every section");
  } else if (!image.ReadExact(*at, d, sizeof d)) {
    table.problems.Add("Export directory past the end of the file");
  } else {
    FieldCursor c(d + 20, false, false);  // after the ordinal base
    uint32_t functions = c.U32(), names = c.U32();
    const uint32_t functionTable = c.U32(), nameTable = c.U32(), ordinalTable = c.U32();
    if (functions > pe::MaxExports || names > pe::MaxExports) {
      table.problems.Add("Too many exports");
      // The counts come from the file and set how much is read, so they are capped before the
      // arrays are fetched.
      functions = std::min(functions, pe::MaxExports);
      names = std::min(names, pe::MaxExports);
    }
    const std::vector<uint8_t> addresses = ReadArray(image, h, map, functionTable, functions, 4, table);
    const std::vector<uint8_t> nameRvas = ReadArray(image, h, map, nameTable, names, 4, table);
    const std::vector<uint8_t> ordinals = ReadArray(image, h, map, ordinalTable, names, 2, table);
    uint64_t budget = pe::MaxExportNameBytes;
    // The reader spans the whole image from offset 0, so the file offsets the map returns can be
    // passed to it directly.
    StringReader text(image, 0, image.Length(), budget);
    // A name needs its ordinal, so the shorter array decides how many pairs there are.
    const size_t count = std::min(nameRvas.size() / 4, ordinals.size() / 2);
    for (size_t i = 0; i < count; ++i) {
      const uint16_t ordinal = Load16(ordinals.data() + 2 * i, false);
      // The ordinal is used as stored, without the ordinal base: 3 takes bytes 12 to 15 and needs
      // an address array of at least 16 bytes.
      if (size_t{ordinal} * 4 + 4 > addresses.size()) {
        table.problems.Add("Export ordinal out of range");
        continue;
      }
      // With a directory at 0x5000 of size 0x200, an export at 0x5120 is skipped, as 0x120 is
      // below 0x200. Subtracting avoids the overflow that adding the size to the RVA could cause.
      const uint32_t rva = Load32(addresses.data() + 4 * ordinal, false);
      // An address inside the export directory is a forwarder's text.
      if (rva == 0 || (rva >= dir.rva && rva - dir.rva < dir.size)) continue;
      const std::optional<uint64_t> nameAt = map.ToOffset(h.VirtualAddress(Load32(nameRvas.data() + 4 * i, false)));
      if (!nameAt) {
        table.problems.Add("Export name outside every section");
        continue;
      }
      const std::string_view name = text.At(*nameAt, SymbolTable::MaxNameLength);
      if (text.spent()) table.problems.Add("Symbol names over the limit");
      // The directory states no size for an export, so 0 is passed. A refusal by the table ends
      // the loop, and the symbols added so far are kept.
      if (!table.Add(h.VirtualAddress(rva), 0, name, SymbolKind::Export)) break;
    }
  }
  table.Finish(&map);
  return table;
}

}  // namespace zarn
