// The decoded-instruction record: what DecodeToRecord puts into it, and that
// FormatInstruction makes of it the same text as the Code view's line.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "codeview/disasm/disasm.h"
#include "codeview/disasm/disasm_test_util.h"

namespace zarn::test {
namespace {

// Checks the structured form of a decoded instruction in three ways. A table decodes single
// instructions and compares them with a one-line description, which makes the record's fields
// readable in a failure message. A walk over random bytes then runs the direct text path and the
// record path side by side and demands identical text, lengths and carried state. Finally a record
// filled in by hand goes to the formatter without any decoding. A new field or operand kind needs
// a place in the description, or the table cannot notice when it is wrong.
std::string RegisterText(Register r) {
  if (r.IsNone()) return "-";
  return std::string(RegisterName(r).text, RegisterName(r).length);
}

// Digits are upper case, without padding or prefix. A negative value arrives as its 64-bit two's
// complement, so -5 reads FFFFFFFFFFFFFFFB; its 16 digits fit the buffer easily.
std::string Hex(uint64_t v) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "%llX", static_cast<unsigned long long>(v));
  return buf;
}

// The record in words: the mnemonic and its prefix or form, then each operand
// with every field of its kind, then the target.
std::string Describe(const DecodedInstruction& insn) {
  std::string s = MnemonicText(insn.mnemonic);
  if (insn.repeat != RepeatPrefix::None) s = (insn.repeat == RepeatPrefix::Repe ? "repe " : "repne ") + s;
  if (insn.unpadded) s += " alone";
  s += " o" + std::to_string(insn.operandSize) + " a" + std::to_string(insn.addressSize);
  // Slots past operandCount are not looked at, so leftover contents there cannot affect a
  // comparison.
  for (int i = 0; i < insn.operandCount; ++i) {
    const Operand& o = insn.operands[i];
    s += " | ";
    switch (o.kind) {
      case OperandKind::Register:
        s += "reg " + RegisterText(o.reg);
        break;
      case OperandKind::Memory: {
        const MemoryOperand& m = o.memory;
        // The number is the operand's size in bytes, and the ! tells that the text carries a size
        // mark for it.
        s += "mem" + std::to_string(o.size) + (o.sizeShown ? "!" : "");
        // A segment appears here only when the record names one, as with the 26 prefix in
        // mem16_base_index_disp8; the other memory rows expect none.
        if (!m.segment.IsNone()) s += " " + RegisterText(m.segment) + ":";
        // Base, index and scale are always printed, so an absent index must come with scale 1 and
        // reads index -*1.
        s += " base " + RegisterText(m.base) + " index " + RegisterText(m.index) + "*" + std::to_string(m.scale);
        // The displacement is printed as a signed decimal number. FFFE on bp is -2 in the record,
        // although the formatted text shows such a word unsigned as 0FFFE.
        if (m.dispSize != 0)
          s += " disp" + std::to_string(m.dispSize) + " " + std::to_string(m.displacement);
        break;
      }
      case OperandKind::Immediate: {
        // The array is indexed with the enum's numeric value, so its order must match the
        // declaration of ImmediateForm. Reordering the enumerators, or adding one without a
        // string, would give wrong names or read past the end.
        static const char* const Forms[] = {"number", "signed", "digits", "bare"};
        s += std::string("imm ") + Forms[static_cast<int>(o.immediate)] + std::to_string(o.size) + " " + Hex(o.value);
        break;
      }
      case OperandKind::Target:
        s += "target " + Hex(o.value);
        break;
      case OperandKind::FarPointer:
        s += "far " + Hex(o.segment) + ":" + Hex(o.value) + " size" + std::to_string(o.size);
        break;
    }
  }
  // The target is kept apart from the operands, because an operand may be a branch destination
  // without yielding a file offset: far_pointer_32_no_target expects a far operand but no arrow.
  if (insn.targetKind == TargetKind::Near) s += " => near " + Hex(insn.target);
  if (insn.targetKind == TargetKind::Far) s += " => far " + Hex(insn.target);
  return s;
}

struct RecordCase {
  const char* name;
  int mode;
  std::vector<uint8_t> bytes;
  int length;
  std::string record;
};

// GoogleTest prints the parameter through this operator, so a failing case is reported by name
// instead of as a dump of the object's bytes.
std::ostream& operator<<(std::ostream& os, const RecordCase& c) { return os << c.name; }

// Each call starts from a fresh state, so no case depends on the one before it. The defaults place
// the code at 1000 and after a 20-paragraph header, which fixes the expected targets: EB FE leads
// back to 1000, and far 1234:5678 gives (1234 + 20) * 10 + 5678 = 17BB8.
DecodedInstruction DecodeRecordOf(const std::vector<uint8_t>& bytes, int mode, uint32_t fileOffset = 0x1000,
                                  uint16_t headerParagraphs = 0x20) {
  DecoderState s = StateFor(mode);
  DisasmEnv env;
  env.base = bytes.data();
  // The offset belongs to base, and the instruction starts exactly there, so this is also the
  // instruction's own file offset.
  env.baseFileOffset = fileOffset;
  env.end = bytes.data() + bytes.size();
  env.fileLength = 0xFFFFFFFF;
  env.headerParagraphs = headerParagraphs;
  DecodedInstruction insn;
  DecodeToRecord(s, env, bytes.data(), insn);
  return insn;
}

