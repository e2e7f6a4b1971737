/*
 * Translates between file offsets and virtual addresses by binary search in two sorted lists of
 * pieces that don't overlap, one in offset order and one in address order. Both lists refer by
 * index to one shared vector of trimmed ranges: a piece says which range owns a byte, and the
 * range says where the byte maps to. The constructor does all trimming and sorting; lookups only
 * read. The two functions at the end turn parsed ELF or PE headers into ranges for it.
 */
#include "exeheader/image/address_map.h"

#include <algorithm>
#include <limits>
#include <numeric>

#include "exeheader/image/elf_header.h"
#include "exeheader/image/pe_header.h"

namespace zarn {

namespace {

constexpr uint64_t Top = std::numeric_limits<uint64_t>::max();

}  // namespace

AddressMap::AddressMap(std::vector<MappedRange> ranges, uint64_t fileLength) {
  for (MappedRange r : ranges) {
    // Memory size is settled before file size, which is then cut to it: 0x300 file bytes with a
    // memSize of 0x200 give a memSize of 0x300. The limit Top - address keeps start plus size from
    // wrapping in the sweep below.
    r.memSize = std::min(std::max(r.memSize, r.fileSize), Top - r.address);
    r.fileSize = std::min(r.fileSize, r.memSize);
    r.fileSize = r.offset < fileLength ? std::min(r.fileSize, fileLength - r.offset) : 0;
    if (r.memSize) ranges_.push_back(r);
  }
  // Each order keeps, for every byte, the range that starts first (then the
  // one given first): a later range gives up the part already covered.
  auto build = [&](std::vector<Piece>& order, auto start, auto size) {
    std::vector<uint32_t> index(ranges_.size());
    std::iota(index.begin(), index.end(), 0u);
    std::stable_sort(index.begin(), index.end(),
                     [&](uint32_t a, uint32_t b) { return start(ranges_[a]) < start(ranges_[b]); });
    uint64_t covered = 0;
    bool any = false;
    for (uint32_t i : index) {
      const uint64_t from = start(ranges_[i]), to = from + size(ranges_[i]);
      if (from == to) continue;
      // Ranges [0,100), [20,80) and [50,150) become pieces [0,100) and [100,150): the second is
      // wholly covered and leaves none. Taking the maximum for `covered` keeps it at 100 instead
      // of falling back to 80.
      const uint64_t cut = any ? std::max(from, covered) : from;
      if (cut < to) order.push_back({cut, to, i});
      covered = any ? std::max(covered, to) : to;
      any = true;
    }
  };
  build(byOffset_, [](const MappedRange& r) { return r.offset; }, [](const MappedRange& r) { return r.fileSize; });
  build(byAddress_, [](const MappedRange& r) { return r.address; }, [](const MappedRange& r) { return r.memSize; });
}

const AddressMap::Piece* AddressMap::Find(const std::vector<Piece>& order, uint64_t at) {
  // The last piece that starts at or before `at` is the only one that can hold it, because pieces
  // are disjoint; in a gap the end test fails.
  auto it = std::upper_bound(order.begin(), order.end(), at, [](uint64_t v, const Piece& p) { return v < p.from; });
  if (it == order.begin()) return nullptr;
  --it;
  return at < it->to ? &*it : nullptr;
}

std::optional<uint64_t> AddressMap::ToAddress(uint64_t offset) const {
  const Piece* p = Find(byOffset_, offset);
  if (!p) return std::nullopt;
  const MappedRange& r = ranges_[p->range];
  return r.address + (offset - r.offset);
}

std::optional<uint64_t> AddressMap::ToOffset(uint64_t address) const {
  const Piece* p = Find(byAddress_, address);
  if (!p) return std::nullopt;
  const MappedRange& r = ranges_[p->range];
  const uint64_t delta = address - r.address;
  if (delta >= r.fileSize) return std::nullopt;
  return r.offset + delta;
}

std::optional<uint64_t> AddressMap::ToOffsetNear(uint64_t address, uint64_t fromOffset) const {
  if (const Piece* p = Find(byOffset_, fromOffset)) {
    const MappedRange& r = ranges_[p->range];
    if (address >= r.address && address - r.address < r.memSize) {
      const uint64_t delta = address - r.address;
      // The address belongs to this range but has no file byte, so the search ends here instead of
      // naming a byte of another range.
      if (delta >= r.fileSize) return std::nullopt;
      return r.offset + delta;
    }
  }
  return ToOffset(address);
}

const MappedRange* AddressMap::RangeAt(uint64_t address) const {
  const Piece* p = Find(byAddress_, address);
  return p ? &ranges_[p->range] : nullptr;
}

AddressMap ElfAddressMap(const ElfHeader& header, uint64_t fileLength) {
  std::vector<MappedRange> ranges;
  for (const ElfSegment& s : header.segments)
    if (s.type == elf::SegmentLoad) ranges.push_back({s.offset, s.fileSize, s.address, s.memSize});
  if (ranges.empty()) {
    for (const ElfSection& s : header.sections)
      if ((s.flags & elf::FlagAlloc) && s.size)
        ranges.push_back({s.offset, s.HasFileBytes() ? s.size : 0, s.address, s.size});
  }
  return AddressMap(std::move(ranges), fileLength);
}

AddressMap PeAddressMap(const PeHeader& header, uint64_t fileLength) {
  std::vector<MappedRange> ranges;
  if (!header.magic) return AddressMap(std::move(ranges), fileLength);
  // The loader maps the headers at the image base, up to the first section.
  uint64_t headers = header.headersSize;
  for (const PeSection& s : header.sections) headers = std::min<uint64_t>(headers, s.virtualAddress);
  if (headers) ranges.push_back({0, headers, header.imageBase, headers});
  for (const PeSection& s : header.sections) {
    const uint64_t extent = s.virtualSize ? s.virtualSize : s.rawSize;
    // Raw data may be padded beyond the virtual size: 0x200 raw bytes with a virtual size of 0x123
    // map just 0x123 bytes.
    const uint64_t inFile = s.rawOffset ? std::min<uint64_t>(s.rawSize, extent) : 0;
    ranges.push_back({s.rawOffset, inFile, header.VirtualAddress(s.virtualAddress), extent});
  }
  return AddressMap(std::move(ranges), fileLength);
}

}  // namespace zarn
