// sources: src/assembler/encoder/asm64_*.cpp
// Any line through the 64-bit assembler at an address taken from the input:
// it returns a byte count of 1-15 or an error code, writes no more than 15
// bytes, and gives the same bytes a second time. The encoder library's
// decoder reads back every result but a line of prefixes alone as one valid
// instruction of that length.
#include <Zydis/Zydis.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "assembler/encoder/asm64.h"

namespace {

constexpr size_t MaxLine = 200;
constexpr uint8_t Sentinel = 0xA5;

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The first eight bytes are the address, the rest the line.
  uint64_t address = 0;
  const size_t head = size < 8 ? size : 8;
  std::memcpy(&address, data, head);
  const size_t n = size - head < MaxLine ? size - head : MaxLine;
  // The line fills its heap block exactly, so a read past its NUL is caught.
  char* line = static_cast<char*>(std::malloc(n + 1));
  std::memcpy(line, data + head, n);
  line[n] = '\0';

  uint8_t* out = static_cast<uint8_t*>(std::malloc(16));
  std::memset(out, Sentinel, 16);
  const int r = zarn::Assemble64(line, address, out);
  Check((r >= 1 && r <= 15) || (r >= -4 && r <= -1));
  Check(out[15] == Sentinel);
  uint8_t again[16];
  Check(zarn::Assemble64(line, address, again) == r);
  // A line of prefixes alone ("lock", "rep") gives those bytes, no instruction.
  bool prefixesAlone = r > 0;
  for (int i = 0; i < r; ++i) prefixesAlone &= out[i] == 0xF0 || out[i] == 0xF2 || out[i] == 0xF3;
  if (r > 0) Check(std::memcmp(out, again, static_cast<size_t>(r)) == 0);
  if (r > 0 && !prefixesAlone) {
    ZydisDecoder decoder;
    ZydisDecoderInit(&decoder, ZYDIS_MACHINE_MODE_LONG_64, ZYDIS_STACK_WIDTH_64);
    ZydisDecodedInstruction insn;
    ZydisDecodedOperand operands[ZYDIS_MAX_OPERAND_COUNT];
    Check(ZYAN_SUCCESS(ZydisDecoderDecodeFull(&decoder, out, static_cast<size_t>(r), &insn, operands)));
    Check(insn.length == r);
  }
  std::free(out);
  std::free(line);
  return 0;
}
