// sources: src/codeview/disasm/*.cpp
// Decodes arbitrary bytes as the Code view does, in the three code modes,
// with and without byte columns, writing label marks where the Code view
// writes them (column 58, or after a longer 64-bit line) for targets, and
// checks: lengths 1 to 15, no read past the window (the sanitizer sees the
// exact-size input), nothing written outside the line, the columns that
// belong to the Code view left alone, the sizes restored after each line, and
// the record of each instruction formatted to the same text as its line, and
// the length alone (DecodeLength) the line's.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "codeview/disasm/disasm.h"
#include "codeview/disasm/disasm64.h"

namespace {

using namespace zarn;

struct Labels {
  int count = 0;
  void Mark(DisasmLine& line, int column) {
    ++count;
    if (column >= DisasmLineSize - 1) return;
    std::snprintf(line.text + column, static_cast<size_t>(DisasmLineSize - 1 - column), "---------- (%c)",
                  "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"[count % 36]);
  }
};

// The line between two guard areas that must stay untouched.
struct GuardedLine {
  unsigned char before[32];
  DisasmLine line;
  unsigned char after[32];
};

void Check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "check failed: %s\n", what);
    std::abort();
  }
}

void DecodeAll(const uint8_t* data, size_t size, int mode, bool withHex, bool asmInput, uint32_t baseOffset,
               uint16_t header) {
  DecoderState state;
  state.codeMode = static_cast<uint16_t>(mode);
  state.otherMode = static_cast<uint16_t>(mode == 16 ? 32 : 16);
  Labels labels;
  DisasmEnv env;
  env.base = data;
  env.baseFileOffset = 0x1FF00;  // near a 64 KB block boundary
  env.end = data + size;
  env.fileLength = static_cast<uint32_t>(env.baseFileOffset + size - size / 4);  // the window runs past the file
  env.baseOffset = baseOffset;
  env.headerParagraphs = header;
  env.asmInputForm = asmInput;
  GuardedLine g;
  for (size_t at = 0; at <= size; ++at) {  // every start, the end of the window included
    std::memset(g.before, 0xA5, sizeof g.before);
    std::memset(g.after, 0x5A, sizeof g.after);
    g.line.Clear();
    ResetOperandSizes(state);
    DecoderState recordState = state, lengthState = state;
    const LineInfo info = DecodeLine(state, env, data + at, withHex, g.line);
    if (info.HasTarget()) labels.Mark(g.line, mode == 64 ? LabelColumn64(g.line) : DisasmLabelColumn);
    const int length = info.length;
    DecodedInstruction insn;
    Check(DecodeToRecord(recordState, env, data + at, insn) == length, "record length");
    Check(DecodeLength(lengthState, env, data + at) == length, "the length alone is the line's");
    DisasmLine formatted;
    formatted.Clear();
    FormatInstruction(insn, TextOptions{baseOffset, asmInput}, formatted);
    Check(std::strcmp(formatted.InstructionText(), g.line.InstructionText()) == 0, "record formats as the line");
    Check(insn.targetKind == info.targetKind && insn.target == info.target, "the line's target is the record's");
    Check(length >= 1 && length <= 15, "length 1..15");
    for (unsigned char b : g.before) Check(b == 0xA5, "write before the line");
    for (unsigned char b : g.after) Check(b == 0x5A, "write after the line");
    for (int c = 0; c < DisasmHexColumn; ++c) Check(g.line.text[c] == '\0', "columns 0-11 untouched");
    Check(g.line.text[DisasmLineSize - 1] == '\0', "last column stays NUL");
    Check(std::memchr(g.line.InstructionText(), 0, DisasmLineSize - DisasmMnemonicColumn) != nullptr,
          "instruction text ended inside the line");
    if (!withHex) {
      for (int c = DisasmHexColumn; c < DisasmMnemonicColumn; ++c) Check(g.line.text[c] == '\0', "no hex columns");
    }
    Check(g.line.text[DisasmMnemonicColumn] != '\0', "a mnemonic");
    Check(state.operandSize == state.codeMode && state.addressSize == state.codeMode, "sizes restored");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t flags = data[0];
  const uint8_t* code = data + 1;
  const size_t n = size - 1;
  const uint32_t baseOffset = (flags & 1) ? 0xFFFFFF00u : 0;
  const uint16_t header = (flags & 2) ? 0xFFF0 : 0x20;
  for (int mode : {16, 32, 64}) {
    DecodeAll(code, n, mode, true, (flags & 4) != 0, baseOffset, header);
    DecodeAll(code, n, mode, false, (flags & 8) != 0, baseOffset, header);
  }
  return 0;
}
