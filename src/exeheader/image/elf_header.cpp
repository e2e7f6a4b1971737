/*
 * Decodes an ELF file header with its program and section headers, and records faults as texts in
 * `problems` while going on with whatever can still be read. ParseElfHeader checks the
 * identification bytes first, because class and byte order decide the size and layout of all later
 * records. It then corrects the counts from section 0, reads both tables through ReadTable, and
 * lastly names the sections and checks the ranges. An early return leaves the tables empty, so
 * callers have to expect a partly filled header.
 */
#include "exeheader/image/elf_header.h"

#include <algorithm>
#include <utility>

#include "exeheader/image/byte_order.h"

namespace zarn {

namespace {

constexpr uint8_t Magic[4] = {0x7F, 'E', 'L', 'F'};

struct Sizes {
  size_t header, segment, section;
};
// These must match what the decoders consume. A section header has four 32-bit fields and six
// Words: 16 + 6 * 8 = 64 bytes in a 64-bit file, 16 + 6 * 4 = 40 in a 32-bit one.
Sizes SizesFor(bool wide) { return wide ? Sizes{64, 56, 64} : Sizes{52, 32, 40}; }

// The cursor does no bounds checks: `p` must point at a full record of the size SizesFor gives for
// this class.
ElfSection DecodeSection(const uint8_t* p, bool big, bool wide) {
  FieldCursor c(p, big, wide);
  ElfSection s;
  s.nameOffset = c.U32();
  s.type = c.U32();
  s.flags = c.Word();
  s.address = c.Word();
  s.offset = c.Word();
  s.size = c.Word();
  s.link = c.U32();
  s.info = c.U32();
  s.align = c.Word();
  s.entrySize = c.Word();
  return s;
}

ElfSegment DecodeSegment(const uint8_t* p, bool big, bool wide) {
  FieldCursor c(p, big, wide);
  ElfSegment s;
  s.type = c.U32();
  // The flags come second in 64-bit records but next to last in 32-bit ones, so the order of these
  // reads has to differ by class.
  if (wide) s.flags = c.U32();
  s.offset = c.Word();
  s.address = c.Word();
  s.physAddress = c.Word();
  s.fileSize = c.Word();
  s.memSize = c.Word();
  if (!wide) s.flags = c.U32();
  s.align = c.Word();
  return s;
}

// The texts a table of headers reports its faults with.
struct TableTexts {
  const char* entryTooSmall;
  const char* tooMany;
  const char* pastEnd;
};

// The entries of a header table that can be read: at most `limit`, and only
// those that lie wholly inside the file, each cut to `recordSize` bytes. The
// entries are `entrySize` bytes apart; a size below the record's own means the
// table cannot be read. A table of records read at once; one whose entries
// carry padding, entry by entry, so that a lying entry size never makes the
// reads larger than the records.
std::vector<uint8_t> ReadTable(ImageReader& image, uint64_t offset, uint64_t count, uint16_t entrySize,
                               size_t recordSize, uint64_t limit, const TableTexts& texts,
                               ImageProblems& problems) {
  if (count == 0) return {};
  // Passing this test also means `entrySize` is not zero, which the division below relies on. An
  // empty table has already returned, so its entry size is not judged.
  if (entrySize < recordSize) {
    problems.Add(texts.entryTooSmall);
    return {};
  }
  if (count > limit) {
    problems.Add(texts.tooMany);
    count = limit;
  }
  // Counts whole entries only: with 100 bytes left and entries of 40, two fit. The comparison with
  // the length comes first because the subtraction is unsigned.
  const uint64_t fits = offset < image.Length() ? (image.Length() - offset) / entrySize : 0;
  if (count > fits) {
    problems.Add(texts.pastEnd);
    count = fits;
  }
  std::vector<uint8_t> bytes;
  if (entrySize == recordSize) {
    bytes = image.ReadRange(offset, static_cast<size_t>(count * recordSize));
  } else {
    bytes.resize(static_cast<size_t>(count * recordSize));
    size_t done = 0;
    // Stops at the first entry that fails to read and keeps those before it, so the result has no
    // holes and indexes still match the file's.
    while (done < count && image.ReadExact(offset + done * entrySize, bytes.data() + done * recordSize, recordSize))
      ++done;
    bytes.resize(done * recordSize);
  }
  if (bytes.size() < count * recordSize) problems.Add("File read error");
  // Drops a partial last record, 100 bytes of 40-byte records becoming 80, because the callers
  // decode in full record steps.
  bytes.resize(bytes.size() / recordSize * recordSize);
  return bytes;
}

void NameSections(ImageReader& image, ElfHeader& h) {
  if (h.sections.empty()) return;
  if (h.nameTableIndex == 0) {
    h.problems.Add("No section name string table");
    return;
  }
  if (h.nameTableIndex >= h.sections.size()) {
    h.problems.Add("Section name string table index out of range");
    return;
  }
  const ElfSection& table = h.sections[static_cast<size_t>(h.nameTableIndex)];
  if (table.type != elf::SectionStrtab) h.problems.Add("Section name table is not a string table");
  if (!table.HasFileBytes()) return;
  uint64_t want = table.size;
  if (want > elf::MaxSectionNameTable) {
    h.problems.Add("Section name string table too large");
    want = elf::MaxSectionNameTable;
  }
  if (!image.Holds(table.offset, table.size)) h.problems.Add("Section name string table past the end of the file");
  // Names beyond the bytes read stay empty; those beyond the table are wrong.
  const std::vector<uint8_t> names = image.ReadRange(table.offset, static_cast<size_t>(want));
  for (ElfSection& s : h.sections) {
    if (s.nameOffset >= table.size) h.problems.Add("Section name outside the string table");
    if (s.nameOffset >= names.size()) continue;
    const size_t from = s.nameOffset;
    // A name ends at its zero byte, at the end of the bytes read or at the length limit, so an
    // unterminated table is not overrun.
    size_t to = from;
    while (to < names.size() && names[to] != 0 && to - from < elf::MaxSectionName) ++to;
    s.name.assign(names.begin() + static_cast<long>(from), names.begin() + static_cast<long>(to));
  }
}

void CheckSections(ImageReader& image, ElfHeader& h) {
  std::vector<std::pair<uint64_t, uint64_t>> spans;  // file ranges of sections with bytes
  for (const ElfSection& s : h.sections) {
    if (!s.HasFileBytes() || s.size == 0) continue;
    if (!image.Holds(s.offset, s.size)) {
      h.problems.Add("Section past the end of the file");
      continue;
    }
    spans.emplace_back(s.offset, s.offset + s.size);
  }
  for (const ElfSection& s : h.sections)
    if ((s.flags & elf::FlagAlloc) && s.address + s.size < s.address) h.problems.Add("Section address range wraps");
  std::sort(spans.begin(), spans.end());
  // Comparing neighbours is enough to tell whether an overlap exists: if a range reaches into a
  // later one, it also reaches into the next, which starts no later. It doesn't find every
  // overlapping pair.
  for (size_t i = 1; i < spans.size(); ++i)
    if (spans[i].first < spans[i - 1].second) h.problems.Add("Overlapping sections");
}

void CheckSegments(ImageReader& image, ElfHeader& h) {
  std::vector<std::pair<uint64_t, uint64_t>> loads;  // address ranges of loaded segments
  for (const ElfSegment& s : h.segments) {
    if (s.fileSize && !image.Holds(s.offset, s.fileSize)) h.problems.Add("Segment past the end of the file");
    if (s.type != elf::SegmentLoad) continue;
    if (s.fileSize > s.memSize) h.problems.Add("Segment file size above its memory size");
    const uint64_t size = std::max(s.fileSize, s.memSize);
    // The unsigned sum falls below the start when it wraps. Such a segment is left out of `loads`,
    // where an end below its start would upset the overlap and entry tests.
    if (s.address + size < s.address) {
      h.problems.Add("Segment address range wraps");
      continue;
    }
    if (size) loads.emplace_back(s.address, s.address + size);
  }
  std::sort(loads.begin(), loads.end());
  for (size_t i = 1; i < loads.size(); ++i)
    if (loads[i].first < loads[i - 1].second) h.problems.Add("Overlapping segments");
  // An entry of 0 means that the file has none, and the test is limited to executables and shared
  // objects with at least one usable loaded range.
  if (!loads.empty() && h.entry != 0 && (h.type == elf::TypeExecutable || h.type == elf::TypeShared) &&
      std::none_of(loads.begin(), loads.end(),
                   [&](const auto& r) { return h.entry >= r.first && h.entry < r.second; }))
    h.problems.Add("Entry point outside every segment");
}

}  // namespace

bool HasElfMagic(ImageReader& image) {
  uint8_t b[4];
  return image.ReadExact(0, b, 4) && std::equal(b, b + 4, Magic);
}

ElfHeader ParseElfHeader(ImageReader& image) {
  ElfHeader h;
  uint8_t b[64] = {};
  const size_t got = image.ReadAt(0, b, sizeof b);
  if (got < 4 || !std::equal(b, b + 4, Magic)) {
    h.problems.Add("Not an ELF file");
    return h;
  }
  // Set once the magic matches, so a truncated or unsupported file still counts as ELF.
  h.present = true;
  if (got < 16) {
    h.problems.Add("File header truncated");
    return h;
  }
  if (b[4] != 1 && b[4] != 2) {
    h.problems.Add("Unknown ELF class");
    return h;
  }
  if (b[5] != 1 && b[5] != 2) {
    h.problems.Add("Unknown byte order");
    return h;
  }
  const bool wide = b[4] == 2, big = b[5] == 2;
  const Sizes sizes = SizesFor(wide);
  h.bits = wide ? 64 : 32;
  h.bigEndian = big;
  h.identVersion = b[6];
  h.osAbi = b[7];
  h.abiVersion = b[8];
  // `got` can be below 64 for a complete header: a 32-bit file needs only 52 bytes.
  if (got < sizes.header) {
    h.problems.Add("File header truncated");
    return h;
  }
  FieldCursor c(b + 16, big, wide);
  h.type = c.U16();
  h.machine = c.U16();
  h.version = c.U32();
  h.entry = c.Word();
  h.programHeaderOffset = c.Word();
  h.sectionHeaderOffset = c.Word();
  h.flags = c.U32();
  h.headerSize = c.U16();
  h.programHeaderSize = c.U16();
  h.programHeaderCount = c.U16();
  h.sectionHeaderSize = c.U16();
  h.sectionHeaderCount = c.U16();
  h.nameTableIndex = c.U16();
  if (h.identVersion != 1 || h.version != 1) h.problems.Add("Unknown ELF version");

  // Files with very many sections or segments keep the true counts and the
  // name table's index in section 0.
  constexpr uint16_t ExtendedCount = 0xFFFF;
  const bool extended = h.sectionHeaderCount == 0 || h.nameTableIndex == ExtendedCount ||
                        h.programHeaderCount == ExtendedCount;
  // The entry size is tested first, as a smaller entry could not hold the full record decoded
  // here. `first` has room for the larger of the two record sizes.
  if (h.sectionHeaderOffset != 0 && extended && h.sectionHeaderSize >= sizes.section) {
    uint8_t first[64];
    if (image.ReadExact(h.sectionHeaderOffset, first, sizes.section)) {
      const ElfSection zero = DecodeSection(first, big, wide);
      if (h.sectionHeaderCount == 0) h.sectionHeaderCount = zero.size;
      if (h.nameTableIndex == ExtendedCount) h.nameTableIndex = zero.link;
      // A zero here means no larger count was stored, so 0xFFFF stands as the actual count of
      // 65535.
      if (h.programHeaderCount == ExtendedCount && zero.info != 0) h.programHeaderCount = zero.info;
    }
  }

  // Offset 0 holds the file header itself, so a table can't start there. With a count of zero,
  // ReadTable returns at once and the offset doesn't matter.
  if (h.programHeaderCount && h.programHeaderOffset == 0) {
    h.problems.Add("Program header offset missing");
  } else {
    const std::vector<uint8_t> bytes = ReadTable(
        image, h.programHeaderOffset, h.programHeaderCount, h.programHeaderSize, sizes.segment, elf::MaxSegments,
        {"Program header size too small", "Too many program headers", "Program headers past the end of the file"},
        h.problems);
    for (size_t at = 0; at < bytes.size(); at += sizes.segment)
      h.segments.push_back(DecodeSegment(bytes.data() + at, big, wide));
  }
  if (h.sectionHeaderCount && h.sectionHeaderOffset == 0) {
    h.problems.Add("Section header offset missing");
  } else {
    const std::vector<uint8_t> bytes = ReadTable(
        image, h.sectionHeaderOffset, h.sectionHeaderCount, h.sectionHeaderSize, sizes.section, elf::MaxSections,
        {"Section header size too small", "Too many section headers", "Section headers past the end of the file"},
        h.problems);
    h.sections.reserve(bytes.size() / sizes.section);
    for (size_t at = 0; at < bytes.size(); at += sizes.section)
      h.sections.push_back(DecodeSection(bytes.data() + at, big, wide));
  }
  // These need the decoded tables, so they come last; the order of the calls sets the order in
  // which their problems are added.
  NameSections(image, h);
  CheckSegments(image, h);
  CheckSections(image, h);
  return h;
}

}  // namespace zarn
