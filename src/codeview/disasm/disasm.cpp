// One Code view line: the instruction decoded, its text, the byte columns.
#include "codeview/disasm/disasm.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "codeview/disasm/decode_context.h"
#include "codeview/disasm/disasm64.h"
#include "util/hex_digits.h"

namespace zarn {

namespace {

// The most bytes the byte columns show: 12 + 2 * 14 = 40, before the mnemonic.
constexpr int HexBytesMax = (DisasmMnemonicColumn - DisasmHexColumn) / 2;
static_assert(HexBytesMax == 14);

// The first `length` bytes as hexadecimal pairs from column 12, stopping at
// the first byte at or past the file length.
void WriteByteColumns(const InstructionBytes& bytes, uint32_t fileLength, int length, DisasmLine& line) {
  const uint32_t fileOffset = bytes.fileOffset;
  // Prefix chains are bounded (14 bytes at most), so the columns end before
  // the mnemonic; the limit only makes that explicit.
  int count = std::min(length, HexBytesMax);
  if (static_cast<uint64_t>(fileOffset) + static_cast<uint64_t>(count) > fileLength)
    count = fileOffset < fileLength ? static_cast<int>(fileLength - fileOffset) : 0;

  // The first `count` bytes as hexadecimal pairs from column 12; the other
  // byte columns up to column 39 get NUL, as the cleared line has them. With
  // vector registers all 14 pairs are made at once and masked by the count,
  // so that no branch depends on the instruction's length.
  char* out = line.text + DisasmHexColumn;
#if defined(__SSE2__)
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes.bytes));
  const __m128i low4 = _mm_set1_epi8(0x0F);
  const __m128i high = _mm_and_si128(_mm_srli_epi16(v, 4), low4);
  const __m128i low = _mm_and_si128(v, low4);
  // A nibble n becomes '0' + n, plus 7 more ('A' - '9' - 1) when n > 9.
  auto digits = [](__m128i n) {
    const __m128i letter = _mm_and_si128(_mm_cmpgt_epi8(n, _mm_set1_epi8(9)), _mm_set1_epi8(7));
    return _mm_add_epi8(_mm_add_epi8(n, _mm_set1_epi8('0')), letter);
  };
  const __m128i h = digits(high);
  const __m128i l = digits(low);
  __m128i first = _mm_unpacklo_epi8(h, l);   // the pairs of bytes 0-7
  __m128i second = _mm_unpackhi_epi8(h, l);  // the pairs of bytes 8-15
  const __m128i chars = _mm_set1_epi8(static_cast<char>(2 * count));
  const __m128i index = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  first = _mm_and_si128(first, _mm_cmplt_epi8(index, chars));
  second = _mm_and_si128(second, _mm_cmplt_epi8(_mm_add_epi8(index, _mm_set1_epi8(16)), chars));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), first);           // columns 12-27
  _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 16), second);  // columns 28-35
  const int32_t last = _mm_cvtsi128_si32(_mm_srli_si128(second, 8));  // columns 36-39
  std::memcpy(out + 24, &last, 4);
#else
  for (int i = 0; i < count; ++i) std::memcpy(out + 2 * i, HexPairs.pairs[bytes.bytes[i]], 2);
#endif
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
