// The executable sections of an x86-64 ELF file read straight from its
// section headers, for the tests that walk real programs' code.
#pragma once

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace zarn::test {

inline std::vector<uint8_t> ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

template <typename T>
T ReadAt(const std::vector<uint8_t>& b, uint64_t offset) {
  T v{};
  if (offset + sizeof v <= b.size()) std::memcpy(&v, b.data() + offset, sizeof v);
  return v;
}

struct CodeSection {
  uint64_t offset, address, size;
};

// Sections with the executable flag that lie inside the file; none for a
// file that is not an x86-64 ELF file.
inline std::vector<CodeSection> ExecutableSections(const std::vector<uint8_t>& elf) {
  std::vector<CodeSection> out;
  if (elf.size() < 64 || std::memcmp(elf.data(), "\x7F" "ELF", 4) != 0 || elf[4] != 2 ||
      ReadAt<uint16_t>(elf, 18) != 62)
    return out;
  const uint64_t shoff = ReadAt<uint64_t>(elf, 0x28);
  const uint16_t shentsize = ReadAt<uint16_t>(elf, 0x3A), shnum = ReadAt<uint16_t>(elf, 0x3C);
  for (uint16_t i = 0; i < shnum; ++i) {
    const uint64_t h = shoff + uint64_t{i} * shentsize;
    const uint32_t type = ReadAt<uint32_t>(elf, h + 4);
    const uint64_t flags = ReadAt<uint64_t>(elf, h + 8);
    const CodeSection s{ReadAt<uint64_t>(elf, h + 0x18), ReadAt<uint64_t>(elf, h + 0x10), ReadAt<uint64_t>(elf, h + 0x20)};
    if (type == 1 && (flags & 4) != 0 && s.size > 0 && s.offset + s.size <= elf.size()) out.push_back(s);
  }
  return out;
}

}  // namespace zarn::test
