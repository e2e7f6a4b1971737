// Small ELF and PE images built byte by byte, for tests of the header
// parsers, the address map and the symbol readers. A test builds a sound
// image and then breaks the fields it is about with Put.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace zarn::test {

using Bytes = std::vector<uint8_t>;

// Stores `v` in `size` bytes at `at`, growing the image when needed.
inline void Put(Bytes& b, size_t at, uint64_t v, int size, bool big = false) {
  // Existing bytes are kept and the image never shrinks; a gap before `at` is filled with zeros.
  if (b.size() < at + size) b.resize(at + size);
  // Byte i of the value goes to at + i, or to the mirrored place when `big`: 0x0102 in two bytes
  // is 02 01, or 01 02 in big-endian order. Bits that do not fit in `size` are dropped, and `size`
  // may be at most 8, or the shift would exceed the width of v.
  for (int i = 0; i < size; ++i) b[at + (big ? size - 1 - i : i)] = static_cast<uint8_t>(v >> (8 * i));
}
inline void PutText(Bytes& b, size_t at, const std::string& s) {
  if (b.size() < at + s.size()) b.resize(at + s.size());
  for (size_t i = 0; i < s.size(); ++i) b[at + i] = static_cast<uint8_t>(s[i]);
}

// A string table: a NUL, then each name and its NUL; Offset gives where a
// name went.
struct StringTable {
  Bytes bytes{0};
  std::vector<std::pair<std::string, uint32_t>> at;
  // A name added again gets its first offset back. In a new table "main" goes to 1 and the next
  // new name to 6.
  uint32_t Add(const std::string& s) {
    for (const auto& [name, offset] : at)
      if (name == s) return offset;
    const uint32_t offset = static_cast<uint32_t>(bytes.size());
    bytes.insert(bytes.end(), s.begin(), s.end());
    bytes.push_back(0);
    at.emplace_back(s, offset);
    return offset;
  }
};

// Collects sections and segments and lays them out in Build. Width and byte order must be set
// before Symbols, Relocations or Build is called, since each encodes for the values current at
// that moment. Segments are written as given: their offsets are not tied to where the sections
// land.
struct ElfBuilder {
  int bits = 64;
  bool big = false;
  uint16_t type = 2, machine = 62;
  uint64_t entry = 0;

  struct Section {
    std::string name;
    uint32_t type = 1;
    uint64_t flags = 0, address = 0;
    Bytes data;
    uint64_t size = 0;  // for NOBITS sections; others take the data's size
    uint32_t link = 0, info = 0;
    uint64_t entrySize = 0;
    uint64_t offset = 0;  // where the data goes; 0 places it after what came before
  };
  struct Segment {
    uint32_t type = 1, flags = 5;
    uint64_t offset = 0, address = 0, fileSize = 0, memSize = 0;
  };
  std::vector<Section> sections;  // the null section 0 and .shstrtab are added by Build
  std::vector<Segment> segments;

  bool Wide() const { return bits == 64; }
  size_t HeaderSize() const { return Wide() ? 64 : 52; }
  size_t SegmentSize() const { return Wide() ? 56 : 32; }
  size_t SectionSize() const { return Wide() ? 64 : 40; }
  // Field offsets in the file header.
  size_t PhoffAt() const { return Wide() ? 32 : 28; }
  size_t ShoffAt() const { return Wide() ? 40 : 32; }
  size_t PhentsizeAt() const { return Wide() ? 54 : 42; }
  size_t PhnumAt() const { return PhentsizeAt() + 2; }
  size_t ShentsizeAt() const { return PhentsizeAt() + 4; }
  size_t ShnumAt() const { return PhentsizeAt() + 6; }
  size_t ShstrndxAt() const { return PhentsizeAt() + 8; }

  // Index the section will have in the image (after the null section).
  uint32_t Add(Section s) {
    sections.push_back(std::move(s));
    return static_cast<uint32_t>(sections.size());
  }

  // Where section i (1-based as in the image) lands; valid after Build.
  std::vector<uint64_t> placed;
  uint64_t sectionHeaders = 0;