class RecordFields : public ::testing::TestWithParam<RecordCase> {};

TEST_P(RecordFields, HoldWhatTheBytesSay) {
  const RecordCase& c = GetParam();
  const DecodedInstruction insn = DecodeRecordOf(c.bytes, c.mode);
  EXPECT_EQ(insn.length, c.length);
  EXPECT_EQ(Describe(insn), c.record);
}

// The instruction at file offset 1000h, in an image whose header has 20h
// paragraphs.
INSTANTIATE_TEST_SUITE_P(
    Table, RecordFields,
    ::testing::Values(
        RecordCase{"regs_d_bit", 16, {0x8B, 0xC1}, 2, "mov o16 a16 | reg ax | reg cx"},
        RecordCase{"regs_d_bit_clear", 16, {0x89, 0xC1}, 2, "mov o16 a16 | reg cx | reg ax"},
        RecordCase{"byte_regs", 16, {0x8A, 0xE3}, 2, "mov o16 a16 | reg ah | reg bl"},
        RecordCase{"mem16_base_index_disp8", 16, {0x26, 0x8B, 0x40, 0xFC}, 4,
                   "mov o16 a16 | reg ax | mem2 es: base bx index si*1 disp1 -4"},
        RecordCase{"mem16_direct", 16, {0x8B, 0x06, 0x34, 0x12}, 4,
                   "mov o16 a16 | reg ax | mem2 base - index -*1 disp2 4660"},
        RecordCase{"mem16_bp_disp16_signed", 16, {0x8B, 0x86, 0xFE, 0xFF}, 4,
                   "mov o16 a16 | reg ax | mem2 base bp index -*1 disp2 -2"},
        RecordCase{"sib_base_index_scale", 32, {0x8B, 0x44, 0x98, 0x10}, 4,
                   "mov o32 a32 | reg eax | mem4 base eax index ebx*4 disp1 16"},
        RecordCase{"sib_no_base", 32, {0x8B, 0x0C, 0x8D, 0x00, 0x10, 0x00, 0x00}, 7,
                   "mov o32 a32 | reg ecx | mem4 base - index ecx*4 disp4 4096"},
        RecordCase{"sib_esp_no_index", 32, {0x8B, 0x04, 0x24}, 3, "mov o32 a32 | reg eax | mem4 base esp index -*1"},
        RecordCase{"address_prefix", 16, {0x67, 0x8B, 0x00}, 3, "mov o16 a32 | reg ax | mem2 base eax index -*1"},
        RecordCase{"operand_prefix", 16, {0x66, 0x40}, 2, "inc o32 a16 | reg eax"},
        RecordCase{"size_mark", 16, {0x80, 0x07, 0x12}, 3, "add o16 a16 | mem1! base bx index -*1 | imm number1 12"},
        RecordCase{"far_mark", 32, {0xFF, 0x1F}, 2, "call o32 a32 | mem6! base edi index -*1"},
        RecordCase{"move_extend_mark", 32, {0x0F, 0xB6, 0x07}, 3, "movzx o32 a32 | reg eax | mem1! base edi index -*1"},
        RecordCase{"signed_byte", 16, {0x83, 0xC0, 0xFB}, 3, "add o16 a16 | reg ax | imm signed1 FFFFFFFFFFFFFFFB"},
        RecordCase{"imm_word", 16, {0xB8, 0x34, 0x12}, 3, "mov o16 a16 | reg ax | imm number2 1234"},
        RecordCase{"imm_dword", 32, {0x68, 0x78, 0x56, 0x34, 0x12}, 5, "push o32 a32 | imm number4 12345678"},
        RecordCase{"port_digits", 16, {0xE6, 0x60}, 2, "out o16 a16 | imm digits1 60 | reg al"},
        RecordCase{"shift_by_one", 16, {0xD1, 0xE0}, 2, "shl o16 a16 | reg ax | imm bare1 1"},
        RecordCase{"enter_two_immediates", 16, {0xC8, 0x10, 0x00, 0x02}, 4,
                   "enter o16 a16 | imm digits2 10 | imm digits1 2"},
        RecordCase{"control_register", 32, {0x0F, 0x22, 0xD8}, 3, "mov o32 a32 | reg cr3 | reg eax"},
        RecordCase{"short_branch_back", 16, {0xEB, 0xFE}, 2, "jmps o16 a16 | target 1000 => near 1000"},
        RecordCase{"near_branch_wraps_in_block", 16, {0xE8, 0x00, 0xF0}, 3, "call o16 a16 | target 3 => near 3"},
        RecordCase{"near_branch_32", 32, {0x0F, 0x84, 0x00, 0x01, 0x00, 0x00}, 6,
                   "je o32 a32 | target 1106 => near 1106"},
        RecordCase{"far_pointer_16", 16, {0x9A, 0x78, 0x56, 0x34, 0x12}, 5,
                   "call o16 a16 | far 1234:5678 size4 => far 17BB8"},
        RecordCase{"far_pointer_32_no_target", 32, {0x9A, 0x78, 0x56, 0x34, 0x12, 0x00, 0x10}, 7,
                   "call o32 a32 | far 1000:12345678 size6"},
        RecordCase{"repeat_string", 16, {0xF3, 0x66, 0xA5}, 3, "repe movsd o32 a16"},
        RecordCase{"lone_override", 16, {0x26, 0x90}, 1, "es: alone o16 a16"},
        RecordCase{"invalid_mov_seg", 16, {0x8E, 0xC8}, 1, "???   alone o16 a16"},
        RecordCase{"escape_has_no_operands", 16, {0x26, 0xD8, 0x07}, 3, "esc o16 a16"}),
    [](const ::testing::TestParamInfo<RecordCase>& info) { return std::string(info.param.name); });

