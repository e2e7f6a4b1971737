// The decoding driver: opcode lookup, mnemonic, prefixes, byte columns.
#include "codeview/disasm/disasm.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "codeview/disasm/disasm_context.h"
#include "codeview/disasm/disasm_tables.h"

namespace zarn {

namespace {

constexpr int MnemonicFieldWidth = DisasmOperandColumn - DisasmMnemonicColumn;

// The mnemonic number of a mnemonic word: groups by the reg field of `modrm`,
// size pairs by the operand size, jcxz/jecxz by the address size (every word
// from JcxzWord on stands for them).
int ResolveMnemonic(const DecoderState& s, uint16_t word, uint8_t modrm) {
  if (word < MnemonicFirst) {
    word = word < GroupCount ? GroupTable[word][(modrm >> 3) & 7] : uint16_t{MnUnknown};
  }
  if (word >= SizePairBase && word < JcxzWord) {
    const int pair = word - SizePairBase;
    word = pair < SizePairCount ? SizePairTable[pair][Is32(s.operandSize) ? 1 : 0] : uint16_t{MnUnknown};
  } else if (word >= JcxzWord) {
    word = Is32(s.addressSize) ? MnJecxz : MnJcxz;
  }
  if (word > MnemonicLast) word = MnUnknown;
  return word;
}

// Every mnemonic as its field: the text padded with spaces to the width of
// the field, and whether the text is longer than that.
struct MnemonicFieldTable {
  char fields[MnemonicCount][MnemonicFieldWidth];
  bool longer[MnemonicCount];
  constexpr MnemonicFieldTable() : fields(), longer() {
    for (int n = 0; n < MnemonicCount; ++n) {
      const char* text = MnemonicList[n];
      int i = 0;
      for (; i < MnemonicFieldWidth && text[i] != '\0'; ++i) fields[n][i] = text[i];
      const int length = i;
      for (; i < MnemonicFieldWidth; ++i) fields[n][i] = ' ';
      longer[n] = length == MnemonicFieldWidth && text[length] != '\0';
    }
  }
};
constexpr MnemonicFieldTable MnemonicFields{};

// The mnemonic field: spaces to column 47, then the text without its NUL
// (the two long loadall names run on into the operand columns). The field
// comes whole from a table: a loop over the text would cost a mispredicted
// branch at its end, and bytes stored one by one into a field that is then
// copied as words stall the copy.
void WriteMnemonicField(DisasmLine& line, int number) {
  const int n = number - MnemonicFirst;
  std::memcpy(line.text + DisasmMnemonicColumn, MnemonicFields.fields[n], MnemonicFieldWidth);
  if (!MnemonicFields.longer[n]) return;
  const char* text = MnemonicList[n];
  for (int i = MnemonicFieldWidth; text[i] != '\0' && DisasmMnemonicColumn + i < DisasmLineSize - 1; ++i) {
    line.text[DisasmMnemonicColumn + i] = text[i];
  }
}

// A text copied with its NUL.
void WriteUnpadded(DisasmLine& line, int column, const char* text) {
  const int end = PutLineText(line, column, text);
  if (end < DisasmLineSize) line.text[end] = '\0';
}

// The most bytes the byte columns show: 12 + 2 * 14 = 40, before the mnemonic.
constexpr int HexBytesMax = (DisasmMnemonicColumn - DisasmHexColumn) / 2;
static_assert(HexBytesMax == 14);

// The first `count` bytes as hexadecimal pairs from column 12; the other byte
// columns up to column 39 get NUL, as the cleared line has them. With vector
// registers all 14 pairs are made at once and masked by the count, so that no
// branch depends on the instruction's length.
void WriteHexColumns(DisasmLine& line, const DecodeContext& c, int count) {
  char* out = line.text + DisasmHexColumn;
#if defined(__SSE2__)
  __m128i v;
  if (c.avail >= 16) {
    v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c.bytes));
  } else {
    alignas(16) uint8_t near[16];
    for (size_t i = 0; i < 16; ++i) near[i] = c.Byte(i);
    v = _mm_load_si128(reinterpret_cast<const __m128i*>(near));
  }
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
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), first);                 // columns 12-27
  _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 16), second);           // columns 28-35
  const int32_t last = _mm_cvtsi128_si32(_mm_srli_si128(second, 8));        // columns 36-39
  std::memcpy(out + 24, &last, 4);
#else
  for (int i = 0; i < count; ++i) std::memcpy(out + 2 * i, HexPairs.pairs[c.Byte(static_cast<size_t>(i))], 2);
#endif
}

void TakeFields(DecoderState& s, uint8_t modrm, uint8_t sib) {
  s.modField = modrm >> 6;
  s.regField = (modrm >> 3) & 7;
  s.rmField = modrm & 7;
  s.scaleField = sib >> 6;
  s.indexField = (sib >> 3) & 7;
  s.baseField = sib & 7;
}

