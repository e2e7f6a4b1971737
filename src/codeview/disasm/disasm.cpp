// One Code view line: the instruction decoded, its text, the byte columns.
#include "codeview/disasm/disasm.h"

#include <algorithm>
#include <cstring>

#include "codeview/disasm/byte_columns.h"
#include "codeview/disasm/decode_context.h"
#include "codeview/disasm/disasm64.h"
#include "util/hex_digits.h"

namespace zarn {

namespace {

// The first `length` bytes as hexadecimal pairs from column 12, stopping at
// the first byte at or past the file length.
void WriteByteColumns(const InstructionBytes& bytes, uint32_t fileLength, int length, DisasmLine& line) {
  const uint32_t fileOffset = bytes.fileOffset;
  // Prefix chains are bounded (14 bytes at most), so the columns end before
  // the mnemonic; the limit only makes that explicit.
  int count = std::min(length, ByteColumnsMax);
  if (static_cast<uint64_t>(fileOffset) + static_cast<uint64_t>(count) > fileLength)
    count = fileOffset < fileLength ? static_cast<int>(fileLength - fileOffset) : 0;
  PutByteColumns(bytes.bytes, count, line);
}

ZARN_INLINE LineInfo DecodeLineInline(DecoderState& state, const DisasmEnv& env, const uint8_t* bytes, bool withHex,
                                      DisasmLine& line) {
  const InstructionBytes view(env, bytes);
  const TextOptions options{env.baseOffset, env.asmInputForm};
  // The operands are written as the decoder reads them, while the decisions
  // their text depends on are the ones just taken, and the record is left
  // without them: the Code view's line is built for every instruction shown,
  // and a copy of each operand into the record would only be read back at
  // once. A record that drops its operands again (a prefix shown alone, an
  // invalid encoding) has their text cleared.
  line_text::OperandWriter operands(line, options);
  DecodedInstruction insn;
  const int length = DecodeRecord(state, env, view, insn, &operands);
  if (operands.dropped) {
    std::memset(line.text + DisasmOperandColumn, 0, static_cast<size_t>(operands.w.column - DisasmOperandColumn));
  }
  line_text::Writer w{line.text, DisasmMnemonicColumn};
  line_text::PutMnemonic(w, insn);
  if (withHex) WriteByteColumns(view, env.fileLength, length, line);
  return LineInfo{length, insn.targetKind, insn.target};
}

}  // namespace

LineInfo DecodeLine(DecoderState& state, const DisasmEnv& env, const uint8_t* bytes, bool withHex, DisasmLine& line) {
  if (state.codeMode == LongCodeMode) [[unlikely]] return DecodeLine64(env, bytes, withHex, line);
  return DecodeLineInline(state, env, bytes, withHex, line);
}

int DecodeInstruction(DecoderState& state, const DisasmEnv& env, DisasmLine& line, const uint8_t* bytes,
                      bool withHex) {
  if (state.codeMode == LongCodeMode) [[unlikely]] return DecodeLine64(env, bytes, withHex, line).length;
  return DecodeLineInline(state, env, bytes, withHex, line).length;
}

int DecodeLength(DecoderState& state, const DisasmEnv& env, const uint8_t* bytes) {
  if (state.codeMode == LongCodeMode) [[unlikely]] return DecodeLength64(env, bytes);
  DecodedInstruction insn;
  return DecodeRecord(state, env, InstructionBytes(env, bytes), insn, nullptr);
}

bool MnemonicMayMatch(const DecodedInstruction& insn, const char* pattern) {
  const char* mnemonic = insn.LeadingMnemonic();
  for (int i = 0; pattern[i] != '?' && pattern[i] != '\0' && mnemonic[i] != '\0'; ++i) {
    if (pattern[i] != mnemonic[i]) return false;
  }
  return true;
}

}  // namespace zarn
