// The DOS executable header: recording its size at opening, the header window
// and HeaderEdit.
#pragma once

#include <cstdint>

namespace zarn {

struct Program;

constexpr int HeaderSize = 28;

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
// 1, or -1 after "Header read error".
int ReadHeader(Program& p, uint32_t offset, HeaderRecord& record);

}  // namespace zarn
