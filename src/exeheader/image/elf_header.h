// The ELF file header, program headers and section headers, 32- and 64-bit,
// either byte order. A header that lies is read as far as it can be and the
// problems are listed; nothing is read past the file and every count and
// name has a limit.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "exeheader/image/image_problems.h"
#include "exeheader/image/image_reader.h"

namespace zarn {

namespace elf {
constexpr uint16_t TypeRelocatable = 1, TypeExecutable = 2, TypeShared = 3, TypeCore = 4;
constexpr uint16_t MachineI386 = 3, MachineX86_64 = 62;
constexpr uint32_t SegmentLoad = 1, SegmentDynamic = 2, SegmentInterp = 3, SegmentNote = 4, SegmentPhdr = 6,
                   SegmentTls = 7;
constexpr uint32_t SectionNull = 0, SectionProgbits = 1, SectionSymtab = 2, SectionStrtab = 3, SectionRela = 4,
                   SectionNobits = 8, SectionRel = 9, SectionDynsym = 11;
constexpr uint64_t FlagWrite = 1, FlagAlloc = 2, FlagExec = 4;

// Limits on what is read of a header that may lie.
constexpr uint64_t MaxSegments = 4096;
constexpr uint64_t MaxSections = 65536;
constexpr size_t MaxSectionName = 256;
constexpr size_t MaxSectionNameTable = 4u << 20;
}  // namespace elf

struct ElfSegment {
  uint32_t type = 0, flags = 0;
  uint64_t offset = 0, address = 0, physAddress = 0, fileSize = 0, memSize = 0, align = 0;
};

struct ElfSection {
  std::string name;
  uint32_t nameOffset = 0, type = 0;
  uint64_t flags = 0, address = 0, offset = 0, size = 0;
  uint32_t link = 0, info = 0;
  uint64_t align = 0, entrySize = 0;
  bool HasFileBytes() const { return type != elf::SectionNobits && type != elf::SectionNull; }
};

struct ElfHeader {
  bool present = false;  // the file starts with the ELF magic
  int bits = 0;          // 32 or 64; 0 when the class byte is unknown
  bool bigEndian = false;
  uint8_t identVersion = 0, osAbi = 0, abiVersion = 0;
  uint16_t type = 0, machine = 0;
  uint32_t version = 0, flags = 0;
  uint64_t entry = 0, programHeaderOffset = 0, sectionHeaderOffset = 0;
  uint16_t headerSize = 0, programHeaderSize = 0, sectionHeaderSize = 0;
  // The counts and the name table's index as the header states them, after
  // the extension through section 0 for files with very many sections.
  uint64_t programHeaderCount = 0, sectionHeaderCount = 0, nameTableIndex = 0;
  std::vector<ElfSegment> segments;  // those that could be read
  std::vector<ElfSection> sections;
  ImageProblems problems;
};

// True when the image starts with the ELF magic.
bool HasElfMagic(ImageReader& image);
ElfHeader ParseElfHeader(ImageReader& image);

}  // namespace zarn
