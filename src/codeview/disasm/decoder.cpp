// The decoding driver: opcode lookup, mnemonic, prefixes.
#include "codeview/disasm/decode_context.h"
#include "codeview/disasm/disasm.h"
#include "codeview/disasm/disasm64.h"
#include "codeview/disasm/opcode_tables.h"

namespace zarn {

namespace {

// Decided without a jump table: a fixed mnemonic has both members equal.
Mnemonic ChooseMnemonic(const DecoderState& s, const OpcodeEntry& e, uint8_t modrm) {
  if (e.choice == MnemonicChoice::ByRegField) return GroupTable[e.group][(modrm >> 3) & 7];
  const bool wide = Is32(e.choice == MnemonicChoice::ByAddressSize ? s.addressSize : s.operandSize);
  return wide ? e.wide : e.mnemonic;
}

// The segment register number of an override prefix (26, 2E, 36, 3E, 64, 65).
uint8_t SegmentOfPrefix(uint8_t opcode) {
  return static_cast<uint8_t>(opcode < 0x40 ? (opcode >> 3) & 3 : opcode - 0x60);
}

// The forms the driver decodes itself: prefixes, 0F, the groups whose forms
// differ by member. Kept out of DecodeAt, whose common path is then short.
[[gnu::noinline]] int DecodeDriverForm(DecodeContext& c, size_t pos, const OpcodeEntry& entry) {
  DecoderState& s = c.state;
  DecodedInstruction& insn = c.insn;
  const uint8_t opcode = c.Byte(pos);
  switch (entry.form) {
    case OperandForm::TestOrGroup: {
      // F6 /0 and F7 /0 are "test" with an immediate; the other members and
      // FE have a single r/m operand.
      const bool test = (opcode == 0xF6 || opcode == 0xF7) && c.RegField() == 0;
      return DecodeOperands(c, test ? OperandForm::RmImm : OperandForm::RmOnly, pos);
    }

    case OperandForm::RepeatPrefix: {
      // Only a string instruction (optionally behind 66) joins the prefix's
      // line; otherwise the prefix stands alone.
      const RepeatPrefix repeat = opcode == 0xF3 ? RepeatPrefix::Repe : RepeatPrefix::Repne;
      const uint8_t next = c.Byte(pos + 1);
      if (next == 0x66 && IsStringOp(c.Byte(pos + 2))) {
        s.operandSize = s.otherMode;
        insn.repeat = repeat;
        insn.operandSize = static_cast<uint8_t>(s.operandSize);
        insn.mnemonic = ChooseMnemonic(s, OpcodeMap[c.Byte(pos + 2)], 0);
        s.operandSize = s.codeMode;
        return 3;
      }
      if (IsStringOp(next)) {
        insn.repeat = repeat;
        insn.mnemonic = ChooseMnemonic(s, OpcodeMap[next], 0);
        return 2;
      }
      return 1;
    }

    case OperandForm::TwoByte: {
      const OpcodeEntry& entry2 = OpcodeMap0F[c.Byte(pos + 1)];
      c.modrm = c.Byte(pos + 2);
      c.sib = c.Byte(pos + 3);
      insn.mnemonic = ChooseMnemonic(s, entry2, c.modrm);
      return DecodeOperands(c, entry2.form, pos + 1) + 1;
    }

    case OperandForm::SegmentPrefix: {
      if (c.overridePending) return 1;  // a second override in a row
      const Mnemonic prefix = insn.mnemonic;
      c.overridePending = true;
      c.overrideSegment = SegmentOfPrefix(opcode);
      const int length = DecodeAt(c, pos + 1) + 1;
      if (!c.overridePending) return length;  // a memory operand took it
      // The next instruction has no use for it: show the prefix alone and let
      // the next line decode the following byte again.
      c.overridePending = false;
      insn.mnemonic = prefix;
      insn.unpadded = true;
      insn.repeat = RepeatPrefix::None;
      c.DropOperands();
      insn.targetKind = TargetKind::None;
      insn.target = 0;
      return 1;
    }

    case OperandForm::OperandSizePrefix: {
      if (s.operandSize != s.codeMode || c.operandPrefix) return 1;  // shows "???  "
      s.operandSize = s.otherMode;
      c.operandPrefix = true;
      const int length = DecodeAt(c, pos + 1) + 1;
      s.operandSize = s.codeMode;
      c.operandPrefix = false;
      return length;
    }

    case OperandForm::AddressSizePrefix: {
      if (s.addressSize != s.codeMode || c.addressPrefix) return 1;
      s.addressSize = s.otherMode;
      c.addressPrefix = true;
      const int length = DecodeAt(c, pos + 1) + 1;
      s.addressSize = s.codeMode;
      c.addressPrefix = false;
      return length;
    }

    default:
      return DecodeOperands(c, entry.form, pos);
  }
}

}  // namespace

int DecodeAt(DecodeContext& c, size_t pos) {
  DecoderState& s = c.state;
  DecodedInstruction& insn = c.insn;
  const uint8_t opcode = c.Byte(pos);
  const OpcodeEntry& entry = OpcodeMap[opcode];
  s.firstByte = opcode;
  c.modrm = c.Byte(pos + 1);
  c.sib = c.Byte(pos + 2);
  insn.mnemonic = ChooseMnemonic(s, entry, c.modrm);
  insn.operandSize = static_cast<uint8_t>(s.operandSize);
  insn.addressSize = static_cast<uint8_t>(s.addressSize);
  if (static_cast<int>(entry.form) < OperandDecoderCount) [[likely]] return DecodeOperands(c, entry.form, pos);
  return DecodeDriverForm(c, pos, entry);
}

int DecodeToRecord(DecoderState& state, const DisasmEnv& env, const uint8_t* bytes, DecodedInstruction& insn) {
  if (state.codeMode == LongCodeMode) [[unlikely]] return DecodeToRecord64(env, bytes, insn);
  return DecodeRecord(state, env, InstructionBytes(env, bytes), insn, nullptr);
}

void ResetOperandSizes(DecoderState& state) {
  if (state.firstByte != 0 && IsKeepSizesPrefix(state.firstByte)) return;
  state.operandSize = state.codeMode;
  state.addressSize = state.codeMode;
}

}  // namespace zarn
