// sources: src/codeview/disasm/mnemonic_list.cpp src/assembler/encoder/*.cpp
// Any line through the assembler's parser and, when it parses, through the
// encoders in both code modes at an offset and base taken from the input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "assembler/encoder/assembler.h"

namespace {

constexpr size_t MaxLine = 200;
constexpr uint8_t Sentinel = 0xA5;

uint32_t Hash(const uint8_t* data, size_t size, uint32_t seed) {
  uint32_t h = 2166136261u ^ seed;
  for (size_t i = 0; i < size; ++i) h = (h ^ data[i]) * 16777619u;
  return h;
}

bool SameOperand(const zarn::AsmOperand& a, const zarn::AsmOperand& b) {
  return a.immediate == b.immediate && a.displacement == b.displacement && a.kind == b.kind && a.far == b.far &&
         a.repeat == b.repeat && a.sibFlags == b.sibFlags && a.segmentPrefix == b.segmentPrefix && a.addr16 == b.addr16 &&
         a.indexReg == b.indexReg && a.reg == b.reg && a.segReg == b.segReg && a.size == b.size &&
         a.addrSize == b.addrSize;
}

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zarn;
  const size_t n = size < MaxLine ? size : MaxLine;
  // The line fills its heap block exactly, so a read past its NUL is caught.
  char* line = static_cast<char*>(std::malloc(n + 1));
  std::memcpy(line, data, n);
  line[n] = '\0';

  AsmOperand ops[3];
  const int parsed = ParseAsmLine(line, ops);
  Check(parsed == 0 || parsed == -1);
  if (parsed == 0) {
    const AsmOperand before[3] = {ops[0], ops[1], ops[2]};
    const uint32_t offset = Hash(data, size, 1);
    const uint32_t base = (Hash(data, size, 2) & 1) ? Hash(data, size, 3) : 0;
    for (uint16_t mode : {uint16_t{16}, uint16_t{32}}) {
      AsmEnv env;
      env.codeMode = mode;
      env.otherMode = mode == 32 ? 16 : 32;
      env.baseOffset = base;
      uint8_t* out = static_cast<uint8_t*>(std::malloc(16));
      std::memset(out, Sentinel, 16);
      const int r = EncodeInstruction(line, ops, out, offset, env);
      Check((r >= 1 && r <= 15) || (r >= -4 && r <= -1));
      Check(out[15] == Sentinel);  // at most 15 bytes written
      // The records are only read: a second run gives the same result.
      for (int i = 0; i < 3; ++i) Check(SameOperand(before[i], ops[i]));
      uint8_t again[16];
      Check(EncodeInstruction(line, ops, again, offset, env) == r);
      if (r > 0) Check(std::memcmp(out, again, static_cast<size_t>(r)) == 0);
      Check(AsmErrorMessage(r < 0 ? r : -1)[0] != '\0');
      std::free(out);
    }
  }
  std::free(line);
  return 0;
}
