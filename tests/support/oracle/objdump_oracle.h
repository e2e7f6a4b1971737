// GNU objdump as an independent x86 decoder for the assembler's tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zarn::test {

struct ObjdumpLine {
  uint32_t address = 0;
  int length = 0;
  std::string text;  // Intel syntax, white space collapsed to single spaces
};

// Decodes `bytes` as 16-bit (mode 16, i8086), 32-bit (mode 32, i386) or
// 64-bit (mode 64, x86-64) code
// whose first byte stands at `vma`. Fails the running test when objdump cannot
// be run.
std::vector<ObjdumpLine> ObjdumpDecode(const std::vector<uint8_t>& bytes, int mode, uint32_t vma = 0);

// How objdump decodes each instruction of a list, each taken at its own start
// (vma 0). The list is decoded in one run; an instruction whose decoding there
// does not match its own length (objdump joins a lone prefix to what follows,
// or the encoding is wrong) is decoded again on its own.
std::vector<ObjdumpLine> ObjdumpEach(const std::vector<std::vector<uint8_t>>& instructions, int mode);

// "66 8B C3" style text of bytes.
std::string HexBytes(const uint8_t* bytes, int count);

}  // namespace zarn::test