  // Writes the file header, segment table, section data and section table in that order, and fills
  // in the section table's offset and counts last, when they are known. `sections` is left as it
  // is, so Build can be called again; `placed` and `sectionHeaders` then describe the latest
  // image.
  Bytes Build() {
    Bytes b(HeaderSize() + segments.size() * SegmentSize(), 0);
    const uint8_t ident[] = {0x7F, 'E', 'L', 'F', static_cast<uint8_t>(Wide() ? 2 : 1),
                             static_cast<uint8_t>(big ? 2 : 1), 1};
    for (size_t i = 0; i < sizeof ident; ++i) b[i] = ident[i];
    auto put = [&](size_t at, uint64_t v, int n) { Put(b, at, v, n, big); };
    const int w = Wide() ? 8 : 4;
    put(16, type, 2);
    put(18, machine, 2);
    put(20, 1, 4);
    put(24, entry, w);
    put(PhoffAt(), segments.empty() ? 0 : HeaderSize(), w);
    // Two offsets of w bytes and 4 bytes of flags come before this field: 32 + 16 + 4 = 52 in 64
    // bits, 28 + 8 + 4 = 40 in 32 bits.
    put(PhoffAt() + 2 * w + 4, HeaderSize(), 2);  // e_ehsize
    put(PhentsizeAt(), SegmentSize(), 2);
    put(PhnumAt(), segments.size(), 2);
    put(ShentsizeAt(), SectionSize(), 2);
    for (size_t i = 0; i < segments.size(); ++i) {
      const Segment& s = segments[i];
      const size_t at = HeaderSize() + i * SegmentSize();
      put(at, s.type, 4);
      if (Wide()) {
        put(at + 4, s.flags, 4);
        put(at + 8, s.offset, 8);
        put(at + 16, s.address, 8);
        put(at + 24, s.address, 8);
        put(at + 32, s.fileSize, 8);
        put(at + 40, s.memSize, 8);
        put(at + 48, 0x1000, 8);
      } else {
        put(at + 4, s.offset, 4);
        put(at + 8, s.address, 4);
        put(at + 12, s.address, 4);
        put(at + 16, s.fileSize, 4);
        put(at + 20, s.memSize, 4);
        put(at + 24, s.flags, 4);
        put(at + 28, 0x1000, 4);
      }
    }
    StringTable names;
    Section shstrtab;
    shstrtab.name = ".shstrtab";
    shstrtab.type = 3;
    std::vector<Section> all = sections;
    all.push_back(shstrtab);
    std::vector<uint32_t> nameAt;
    // .shstrtab is in the list already, so its own name gets into the table before names.bytes is
    // copied as its data.
    for (const Section& s : all) nameAt.push_back(names.Add(s.name));
    all.back().data = names.bytes;
    placed.assign(1, 0);
    for (const Section& s : all) {
      // Rounded up to 16: after 0x78 bytes of headers the first section starts at 0x80. An
      // explicit offset is taken as it is, and data placed over earlier bytes replaces them.
      uint64_t at = s.offset ? s.offset : (b.size() + 15) / 16 * 16;
      // Type 8 is NOBITS: it gets an offset but no bytes, so the next section may get the same
      // offset.
      if (s.type != 8 && !s.data.empty()) {
        if (b.size() < at + s.data.size()) b.resize(at + s.data.size());
        std::copy(s.data.begin(), s.data.end(), b.begin() + static_cast<long>(at));
      }
      placed.push_back(at);
    }
    sectionHeaders = (b.size() + 7) / 8 * 8;
    // One entry more than `all`, for the null section, which stays zero.
    b.resize(sectionHeaders + (all.size() + 1) * SectionSize());
    for (size_t i = 0; i < all.size(); ++i) {
      const Section& s = all[i];
      const size_t at = sectionHeaders + (i + 1) * SectionSize();
      put(at, nameAt[i], 4);
      put(at + 4, s.type, 4);
      put(at + 8, s.flags, w);
      put(at + 8 + w, s.address, w);
      put(at + 8 + 2 * w, placed[i + 1], w);
      put(at + 8 + 3 * w, s.type == 8 ? s.size : s.data.size(), w);
      put(at + 8 + 4 * w, s.link, 4);
      put(at + 12 + 4 * w, s.info, 4);
      put(at + 16 + 4 * w, 1, w);
      put(at + 16 + 5 * w, s.entrySize, w);
    }
    put(ShoffAt(), sectionHeaders, w);
    put(ShnumAt(), all.size() + 1, 2);
    put(ShstrndxAt(), all.size(), 2);
    return b;
  }

