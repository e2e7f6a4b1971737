// The instruction encoders: EncodeInstruction in its steps (the mnemonic
// looked up, the operands checked, the prefixes chosen), then one encoder per
// group of the encoding table, sharing the register-form, memory-form and
// immediate emitters.
#include <utility>

#include "assembler/encoder/asm_internal.h"
#include "assembler/encoder/assembler.h"
#include "util/magnitude.h"

namespace zarn {

namespace {

using asm_detail::EncoderGroup;
using asm_detail::Encoding;
using asm_detail::EncodingOf;
using asm_detail::SizeVariant;

constexpr int MaxInstructionLength = 15;
constexpr uint8_t SizeByte = AsmSizeByte, SizeWord = AsmSizeWord, SizeDword = AsmSizeDword,
                  SizeShort = AsmSizeShort, SizePword = AsmSizePword;

constexpr AsmError Done = AsmError::None;
constexpr AsmError Invalid = AsmError::InvalidOperand;
constexpr AsmError Illegal = AsmError::IllegalInstruction;
constexpr AsmError OutOfRange = AsmError::JumpOutOfRange;
constexpr AsmError Mismatch = AsmError::SizeMismatch;

// What an operand is to the encoders; Bad for one they cannot take (a
// mixture the parser can leave behind, or an operand holding a repeat prefix
// in front of an instruction that takes none).
enum class Kind : uint8_t { None, Reg, Sreg, Mem, Imm, Special, Bad };

Kind KindOf(const AsmOperand& op) {
  switch (op.kind) {
    case AsmOperandKind::None:
      return Kind::None;
    case AsmOperandKind::Register:
      return Kind::Reg;
    case AsmOperandKind::SegmentRegister:
      return Kind::Sreg;
    case AsmOperandKind::Memory:
      return Kind::Mem;
    case AsmOperandKind::Immediate:
      return Kind::Imm;
    case AsmOperandKind::ControlRegister:
    case AsmOperandKind::DebugRegister:
    case AsmOperandKind::TestRegister:
      return Kind::Special;
    case AsmOperandKind::Mixed:
      return Kind::Bad;
  }
  return Kind::Bad;
}

// Width bit by operand size: 0 for bytes, 1 for words and dwords, -1 otherwise.
int Width(int size) {
  if (size == SizeByte) return 0;
  if (size == SizeWord || size == SizeDword) return 1;
  return -1;
}

// 16-bit r/m number by the set of base and index registers (low nibble of
// addr16: bp 1, bx 2, di 4, si 8); 0xFF for sets that cannot be addressed.
constexpr uint8_t RmBySet[16] = {0xFF, 6, 7, 0xFF, 5, 3, 1, 0xFF, 4, 2, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

// The bytes of the instruction being built. Writes stop at the longest legal
// instruction; a longer one is reported as a failure rather than written.
struct Emitter {
  uint8_t* buffer;
  int count = 0;
  bool overflow = false;

  void Byte(uint32_t b) {
    if (count < MaxInstructionLength)
      buffer[count++] = static_cast<uint8_t>(b);
    else
      overflow = true;
  }
  void Value(uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) Byte(v >> (8 * i));
  }
};

struct Context {
  Emitter out;
  AsmOperand op[3];
  Kind kind[3];
  bool mode32;
  bool wrote66 = false;
  bool emptyMnemonic = false;
  uint32_t offset;
  uint32_t baseOffset;

