// The PE header behind a DOS executable header: signature, COFF file header,
// optional header (PE32 and PE32+), data directories and section table. A
// header that lies is read as far as it can be and the problems are listed;
// nothing is read past the file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "exeheader/image/image_problems.h"
#include "exeheader/image/image_reader.h"

namespace zarn {

namespace pe {
constexpr uint32_t LfanewOffset = 0x3C;  // where the DOS header keeps the PE header's offset
constexpr uint16_t MachineI386 = 0x14C, MachineX86_64 = 0x8664;
constexpr uint16_t MagicPe32 = 0x10B, MagicPe32Plus = 0x20B;
constexpr int DirectoryExport = 0, DirectoryCertificate = 4;
constexpr uint32_t StandardDirectories = 16;
constexpr uint32_t SectionCode = 0x20, SectionUninitialized = 0x80;
constexpr uint32_t SectionExecute = 0x20000000, SectionRead = 0x40000000, SectionWrite = 0x80000000;
constexpr uint64_t MaxSections = 1024;
}  // namespace pe

struct PeSection {
  std::string name;
  uint32_t virtualSize = 0, virtualAddress = 0, rawSize = 0, rawOffset = 0, characteristics = 0;
};

struct PeDirectory {
  uint32_t rva = 0, size = 0;
};

struct PeHeader {
  bool present = false;  // the "PE\0\0" signature is there
  uint64_t offset = 0;   // of the signature
  // COFF file header.
  uint16_t machine = 0, sectionCount = 0, optionalHeaderSize = 0, characteristics = 0;
  uint32_t timeDateStamp = 0, symbolTableOffset = 0, symbolCount = 0;
  // Optional header; fields past its stated size read as 0.
  uint16_t magic = 0;  // 0 when there is no optional header
  bool plus = false;   // PE32+ (64-bit)
  uint8_t linkerMajor = 0, linkerMinor = 0;
  uint32_t codeSize = 0, entryRva = 0, codeBase = 0;
  uint64_t imageBase = 0;
  uint32_t sectionAlignment = 0, fileAlignment = 0;
  uint16_t osMajor = 0, osMinor = 0, subsystemMajor = 0, subsystemMinor = 0;
  uint32_t imageSize = 0, headersSize = 0, checksum = 0;
  uint16_t subsystem = 0, dllCharacteristics = 0;
  uint64_t stackReserve = 0, stackCommit = 0, heapReserve = 0, heapCommit = 0;
  uint32_t directoryCount = 0;           // as stated
  std::vector<PeDirectory> directories;  // those inside the optional header, at most 16
  std::vector<PeSection> sections;       // those that could be read
  ImageProblems problems;

  uint64_t VirtualAddress(uint32_t rva) const { return imageBase + rva; }
};

// The PE signature's offset when the image starts with a DOS header whose
// e_lfanew (offset 3Ch) points to "PE\0\0" inside the file.
std::optional<uint64_t> FindPeHeader(ImageReader& image);
PeHeader ParsePeHeader(ImageReader& image, uint64_t offset);

}  // namespace zarn