  // Symbol table bytes: (name offset, value, size, info, section index).
  struct Sym {
    uint32_t name;
    uint64_t value, size;
    uint8_t info;
    uint16_t section;
  };
  Bytes Symbols(const std::vector<Sym>& syms) const {
    Bytes b;
    const size_t n = Wide() ? 24 : 16;
    // Entry 0 is the null symbol and stays zero, so syms[0] is symbol 1 when a relocation refers
    // to it.
    b.resize((syms.size() + 1) * n);
    for (size_t i = 0; i < syms.size(); ++i) {
      const size_t at = (i + 1) * n;
      const Sym& s = syms[i];
      Put(b, at, s.name, 4, big);
      if (Wide()) {
        b[at + 4] = s.info;
        Put(b, at + 6, s.section, 2, big);
        Put(b, at + 8, s.value, 8, big);
        Put(b, at + 16, s.size, 8, big);
      } else {
        Put(b, at + 4, s.value, 4, big);
        Put(b, at + 8, s.size, 4, big);
        b[at + 12] = s.info;
        Put(b, at + 14, s.section, 2, big);
      }
    }
    return b;
  }
  // Relocations with addends: (GOT slot, symbol index, type).
  Bytes Relocations(const std::vector<std::tuple<uint64_t, uint32_t, uint32_t>>& relocs, bool addend) const {
    Bytes b;
    const size_t n = (Wide() ? 16 : 8) + (addend ? (Wide() ? 8 : 4) : 0);
    for (size_t i = 0; i < relocs.size(); ++i) {
      const auto& [slot, sym, type] = relocs[i];
      Put(b, i * n, slot, Wide() ? 8 : 4, big);
      // The symbol index sits above the type. In 32 bits, symbol 3 with type 7 gives 0x307, so the
      // type must stay below 0x100 there; in 64 bits each half has 32 bits.
      Put(b, i * n + (Wide() ? 8 : 4), Wide() ? (uint64_t{sym} << 32 | type) : (sym << 8 | type), Wide() ? 8 : 4, big);
      if (addend) Put(b, i * n + (Wide() ? 16 : 8), 0, Wide() ? 8 : 4, big);
    }
    return b;
  }
};

// Collects sections and data directories for a PE32 image, or PE32+ when `plus` is set. The offset
// methods depend on plus, lfanew and directoryCount, so they fit a built image only while these
// are unchanged since Build.
struct PeBuilder {
  bool plus = false;
  uint16_t machine = 0x14C;
  uint16_t characteristics = 0x0102;
  uint64_t imageBase = 0x400000;
  uint32_t entryRva = 0x1000;
  // Build divides by both, so neither may be 0; a test that wants 0 there can patch it into the
  // finished image.
  uint32_t sectionAlignment = 0x1000, fileAlignment = 0x200;
  uint16_t subsystem = 3;
  uint32_t lfanew = 0x80;
  uint32_t directoryCount = 16;

  struct Section {
    std::string name;
    uint32_t rva = 0, virtualSize = 0;
    Bytes data;
    uint32_t characteristics = 0x60000020;
  };
  std::vector<Section> sections;
  std::vector<std::pair<int, std::pair<uint32_t, uint32_t>>> directories;  // index, (rva, size)

  size_t OptionalAt() const { return lfanew + 24; }
  size_t OptionalSize() const { return (plus ? 112 : 96) + 8 * directoryCount; }
  size_t SectionTableAt() const { return OptionalAt() + OptionalSize(); }
  size_t DirectoryAt(int i) const { return OptionalAt() + (plus ? 112 : 96) + 8 * i; }
  size_t ImageSizeAt() const { return OptionalAt() + 56; }
  size_t HeadersSizeAt() const { return OptionalAt() + 60; }

