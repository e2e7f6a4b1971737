// The DOS executable header: recording its size at opening, reading and
// writing the 28 bytes in place, and the entry point's file offset.
#pragma once

#include <cstdint>

#include "file/write_guard.h"
#include "program/layer_hooks.h"

namespace zarn {

struct Program;

constexpr int HeaderSize = 28;

// Byte offsets of the fourteen 16-bit fields inside the header.
namespace hdr {
constexpr int Signature = 0x00;
constexpr int LastPageBytes = 0x02;
constexpr int Pages = 0x04;
constexpr int Relocations = 0x06;
constexpr int Paragraphs = 0x08;
constexpr int MinMemory = 0x0A;
constexpr int MaxMemory = 0x0C;
constexpr int SS = 0x0E;
constexpr int SP = 0x10;
constexpr int Checksum = 0x12;
constexpr int IP = 0x14;
constexpr int CS = 0x16;
constexpr int RelocTable = 0x18;
constexpr int Overlay = 0x1A;
}  // namespace hdr

struct HeaderRecord {
  uint8_t bytes[HeaderSize] = {};
  uint16_t Field(int offset) const {
    return static_cast<uint16_t>(bytes[offset] | (bytes[offset + 1] << 8));
  }
  void SetField(int offset, uint16_t v) {
    bytes[offset] = static_cast<uint8_t>(v);
    bytes[offset + 1] = static_cast<uint8_t>(v >> 8);
  }
  bool HasSignature() const {
    return (bytes[0] == 'M' && bytes[1] == 'Z') || (bytes[0] == 'Z' && bytes[1] == 'M');
  }
};

// Sets headerParagraphs from `record`, or from the file's first 28 bytes when
// `record` is null.
void CheckExecutableHeader(Program& p, const HeaderRecord* record);
// Reads the new file's header size whenever the file changes.
void HeaderOnFileEvent(Program& p, FileEvent event);
// False after "Header read error".
bool ReadHeader(Program& p, uint32_t offset, HeaderRecord& record);
// Writes the bytes of the header at `offset` that differ from `seen` (the
// header as it was read) and copies the record into the read window where it
// holds it; marks the file updated. Written (also when nothing differs),
// Refused when another program changed the file (the user was told), or
// Failed after "Header write error" (the read window and the access state are
// then left as they were).
WriteOutcome WriteHeader(Program& p, uint32_t offset, const HeaderRecord& record, const HeaderRecord& seen);
// File offset of the entry point relative to the header:
// ((CS + header paragraphs) mod 65536) * 16 + IP, in 32 bits.
uint32_t EntryOffset(const HeaderRecord& record);

}  // namespace zarn