int Decode(DecodeContext& c, size_t pos) {
  DecoderState& s = c.state;
  const uint8_t opcode = c.Byte(pos);
  const OpcodeEntry& entry = OpcodeMap[opcode];
  s.firstByte = opcode;
  WriteMnemonicField(c.line, ResolveMnemonic(s, entry.mnemonic, c.Byte(pos + 1)));
  TakeFields(s, c.Byte(pos + 1), c.Byte(pos + 2));
  s.scratchA.Clear();
  s.scratchB.Clear();

  switch (entry.form) {
    case OperandForm::TestOrGroup: {
      // F6 /0 and F7 /0 are "test" with an immediate; the other members and
      // FE have a single r/m operand.
      const bool test = (opcode == 0xF6 || opcode == 0xF7) && s.regField == 0;
      return FormatOperands(c, test ? OperandForm::RmImm : OperandForm::RmOnly, pos);
    }

    case OperandForm::RepeatPrefix: {
      // Only a string instruction (optionally behind 66) joins the prefix's
      // line; otherwise the prefix stands alone.
      const uint8_t next = c.Byte(pos + 1);
      if (next == 0x66 && IsStringOp(c.Byte(pos + 2))) {
        s.operandSize = s.otherMode;
        WriteUnpadded(c.line, DisasmOperandColumn,
                      MnemonicText(ResolveMnemonic(s, OpcodeMap[c.Byte(pos + 2)].mnemonic, 0)));
        s.operandSize = s.codeMode;
        return 3;
      }
      if (IsStringOp(next)) {
        WriteUnpadded(c.line, DisasmOperandColumn,
                      MnemonicText(ResolveMnemonic(s, OpcodeMap[next].mnemonic, 0)));
        return 2;
      }
      return 1;
    }

    case OperandForm::TwoByte: {
      const OpcodeEntry& entry2 = OpcodeMap0F[c.Byte(pos + 1)];
      WriteMnemonicField(c.line, ResolveMnemonic(s, entry2.mnemonic, c.Byte(pos + 2)));
      TakeFields(s, c.Byte(pos + 2), c.Byte(pos + 3));
      int length = FormatOperands(c, entry2.form, pos + 1);
      if (length == 0) {
        WriteUnpadded(c.line, DisasmMnemonicColumn, MnemonicText(MnUnknown));
        length = 1;
      }
      return length + 1;
    }

    case OperandForm::SegmentPrefix: {
      if (s.segmentOverride[0] != '\0') return 1;  // a second override in a row
      std::memcpy(s.segmentOverride, c.line.text + DisasmMnemonicColumn, 3);
      s.segmentOverride[3] = '\0';
      std::memset(c.line.text, 0, DisasmOperandColumn);
      const int length = Decode(c, pos + 1) + 1;
      if (s.segmentOverride[0] == '\0') return length;  // a memory operand took it
      // The next instruction has no use for it: show the prefix alone and let
      // the next line decode the following byte again.
      c.line.Clear();
      WriteUnpadded(c.line, DisasmMnemonicColumn, s.segmentOverride);
      s.segmentOverride[0] = '\0';
      c.hasTarget = false;
      return 1;
    }

    case OperandForm::OperandSizePrefix: {
      if (s.operandSize != s.codeMode || c.operandPrefix) return 1;  // shows "???  "
      s.operandSize = s.otherMode;
      c.operandPrefix = true;
      const int length = Decode(c, pos + 1) + 1;
      s.operandSize = s.codeMode;
      c.operandPrefix = false;
      return length;
    }

    case OperandForm::AddressSizePrefix: {
      if (s.addressSize != s.codeMode || c.addressPrefix) return 1;
      s.addressSize = s.otherMode;
      c.addressPrefix = true;
      const int length = Decode(c, pos + 1) + 1;
      s.addressSize = s.codeMode;
      c.addressPrefix = false;
      return length;
    }

    default: {
      const int length = FormatOperands(c, entry.form, pos);
      if (length == 0) {  // an invalid encoding (mov with a segment register)
        WriteUnpadded(c.line, DisasmMnemonicColumn, MnemonicText(MnUnknown));
        return 1;
      }
      return length;
    }
  }
}

}  // namespace

int DecodeInstruction(DecoderState& state, const DisasmEnv& env, DisasmLine& line,
                      const uint8_t* bytes, bool withHex) {
  const size_t avail =
      (bytes != nullptr && env.end != nullptr && env.end > bytes) ? static_cast<size_t>(env.end - bytes) : 0;
  const uint32_t fileOffset =
      env.baseFileOffset + (env.base != nullptr && bytes != nullptr ? static_cast<uint32_t>(bytes - env.base) : 0);
  DecodeContext c{state, env, line, bytes, avail, fileOffset};

  // Every decode leaves the override empty; a stale one must not leak in.
  state.segmentOverride[0] = '\0';
  const int length = Decode(c, 0);

  if (withHex) {
    // Prefix chains are bounded (14 bytes at most), so the columns end before
    // the mnemonic; the limit only makes that explicit.
    int count = std::min(length, HexBytesMax);
    if (static_cast<uint64_t>(fileOffset) + static_cast<uint64_t>(count) > env.fileLength)
      count = fileOffset < env.fileLength ? static_cast<int>(env.fileLength - fileOffset) : 0;
    WriteHexColumns(line, c, count);
  }
  if (c.hasTarget && env.sink != nullptr) env.sink->NoteBranchTarget(c.target, line);
  return length;
}

void ResetOperandSizes(DecoderState& state) {
  if (state.firstByte != 0 && IsKeepSizesPrefix(state.firstByte)) return;
  state.operandSize = state.codeMode;
  state.addressSize = state.codeMode;
}

}  // namespace zarn