  Bytes Build() const {
    Bytes b(SectionTableAt() + 40 * sections.size(), 0);
    PutText(b, 0, "MZ");
    Put(b, 0x3C, lfanew, 4);
    PutText(b, lfanew, std::string("PE\0\0", 4));
    Put(b, lfanew + 4, machine, 2);
    Put(b, lfanew + 6, sections.size(), 2);
    Put(b, lfanew + 20, OptionalSize(), 2);
    Put(b, lfanew + 22, characteristics, 2);
    const size_t o = OptionalAt();
    Put(b, o, plus ? 0x20B : 0x10B, 2);
    Put(b, o + 16, entryRva, 4);
    if (plus) {
      Put(b, o + 24, imageBase, 8);
    } else {
      Put(b, o + 28, imageBase, 4);
    }
    Put(b, o + 32, sectionAlignment, 4);
    Put(b, o + 36, fileAlignment, 4);
    // With the defaults and one section, the headers end at 0x80 + 24 + 224 + 40 = 0x1A0, rounded
    // up to 0x200.
    const uint32_t headers = static_cast<uint32_t>((b.size() + fileAlignment - 1) / fileAlignment * fileAlignment);
    // The largest section end counts, so sections may come in any order: one at 0x1000 with 0x10
    // bytes ends at 0x1010, rounded up to 0x2000. Without sections the size is one alignment unit.
    uint32_t imageEnd = sectionAlignment;
    for (const Section& s : sections)
      imageEnd = std::max(imageEnd, (s.rva + std::max<uint32_t>(s.virtualSize, static_cast<uint32_t>(s.data.size())) +
                                     sectionAlignment - 1) / sectionAlignment * sectionAlignment);
    Put(b, ImageSizeAt(), imageEnd, 4);
    Put(b, HeadersSizeAt(), headers, 4);
    Put(b, o + 68, subsystem, 2);
    Put(b, o + (plus ? 108 : 92), directoryCount, 4);
    for (const auto& [i, d] : directories) {
      Put(b, DirectoryAt(i), d.first, 4);
      Put(b, DirectoryAt(i) + 4, d.second, 4);
    }
    size_t raw = headers;
    for (size_t i = 0; i < sections.size(); ++i) {
      const Section& s = sections[i];
      const size_t at = SectionTableAt() + 40 * i;
      PutText(b, at, s.name.substr(0, 8));
      // With the default alignment, 5 bytes of data take 0x200 in the file; no data takes none,
      // and the raw pointer is then 0 as well.
      const uint32_t rawSize = static_cast<uint32_t>((s.data.size() + fileAlignment - 1) / fileAlignment * fileAlignment);
      Put(b, at + 8, s.virtualSize ? s.virtualSize : s.data.size(), 4);
      Put(b, at + 12, s.rva, 4);
      Put(b, at + 16, rawSize, 4);
      Put(b, at + 20, rawSize ? raw : 0, 4);
      Put(b, at + 36, s.characteristics, 4);
      // raw is never below the current size, so this only grows the image; the zeros it adds pad
      // the headers and the section's tail.
      b.resize(raw + rawSize);
      std::copy(s.data.begin(), s.data.end(), b.begin() + static_cast<long>(raw));
      raw += rawSize;
    }
    if (b.size() < headers) b.resize(headers);
    return b;
  }

  // An export directory for a section at `rva`: named exports (name, RVA;
  // an RVA of 0 makes a forwarder to "OTHER.func"), in the order given.
  // Returns the section's bytes and sets the export data directory.
  Bytes Exports(uint32_t rva, const std::vector<std::pair<std::string, uint32_t>>& named) {
    // The layout is the 40-byte directory, 4 bytes per function, 4 per name, 2 per ordinal, then
    // the strings: with 2 exports the tables start at 40, 48 and 56 and the strings at 60. Call
    // this before Build and add the returned bytes as a section at the same `rva`, or the
    // addresses inside will not match.
    const uint32_t n = static_cast<uint32_t>(named.size());
    Bytes b(40 + 10 * n, 0);
    const uint32_t functions = 40, names = functions + 4 * n, ordinals = names + 4 * n;
    Put(b, 16, 1, 4);  // ordinal base
    Put(b, 20, n, 4);
    Put(b, 24, n, 4);
    Put(b, 28, rva + functions, 4);
    Put(b, 32, rva + names, 4);
    Put(b, 36, rva + ordinals, 4);
    std::vector<uint32_t> forwarders;
    for (uint32_t i = 0; i < n; ++i) {
      // b.size() is where the next string will go, so the address has to be stored before PutText
      // appends the name.
      Put(b, names + 4 * i, rva + b.size(), 4);
      PutText(b, b.size(), named[i].first + '\0');
      Put(b, ordinals + 2 * i, i, 2);
      if (named[i].second == 0) forwarders.push_back(i);
      Put(b, functions + 4 * i, named[i].second, 4);
    }
    // A forwarder's function address points at a string inside the export directory's own range,
    // which is how PE tells it from code.
    for (uint32_t i : forwarders) {
      Put(b, functions + 4 * i, rva + b.size(), 4);
      PutText(b, b.size(), std::string("OTHER.func") + '\0');
    }
    // Taken after the last string, so that the range covers the forwarder strings too.
    directories.push_back({0, {rva, static_cast<uint32_t>(b.size())}});
    return b;
  }
};

}  // namespace zarn::test
