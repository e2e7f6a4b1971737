// The 64-bit decoder as it was before its fast paths: the reference that the
// differential test compares the Code view's 64-bit text with, instruction
// by instruction. Kept as it was; change it only together with a change of
// the text that the Code view writes.
#include <Zydis/Zydis.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "codeview/disasm/reference64/reference64.h"

namespace zarn::test::reference64 {

namespace {

// Turns the bytes at one address into a DecodedInstruction by way of Zydis. DecodeToRecord sets
// defaults, lets the library decode at most 15 bytes, the longest x86 instruction, and then
// translates mnemonic, prefixes, registers and operands through the tables and helpers before it.
// A second pass over the stored operands settles which memory sizes are shown, since that needs
// the register operands too. Bytes that do not decode give a one-byte unknown record, so a caller
// can step on. The decoder and the mnemonic table are built on first use and only read afterwards.
constexpr int MaxLength64 = 15;

// One decoder for the whole program: 64-bit mode, 64-bit stack. It is
// constant once made.
const ZydisDecoder& LongDecoder() {
  static const ZydisDecoder decoder = [] {
    ZydisDecoder d;
    ZydisDecoderInit(&d, ZYDIS_MACHINE_MODE_LONG_64, ZYDIS_STACK_WIDTH_64);
    return d;
  }();
  return decoder;
}

// Where the library's names differ from the ones the Code view writes: the
// conditions as the 16/32-bit code writes them, "retn" and "int 3".
struct Rename {
  const char* from;
  const char* to;
};
// Each row is compared with the whole name, so "jnb" does not touch "jnbe", and each set and cmov
// form needs its own row. The table of texts keeps these pointers, so `to` must stay a string
// literal or live as long.
constexpr Rename Renames[] = {
    {"jz", "je"},         {"jnz", "jne"},       {"jnb", "jae"},       {"jnbe", "ja"},       {"jnl", "jge"},
    {"jnle", "jg"},       {"setz", "sete"},     {"setnz", "setne"},   {"setnb", "setae"},   {"setnbe", "seta"},
    {"setnl", "setge"},   {"setnle", "setg"},   {"cmovz", "cmove"},   {"cmovnz", "cmovne"}, {"cmovnb", "cmovae"},
    {"cmovnbe", "cmova"}, {"cmovnl", "cmovge"}, {"cmovnle", "cmovg"}, {"ret", "retn"},      {"int3", "int 3"},
};

// The text of every mnemonic, made once.
const char* MnemonicText64(ZydisMnemonic mnemonic) {
  // Indexed directly by the library's enum value; the extra element makes room for the highest
  // mnemonic itself.
  static const auto table = [] {
    std::array<const char*, ZYDIS_MNEMONIC_MAX_VALUE + 1> t{};
    for (int m = 0; m <= ZYDIS_MNEMONIC_MAX_VALUE; ++m) {
      const char* text = ZydisMnemonicGetString(static_cast<ZydisMnemonic>(m));
      t[static_cast<size_t>(m)] = text != nullptr ? text : "???";
      for (const Rename& r : Renames) {
        if (text != nullptr && std::strcmp(text, r.from) == 0) t[static_cast<size_t>(m)] = r.to;
      }
    }
    return t;
  }();
  // A value past the end of the enum gets the placeholder instead of a read outside the table.
  return mnemonic <= ZYDIS_MNEMONIC_MAX_VALUE ? table[mnemonic] : "???";
}

Register Make(RegisterClass cls, int number) { return Register{cls, static_cast<uint8_t>(number)}; }

// A run of the library's register list that is one of Zarn's classes.
struct RegisterRun {
  // Both ends are included. The run must be contiguous in the library's enum, because a register's
  // number is computed from its distance to `first`.
  ZydisRegister first, last;
  RegisterClass cls;
  int number;  // of `first`
};
// Byte registers need three rows: AL to BH take 0 to 7, R8B to R15B take 8 to 15, and SPL to DIL
// take 16 to 19, although the library lists them before R8B.
constexpr RegisterRun Runs[] = {
    {ZYDIS_REGISTER_AL, ZYDIS_REGISTER_BH, RegisterClass::Byte, 0},
    {ZYDIS_REGISTER_SPL, ZYDIS_REGISTER_DIL, RegisterClass::Byte, 16},
    {ZYDIS_REGISTER_R8B, ZYDIS_REGISTER_R15B, RegisterClass::Byte, 8},
    {ZYDIS_REGISTER_AX, ZYDIS_REGISTER_R15W, RegisterClass::Word, 0},
    {ZYDIS_REGISTER_EAX, ZYDIS_REGISTER_R15D, RegisterClass::Dword, 0},
    {ZYDIS_REGISTER_RAX, ZYDIS_REGISTER_R15, RegisterClass::Qword, 0},
    {ZYDIS_REGISTER_ST0, ZYDIS_REGISTER_ST7, RegisterClass::X87, 0},
    {ZYDIS_REGISTER_X87CONTROL, ZYDIS_REGISTER_X87TAG, RegisterClass::Other, 14},
    {ZYDIS_REGISTER_MM0, ZYDIS_REGISTER_MM7, RegisterClass::Mmx, 0},
    {ZYDIS_REGISTER_XMM0, ZYDIS_REGISTER_XMM31, RegisterClass::Xmm, 0},
    {ZYDIS_REGISTER_YMM0, ZYDIS_REGISTER_YMM31, RegisterClass::Ymm, 0},
    {ZYDIS_REGISTER_ZMM0, ZYDIS_REGISTER_ZMM31, RegisterClass::Zmm, 0},
    {ZYDIS_REGISTER_TMM0, ZYDIS_REGISTER_TMM7, RegisterClass::Tile, 0},
    {ZYDIS_REGISTER_FLAGS, ZYDIS_REGISTER_FLAGS, RegisterClass::Other, 12},
    {ZYDIS_REGISTER_EFLAGS, ZYDIS_REGISTER_EFLAGS, RegisterClass::Other, 11},
    {ZYDIS_REGISTER_RFLAGS, ZYDIS_REGISTER_RFLAGS, RegisterClass::Other, 10},
    {ZYDIS_REGISTER_IP, ZYDIS_REGISTER_IP, RegisterClass::Other, 13},
    {ZYDIS_REGISTER_EIP, ZYDIS_REGISTER_EIP, RegisterClass::Ip, 1},
    {ZYDIS_REGISTER_RIP, ZYDIS_REGISTER_RIP, RegisterClass::Ip, 0},
    {ZYDIS_REGISTER_ES, ZYDIS_REGISTER_GS, RegisterClass::Segment, 0},
    {ZYDIS_REGISTER_GDTR, ZYDIS_REGISTER_TR, RegisterClass::Other, 3},
    {ZYDIS_REGISTER_TR0, ZYDIS_REGISTER_TR7, RegisterClass::Test, 0},
    {ZYDIS_REGISTER_CR0, ZYDIS_REGISTER_CR15, RegisterClass::Control, 0},
    {ZYDIS_REGISTER_DR0, ZYDIS_REGISTER_DR15, RegisterClass::Debug, 0},
    {ZYDIS_REGISTER_K0, ZYDIS_REGISTER_K7, RegisterClass::Mask, 0},
    {ZYDIS_REGISTER_BND0, ZYDIS_REGISTER_BND3, RegisterClass::Bound, 0},
    {ZYDIS_REGISTER_BNDCFG, ZYDIS_REGISTER_BNDSTATUS, RegisterClass::Other, 7},
    {ZYDIS_REGISTER_MXCSR, ZYDIS_REGISTER_XCR0, RegisterClass::Other, 0},
    {ZYDIS_REGISTER_UIF, ZYDIS_REGISTER_UIF, RegisterClass::Other, 9},
};
// The Other rows above hand out 0 to 16, each number once. A change of the count stops the build
// here until the rows are brought into step.
static_assert(OtherRegisterCount == 17);

// The first run that holds the register decides. For R10B that is the R8B row: 8 + 2 = 10. What no
// run holds, such as the library's "no register" for an absent base or index, becomes the empty
// Register.
Register ToRegister(ZydisRegister r) {
  for (const RegisterRun& run : Runs) {
    if (r >= run.first && r <= run.last) return Make(run.cls, run.number + (r - run.first));
  }
  return Register{};
}

// EIP is the base when an address-size prefix cuts the address to 32 bits.
bool IsRipRelative(ZydisRegister base) { return base == ZYDIS_REGISTER_RIP || base == ZYDIS_REGISTER_EIP; }

// Bytes of an operand of `bits`; 0 for what no size mark names.
uint8_t SizeBytes(uint16_t bits) { return bits <= 8 * 64 ? static_cast<uint8_t>(bits / 8) : 0; }

// The segment override prefix that the instruction carries (the last one
// counts), or none; also one that 64-bit code ignores, as the bytes show it.
// A 3E that stands for "notrack" is no override.
Register SegmentPrefix(const ZydisDecodedInstruction& zi) {
  Register segment{};
  for (int i = 0; i < zi.raw.prefix_count; ++i) {
    if (zi.raw.prefixes[i].type == ZYDIS_PREFIX_TYPE_MANDATORY) continue;
    for (int n = 0; n < 6; ++n) {
      // The index in SegmentPrefixBytes serves as the segment register's number too, so that table
      // has to keep the order of ES to GS in the register runs. A later prefix overwrites an
      // earlier one.
      if (zi.raw.prefixes[i].value == SegmentPrefixBytes[n]) segment = Make(RegisterClass::Segment, n);
    }
  }
  // Segment 3 is DS, whose prefix byte is 3E. If another override follows the 3E, that one was
  // stored last and is kept.
  if ((zi.attributes & ZYDIS_ATTRIB_HAS_NOTRACK) != 0 && segment == Make(RegisterClass::Segment, 3)) return {};
  return segment;
}

// Folds the library's wide attribute set into one byte. The writer walks that byte from bit 0 up,
// so the order of the printed words comes from the Prefix constants and not from the order of this
// table.
uint8_t PrefixWordsOf(const ZydisDecodedInstruction& zi) {
  struct Bit {
    ZydisInstructionAttributes bit;
    uint8_t word;
  };
  constexpr Bit Bits[] = {{ZYDIS_ATTRIB_HAS_LOCK, PrefixLock},         {ZYDIS_ATTRIB_HAS_REP, PrefixRep},
                          {ZYDIS_ATTRIB_HAS_REPE, PrefixRepe},         {ZYDIS_ATTRIB_HAS_REPNE, PrefixRepne},
                          {ZYDIS_ATTRIB_HAS_BND, PrefixBnd},           {ZYDIS_ATTRIB_HAS_NOTRACK, PrefixNotrack},
                          {ZYDIS_ATTRIB_HAS_XACQUIRE, PrefixXacquire}, {ZYDIS_ATTRIB_HAS_XRELEASE, PrefixXrelease}};
  uint8_t words = 0;
  for (const Bit& b : Bits) {
    if ((zi.attributes & b.bit) != 0) words |= b.word;
  }
  return words;
}

// How an immediate of `rawBytes` bytes in the encoding is written.
ImmediateForm FormOf(const ZydisDecodedInstruction& zi, const ZydisDecodedOperand& op, int rawBytes) {
  // The width in the encoding counts here, not the width after sign extension. 83 C0 FF (add
  // eax,-1) has one byte under a 32-bit operation and is signed, so it becomes SignedByte; a
  // one-byte shift count is unsigned and becomes Digits.
  switch (rawBytes) {
    case 0: return ImmediateForm::Bare;  // the shift count 1
    case 1:
      if (zi.operand_width == 8) return ImmediateForm::Number;
      return op.imm.is_signed ? ImmediateForm::SignedByte : ImmediateForm::Digits;
    case 2: return zi.operand_width == 16 ? ImmediateForm::Number : ImmediateForm::Digits;
    // A 64-bit operation sign-extends its four-byte immediate, hence the signed form; under a
    // 32-bit operation the same four bytes are a plain number.
    case 4: return zi.operand_width == 64 && op.imm.is_signed ? ImmediateForm::Signed : ImmediateForm::Number;
    default: return ImmediateForm::Number;
  }
}

// With no mnemonicText the writer falls back to the text of MnUnknown, and `unpadded` makes it
// stop after that text. Length 1 lets the caller try again at the next byte.
void SetInvalid(DecodedInstruction& insn) {
  insn.mnemonic = MnUnknown;
  insn.mnemonicText = nullptr;
  insn.unpadded = true;
  insn.operandCount = 0;
  insn.targetKind = TargetKind::None;
  insn.target = 0;
  insn.length = 1;
  insn.extras.prefixWords = 0;
}

}  // namespace

// Returns the length, which is at least 1. The record may come in uninitialised, but operands from
// operandCount on are left as they were and must not be read.
int DecodeToRecord(const DisasmEnv& env, const uint8_t* bytes, DecodedInstruction& insn) {
  // Null pointers, or an end not after `bytes`, give 0. An instruction cut off by the end of the
  // buffer fails to decode and becomes an unknown byte.
  const size_t avail = (bytes != nullptr && env.end != nullptr && env.end > bytes)
                           ? std::min<size_t>(static_cast<size_t>(env.end - bytes), MaxLength64)
                           : 0;
  const uint32_t fileOffset =
      env.baseFileOffset + (env.base != nullptr && bytes != nullptr ? static_cast<uint32_t>(bytes - env.base) : 0);

  insn.operandSize = 64;
  insn.addressSize = 64;
  insn.mnemonic = MnUnknown;
  insn.mnemonicText = nullptr;
  insn.unpadded = false;
  insn.repeat = RepeatPrefix::None;
  insn.targetKind = TargetKind::None;
  insn.target = 0;
  insn.operandCount = 0;
  insn.longMode = true;
  // 0xFF stands for "no operand" where an operand index is held, as 0 would name the first
  // operand.
  insn.extras = LongModeExtras{0, 0xFF, 0, false, 0xFF, 0, 0, 0};

  ZydisDecodedInstruction zi;
  ZydisDecodedOperand ops[ZYDIS_MAX_OPERAND_COUNT];
  // The test for 0 comes first, so a null `bytes` is not handed to the library.
  if (avail == 0 || !ZYAN_SUCCESS(ZydisDecoderDecodeFull(&LongDecoder(), bytes, avail, &zi, ops))) {
    SetInvalid(insn);
    return 1;
  }

  insn.length = zi.length;
  insn.operandSize = zi.operand_width;
  insn.addressSize = zi.address_width;
  insn.mnemonicText = MnemonicText64(zi.mnemonic);
  // The library has one mnemonic for both returns and the table turns it into "retn"; only the
  // branch type tells CB (far) from C3 (near).
  if (zi.mnemonic == ZYDIS_MNEMONIC_RET && zi.meta.branch_type == ZYDIS_BRANCH_TYPE_FAR) insn.mnemonicText = "retf";
  insn.extras.prefixWords = PrefixWordsOf(zi);
  // Relative operands count from the end of the instruction: E8 05 00 00 00 at offset 0x100 has
  // next = 0x105 and target 0x10A.
  const uint32_t next = fileOffset + zi.length;
  const Register segment = SegmentPrefix(zi);
  int immediates = 0;

  for (int i = 0; i < zi.operand_count; ++i) {
    const ZydisDecodedOperand& op = ops[i];
    // Hidden operands, such as the stack pointer of a push, are not part of the text. Implicit
    // ones are, such as the fixed AL of a short add.
    if (op.visibility != ZYDIS_OPERAND_VISIBILITY_EXPLICIT && op.visibility != ZYDIS_OPERAND_VISIBILITY_IMPLICIT)
      continue;
    if (op.type == ZYDIS_OPERAND_TYPE_REGISTER && op.encoding == ZYDIS_OPERAND_ENCODING_MASK) {
      // The write mask belongs to the operand before it; k0 is no mask.
      if (op.reg.value != ZYDIS_REGISTER_K0 && insn.operandCount > 0) {
        insn.extras.maskOperand = static_cast<uint8_t>(insn.operandCount - 1);
        insn.extras.mask = static_cast<uint8_t>(op.reg.value - ZYDIS_REGISTER_K0);
      }
      insn.extras.zeroing = zi.avx.mask.mode == ZYDIS_MASK_MODE_ZEROING ||
                            zi.avx.mask.mode == ZYDIS_MASK_MODE_CONTROL_ZEROING;
      continue;
    }
    // Keeps the store at the end of the loop inside the operand array; further operands are
    // dropped.
    if (insn.operandCount == DecodedInstruction::MaxOperands) break;
    Operand o{};
    o.size = SizeBytes(op.size);
    switch (op.type) {
      case ZYDIS_OPERAND_TYPE_REGISTER:
        o.kind = OperandKind::Register;
        o.reg = ToRegister(op.reg.value);
        break;
      case ZYDIS_OPERAND_TYPE_MEMORY: {
        o.kind = OperandKind::Memory;
        MemoryOperand& m = o.memory;
        m.segment = segment;
        m.base = ToRegister(op.mem.base);
        m.index = ToRegister(op.mem.index);
        // The library reports scale 0 when there is no index.
        m.scale = op.mem.scale == 0 ? 1 : op.mem.scale;
        m.dispSize = op.mem.disp.has_displacement ? static_cast<uint8_t>(zi.raw.disp.size / 8) : 0;
        m.displacement = op.mem.disp.value;
        // lea names an address, not a size of memory.
        o.sizeShown = op.mem.type == ZYDIS_MEMOP_TYPE_MEM || op.mem.type == ZYDIS_MEMOP_TYPE_VSIB;
        if (IsRipRelative(op.mem.base)) {
          insn.targetKind = TargetKind::Memory;
          // The sum wraps in 32 bits, which makes negative displacements work: next 0x20 with
          // -0x10 gives 0x20 + 0xFFFFFFF0 = 0x10.
          insn.target = static_cast<uint32_t>(next + static_cast<uint32_t>(op.mem.disp.value));
        }
        // A static broadcast is part of what the instruction itself does, so it gets no mark.
        if (zi.encoding == ZYDIS_INSTRUCTION_ENCODING_EVEX && !zi.avx.broadcast.is_static &&
            zi.avx.broadcast.mode != ZYDIS_BROADCAST_MODE_INVALID) {
          // Both tables are indexed by the library's broadcast mode: mode 4 reads 1 and 16,
          // written as {1to16}. Entry 0 is the invalid mode, excluded above.
          static constexpr uint8_t From[] = {0, 1, 1, 1, 1, 1, 1, 2, 2, 2, 4, 4, 8};
          static constexpr uint8_t To[] = {0, 2, 4, 8, 16, 32, 64, 4, 8, 16, 8, 16, 16};
          const int mode = zi.avx.broadcast.mode;
          if (mode < static_cast<int>(sizeof From)) {
            // operandCount is raised only when the operand is stored below, so here it is still
            // this operand's own index.
            insn.extras.broadcastOperand = insn.operandCount;
            insn.extras.broadcastFrom = From[mode];
            insn.extras.broadcastTo = To[mode];
          }
        }
        break;
      }
      case ZYDIS_OPERAND_TYPE_POINTER:
        o.kind = OperandKind::FarPointer;
        o.segment = op.ptr.segment;
        o.value = op.ptr.offset;
        o.size = 6;
        break;
      case ZYDIS_OPERAND_TYPE_IMMEDIATE: {
        // Pairs the immediate operands, in order, with the encoded ones, of which there are at
        // most two. A shift by 1 (D1) encodes no immediate, so its size is 0 and FormOf gives
        // Bare.
        const int raw = immediates < 2 ? zi.raw.imm[immediates].size / 8 : 0;
        ++immediates;
        if (op.imm.is_relative) {
          o.kind = OperandKind::Target;
          o.size = 4;
          o.value = static_cast<uint32_t>(next + static_cast<uint32_t>(op.imm.value.u));
          insn.targetKind = TargetKind::Near;
          insn.target = o.value;
          break;
        }
        o.kind = OperandKind::Immediate;
        o.immediate = FormOf(zi, op, raw);
        o.size = static_cast<uint8_t>(raw == 0 ? 1 : raw);
        o.value = op.imm.value.u;
        break;
      }
      // Goes on with the operand loop, so nothing is stored for this operand.
      default: continue;
    }
    insn.operands[insn.operandCount++] = o;
  }
  // This has to come before the size pass: a dropped register of the same size would otherwise
  // still hide the size of the memory operand.
  if (zi.mnemonic == ZYDIS_MNEMONIC_NOP && insn.operandCount > 1) insn.operandCount = 1;

  // A memory operand shows its size unless a register operand has it.
  for (int i = 0; i < insn.operandCount; ++i) {
    Operand& o = insn.operands[i];
    if (o.kind != OperandKind::Memory || !o.sizeShown) continue;
    for (int j = 0; j < insn.operandCount; ++j) {
      const Operand& r = insn.operands[j];
      // mov eax,[rbx] has 4 bytes on both sides and hides the mark; movzx eax,[rbx] from a byte
      // has 4 against 1 and keeps it.
      if (r.kind == OperandKind::Register && r.size == o.size) o.sizeShown = false;
    }
    if (i == insn.extras.broadcastOperand) o.sizeShown = false;
  }

  if (zi.avx.rounding.mode != ZYDIS_ROUNDING_MODE_INVALID) {
    // 1 means {sae} alone, so the library's modes, which start at 1, move up to 2 to 5. The
    // writer's Rounding table relies on this order.
    insn.extras.rounding = static_cast<uint8_t>(1 + zi.avx.rounding.mode);
  } else if (zi.avx.has_sae) {
    insn.extras.rounding = 1;
  }
  return zi.length;
}

}  // namespace zarn::test::reference64
