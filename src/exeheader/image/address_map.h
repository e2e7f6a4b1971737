// File offsets and virtual addresses of an executable image, through the
// image's own map: ELF loaded segments (or allocated sections when there are
// none, as in relocatable objects) or PE sections. Bytes outside every mapped
// range have no address; addresses of ranges without file bytes (.bss) have
// no offset.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace zarn {

struct ElfHeader;
struct PeHeader;

struct MappedRange {
  uint64_t offset = 0;    // file offset of the first byte
  uint64_t fileSize = 0;  // bytes that come from the file, from the start of the range
  uint64_t address = 0;   // virtual address of the first byte
  uint64_t memSize = 0;   // bytes of address space the range takes (at least fileSize)
};

class AddressMap {
 public:
  AddressMap() = default;
  // Ranges are taken as given except that a file part never reaches past
  // `fileLength` or the range's memory size and no range wraps past 2^64.
  // Where ranges overlap (in the file, or in the address space) the one that
  // starts first, then the one given first, holds the common part.
  AddressMap(std::vector<MappedRange> ranges, uint64_t fileLength);

  bool empty() const { return ranges_.empty(); }
  const std::vector<MappedRange>& ranges() const { return ranges_; }

  std::optional<uint64_t> ToAddress(uint64_t offset) const;
  std::optional<uint64_t> ToOffset(uint64_t address) const;
  // The same for a branch target seen at `fromOffset`: the range that holds
  // `fromOffset` decides first, so that code of relocatable objects (whose
  // sections all start at address 0) lands in its own section.
  std::optional<uint64_t> ToOffsetNear(uint64_t address, uint64_t fromOffset) const;
  // The range whose address space holds `address`, or null.
  const MappedRange* RangeAt(uint64_t address) const;

 private:
  struct Piece {
    uint64_t from, to;  // [from, to) in the order's own terms (offsets or addresses)
    uint32_t range;
  };
  static const Piece* Find(const std::vector<Piece>& order, uint64_t at);

  std::vector<MappedRange> ranges_;
  std::vector<Piece> byOffset_, byAddress_;
};

AddressMap ElfAddressMap(const ElfHeader& header, uint64_t fileLength);
AddressMap PeAddressMap(const PeHeader& header, uint64_t fileLength);

}  // namespace zarn
