#include "codeview/executable_kind.h"

#include <cstring>

namespace zarn {

namespace {

constexpr uint16_t ElfMachineX64 = 62;
constexpr uint16_t PeMachineX64 = 0x8664;
constexpr uint16_t PeMagic64 = 0x20B;

uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t Le32(const uint8_t* p) { return Le16(p) | static_cast<uint32_t>(Le16(p + 2)) << 16; }

// Reads exactly `size` bytes at `offset` when they lie inside the file.
bool ReadExact(const ReadBytesAt& read, uint64_t fileLength, uint64_t offset, uint8_t* out, size_t size) {
  if (offset > fileLength || fileLength - offset < size) return false;
  return read(offset, out, size) == static_cast<long>(size);
}

}  // namespace

bool IsX64Executable(const ReadBytesAt& read, uint64_t fileLength) {
  uint8_t head[64];
  if (!ReadExact(read, fileLength, 0, head, 20)) return false;
  if (std::memcmp(head, "\x7F" "ELF", 4) == 0) {
    // Class 64, little-endian, machine x86-64.
    return head[4] == 2 && head[5] == 1 && Le16(head + 18) == ElfMachineX64;
  }
  if (head[0] != 'M' || head[1] != 'Z') return false;
  if (!ReadExact(read, fileLength, 0, head, sizeof head)) return false;
  const uint32_t lfanew = Le32(head + 0x3C);
  // Signature (4), machine (2), 18 more bytes of the file header, then the
  // optional header's magic.
  uint8_t pe[26];
  if (!ReadExact(read, fileLength, lfanew, pe, sizeof pe)) return false;
  return std::memcmp(pe, "PE\0\0", 4) == 0 && Le16(pe + 4) == PeMachineX64 && Le16(pe + 24) == PeMagic64;
}

}  // namespace zarn