  void OperandSize() {
    if (!wrote66) {
      out.Byte(0x66);
      wrote66 = true;
    }
  }
};

// Immediate of 4 bytes when the reference size is 4, 2 when it is 2 or a word
// is asked for, else 1; truncated to that width.
void Immediate(Context& c, uint32_t value, int referenceSize, bool word) {
  int bytes = referenceSize == SizeDword ? 4 : (word || referenceSize == SizeWord) ? 2 : 1;
  c.out.Value(value, bytes);
}

void RegisterForm(Context& c, bool escape, uint32_t opcode, int regField, int rmReg) {
  if (escape) c.out.Byte(0x0F);
  c.out.Byte(opcode);
  c.out.Byte(0xC0 + (regField & 7) * 8 + (rmReg & 7));
}

// ModR/M, SIB and displacement of a memory operand.
AsmError AddressingPart(Context& c, const AsmOperand& m, int regField) {
  const int reg = (regField & 7) << 3;
  const bool hasDisp = m.addr16 & Addr16Disp;
  const uint32_t disp = m.displacement;
  const bool shortDisp = Magnitude(disp) < 0x80;

  if (m.addrSize != 32) {
    if (m.sibFlags) return Invalid;
    if (m.addr16 & (Addr16BaseClass | Addr16IndexClass)) {
      int rm = m.addr16 & 7;
      if (!hasDisp) {
        c.out.Byte(reg | rm);
      } else if (shortDisp) {
        c.out.Byte(0x40 | reg | rm);
        c.out.Value(disp, 1);
      } else {
        c.out.Byte(0x80 | reg | rm);
        c.out.Value(disp, 2);
      }
      return Done;
    }
    if (!hasDisp) return Invalid;
    c.out.Byte(reg | 6);
    c.out.Value(disp, 2);
    return Done;
  }

  if (m.addr16 & (Addr16BaseClass | Addr16IndexClass)) return Invalid;
  const uint8_t flags = m.sibFlags;
  int base = m.reg & 7;
  int index = m.indexReg & 7;
  const int scale = flags & SibScaleMask;
  bool hasIndex = flags & SibIndex;
  const bool hasScale = flags & SibScale;
  if (!(flags & SibBase)) {
    if (hasIndex || hasScale) return Invalid;
    if (!hasDisp) return Invalid;
    c.out.Byte(reg | 5);
    c.out.Value(disp, 4);
    return Done;
  }
  if (hasIndex && (flags & SibScaleFirst)) std::swap(base, index);
  if (hasIndex && index == 4) {
    // esp cannot be an index: with no scale the two registers change places
    // ([eax+esp] is [esp+eax]); a scaled esp or esp twice cannot be encoded.
    if (scale != 0 || base == 4) return Invalid;
    std::swap(base, index);
  }
  if (!hasIndex && !hasScale && base == 4) {
    // [esp] needs a SIB byte whose index field says "none".
    hasIndex = true;
    index = 4;
  }
  if (!hasIndex && hasScale) {
    // One scaled register and no base: mod 00 with base 101b takes a 32-bit
    // displacement.
    if (base == 4) return Invalid;
    c.out.Byte(reg | 4);
    c.out.Byte(scale << 6 | base << 3 | 5);
    c.out.Value(disp, 4);
    return Done;
  }
  // ebp as base has no form without a displacement: give it a zero byte.
  const bool withDisp = hasDisp || base == 5;
  const int mod = !withDisp ? 0x00 : (shortDisp ? 0x40 : 0x80);
  if (hasIndex) {
    c.out.Byte(mod | reg | 4);
    c.out.Byte(scale << 6 | index << 3 | base);
  } else {
    c.out.Byte(mod | reg | base);
  }
  if (mod == 0x40) c.out.Value(disp, 1);
  if (mod == 0x80) c.out.Value(disp, 4);
  return Done;
}

AsmError MemoryForm(Context& c, const AsmOperand& m, bool escape, uint32_t opcode, int regField) {
  if (m.segmentPrefix) c.out.Byte(m.segmentPrefix);
  if (escape) c.out.Byte(0x0F);
  c.out.Byte(opcode);
  return AddressingPart(c, m, regField);
}

// Register form or memory form, by the kind of operand `i`.
AsmError RmForm(Context& c, int i, bool escape, uint32_t opcode, int regField) {
  if (c.kind[i] == Kind::Reg) {
    RegisterForm(c, escape, opcode, regField, c.op[i].reg);
    return Done;
  }
  if (c.kind[i] == Kind::Mem) return MemoryForm(c, c.op[i], escape, opcode, regField);
  return Invalid;
}

// One r/m operand alone: opcode base `opcode` (the width bit is added), reg
// field `regField`.
AsmError Unary(Context& c, uint8_t opcode, int regField) {
  if (c.kind[1] != Kind::None) return Invalid;
  int w = Width(c.op[0].size);
  if (w < 0) return Mismatch;
  return RmForm(c, 0, false, opcode + w, regField);
}

// Size class as the width bit, for the encoders that take it.
int WidthFromClass(int sizeClass) { return sizeClass == 0 || sizeClass == 1 ? sizeClass : -1; }

AsmError EncodeIllegal(Context&, const Encoding&, int) { return Illegal; }

AsmError EncodeUnary(Context& c, const Encoding& e, int) { return Unary(c, e.opcode, e.regField); }

AsmError EncodeArith(Context& c, const Encoding& e, int sizeClass) {
  const int w = WidthFromClass(sizeClass);
  if (w < 0) return Mismatch;
  const int a = e.opcode;  // the operation's block: 00h, 08h, ... 38h
  const AsmOperand& x = c.op[0];
  const AsmOperand& y = c.op[1];
  const Kind kx = c.kind[0], ky = c.kind[1];
  if (kx == Kind::Reg && ky == Kind::Reg) {
    RegisterForm(c, false, a + w + 2, x.reg, y.reg);
    return Done;
  }
  if (kx == Kind::Reg && ky == Kind::Mem) return MemoryForm(c, y, false, a + w + 2, x.reg);
  if (kx == Kind::Mem && ky == Kind::Reg) return MemoryForm(c, x, false, a + w, y.reg);
  if (ky != Kind::Imm || (kx != Kind::Reg && kx != Kind::Mem)) return Invalid;

  const uint32_t value = y.immediate;
  const uint32_t magnitude = Magnitude(value);
  if (kx == Kind::Reg && x.reg == 0) {
    // Accumulator forms; a small dword value takes the shorter general form.
    if (x.size == SizeByte || x.size == SizeWord || magnitude > 0x7F) {
      c.out.Byte(a + w + 4);
      Immediate(c, value, x.size, false);
      return Done;
    }
  }
  int opcode;
  if (w == 1)
    opcode = magnitude < 0x80 ? 0x83 : 0x81;
  else if (magnitude < 0x100)
    opcode = 0x80;
  else
    return Invalid;
  if (kx == Kind::Reg) {
    c.out.Byte(opcode);
    c.out.Byte(0xC0 + e.regField * 8 + x.reg);
  } else if (AsmError r = MemoryForm(c, x, false, opcode, e.regField); r != Done) {
    return r;
  }
  if (opcode == 0x81)
    Immediate(c, value, x.size, true);
  else
    c.out.Value(value, 1);
  return Done;
}

AsmError EncodeString(Context& c, const Encoding& e, int) {
  if (c.op[0].kind != AsmOperandKind::None || c.op[0].far || c.kind[1] != Kind::None) return Invalid;
  if (e.size == SizeVariant::Dword && !c.mode32) c.OperandSize();
  if (e.size == SizeVariant::Word && c.mode32) c.OperandSize();
  if (c.op[0].repeat == AsmRepeat::Rep) c.out.Byte(0xF3);
  if (c.op[0].repeat == AsmRepeat::Repne) c.out.Byte(0xF2);
  c.out.Byte(e.opcode);
  return Done;
}

AsmError EncodeShift(Context& c, const Encoding& e, int) {
  const int w = Width(c.op[0].size);
  if (w < 0) return Mismatch;
  const AsmOperand& count = c.op[1];
  int opcode;
  bool countByte = false;
  if (c.kind[1] == Kind::Imm) {
    if (Magnitude(count.immediate) >= 0x100) return Invalid;
    if (count.immediate == 1) {
      opcode = 0xD0 + w;
    } else {
      opcode = 0xC0 + w;
      countByte = true;
    }
  } else if (c.kind[1] == Kind::Reg && count.size == SizeByte && count.reg == 1) {
    opcode = 0xD2 + w;
  } else {
    return Invalid;
  }
  if (AsmError r = RmForm(c, 0, false, opcode, e.regField); r != Done) return r;
  if (countByte) c.out.Value(count.immediate, 1);
  return Done;
}

// Short jumps, loops and conditional jumps; the conditional ones grow into
// their near forms when the target is out of a byte's reach.
AsmError EncodeShortJump(Context& c, const Encoding& e, int) {
  if (c.kind[0] != Kind::Imm || c.kind[1] != Kind::None) return Invalid;
  const uint32_t opcode = e.opcode;
  // jcxz in 32-bit code and jecxz in 16-bit code take the address-size prefix.
  if ((e.size == SizeVariant::AddressWord && c.mode32) || (e.size == SizeVariant::AddressDword && !c.mode32))
    c.out.Byte(0x67);
  const uint32_t target = c.op[0].immediate - c.baseOffset;
  const uint32_t start = c.offset + static_cast<uint32_t>(c.out.count);
  const uint32_t d = target - start - 2;
  if (Magnitude(d) < 0x80) {
    c.out.Byte(opcode);
    c.out.Value(d, 1);
    return Done;
  }
  if (opcode < 0x70 || opcode > 0x7F) return OutOfRange;
  if (c.mode32) {
    // Always the full 32-bit displacement: an operand-size prefix would cut
    // the new instruction pointer to 16 bits.
    c.out.Byte(0x0F);
    c.out.Byte(opcode + 0x10);
    c.out.Value(target - start - 6, 4);
    return Done;
  }
  const uint32_t near = target - start - 4;
  if (Magnitude(near) < 0x8000) {
    c.out.Byte(0x0F);
    c.out.Byte(opcode + 0x10);
    c.out.Value(near, 2);
    return Done;
  }
  c.OperandSize();
  c.out.Byte(0x0F);
  c.out.Byte(opcode + 0x10);
  c.out.Value(target - start - 7, 4);
  return Done;
}

// No operands: the opcode, behind 0Fh when it has the escape; the word or
// dword member of a pair takes 66h in the other code mode.
AsmError EncodePlain(Context& c, const Encoding& e, int) {
  if (c.op[0].Given() || c.kind[1] != Kind::None) return Invalid;
  if (e.size == SizeVariant::Dword && !c.mode32) c.OperandSize();
  if (e.size == SizeVariant::Word && c.mode32) c.OperandSize();
  if (e.escape0F) c.out.Byte(0x0F);
  c.out.Byte(e.opcode);
  return Done;
}

AsmError EncodeAsciiAdjust(Context& c, const Encoding& e, int) {
  if (c.kind[1] != Kind::None) return Invalid;
  if (c.kind[0] == Kind::None) {
    c.out.Byte(e.opcode);
    c.out.Byte(0x0A);
    return Done;
  }
  if (c.kind[0] != Kind::Imm || Magnitude(c.op[0].immediate) >= 0x100) return Invalid;
  c.out.Byte(e.opcode);
  c.out.Value(c.op[0].immediate, 1);
  return Done;
}

// "call" (reg field 2) and "jmp" (4): far direct, near relative, short
// (jmp only), and indirect through a register or memory.
AsmError EncodeCallJmp(Context& c, const Encoding& e, int) {
  const AsmOperand& x = c.op[0];
  const bool isCall = e.regField == 2;
  if (x.far) {
    if (c.kind[1] != Kind::Imm) return Invalid;
    c.out.Byte(isCall ? 0x9A : 0xEA);
    c.out.Value(c.op[1].immediate, c.mode32 ? 4 : 2);
    c.out.Value(x.immediate, 2);
    return Done;
  }
  if (c.kind[1] != Kind::None) return Invalid;
  switch (c.kind[0]) {
    case Kind::Imm: {
      const uint32_t target = x.immediate - c.baseOffset;
      const uint32_t start = c.offset + static_cast<uint32_t>(c.out.count);
      // "short" asks for EBh on jmp; a call has no short form and takes
      // the near one.
      if (x.size == SizeShort && !isCall) {
        const uint32_t d = target - start - 2;
        if (Magnitude(d) >= 0x80) return OutOfRange;
        c.out.Byte(0xEB);
        c.out.Value(d, 1);
        return Done;
      }
      if (c.mode32) {
        c.out.Byte(e.opcode);
        c.out.Value(target - start - 5, 4);
        return Done;
      }
      const uint32_t d = target - start - 3;
      if (Magnitude(d) >= 0x8000) return OutOfRange;
      c.out.Byte(e.opcode);
      c.out.Value(d, 2);
      return Done;
    }
    case Kind::Reg:
      if (x.size == SizeByte) return Mismatch;
      RegisterForm(c, false, 0xFF, e.regField, x.reg);
      return Done;
    case Kind::Mem: {
      int regField;
      if (x.size == SizeWord)
        regField = e.regField;  // near
      else if (x.size == SizeDword)
        regField = c.mode32 ? e.regField : e.regField + 1;  // near in 32-bit code, far in 16-bit code
      else if (x.size == SizePword)
        regField = e.regField + 1;  // far
      else
        return Mismatch;
      return MemoryForm(c, x, false, 0xFF, regField);
    }
    default:
      return Invalid;
  }
}

AsmError EncodeIncDec(Context& c, const Encoding& e, int) {
  const AsmOperand& x = c.op[0];
  if (c.kind[0] == Kind::Reg && (x.size == SizeWord || x.size == SizeDword) && c.kind[1] == Kind::None) {
    c.out.Byte(e.opcode + x.reg);
    return Done;
  }
  return Unary(c, 0xFE, e.regField);
}

// "in" and "out", with the accumulator first ("out" operands are exchanged
// before the prefixes are chosen).
AsmError EncodeInOut(Context& c, const Encoding& e, int) {
  const AsmOperand& acc = c.op[0];
  const AsmOperand& port = c.op[1];
  if (c.kind[0] != Kind::Reg || acc.reg != 0) return Invalid;
  const int w = Width(acc.size);
  if (w < 0) return Invalid;
  if (c.kind[1] == Kind::Imm) {
    if (Magnitude(port.immediate) >= 0x100) return Invalid;
    c.out.Byte(e.opcode + w);
    c.out.Value(port.immediate, 1);
    return Done;
  }
  if (c.kind[1] == Kind::Reg && port.size == SizeWord && port.reg == 2) {
    c.out.Byte(e.opcode + w + 8);
    return Done;
  }
  return Invalid;
}

AsmError EncodeTest(Context& c, const Encoding& e, int sizeClass) {
  const int w = WidthFromClass(sizeClass);
  if (w < 0) return Mismatch;
  const AsmOperand& x = c.op[0];
  const AsmOperand& y = c.op[1];
  const Kind kx = c.kind[0], ky = c.kind[1];
  if (kx == Kind::Reg && ky == Kind::Reg) {
    // 84h/85h name the r/m operand first: the first register goes there, so
    // that the instruction reads back as it was written.
    RegisterForm(c, false, e.opcode + w, y.reg, x.reg);
    return Done;
  }
  if (kx == Kind::Reg && ky == Kind::Mem) return MemoryForm(c, y, false, e.opcode + w, x.reg);
  if (kx == Kind::Mem && ky == Kind::Reg) return MemoryForm(c, x, false, e.opcode + w, y.reg);
  if (kx == Kind::Reg && ky == Kind::Imm) {
    if (x.reg == 0) {
      c.out.Byte(0xA8 + w);
    } else {
      c.out.Byte(0xF6 + w);
      c.out.Byte(0xC0 + x.reg);
    }
    Immediate(c, y.immediate, x.size, false);
    return Done;
  }
  if (kx == Kind::Mem && ky == Kind::Imm) {
    if (AsmError r = MemoryForm(c, x, false, 0xF6 + w, 0); r != Done) return r;
    Immediate(c, y.immediate, x.size, false);
    return Done;
  }
  return Invalid;
}

AsmError EncodeInt(Context& c, const Encoding& e, int) {
  if (c.kind[1] != Kind::None || c.kind[0] != Kind::Imm) return Invalid;
  const uint32_t v = c.op[0].immediate;
  if (Magnitude(v) >= 0x100) return Invalid;
  if (v == 3) {
    c.out.Byte(0xCC);
  } else {
    c.out.Byte(e.opcode);
    c.out.Value(v, 1);
  }
  return Done;
}

// lea, les, lds and (with the 0Fh escape) lss, lfs, lgs.
AsmError EncodeLoadPointer(Context& c, const Encoding& e, int) {
  const AsmOperand& x = c.op[0];
  if (c.kind[0] != Kind::Reg || (x.size != SizeWord && x.size != SizeDword) || c.kind[1] != Kind::Mem)
    return Invalid;
  return MemoryForm(c, c.op[1], e.escape0F, e.opcode, x.reg);
}

// A memory operand that is nothing but an address.
bool BareAddress(const AsmOperand& m) { return m.sibFlags == 0 && m.addr16 == Addr16Disp; }

// The low bits of the mov opcode (0Fh 20h-26h) for a special register.
uint32_t SpecialCode(const AsmOperand& op) {
  if (op.kind == AsmOperandKind::ControlRegister) return 0;
  if (op.kind == AsmOperandKind::DebugRegister) return 1;
  return 4;  // test register
}

AsmError EncodeMov(Context& c, const Encoding&, int sizeClass) {
  const int w = WidthFromClass(sizeClass);
  if (w < 0) return Mismatch;
  const AsmOperand& x = c.op[0];
  const AsmOperand& y = c.op[1];
  const Kind kx = c.kind[0], ky = c.kind[1];
  constexpr int Cs = 1;  // cs cannot be loaded with mov
  switch (kx) {
    case Kind::Reg:
      switch (ky) {
        case Kind::Reg:
          RegisterForm(c, false, 0x8A + w, x.reg, y.reg);
          return Done;
        case Kind::Mem:
          if (x.reg == 0 && BareAddress(y)) {
            if (y.segmentPrefix) c.out.Byte(y.segmentPrefix);
            c.out.Byte(0xA0 + w);
            c.out.Value(y.displacement, y.addrSize == 32 ? 4 : 2);
            return Done;
          }
          return MemoryForm(c, y, false, 0x8A + w, x.reg);
        case Kind::Sreg:
          RegisterForm(c, false, 0x8C, y.segReg, x.reg);
          return Done;
        case Kind::Imm:
          c.out.Byte((x.size == SizeByte ? 0xB0 : 0xB8) + x.reg);
          Immediate(c, y.immediate, x.size, false);
          return Done;
        case Kind::Special:
          c.out.Byte(0x0F);
          c.out.Byte(0x20 + SpecialCode(y));
          c.out.Byte(0xC0 + (y.reg & 7) * 8 + x.reg);
          return Done;
        default:
          return Invalid;
      }
    case Kind::Sreg:
      if (x.segReg == Cs) return Invalid;
      if (ky != Kind::Reg && ky != Kind::Mem) return Invalid;
      return RmForm(c, 1, false, 0x8E, x.segReg);
    case Kind::Mem:
      switch (ky) {
        case Kind::Reg:
          if (y.reg == 0 && BareAddress(x)) {
            if (x.segmentPrefix) c.out.Byte(x.segmentPrefix);
            c.out.Byte(0xA2 + w);
            c.out.Value(x.displacement, x.addrSize == 32 ? 4 : 2);
            return Done;
          }
          return MemoryForm(c, x, false, 0x88 + w, y.reg);
        case Kind::Imm:
          if (AsmError r = MemoryForm(c, x, false, 0xC6 + w, 0); r != Done) return r;
          Immediate(c, y.immediate, x.size, false);
          return Done;
        case Kind::Sreg:
          return MemoryForm(c, x, false, 0x8C, y.segReg);
        default:
          return Invalid;
      }
    case Kind::Special:
      if (ky != Kind::Reg) return Invalid;
      c.out.Byte(0x0F);
      c.out.Byte(0x22 + SpecialCode(x));
      c.out.Byte(0xC0 + (x.reg & 7) * 8 + y.reg);
      return Done;
    default:
      return Invalid;
  }
}

// push (register form 50h, FFh /6) and pop (58h, 8Fh /0).
AsmError EncodePushPop(Context& c, const Encoding& e, int) {
  AsmOperand& x = c.op[0];
  const bool isPush = e.opcode == 0x50;
  if (x.size == 0) x.size = c.mode32 ? SizeDword : SizeWord;
  if (c.kind[1] != Kind::None || (x.size != SizeWord && x.size != SizeDword)) return Invalid;
  switch (c.kind[0]) {
    case Kind::Reg:
      c.out.Byte(e.opcode + x.reg);
      return Done;
    case Kind::Sreg:
      if (x.segReg <= 3) {
        if (!isPush && x.segReg == 1) return Invalid;  // 0Fh is no longer "pop cs"
        c.out.Byte(x.segReg * 8 + (isPush ? 0x06 : 0x07));
      } else {
        c.out.Byte(0x0F);
        c.out.Byte((isPush ? 0xA0 : 0xA1) + (x.segReg - 4) * 8);
      }
      return Done;
    case Kind::Mem:
      // FEh and 8Eh are the bases that the width bit makes FFh and 8Fh.
      return Unary(c, isPush ? 0xFE : 0x8E, e.regField);
    case Kind::Imm:
      if (!isPush) return Invalid;
      if (Magnitude(x.immediate) < 0x80) {
        c.out.Byte(0x6A);
        c.out.Value(x.immediate, 1);
      } else {
        c.out.Byte(0x68);
        c.out.Value(x.immediate, c.mode32 ? 4 : 2);
      }
      return Done;
    default:
      return Invalid;
  }
}

AsmError EncodeXchg(Context& c, const Encoding&, int sizeClass) {
  const int w = WidthFromClass(sizeClass);
  if (w < 0) return Mismatch;
  const AsmOperand& x = c.op[0];
  const AsmOperand& y = c.op[1];
  const Kind kx = c.kind[0], ky = c.kind[1];
  if (kx == Kind::Reg && ky == Kind::Reg) {
    if (w == 1 && x.reg == 0)
      c.out.Byte(0x90 + y.reg);
    else if (w == 1 && y.reg == 0)
      c.out.Byte(0x90 + x.reg);
    else
      RegisterForm(c, false, 0x86 + w, x.reg, y.reg);
    return Done;
  }
  if (kx == Kind::Reg && ky == Kind::Mem) return MemoryForm(c, y, false, 0x86 + w, x.reg);
  if (kx == Kind::Mem && ky == Kind::Reg) return MemoryForm(c, x, false, 0x86 + w, y.reg);
  return Invalid;
}

AsmError EncodeRet(Context& c, const Encoding& e, int) {
  if (c.kind[1] != Kind::None) return Invalid;
  if (c.kind[0] == Kind::Imm) {
    c.out.Byte(e.opcode);
    c.out.Value(c.op[0].immediate, 2);
    return Done;
  }
  if (c.op[0].Given()) return Invalid;
  c.out.Byte(e.opcode + 1);
  return Done;
}

// The end of the list: a line holding nothing but a repeat prefix.
AsmError EncodeRepeatAlone(Context& c, const Encoding&, int) {
  const AsmRepeat repeat = c.op[0].repeat;
  if (!c.emptyMnemonic || c.kind[0] != Kind::None || c.kind[1] != Kind::None || repeat == AsmRepeat::None)
    return Illegal;
  c.out.Byte(repeat == AsmRepeat::Rep ? 0xF3 : 0xF2);
  return Done;
}

AsmError EncodeArpl(Context& c, const Encoding& e, int) {
  const AsmOperand& x = c.op[0];
  const AsmOperand& y = c.op[1];
  if (c.kind[1] != Kind::Reg || y.size != SizeWord) return Invalid;
  if (c.kind[0] == Kind::Reg && x.size != SizeWord) return Invalid;
  if (c.kind[0] == Kind::Mem && x.size != 0 && x.size != SizeWord) return Invalid;
  return RmForm(c, 0, false, e.opcode, y.reg);
}

AsmError EncodeBound(Context& c, const Encoding& e, int sizeClass) {
  if (sizeClass != 1 || c.kind[0] != Kind::Reg || c.kind[1] != Kind::Mem) return Invalid;
  return MemoryForm(c, c.op[1], false, e.opcode, c.op[0].reg);
}

// lar, lsl, bsf, bsr: 0Fh, opcode, register in the reg field.
AsmError EncodeRegRm0F(Context& c, const Encoding& e, int sizeClass) {
  if (sizeClass != 1 || c.kind[0] != Kind::Reg) return Invalid;
  return RmForm(c, 1, true, e.opcode, c.op[0].reg);
}

AsmError EncodeBitTest(Context& c, const Encoding& e, int sizeClass) {
  if (sizeClass != 1) return Invalid;
  const AsmOperand& y = c.op[1];
  const Kind kx = c.kind[0], ky = c.kind[1];
  if (kx != Kind::Reg && kx != Kind::Mem) return Invalid;
  if (ky == Kind::Reg) return RmForm(c, 0, true, e.opcode, y.reg);
  // The bit number is a byte from 0 to FFh; a negative one is refused.
  if (ky != Kind::Imm || y.immediate >= 0x100) return Invalid;
  if (AsmError r = RmForm(c, 0, true, 0xBA, e.regField); r != Done) return r;
  c.out.Value(y.immediate, 1);
  return Done;
}

AsmError EncodeEnter(Context& c, const Encoding& e, int) {
  if (c.kind[0] != Kind::Imm || c.kind[1] != Kind::Imm) return Invalid;
  if (c.op[0].immediate > 0xFFFF || c.op[1].immediate >= 0x100) return Invalid;
  c.out.Byte(e.opcode);
  c.out.Value(c.op[0].immediate, 2);
  c.out.Value(c.op[1].immediate, 1);
  return Done;
}

AsmError EncodeDescriptorTable(Context& c, const Encoding& e, int) {
  if (c.kind[0] != Kind::Mem || c.kind[1] != Kind::None) return Invalid;
  return MemoryForm(c, c.op[0], true, e.opcode, e.regField);
}

// sldt ... verw (0Fh 00h), smsw, lmsw (0Fh 01h): a word operand.
AsmError EncodeSystem(Context& c, const Encoding& e, int) {
  if (c.kind[1] != Kind::None) return Invalid;
  if (c.op[0].size != 0 && c.op[0].size != SizeWord) return Invalid;
  return RmForm(c, 0, true, e.opcode, e.regField);
}

AsmError EncodeMoveExtend(Context& c, const Encoding& e, int) {
  const AsmOperand& x = c.op[0];
  const AsmOperand& y = c.op[1];
  if (c.kind[0] != Kind::Reg || (x.size != SizeWord && x.size != SizeDword)) return Invalid;
  if ((c.kind[1] != Kind::Reg && c.kind[1] != Kind::Mem) || (y.size != SizeByte && y.size != SizeWord))
    return Invalid;
  if ((x.size == SizeDword) != c.mode32) c.OperandSize();
  return RmForm(c, 1, true, e.opcode + y.size / 2, x.reg);
}

AsmError EncodeSetByte(Context& c, const Encoding& e, int) {
  if (c.kind[1] != Kind::None) return Invalid;
  if (c.op[0].size != 0 && c.op[0].size != SizeByte) return Invalid;
  return RmForm(c, 0, true, e.opcode, e.regField);
}

AsmError EncodeImul(Context& c, const Encoding& e, int sizeClass) {
  const AsmOperand& x = c.op[0];
  if (c.kind[1] == Kind::None) {
    if (c.kind[2] != Kind::None) return Invalid;
    return Unary(c, e.opcode, e.regField);
  }
  if (c.kind[0] != Kind::Reg || x.size == SizeByte) return Invalid;
  const Kind ky = c.kind[1];
  if (c.kind[2] == Kind::None && ky != Kind::Imm) {
    if (sizeClass != 1) return Invalid;
    return RmForm(c, 1, true, 0xAF, x.reg);
  }
  // imul reg,imm is imul reg,reg,imm with the same register twice.
  uint32_t value;
  if (c.kind[2] == Kind::None) {
    value = c.op[1].immediate;
  } else {
    if (c.kind[2] != Kind::Imm || ky == Kind::Imm || sizeClass != 1) return Invalid;
    value = c.op[2].immediate;
  }
  const bool small = Magnitude(value) < 0x80;
  const uint32_t opcode = small ? 0x6B : 0x69;
  if (ky == Kind::Imm) {
    RegisterForm(c, false, opcode, x.reg, x.reg);
  } else if (AsmError r = RmForm(c, 1, false, opcode, x.reg); r != Done) {
    return r;
  }
  if (small)
    c.out.Value(value, 1);
  else
    Immediate(c, value, x.size, true);
  return Done;
}

AsmError EncodeDoubleShift(Context& c, const Encoding& e, int sizeClass) {
  const AsmOperand& y = c.op[1];
  const AsmOperand& z = c.op[2];
  if (c.kind[1] != Kind::Reg || sizeClass != 1) return Invalid;
  uint32_t opcode = e.opcode;
  bool countByte = false;
  if (c.kind[2] == Kind::Imm) {
    if (z.immediate >= 0x100) return Invalid;  // a count from 0 to FFh
    countByte = true;
  } else if (c.kind[2] == Kind::Reg && z.size == SizeByte && z.reg == 1) {
    opcode = e.opcode + 1;
  } else {
    return Invalid;
  }
  if (AsmError r = RmForm(c, 0, true, opcode, y.reg); r != Done) return r;
  if (countByte) c.out.Value(z.immediate, 1);
  return Done;
}

AsmError EncodeGroup(Context& c, const Encoding& e, int sizeClass) {
  switch (e.group) {
    case EncoderGroup::Illegal: return EncodeIllegal(c, e, sizeClass);
    case EncoderGroup::Unary: return EncodeUnary(c, e, sizeClass);
    case EncoderGroup::Arith: return EncodeArith(c, e, sizeClass);
    case EncoderGroup::String: return EncodeString(c, e, sizeClass);
    case EncoderGroup::Shift: return EncodeShift(c, e, sizeClass);
    case EncoderGroup::ShortJump: return EncodeShortJump(c, e, sizeClass);
    case EncoderGroup::Plain: return EncodePlain(c, e, sizeClass);
    case EncoderGroup::AsciiAdjust: return EncodeAsciiAdjust(c, e, sizeClass);
    case EncoderGroup::CallJmp: return EncodeCallJmp(c, e, sizeClass);
    case EncoderGroup::IncDec: return EncodeIncDec(c, e, sizeClass);
    case EncoderGroup::InOut: return EncodeInOut(c, e, sizeClass);
    case EncoderGroup::Test: return EncodeTest(c, e, sizeClass);
    case EncoderGroup::Int: return EncodeInt(c, e, sizeClass);
    case EncoderGroup::LoadPointer: return EncodeLoadPointer(c, e, sizeClass);
    case EncoderGroup::Mov: return EncodeMov(c, e, sizeClass);
    case EncoderGroup::PushPop: return EncodePushPop(c, e, sizeClass);
    case EncoderGroup::Xchg: return EncodeXchg(c, e, sizeClass);
    case EncoderGroup::Ret: return EncodeRet(c, e, sizeClass);
    case EncoderGroup::RepeatAlone: return EncodeRepeatAlone(c, e, sizeClass);
    case EncoderGroup::Arpl: return EncodeArpl(c, e, sizeClass);
    case EncoderGroup::Bound: return EncodeBound(c, e, sizeClass);
    case EncoderGroup::RegRm0F: return EncodeRegRm0F(c, e, sizeClass);
    case EncoderGroup::BitTest: return EncodeBitTest(c, e, sizeClass);
    case EncoderGroup::Enter: return EncodeEnter(c, e, sizeClass);
    case EncoderGroup::DescriptorTable: return EncodeDescriptorTable(c, e, sizeClass);
    case EncoderGroup::System: return EncodeSystem(c, e, sizeClass);
    case EncoderGroup::MoveExtend: return EncodeMoveExtend(c, e, sizeClass);
    case EncoderGroup::SetByte: return EncodeSetByte(c, e, sizeClass);
    case EncoderGroup::Imul: return EncodeImul(c, e, sizeClass);
    case EncoderGroup::DoubleShift: return EncodeDoubleShift(c, e, sizeClass);
  }
  return Illegal;
}

// Replaces the low nibble of addr16 (the set of 16-bit base and index
// registers) by its r/m number; [bp] alone gets a zero displacement.
bool MapAddr16(AsmOperand& op) {
  if (!(op.addr16 & (Addr16BaseClass | Addr16IndexClass))) return true;
  const uint8_t rm = RmBySet[op.addr16 & 0x0F];
  if (rm == 0xFF) return false;
  op.addr16 = static_cast<uint8_t>((op.addr16 & 0xF0) | rm);
  if (rm == 6) op.addr16 |= Addr16Disp;
  return true;
}

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// The mnemonic's number in MnemonicList (first equal entry); MnEnd, the
// empty text, when nothing matches.
Mnemonic LookUpMnemonic(const char* word, int length) {
  for (int n = MnemonicFirst; n < MnemonicLast; ++n) {
    const char* text = MnemonicText(n);
    int i = 0;
    while (i < length && text[i] != '\0' && text[i] == Lower(word[i])) ++i;
    if (i == length && text[i] == '\0') return static_cast<Mnemonic>(n);
  }
  return MnEnd;
}

// Step 1: the encoding of the line's mnemonic word, the word after the
// repeat prefix if the line has one. Notes whether the word is empty.
const Encoding& LookUp(Context& c, const char* line) {
  const char* p = line;
  while (*p == ' ') ++p;
  if (c.op[0].repeat != AsmRepeat::None) {
    AsmRepeat repeat;
    const int taken = asm_detail::MatchRepeatPrefix(p, repeat);
    if (taken > 0) p += taken;
  }
  while (*p == ' ') ++p;
  int length = 0;
  while (p[length] != '\0' && p[length] != ' ') ++length;
  c.emptyMnemonic = length == 0;
  return EncodingOf(LookUpMnemonic(p, length));
}

// Step 2: the operands against the group, before any byte is written. Also
// puts the accumulator of "out" first, as "in" has it.
AsmError CheckOperands(Context& c, const Encoding& e) {
  AsmOperand* op = c.op;
  // A third operand is refused before the mnemonic is judged.
  if (op[2].Given() && e.group != EncoderGroup::Imul && e.group != EncoderGroup::DoubleShift) return Invalid;
  if (e.group == EncoderGroup::Illegal || (e.group == EncoderGroup::RepeatAlone && !c.emptyMnemonic)) return Illegal;

  for (int i = 0; i < 3; ++i) {
    c.kind[i] = KindOf(op[i]);
    if (c.kind[i] == Kind::Bad) return Invalid;
  }
  // A repeat prefix goes only in front of a string instruction or alone.
  // Elsewhere the first operand holding it is one the encoder cannot use, so
  // the encoder's own checks give the message ("rep add": size missing,
  // "rep nop": invalid operand).
  if (op[0].repeat != AsmRepeat::None && e.group != EncoderGroup::String && e.group != EncoderGroup::RepeatAlone)
    c.kind[0] = Kind::Bad;
  // A far address "seg:" is the first operand of a far call or jump only.
  if (op[1].far || op[2].far) return Invalid;
  if (op[0].far && e.group != EncoderGroup::CallJmp) return Invalid;
  if (e.group == EncoderGroup::InOut && e.opcode == 0xE6) {
    std::swap(op[0], op[1]);
    std::swap(c.kind[0], c.kind[1]);
  }
  return Done;
}

// Step 3: the operand-size (66h) and address-size (67h) prefixes.
void ChoosePrefixes(Context& c, const Encoding& e) {
  AsmOperand* op = c.op;
  for (int i = 0; i < 2; ++i) {
    if ((op[i].addr16 & Addr16Disp) && op[i].addrSize == 0)
      op[i].addrSize = Magnitude(op[i].displacement) > 0xFFFF ? 32 : 16;
  }
  const EncoderGroup group = e.group;
  auto isSpecial = [&](int i) { return c.kind[i] == Kind::Sreg || c.kind[i] == Kind::Special; };
  const bool sizeFromOperands = group != EncoderGroup::CallJmp && group != EncoderGroup::Arpl &&
                                group != EncoderGroup::System && group != EncoderGroup::MoveExtend &&
                                !isSpecial(0) && !isSpecial(1);
  if (sizeFromOperands) {
    // The port of in/out and the pointer of lea/les/... do not give the
    // operand size: only the register does.
    const bool firstOnly = group == EncoderGroup::InOut || group == EncoderGroup::LoadPointer;
    const int other = c.mode32 ? SizeWord : SizeDword;
    if (op[0].size == other || (!firstOnly && op[1].size == other)) c.OperandSize();
  }
  // A word first operand in 32-bit code takes 66h in every group, also where
  // the operands do not decide the size above (segment registers, arpl,
  // sldt and its kin, call and jmp); a far pointer in 16-bit code takes it
  // for call and jmp, and so does a 32-bit register there.
  const AsmOperand& first = op[0];
  if (c.mode32 && first.size == SizeWord) c.OperandSize();
  if (group == EncoderGroup::CallJmp && !c.mode32 &&
      (first.size == SizePword || (c.kind[0] == Kind::Reg && first.size == SizeDword)))
    c.OperandSize();
  const int otherMode = c.mode32 ? 16 : 32;
  if (op[0].addrSize == otherMode || op[1].addrSize == otherMode) c.out.Byte(0x67);
}

}  // namespace

int SizeClass(int a, int b) {
  switch (a) {
    case SizeByte:
      return (b == SizeByte || b == 0) ? 0 : -1;
    case SizeWord:
      return (b == SizeWord || b == 0) ? 1 : -1;
    case SizeDword:
      return (b == SizeDword || b == 0) ? 1 : -1;
    case SizePword:
      return b == 0 ? 2 : -1;
    case 0:
      if (b == SizeByte) return 0;
      if (b == SizeWord || b == SizeDword) return 1;
      return -1;
    default:
      return -1;
  }
}

int EncodeInstruction(const char* line, AsmOperand operands[3], uint8_t output[16], uint32_t offset,
                      const AsmEnv& env) {
  Context c{Emitter{output}, {operands[0], operands[1], operands[2]}, {}, env.codeMode == 32, false, false, offset,
            env.baseOffset};
  for (int i = 0; i < 2; ++i)
    if (!MapAddr16(c.op[i])) return AsmInvalidOperand;
  const Encoding& e = LookUp(c, line);
  if (AsmError r = CheckOperands(c, e); r != Done) return static_cast<int>(r);
  ChoosePrefixes(c, e);
  if (AsmError r = EncodeGroup(c, e, SizeClass(c.op[0].size, c.op[1].size)); r != Done) return static_cast<int>(r);
  if (c.out.overflow) return AsmInvalidOperand;
  return c.out.count;
}

}  // namespace zarn