// The formatter makes of the record exactly the text of the Code view's line
// (which DecodeInstruction writes on its own path), for any bytes.
TEST(Record, FormatsAsTheLineReads) {
  // The fixed seed produces the same bytes on every run, so the position in a failure message can
  // be decoded again.
  std::mt19937 rng(11);
  std::vector<uint8_t> bytes(1 << 16);
  for (uint8_t& b : bytes) b = static_cast<uint8_t>(rng());
  for (int mode : {16, 32}) {
    for (bool asmInputForm : {false, true}) {
      // Each path gets a state of its own, both starting equal. With a shared one, the second
      // decoder would see what the first had left behind, and a difference could be hidden or
      // invented.
      DecoderState lineState = StateFor(mode);
      DecoderState recordState = lineState;
      DisasmEnv env;
      env.base = bytes.data();
      // The walk crosses a 64 KB boundary 16 bytes in, so it meets branches on both sides of it.
      // The nonzero baseOffset below makes sure that the formatter's addition is exercised too.
      env.baseFileOffset = 0xFFF0;
      env.end = bytes.data() + bytes.size();
      env.fileLength = 0xFFFFFFFF;
      env.baseOffset = 0x100;
      env.asmInputForm = asmInputForm;
      for (size_t at = 0; at < bytes.size();) {
        // Both states live through the whole walk, so both are reset before every instruction;
        // DecodeRecordOf has no need of this with its new state per call.
        ResetOperandSizes(lineState);
        ResetOperandSizes(recordState);
        DisasmLine line;
        line.Clear();
        const int length = DecodeInstruction(lineState, env, line, bytes.data() + at, false);
        DecodedInstruction insn;
        // The first difference ends the test: both decoders continue from the same position, and
        // carrying on after a mismatch could bury its cause under many further failures.
        ASSERT_EQ(DecodeToRecord(recordState, env, bytes.data() + at, insn), length) << at;
        DisasmLine formatted;
        formatted.Clear();
        // The options must repeat what env gave to the direct path; otherwise branch targets and
        // character comments would differ though the record is right.
        FormatInstruction(insn, TextOptions{env.baseOffset, asmInputForm}, formatted);
        ASSERT_STREQ(formatted.InstructionText(), line.InstructionText()) << "at " << at << " mode " << mode;
        // firstByte survives from one instruction to the next, so a difference here could surface
        // in a later instruction even though this one reads the same.
        ASSERT_EQ(recordState.firstByte, lineState.firstByte);
        // The walk ends only if each length is at least 1, for bytes that form no valid
        // instruction as well.
        at += static_cast<size_t>(length);
      }
    }
  }
}

// A record from another decoder: its own mnemonic text, longer than the
// field, puts the operands one blank after it.
TEST(Record, TakesAMnemonicTextOfItsOwn) {
  // The braces clear the fields that are not set below, such as the repeat prefix and the target
  // kind, so the formatter does not work on leftover values.
  DecodedInstruction insn{};
  insn.mnemonic = MnUnknown;
  insn.mnemonicText = "vpbroadcastq";
  insn.operandCount = 2;
  insn.operands[0].kind = OperandKind::Register;
  // Size 4 and number 0 select eax, as the expected text shows.
  insn.operands[0].reg = GeneralRegister(4, 0);
  insn.operands[1].kind = OperandKind::Immediate;
  insn.operands[1].immediate = ImmediateForm::Number;
  insn.operands[1].size = 1;
  insn.operands[1].value = 5;
  DisasmLine line;
  line.Clear();
  FormatInstruction(insn, TextOptions{}, line);
  EXPECT_STREQ(line.InstructionText(), "vpbroadcastq eax,005");

  // The same record is used again. Its two operands are still filled in, and operandCount alone
  // keeps them out of the text; the short name is padded with four blanks to the usual seven
  // columns.
  insn.mnemonicText = "nop";
  insn.operandCount = 0;
  line.Clear();
  FormatInstruction(insn, TextOptions{}, line);
  EXPECT_STREQ(line.InstructionText(), "nop    ");
}

}  // namespace
}  // namespace zarn::test
