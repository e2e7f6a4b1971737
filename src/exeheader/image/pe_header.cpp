/*
 * Decodes the headers of a PE image into one PeHeader. FindPeHeader follows the DOS header to the
 * signature, and ParsePeHeader starts at such an offset, fills the COFF fields and then runs the
 * optional header, the section table and the cross-checks in that order, since each stage uses
 * fields stored by the ones before it. Damage does not stop a caller with an error: it is added to
 * the header's problems, and fields that could not be read keep their zero defaults.
 */
#include "exeheader/image/pe_header.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "exeheader/image/byte_order.h"

namespace zarn {

namespace {

constexpr size_t CoffSize = 20;
constexpr size_t SectionEntrySize = 40;
constexpr size_t SymbolEntrySize = 18;  // of the COFF symbol table, which the long section names follow
constexpr size_t MaxSectionName = 256;
constexpr uint8_t Signature[4] = {'P', 'E', 0, 0};

bool PowerOfTwo(uint32_t v) { return v != 0 && (v & (v - 1)) == 0; }

// A name longer than eight bytes is stored as "/N": N is its offset in the
// COFF string table, which follows the symbol table.
std::string LongSectionName(ImageReader& image, const PeHeader& h, const std::string& name) {
  // A zero symbol table offset means there is no string table to look in, so the name stays as
  // stored.
  if (name.size() < 2 || name[0] != '/' || h.symbolTableOffset == 0) return name;
  uint64_t at = 0;
  for (size_t i = 1; i < name.size(); ++i) {
    if (name[i] < '0' || name[i] > '9') return name;
    // The caller passes at most eight characters, so there are at most seven digits and the sum
    // cannot overflow.
    at = at * 10 + static_cast<uint64_t>(name[i] - '0');
  }
  // Widened to 64 bits before multiplying, as the 32-bit product could wrap. A symbol table at
  // 1024 with 10 symbols puts the strings at 1024 + 180 = 1204, and "/4" is then read from 1208.
  const uint64_t table = uint64_t{h.symbolTableOffset} + uint64_t{h.symbolCount} * SymbolEntrySize;
  const std::vector<uint8_t> bytes = image.ReadRange(table + at, MaxSectionName);
  // Without a NUL, all the bytes read become the name; if nothing was read or the string is empty,
  // the "/N" form is kept.
  const auto end = std::find(bytes.begin(), bytes.end(), 0);
  return end == bytes.begin() ? name : std::string(bytes.begin(), end);
}

void ReadOptionalHeader(ImageReader& image, PeHeader& h) {
  const uint64_t at = h.offset + 4 + CoffSize;
  if (h.optionalHeaderSize == 0) {
    h.problems.Add("Optional header missing");
    return;
  }
  // Everything up to the last standard data directory; the rest of a larger
  // header is not looked at, and what the stated size leaves out reads as 0.
  uint8_t b[240] = {};
  // 240 is 112 fixed bytes of PE32+ plus 16 directories of 8 bytes, the largest layout decoded
  // here.
  const size_t want = std::min<size_t>(h.optionalHeaderSize, sizeof b);
  const size_t got = image.ReadAt(at, b, want);
  if (!image.Holds(at, h.optionalHeaderSize)) h.problems.Add("Optional header truncated");
  // Too short for the magic, which stays 0; Check takes that as having no optional header.
  if (got < 2) return;
  h.magic = Load16(b, false);
  if (h.magic != pe::MagicPe32 && h.magic != pe::MagicPe32Plus) {
    h.problems.Add("Unknown optional header magic");
    return;
  }
  h.plus = h.magic == pe::MagicPe32Plus;
  // Where the directories start. PE32+ lacks the 4-byte base of data but widens five fields from 4
  // to 8 bytes: 96 - 4 + 20 = 112.
  const size_t fixed = h.plus ? 112 : 96;
  if (h.optionalHeaderSize < fixed) h.problems.Add("Optional header size too small");
  // The reads below follow the stored layout field by field, starting after the magic; leaving out
  // a skip would shift every later field.
  FieldCursor c(b + 2, false, h.plus);
  h.linkerMajor = c.U8();
  h.linkerMinor = c.U8();
  h.codeSize = c.U32();
  c.Skip(8);  // initialised and uninitialised data sizes
  h.entryRva = c.U32();
  h.codeBase = c.U32();
  if (!h.plus) c.Skip(4);  // base of data
  h.imageBase = c.Word();
  h.sectionAlignment = c.U32();
  h.fileAlignment = c.U32();
  h.osMajor = c.U16();
  h.osMinor = c.U16();
  c.Skip(4);  // image version
  h.subsystemMajor = c.U16();
  h.subsystemMinor = c.U16();
  c.Skip(4);  // Win32 version value
  h.imageSize = c.U32();
  h.headersSize = c.U32();
  h.checksum = c.U32();
  h.subsystem = c.U16();
  h.dllCharacteristics = c.U16();
  h.stackReserve = c.Word();
  h.stackCommit = c.Word();
  h.heapReserve = c.Word();
  h.heapCommit = c.Word();
  c.Skip(4);  // loader flags
  h.directoryCount = c.U32();

  // The stated count stays in directoryCount, while this copy is cut to what can be read.
  uint32_t count = h.directoryCount;
  if (count > pe::StandardDirectories) {
    h.problems.Add("Too many data directories");
    count = pe::StandardDirectories;
  }
  // Counts the whole 8-byte entries among the bytes read: a PE32 header of 112 bytes has room for
  // (112 - 96) / 8 = 2.
  const size_t inside = std::min(got, want) > fixed ? (std::min(got, want) - fixed) / 8 : 0;
  if (count > inside) {
    // When the stated size has room but the file ends early, the truncation has already been
    // reported above.
    if (h.optionalHeaderSize < fixed + size_t{count} * 8) h.problems.Add("Data directories past the optional header");
    count = static_cast<uint32_t>(inside);
  }
  // A directory's position in the vector is its number, which Check relies on to find the
  // certificate entry.
  for (uint32_t i = 0; i < count; ++i)
    h.directories.push_back({Load32(b + fixed + 8 * i, false), Load32(b + fixed + 8 * i + 4, false)});
}

void ReadSections(ImageReader& image, PeHeader& h) {
  uint64_t count = h.sectionCount;
  if (count > pe::MaxSections) {
    h.problems.Add("Too many sections");
    count = pe::MaxSections;
  }
  // The table starts after the stated optional header size, however much of that header was
  // decoded.
  const uint64_t at = h.offset + 4 + CoffSize + h.optionalHeaderSize;
  const std::vector<uint8_t> bytes = image.ReadRange(at, static_cast<size_t>(count * SectionEntrySize));
  if (bytes.size() < count * SectionEntrySize) h.problems.Add("Section table past the end of the file");
  // Takes whole entries only: 100 bytes give two sections, and the last 20 bytes are dropped.
  for (size_t p = 0; p + SectionEntrySize <= bytes.size(); p += SectionEntrySize) {
    const uint8_t* e = bytes.data() + p;
    PeSection s;
    // A name of exactly eight bytes has no NUL, so the length has to be bounded.
    s.name.assign(reinterpret_cast<const char*>(e), strnlen(reinterpret_cast<const char*>(e), 8));
    s.name = LongSectionName(image, h, s.name);
    FieldCursor c(e + 8, false, false);
    s.virtualSize = c.U32();
    s.virtualAddress = c.U32();
    s.rawSize = c.U32();
    s.rawOffset = c.U32();
    c.Skip(12);  // relocations and line numbers
    s.characteristics = c.U32();
    h.sections.push_back(std::move(s));
  }
}

// The bytes of address space a section takes (relative to the image base).
uint64_t Extent(const PeSection& s) { return s.virtualSize ? s.virtualSize : s.rawSize; }

// Compares the decoded fields with each other and with the file, adding problems without changing
// any field. It has to run last, as it needs the sections and directories complete.
void Check(ImageReader& image, PeHeader& h) {
  std::vector<std::pair<uint64_t, uint64_t>> spans;
  for (const PeSection& s : h.sections) {
    if (s.rawSize && s.rawOffset && !image.Holds(s.rawOffset, s.rawSize))
      h.problems.Add("Section data past the end of the file");
    // In 64 bits, a section near the top of the 32-bit range cannot wrap round and seem to fit.
    const uint64_t end = uint64_t{s.virtualAddress} + Extent(s);
    if (h.magic && end > h.imageSize) h.problems.Add("Section outside the image");
    // Spans are half-open, and sections that take no address space are left out.
    if (end > s.virtualAddress) spans.emplace_back(s.virtualAddress, end);
  }
  // Once sorted by start, it is enough to compare neighbours: if any two spans overlap, some
  // neighbouring pair does too. 1000h-3000h and 2000h-4000h overlap, while spans that only touch
  // do not.
  std::sort(spans.begin(), spans.end());
  for (size_t i = 1; i < spans.size(); ++i)
    if (spans[i].first < spans[i - 1].second) h.problems.Add("Overlapping sections");
  // The checks below use optional header fields, which mean nothing without a magic.
  if (!h.magic) return;
  // An entry of 0 means there is none, and one below headersSize lies in the headers, so neither
  // needs a section.
  if (h.entryRva != 0 && h.entryRva >= h.headersSize &&
      std::none_of(spans.begin(), spans.end(),
                   [&](const auto& r) { return h.entryRva >= r.first && h.entryRva < r.second; }))
    h.problems.Add("Entry point outside every section");
  if (!PowerOfTwo(h.sectionAlignment) || !PowerOfTwo(h.fileAlignment))
    h.problems.Add("Alignment not a power of two");
  if (h.headersSize > image.Length()) h.problems.Add("Headers past the end of the file");
  for (uint32_t i = 0; i < h.directories.size(); ++i) {
    const PeDirectory& d = h.directories[i];
    if (d.size == 0) continue;
    if (i == pe::DirectoryCertificate) {  // the one directory that holds a file offset
      if (!image.Holds(d.rva, d.size)) h.problems.Add("Certificate table past the end of the file");
    } else if (uint64_t{d.rva} + d.size > h.imageSize) {
      h.problems.Add("Data directory outside the image");
    }
  }
}

}  // namespace

std::optional<uint64_t> FindPeHeader(ImageReader& image) {
  uint8_t b[pe::LfanewOffset + 4];
  // Fails for a file shorter than 64 bytes (3Ch + 4).
  if (!image.ReadExact(0, b, sizeof b)) return std::nullopt;
  if (!((b[0] == 'M' && b[1] == 'Z') || (b[0] == 'Z' && b[1] == 'M'))) return std::nullopt;
  const uint32_t at = Load32(b + pe::LfanewOffset, false);
  uint8_t sig[4];
  if (!image.ReadExact(at, sig, 4) || std::memcmp(sig, Signature, 4) != 0) return std::nullopt;
  return at;
}

PeHeader ParsePeHeader(ImageReader& image, uint64_t offset) {
  PeHeader h;
  h.offset = offset;
  uint8_t b[4 + CoffSize];
  const size_t got = image.ReadAt(offset, b, sizeof b);
  // The length is tested first, as a short read leaves part of the buffer unset.
  if (got < 4 || std::memcmp(b, Signature, 4) != 0) {
    h.problems.Add("PE signature missing");
    return h;
  }
  // Set before the length test below, so a truncated COFF header still counts as present, with its
  // fields at 0.
  h.present = true;
  if (got < sizeof b) {
    h.problems.Add("COFF header truncated");
    return h;
  }
  FieldCursor c(b + 4, false, false);
  h.machine = c.U16();
  h.sectionCount = c.U16();
  h.timeDateStamp = c.U32();
  h.symbolTableOffset = c.U32();
  h.symbolCount = c.U32();
  h.optionalHeaderSize = c.U16();
  h.characteristics = c.U16();
  ReadOptionalHeader(image, h);
  ReadSections(image, h);
  Check(image, h);
  return h;
}

}  // namespace zarn
