#include "assembler/patch_fit.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "codeview/disasm/disasm.h"
#include "console/window.h"
#include "program/program.h"

namespace zarn {

namespace {

// The recommended nop of each length up to 9 bytes (0Fh 1Fh /0 with the
// ModR/M forms that give the length, 66h for the longer ones).
constexpr uint8_t LongNops[10][9] = {
    {},
    {0x90},
    {0x66, 0x90},
    {0x0F, 0x1F, 0x00},
    {0x0F, 0x1F, 0x40, 0x00},
    {0x0F, 0x1F, 0x44, 0x00, 0x00},
    {0x66, 0x0F, 0x1F, 0x44, 0x00, 0x00},
    {0x0F, 0x1F, 0x80, 0x00, 0x00, 0x00, 0x00},
    {0x0F, 0x1F, 0x84, 0x00, 0x00, 0x00, 0x00, 0x00},
    {0x66, 0x0F, 0x1F, 0x84, 0x00, 0x00, 0x00, 0x00, 0x00},
};

// The length of the instruction at `code` as the Code view decodes it; the
// decoder's state is left as it was.
int LengthAt(Program& p, const uint8_t* code, uint32_t available, uint32_t offset) {
  uint8_t bytes[32];
  std::memset(bytes, 0, sizeof bytes);
  std::memcpy(bytes, code, std::min<size_t>(available, sizeof bytes));
  DecoderState kept = p.decoder;
  ResetOperandSizes(p.decoder);
  DisasmEnv env;
  env.base = bytes;
  env.baseFileOffset = offset;
  env.end = bytes + std::min<size_t>(available, sizeof bytes);
  env.fileLength = 0xFFFFFFFF;
  env.baseOffset = p.nav.baseOffset;
  env.headerParagraphs = p.headerParagraphs;
  env.asmInputForm = true;
  DisasmLine line;
  line.Clear();
  const int length = DecodeInstruction(p.decoder, env, line, bytes, false);
  p.decoder = kept;
  return std::max(length, 1);
}

}  // namespace

bool FitPatchActive(const Program& p) { return p.decoder.codeMode == 64 || p.settings.FitPatch == 'Y'; }

void FillNop(const Program& p, uint8_t* bytes, int count) {
  if (p.decoder.codeMode != 64) {
    std::memset(bytes, 0x90, static_cast<size_t>(std::max(count, 0)));
    return;
  }
  while (count > 0) {
    const int n = std::min(count, 9);
    std::memcpy(bytes, LongNops[n], static_cast<size_t>(n));
    bytes += n;
    count -= n;
  }
}

int FitPatch(Program& p, uint32_t start, const uint8_t* code, uint32_t available, uint8_t patch[FittedPatchRoom],
             int count) {
  // The old instruction as far as the file holds it.
  const uint32_t inFile = p.file.length > start ? p.file.length - start : 0;
  const int old = static_cast<int>(std::min<uint32_t>(static_cast<uint32_t>(LengthAt(p, code, available, start)),
                                                      std::max<uint32_t>(inFile, 1)));
  if (count == old) return count;
  if (count < old) {
    FillNop(p, patch + count, old - count);
    return old;
  }
  // The instructions that the longer one reaches into, as far as the file
  // and the bytes at hand go.
  uint32_t end = static_cast<uint32_t>(old);
  int reached = 0;
  while (end < static_cast<uint32_t>(count) && end < available && start + end < p.file.length) {
    end += static_cast<uint32_t>(LengthAt(p, code + end, available - end, start + end));
    ++reached;
  }
  if (reached > 0) {
    const std::string text = "Takes " + std::to_string(count) + " bytes, overwrite next " +
                             (reached == 1 ? std::string("instruction") : std::to_string(reached) + " instructions");
    if (AskYesNo(p, text) != 'Y') return 0;
  }
  const int fitted = std::min<int>(static_cast<int>(std::max<uint32_t>(end, static_cast<uint32_t>(count))),
                                   FittedPatchRoom);
  FillNop(p, patch + count, fitted - count);
  return fitted;
}

}  // namespace zarn
