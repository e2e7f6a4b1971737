// The writer of 64-bit records: a DecodedInstruction of the 64-bit decoder
// as the text of a Code view line (the notation of disasm64.h), and the
// 64-bit line with its byte columns.
#include <algorithm>
#include <cstring>

#include "codeview/disasm/byte_columns.h"
#include "codeview/disasm/decode_context.h"
#include "codeview/disasm/disasm64.h"
#include "codeview/disasm/line_text.h"
#include "util/hex_digits.h"

namespace zarn {

namespace {

using namespace line_text;

// A register's name, alone or in brackets, in a NUL-padded block of 16
// bytes with its length, so that it is written with one block copy.
struct WideText {
  char text[16] = {};
  uint8_t length = 0;
};
struct WideTextTable {
  WideText names[static_cast<int>(RegisterClass::Count)][WideClassSize];
  WideText bracketed[static_cast<int>(RegisterClass::Count)][WideClassSize];
  constexpr WideTextTable() : names(), bracketed() {
    for (int cls = 0; cls < static_cast<int>(RegisterClass::Count); ++cls) {
      for (int n = 0; n < WideClassSize; ++n) {
        const char* name = WideRegisterNames.names[cls][n];
        WideText& t = names[cls][n];
        WideText& b = bracketed[cls][n];
        b.text[b.length++] = '[';
        for (int i = 0; name[i] != '\0'; ++i) t.text[t.length++] = b.text[b.length++] = name[i];
        b.text[b.length++] = ']';
      }
    }
  }
};
constexpr WideTextTable WideTexts{};
static_assert(sizeof WideRegisterNames.names[0][0] + 2 <= sizeof WideText{}.text);

ZARN_INLINE void PutWide(Writer& w, const WideText& t) { w.Put(t.text, t.length, sizeof t.text); }
ZARN_INLINE const WideText& NameOf(Register r) {
  return WideTexts.names[static_cast<int>(r.cls)][r.number & (WideClassSize - 1)];
}
ZARN_INLINE const WideText& BracketedNameOf(Register r) {
  return WideTexts.bracketed[static_cast<int>(r.cls)][r.number & (WideClassSize - 1)];
}

// The size marks of memory operands by size in bytes (up to 64); empty for
// sizes without one.
struct SizeMarkTable {
  ShortText marks[65];
  constexpr SizeMarkTable() : marks() {
    constexpr struct {
      int bytes;
      const char* mark;
    } Marks[] = {{1, "b,"}, {2, "w,"}, {4, "d,"}, {6, "p,"}, {8, "q,"}, {10, "t,"}, {16, "x,"}, {32, "y,"}, {64, "z,"}};
    for (const auto& m : Marks) marks[m.bytes] = MakeShortText(m.mark);
  }
};
constexpr SizeMarkTable SizeMarks{};

void PutText(Writer& w, const char* s) { w.PutCut(s, DisasmLineSize); }

// The last `digits` (up to 16) hexadecimal digits of `value`.
void PutHex64(Writer& w, uint64_t value, int digits) {
  if (digits > 8) {
    w.Hex(static_cast<uint32_t>(value >> 32), digits - 8);
    digits = 8;
  }
  w.Hex(static_cast<uint32_t>(value), digits);
}

// The 16/32-bit Number for up to 4 bytes; 8 bytes as "0", 16 digits and
// the characters when all eight are printable.
void PutNumber64(Writer& w, uint64_t value, int n, const TextOptions& options) {
  if (n <= 4) {
    PutNumber(w, static_cast<uint32_t>(value), n, options);
    return;
  }
  w << "0";
  PutHex64(w, value, 2 * n);
  if (options.asmInputForm) return;
  char chars[9] = {};
  for (int i = 0; i < n; ++i) {
    const auto c = static_cast<uint8_t>(value >> (8 * (n - 1 - i)));
    if (c < 0x20) return;
    chars[i] = static_cast<char>(c);
  }
  w << "  ;\"";
  w.PutCut(chars, n);
  w << "\"";
}

void PutDisplacement64(Writer& w, const MemoryOperand& m) {
  if (m.dispSize == 8) {
    w << "[0";
    PutHex64(w, static_cast<uint64_t>(m.displacement), 16);
    w << "]";
    return;
  }
  PutDisplacement(w, m);
}

void PutMemory64(Writer& w, const Operand& o) {
  const MemoryOperand& m = o.memory;
  if (o.sizeShown) w << SizeMarks.marks[o.size <= 64 ? o.size : 0];
  if (!m.segment.IsNone()) [[unlikely]] {
    PutWide(w, NameOf(m.segment));
    w << ":";
  }
  if (m.base.IsNone()) {
    PutDisplacement64(w, m);
  } else {
    PutWide(w, BracketedNameOf(m.base));
  }
  if (!m.index.IsNone()) {
    PutWide(w, BracketedNameOf(m.index));
    if (m.scale > 1) {
      const char scale[2] = {'*', static_cast<char>('0' + m.scale)};
      w.Put(scale, 2, 2);
    }
  }
  if (!m.base.IsNone()) PutDisplacement64(w, m);
}

void PutOperand64(Writer& w, const DecodedInstruction& insn, int i, const TextOptions& options) {
  const Operand& o = insn.operands[i];
  const LongModeExtras& x = insn.extras;
  switch (o.kind) {
    case OperandKind::Register:
      PutWide(w, NameOf(o.reg));
      break;
    case OperandKind::Memory:
      PutMemory64(w, o);
      if (i == x.broadcastOperand) [[unlikely]] {
        char text[12];
        char* t = text;
        *t++ = '{';
        *t++ = static_cast<char>('0' + x.broadcastFrom);
        t = std::copy_n("to", 2, t);
        if (x.broadcastTo >= 10) *t++ = static_cast<char>('0' + x.broadcastTo / 10);
        *t++ = static_cast<char>('0' + x.broadcastTo % 10);
        *t++ = '}';
        *t = '\0';
        PutText(w, text);
      }
      break;
    case OperandKind::Immediate:
      if (o.immediate == ImmediateForm::Number && o.size == 8) {
        PutNumber64(w, o.value, 8, options);
      } else {
        PutImmediate(w, o, options);
      }
      break;
    case OperandKind::Target:
    case OperandKind::FarPointer:
      PutOperand(w, o, options);
      break;
  }
  if (i == x.maskOperand && x.mask != 0) [[unlikely]] {
    const char text[5] = {'{', 'k', static_cast<char>('0' + x.mask), '}', '\0'};
    PutText(w, text);
    if (x.zeroing) w << "{z}";
  }
}

// A mnemonic of the decoder's table (a NUL-padded block, the text shorter
// than 16 characters) from column 41 with one 16-byte copy; with operands
// after it, the NULs in the field's 7 columns become blanks.
void PutMnemonicBlock(DisasmLine& line, const char* block, bool padded) {
#if defined(__SSE2__)
  __m128i text = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block));
  if (padded) {
    const __m128i field = _mm_setr_epi8(' ', ' ', ' ', ' ', ' ', ' ', ' ', 0, 0, 0, 0, 0, 0, 0, 0, 0);
    text = _mm_or_si128(text, _mm_and_si128(_mm_cmpeq_epi8(text, _mm_setzero_si128()), field));
  }
  _mm_storeu_si128(reinterpret_cast<__m128i*>(line.text + DisasmMnemonicColumn), text);
#else
  char text[16];
  std::memcpy(text, block, 16);
  for (int i = 0; padded && i < MnemonicFieldWidth; ++i) text[i] = text[i] != '\0' ? text[i] : ' ';
  std::memcpy(line.text + DisasmMnemonicColumn, text, 16);
#endif
}

}  // namespace

