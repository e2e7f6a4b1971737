// The writer of 64-bit records as it was before its fast paths (see
// decoder.cpp beside it).
#include <algorithm>
#include <cstring>

#include "codeview/disasm/reference64/reference64.h"
#include "codeview/disasm/line_text.h"
#include "util/hex_digits.h"

namespace zarn::test::reference64 {

namespace {

using namespace line_text;

// Writes a decoded record into a fixed-width line: prefix words and mnemonic, padding, operands,
// rounding mark and the address of an instruction-relative memory operand. The helpers append
// through one Writer whose column only moves on, so the order of the calls is the order of the
// text. DecodeLine joins decoder and writer and afterwards fills the hex columns, two per byte.
// Nothing here clears the line first, so columns that are not written keep what the caller left in
// them.
constexpr int HexBytesShown = (DisasmMnemonicColumn - DisasmHexColumn) / 2;

void PutText(Writer& w, const char* s) { w.PutCut(s, DisasmLineSize); }

// The last `digits` (up to 16) hexadecimal digits of `value`.
void PutHex64(Writer& w, uint64_t value, int digits) {
  // Ten digits of 0x1234567890 are written as 2 from the high half (12) and 8 from the low half
  // (34567890).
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
  // Goes from the highest byte down, so 0x4142434445464748 shows "ABCDEFGH". One byte below 0x20
  // drops the whole character part, which is why small values with zero high bytes show digits
  // only.
  for (int i = 0; i < n; ++i) {
    const auto c = static_cast<uint8_t>(value >> (8 * (n - 1 - i)));
    if (c < 0x20) return;
    chars[i] = static_cast<char>(c);
  }
  w << "  ;\"";
  w.PutCut(chars, n);
  w << "\"";
}

// Sizes without a mark, including the decoder's 0 for unusual widths, print nothing.
const char* SizeMark(int bytes) {
  switch (bytes) {
    case 1: return "b,";
    case 2: return "w,";
    case 4: return "d,";
    case 6: return "p,";
    case 8: return "q,";
    case 10: return "t,";
    case 16: return "x,";
    case 32: return "y,";
    case 64: return "z,";
    default: return "";
  }
}

void PutBracketed(Writer& w, Register r) {
  w << "[";
  PutText(w, WideRegisterName(r));
  w << "]";
}

void PutDisplacement64(Writer& w, const MemoryOperand& m) {
  // Only the moves between the accumulator and an absolute address carry eight displacement bytes;
  // shorter ones go to the shared writer.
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
  if (o.sizeShown) PutText(w, SizeMark(o.size));
  if (!m.segment.IsNone()) {
    PutText(w, WideRegisterName(m.segment));
    w << ":";
  }
  if (!m.base.IsNone()) PutBracketed(w, m.base);
  // Without a base the displacement leads, with one it comes last. Base rax, index rcx and scale 4
  // give [rax][rcx]*4 and then the displacement.
  if (m.base.IsNone()) PutDisplacement64(w, m);
  if (!m.index.IsNone()) {
    PutBracketed(w, m.index);
    if (m.scale > 1) {
      // One digit is enough, as x86 scales are 1, 2, 4 and 8.
      const char scale[3] = {'*', static_cast<char>('0' + m.scale), '\0'};
      PutText(w, scale);
    }
  }
  if (!m.base.IsNone()) PutDisplacement64(w, m);
}

void PutOperand64(Writer& w, const DecodedInstruction& insn, int i, const TextOptions& options) {
  const Operand& o = insn.operands[i];
  const LongModeExtras& x = insn.extras;
  switch (o.kind) {
    case OperandKind::Register:
      PutText(w, WideRegisterName(o.reg));
      break;
    case OperandKind::Memory:
      PutMemory64(w, o);
      if (i == x.broadcastOperand) {
        // The longest text, {4to16} or the like, takes seven characters and the NUL.
        char text[12];
        char* t = text;
        *t++ = '{';
        *t++ = static_cast<char>('0' + x.broadcastFrom);
        t = std::copy_n("to", 2, t);
        // The tens digit is written only when there is one: 16 gives "16", 8 gives "8".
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
  // Mask 0 means no mask, so a zeroing flag set without one is not shown. With k1 and zeroing the
  // operand ends in {k1}{z}.
  if (i == x.maskOperand && x.mask != 0) {
    const char text[5] = {'{', 'k', static_cast<char>('0' + x.mask), '}', '\0'};
    PutText(w, text);
    if (x.zeroing) w << "{z}";
  }
}

}  // namespace

void FormatInstruction(const DecodedInstruction& insn, const TextOptions& options, DisasmLine& line) {
  Writer w{line.text, DisasmMnemonicColumn};
  if (insn.unpadded) {
    w.Unpadded(insn.mnemonicText != nullptr ? insn.mnemonicText : MnemonicText(insn.mnemonic));
    return;
  }
  // Bit n of prefixWords selects PrefixWordTexts[n], so the two must stay in the same order.
  for (int bit = 0; bit < 8; ++bit) {
    if ((insn.extras.prefixWords & (1u << bit)) == 0) continue;
    PutText(w, PrefixWordTexts[bit]);
    w << " ";
  }
  PutText(w, insn.mnemonicText != nullptr ? insn.mnemonicText : MnemonicText(insn.mnemonic));
  const bool rounding = insn.extras.rounding != 0;
  if (insn.operandCount == 0 && !rounding) return;
  // The mnemonic field is padded to its width; a longer text has one blank
  // after it before the operands.
  const int end = w.column;
  // Three columns short of the operand column gives three blanks; at or past it gives one. The
  // blanks bypass the Writer, so its column is set by hand next.
  std::memset(line.text + end, ' ', static_cast<size_t>(std::max(DisasmOperandColumn - end, 1)));
  w.column = std::max(DisasmOperandColumn, end + 1);
  for (int i = 0; i < insn.operandCount; ++i) {
    if (i > 0) w << ",";
    PutOperand64(w, insn, i, options);
  }
  if (rounding) {
    constexpr const char* Rounding[] = {"", "{sae}", "{rn-sae}", "{rd-sae}", "{ru-sae}", "{rz-sae}"};
    if (insn.operandCount > 0) w << ",";
    PutText(w, Rounding[insn.extras.rounding < 6 ? insn.extras.rounding : 0]);
  }
  // Near targets already stand in the text as operands; only a memory target needs its address
  // added.
  if (insn.targetKind == TargetKind::Memory && !options.asmInputForm) {
    w << "  ;";
    w.Hex(static_cast<uint32_t>(insn.target) + options.baseOffset, 8);
  }
  // The cut at the end of the line leaves the last column NUL; keep the
  // text ended there too.
  line.text[std::min(w.column, LastColumn)] = '\0';
}

LineInfo DecodeLine(const DisasmEnv& env, const uint8_t* bytes, bool withHex, DisasmLine& line) {
  DecodedInstruction insn;
  // The namespace is spelled out because the argument types belong to zarn, and lookup through
  // them would also find functions of the same name there.
  const int length = reference64::DecodeToRecord(env, bytes, insn);
  reference64::FormatInstruction(insn, TextOptions{env.baseOffset, env.asmInputForm}, line);
  if (withHex) {
    const uint32_t fileOffset =
        env.baseFileOffset + (env.base != nullptr && bytes != nullptr ? static_cast<uint32_t>(bytes - env.base) : 0);
    // The count is cut to the instruction, the hex columns, the file length and the readable bytes
    // in turn. Five bytes at offset 0x3FE of a 0x400-byte file show two. The sum is taken in 64
    // bits so that it cannot wrap.
    int count = std::min(length, HexBytesShown);
    if (uint64_t{fileOffset} + static_cast<uint64_t>(count) > env.fileLength)
      count = fileOffset < env.fileLength ? static_cast<int>(env.fileLength - fileOffset) : 0;
    const size_t readable =
        (bytes != nullptr && env.end != nullptr && env.end > bytes) ? static_cast<size_t>(env.end - bytes) : 0;
    count = std::min<int>(count, static_cast<int>(std::min<size_t>(readable, HexBytesShown)));
    for (int i = 0; i < count; ++i) std::memcpy(line.text + DisasmHexColumn + 2 * i, HexPairs.pairs[bytes[i]], 2);
  }
  return LineInfo{length, insn.targetKind, insn.target};
}

}  // namespace zarn::test::reference64