void FormatInstruction64(const DecodedInstruction& insn, const TextOptions& options, DisasmLine& line) {
  Writer w{line.text, DisasmMnemonicColumn};
  const char* mnemonic = insn.mnemonicText != nullptr ? insn.mnemonicText : MnemonicText(insn.mnemonic);
  if (insn.unpadded) {
    w.Unpadded(mnemonic);
    return;
  }
  const bool rounding = insn.extras.rounding != 0;
  const bool operands = insn.operandCount != 0 || rounding;
  const int length = insn.extras.mnemonicLength;
  if (insn.extras.prefixWords == 0 && length != 0 && length < 16) [[likely]] {
    PutMnemonicBlock(line, mnemonic, operands);
    w.column = DisasmMnemonicColumn + length;
  } else {
    // With operands the mnemonic field is padded to its width: the blanks
    // go in first and the text over them.
    if (operands) std::memset(line.text + DisasmMnemonicColumn, ' ', MnemonicFieldWidth);
    for (int bit = 0; bit < 8; ++bit) {
      if ((insn.extras.prefixWords & (1u << bit)) == 0) continue;
      PutText(w, PrefixWordTexts[bit]);
      w << " ";
    }
    PutText(w, mnemonic);
  }
  if (!operands) return;
  // A text longer than the field has one blank after it before the operands.
  if (w.column >= DisasmOperandColumn) {
    line.text[w.column] = ' ';
    ++w.column;
  } else {
    w.column = DisasmOperandColumn;
  }
  for (int i = 0; i < insn.operandCount; ++i) {
    if (i > 0) w << ",";
    PutOperand64(w, insn, i, options);
  }
  if (rounding) [[unlikely]] {
    constexpr const char* Rounding[] = {"", "{sae}", "{rn-sae}", "{rd-sae}", "{ru-sae}", "{rz-sae}"};
    if (insn.operandCount > 0) w << ",";
    PutText(w, Rounding[insn.extras.rounding < 6 ? insn.extras.rounding : 0]);
  }
  if (insn.targetKind == TargetKind::Memory && !options.asmInputForm) {
    w << "  ;";
    w.Hex(static_cast<uint32_t>(insn.target) + options.baseOffset, 8);
  }
  // The cut at the end of the line leaves the last column NUL; keep the
  // text ended there too.
  line.text[std::min(w.column, LastColumn)] = '\0';
}

LineInfo DecodeLine64(const DisasmEnv& env, const uint8_t* bytes, bool withHex, DisasmLine& line) {
  DecodedInstruction insn;
  const int length = DecodeToRecord64(env, bytes, insn);
  FormatInstruction64(insn, TextOptions{env.baseOffset, env.asmInputForm}, line);
  if (withHex) {
    // The instruction's bytes, up to the end of the file and of the
    // readable bytes.
    const InstructionBytes view(env, bytes);
    const size_t readable =
        (bytes != nullptr && env.end != nullptr && env.end > bytes) ? static_cast<size_t>(env.end - bytes) : 0;
    int count = std::min({length, ByteColumnsMax, static_cast<int>(std::min<size_t>(readable, ByteColumnsMax))});
    if (uint64_t{view.fileOffset} + static_cast<uint64_t>(count) > env.fileLength)
      count = view.fileOffset < env.fileLength ? static_cast<int>(env.fileLength - view.fileOffset) : 0;
    PutByteColumns(view.bytes, count, line);
  }
  return LineInfo{length, insn.targetKind, insn.target};
}

int LabelColumn64(const DisasmLine& line) {
  const char* text = line.InstructionText();
  const int end = DisasmMnemonicColumn +
                  static_cast<int>(strnlen(text, static_cast<size_t>(DisasmLineSize - DisasmMnemonicColumn)));
  return std::max(DisasmLabelColumn, end + 2);
}

}  // namespace zarn
