// The instruction encoders: mnemonic lookup, prefixes, and one encoder per
// group of the encoding table, sharing the register-form, memory-form and
// immediate emitters.
#include <utility>

#include "assembler/encoder/asm_internal.h"
#include "assembler/encoder/assembler.h"

namespace zarn {

namespace {

using asm_detail::EncodingTable;

constexpr int MaxInstructionLength = 15;
constexpr uint8_t SizeByte = 1, SizeWord = 2, SizeDword = 4, SizeShort = 5, SizePword = 6;

enum Group : uint8_t {
  GroupIllegal = 0,
  GroupUnary = 1,
  GroupArith = 2,
  GroupString = 3,
  GroupShift = 4,
  GroupShortJump = 5,
  GroupPlain = 6,
  GroupAsciiAdjust = 7,
  GroupCallJmp = 8,
  GroupIncDec = 9,
  GroupInOut = 10,
  GroupTest = 11,
  GroupInt = 12,
  GroupPlain32 = 13,
  GroupLoadPointer = 14,
  GroupMov = 15,
  GroupPlain16 = 16,
  GroupPushPop = 17,
  GroupXchg = 18,
  GroupRet = 19,
  GroupNone = 20,
  GroupArpl = 21,
  GroupBound = 22,
  GroupRegRm0F = 23,
  GroupBitTest = 24,
  GroupPlain0F = 25,
  GroupEnter = 26,
  GroupDescriptorTable = 27,
  GroupSystem = 28,
  GroupMoveExtend = 29,
  GroupSetByte = 30,
  GroupImul = 31,
  GroupDoubleShift = 32,
  GroupCount = 33,
};

// What an operand is, from its kind flags; Bad for a mixture the parser can
// leave behind (for instance "short" followed by a segment override).
enum class Kind : uint8_t { None, Reg, Sreg, Mem, Imm, Special, Bad };

Kind KindOf(const AsmOperand& op) {
  switch (op.kind & ~OPK_REPEAT) {
    case 0:
      return Kind::None;
    case OPK_REG:
      return Kind::Reg;
    case OPK_SREG:
      return Kind::Sreg;
    case OPK_MEM:
      return Kind::Mem;
    case OPK_IMM:
    case OPK_IMM | OPK_FAR:
      return Kind::Imm;
    case OPK_CR:
    case OPK_DR:
    case OPK_TR:
      return Kind::Special;
    default:
      return Kind::Bad;
  }
}

uint32_t Magnitude(uint32_t v) { return (v & 0x80000000u) ? 0u - v : v; }

// Width bit by operand size: 0 for bytes, 1 for words and dwords, -1 otherwise.
int Width(int size) {
  if (size == SizeByte) return 0;
  if (size == SizeWord || size == SizeDword) return 1;
  return -1;
}

// Opcode base (the width bit is added) and ModR/M reg field of the one-operand
// forms, by sub-operation.
struct UnaryForm {
  uint8_t opcode;
  uint8_t regField;
};
constexpr UnaryForm UnaryTable[10] = {
    {0xFE, 0},  // inc
    {0xF6, 6},  // div
    {0xF6, 7},  // idiv
    {0xF6, 5},  // imul, one operand
    {0xF6, 4},  // mul
    {0xF6, 3},  // neg
    {0xFE, 6},  // push memory
    {0x8E, 0},  // pop memory
    {0xFE, 1},  // dec
    {0xF6, 2},  // not
};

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
int AddressingPart(Context& c, const AsmOperand& m, int regField) {
  const int reg = (regField & 7) << 3;
  const bool hasDisp = m.addr16 & Addr16Disp;
  const uint32_t disp = m.displacement;
  const bool shortDisp = Magnitude(disp) < 0x80;

  if (m.addrSize != 32) {
    if (m.sibFlags) return AsmInvalidOperand;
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
      return 0;
    }
    if (!hasDisp) return AsmInvalidOperand;
    c.out.Byte(reg | 6);
    c.out.Value(disp, 2);
    return 0;
  }

  if (m.addr16 & (Addr16BaseClass | Addr16IndexClass)) return AsmInvalidOperand;
  const uint8_t flags = m.sibFlags;
  int base = m.reg & 7;
  int index = m.indexReg & 7;
  const int scale = flags & SibScaleMask;
  bool hasIndex = flags & SibIndex;
  const bool hasScale = flags & SibScale;
  if (!(flags & SibBase)) {
    if (hasIndex || hasScale) return AsmInvalidOperand;
    if (!hasDisp) return AsmInvalidOperand;
    c.out.Byte(reg | 5);
    c.out.Value(disp, 4);
    return 0;
  }
  if (hasIndex && (flags & SibScaleFirst)) std::swap(base, index);
  if (hasIndex && index == 4) {
    // esp cannot be an index: with no scale the two registers change places
    // ([eax+esp] is [esp+eax]); a scaled esp or esp twice cannot be encoded.
    if (scale != 0 || base == 4) return AsmInvalidOperand;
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
    if (base == 4) return AsmInvalidOperand;
    c.out.Byte(reg | 4);
    c.out.Byte(scale << 6 | base << 3 | 5);
    c.out.Value(disp, 4);
    return 0;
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
  return 0;
}

int MemoryForm(Context& c, const AsmOperand& m, bool escape, uint32_t opcode, int regField) {
  if (m.segmentPrefix) c.out.Byte(m.segmentPrefix);
  if (escape) c.out.Byte(0x0F);
  c.out.Byte(opcode);
  return AddressingPart(c, m, regField);
}

// Register form or memory form, by the kind of operand `i`.
int RmForm(Context& c, int i, bool escape, uint32_t opcode, int regField) {
  if (c.kind[i] == Kind::Reg) {
    RegisterForm(c, escape, opcode, regField, c.op[i].reg);
    return 0;
  }
  if (c.kind[i] == Kind::Mem) return MemoryForm(c, c.op[i], escape, opcode, regField);
  return AsmInvalidOperand;
}

// One-operand form by sub-operation of the unary table.
int Unary(Context& c, int sub) {
  if (c.kind[1] != Kind::None) return AsmInvalidOperand;
  int w = Width(c.op[0].size);
  if (w < 0) return AsmSizeMismatch;
  const UnaryForm& u = UnaryTable[sub];
  return RmForm(c, 0, false, u.opcode + w, u.regField);
}

// Size class as the width bit, for the encoders that take it.
int WidthFromClass(int sizeClass) { return sizeClass == 0 || sizeClass == 1 ? sizeClass : -1; }

int EncodeIllegal(Context&, uint8_t, int) { return AsmIllegalInstruction; }

int EncodeUnary(Context& c, uint8_t low, int) { return Unary(c, low); }

int EncodeArith(Context& c, uint8_t low, int sizeClass) {
  const int w = WidthFromClass(sizeClass);
  if (w < 0) return AsmSizeMismatch;
  const int a = low * 8;
  const AsmOperand& x = c.op[0];
  const AsmOperand& y = c.op[1];
  const Kind kx = c.kind[0], ky = c.kind[1];
  if (kx == Kind::Reg && ky == Kind::Reg) {
    RegisterForm(c, false, a + w + 2, x.reg, y.reg);
    return 0;
  }
  if (kx == Kind::Reg && ky == Kind::Mem) return MemoryForm(c, y, false, a + w + 2, x.reg);
  if (kx == Kind::Mem && ky == Kind::Reg) return MemoryForm(c, x, false, a + w, y.reg);
  if (ky != Kind::Imm || (kx != Kind::Reg && kx != Kind::Mem)) return AsmInvalidOperand;

  const uint32_t value = y.immediate;
  const uint32_t magnitude = Magnitude(value);
  if (kx == Kind::Reg && x.reg == 0) {
    // Accumulator forms; a small dword value takes the shorter general form.
    if (x.size == SizeByte || x.size == SizeWord || magnitude > 0x7F) {
      c.out.Byte(a + w + 4);
      Immediate(c, value, x.size, false);
      return 0;
    }
  }
  int opcode;
  if (w == 1)
    opcode = magnitude < 0x80 ? 0x83 : 0x81;
  else if (magnitude < 0x100)
    opcode = 0x80;
  else
    return AsmInvalidOperand;
  if (kx == Kind::Reg) {
    c.out.Byte(opcode);
    c.out.Byte(0xC0 + a + x.reg);
  } else if (int r = MemoryForm(c, x, false, opcode, low); r < 0) {
    return r;
  }
  if (opcode == 0x81)
    Immediate(c, value, x.size, true);
  else
    c.out.Value(value, 1);
  return 0;
}

int EncodeString(Context& c, uint8_t low, int) {
  if ((c.op[0].kind & ~OPK_REPEAT) || c.kind[1] != Kind::None) return AsmInvalidOperand;
  if (low & 1) {
    const bool dword = low & 0x10;  // the dword members carry bit 4
    if (dword != c.mode32) c.OperandSize();
  }
  const int repeat = c.op[0].kind & OPK_REPEAT;
  if (repeat == 3) c.out.Byte(0xF3);
  if (repeat == 2) c.out.Byte(0xF2);
  c.out.Byte(low & ~0x10);
  return 0;
}

int EncodeShift(Context& c, uint8_t low, int) {
  const int w = Width(c.op[0].size);
  if (w < 0) return AsmSizeMismatch;
  const AsmOperand& count = c.op[1];
  int opcode;
  bool countByte = false;
  if (c.kind[1] == Kind::Imm) {
    if (Magnitude(count.immediate) >= 0x100) return AsmInvalidOperand;
    if (count.immediate == 1) {
      opcode = 0xD0 + w;
    } else {
      opcode = 0xC0 + w;
      countByte = true;
    }
  } else if (c.kind[1] == Kind::Reg && count.size == SizeByte && count.reg == 1) {
    opcode = 0xD2 + w;
  } else {
    return AsmInvalidOperand;
  }
  if (int r = RmForm(c, 0, false, opcode, low); r < 0) return r;
  if (countByte) c.out.Value(count.immediate, 1);
  return 0;
}

// Short jumps, loops and conditional jumps; the conditional ones grow into
// their near forms when the target is out of a byte's reach.
int EncodeShortJump(Context& c, uint8_t low, int) {
  if (c.kind[0] != Kind::Imm || c.kind[1] != Kind::None) return AsmInvalidOperand;
  uint32_t opcode = low;
  if (low == 0xE3 && c.mode32) c.out.Byte(0x67);  // jcxz in 32-bit code
  if (low == 0x00) {                              // jecxz
    opcode = 0xE3;
    if (!c.mode32) c.out.Byte(0x67);
  }
  const uint32_t target = c.op[0].immediate - c.baseOffset;
  const uint32_t start = c.offset + static_cast<uint32_t>(c.out.count);
  const uint32_t d = target - start - 2;
  if (Magnitude(d) < 0x80) {
    c.out.Byte(opcode);
    c.out.Value(d, 1);
    return 0;
  }
  if (opcode < 0x70 || opcode > 0x7F) return AsmJumpOutOfRange;
  if (c.mode32) {
    // Always the full 32-bit displacement: an operand-size prefix would cut
    // the new instruction pointer to 16 bits.
    c.out.Byte(0x0F);
    c.out.Byte(opcode + 0x10);
    c.out.Value(target - start - 6, 4);
    return 0;
  }
  const uint32_t e = target - start - 4;
  if (Magnitude(e) < 0x8000) {
    c.out.Byte(0x0F);
    c.out.Byte(opcode + 0x10);
    c.out.Value(e, 2);
    return 0;
  }
  c.OperandSize();
  c.out.Byte(0x0F);
  c.out.Byte(opcode + 0x10);
  c.out.Value(target - start - 7, 4);
  return 0;
}

int EncodePlain(Context& c, uint8_t low, int) {
  if (c.op[0].kind != 0 || c.kind[1] != Kind::None) return AsmInvalidOperand;
  c.out.Byte(low);
  return 0;
}

int EncodeAsciiAdjust(Context& c, uint8_t low, int) {
  if (c.kind[1] != Kind::None) return AsmInvalidOperand;
  if (c.kind[0] == Kind::None) {
    c.out.Byte(low);
    c.out.Byte(0x0A);
    return 0;
  }
  if (c.kind[0] != Kind::Imm || Magnitude(c.op[0].immediate) >= 0x100) return AsmInvalidOperand;
  c.out.Byte(low);
  c.out.Value(c.op[0].immediate, 1);
  return 0;
}

// "call" (sub-operation 2) and "jmp" (4): far direct, near relative, short
// (jmp only), and indirect through a register or memory.
int EncodeCallJmp(Context& c, uint8_t low, int) {
  const AsmOperand& x = c.op[0];
  const bool isCall = low == 2;
  if (x.kind & OPK_FAR) {
    if (c.kind[1] != Kind::Imm) return AsmInvalidOperand;
    c.out.Byte(isCall ? 0x9A : 0xEA);
    c.out.Value(c.op[1].immediate, c.mode32 ? 4 : 2);
    c.out.Value(x.immediate, 2);
    return 0;
  }
  if (c.kind[1] != Kind::None) return AsmInvalidOperand;
  switch (c.kind[0]) {
    case Kind::Imm: {
      const uint32_t target = x.immediate - c.baseOffset;
      const uint32_t start = c.offset + static_cast<uint32_t>(c.out.count);
      // "short" asks for EBh on jmp; a call has no short form and takes
      // the near one.
      if (x.size == SizeShort && !isCall) {
        const uint32_t d = target - start - 2;
        if (Magnitude(d) >= 0x80) return AsmJumpOutOfRange;
        c.out.Byte(0xEB);
        c.out.Value(d, 1);
        return 0;
      }
      if (c.mode32) {
        c.out.Byte(isCall ? 0xE8 : 0xE9);
        c.out.Value(target - start - 5, 4);
        return 0;
      }
      const uint32_t d = target - start - 3;
      if (Magnitude(d) >= 0x8000) return AsmJumpOutOfRange;
      c.out.Byte(isCall ? 0xE8 : 0xE9);
      c.out.Value(d, 2);
      return 0;
    }
    case Kind::Reg:
      if (x.size == SizeByte) return AsmSizeMismatch;
      RegisterForm(c, false, 0xFF, low, x.reg);
      return 0;
    case Kind::Mem: {
      int regField;
      if (x.size == SizeWord)
        regField = low;  // near
      else if (x.size == SizeDword)
        regField = c.mode32 ? low : low + 1;  // near in 32-bit code, far in 16-bit code
      else if (x.size == SizePword)
        regField = low + 1;  // far
      else
        return AsmSizeMismatch;
      return MemoryForm(c, x, false, 0xFF, regField);
    }
    default:
      return AsmInvalidOperand;
  }
}

int EncodeIncDec(Context& c, uint8_t low, int) {
  const AsmOperand& x = c.op[0];
  if (c.kind[0] == Kind::Reg && (x.size == SizeWord || x.size == SizeDword) && c.kind[1] == Kind::None) {
    c.out.Byte(low + x.reg);
    return 0;
  }
  return Unary(c, low == 0x40 ? 0 : 8);
}

// "in" and "out", with the accumulator first ("out" operands are exchanged
// before the prefixes are chosen).
int EncodeInOut(Context& c, uint8_t low, int) {
  const AsmOperand& acc = c.op[0];
  const AsmOperand& port = c.op[1];
  if (c.kind[0] != Kind::Reg || acc.reg != 0) return AsmInvalidOperand;
  const int w = Width(acc.size);
  if (w < 0) return AsmInvalidOperand;
  if (c.kind[1] == Kind::Imm) {
    if (Magnitude(port.immediate) >= 0x100) return AsmInvalidOperand;
    c.out.Byte(low + w);
    c.out.Value(port.immediate, 1);
    return 0;
  }
  if (c.kind[1] == Kind::Reg && port.size == SizeWord && port.reg == 2) {
    c.out.Byte(low + w + 8);
    return 0;
  }
  return AsmInvalidOperand;
}

int EncodeTest(Context& c, uint8_t, int sizeClass) {
  const int w = WidthFromClass(sizeClass);
  if (w < 0) return AsmSizeMismatch;
  const AsmOperand& x = c.op[0];
  const AsmOperand& y = c.op[1];
  const Kind kx = c.kind[0], ky = c.kind[1];
  if (kx == Kind::Reg && ky == Kind::Reg) {
    // 84h/85h name the r/m operand first: the first register goes there, so
    // that the instruction reads back as it was written.
    RegisterForm(c, false, 0x84 + w, y.reg, x.reg);
    return 0;
  }
  if (kx == Kind::Reg && ky == Kind::Mem) return MemoryForm(c, y, false, 0x84 + w, x.reg);
  if (kx == Kind::Mem && ky == Kind::Reg) return MemoryForm(c, x, false, 0x84 + w, y.reg);
  if (kx == Kind::Reg && ky == Kind::Imm) {
    if (x.reg == 0) {
      c.out.Byte(0xA8 + w);
    } else {
      c.out.Byte(0xF6 + w);
      c.out.Byte(0xC0 + x.reg);
    }
    Immediate(c, y.immediate, x.size, false);
    return 0;
  }
  if (kx == Kind::Mem && ky == Kind::Imm) {
    if (int r = MemoryForm(c, x, false, 0xF6 + w, 0); r < 0) return r;
    Immediate(c, y.immediate, x.size, false);
    return 0;
  }
  return AsmInvalidOperand;
}

int EncodeInt(Context& c, uint8_t, int) {
  if (c.kind[1] != Kind::None || c.kind[0] != Kind::Imm) return AsmInvalidOperand;
  const uint32_t v = c.op[0].immediate;
  if (Magnitude(v) >= 0x100) return AsmInvalidOperand;
  if (v == 3) {
    c.out.Byte(0xCC);
  } else {
    c.out.Byte(0xCD);
    c.out.Value(v, 1);
  }
  return 0;
}

// No operands; the dword member of a pair that differs only by operand size.
int EncodePlain32(Context& c, uint8_t low, int) {
  if (c.op[0].kind != 0 || c.kind[1] != Kind::None) return AsmInvalidOperand;
  if (!c.mode32) c.OperandSize();
  c.out.Byte(low);
  return 0;
}

int EncodePlain16(Context& c, uint8_t low, int) {
  if (c.op[0].kind != 0 || c.kind[1] != Kind::None) return AsmInvalidOperand;
  if (c.mode32) c.OperandSize();
  c.out.Byte(low);
  return 0;
}

// lea, les, lds and (with the 0Fh escape) lss, lfs, lgs.
int EncodeLoadPointer(Context& c, uint8_t low, int) {
  const AsmOperand& x = c.op[0];
  if (c.kind[0] != Kind::Reg || (x.size != SizeWord && x.size != SizeDword) || c.kind[1] != Kind::Mem)
    return AsmInvalidOperand;
  const bool escape = low == 0xB2 || low == 0xB4 || low == 0xB5;
  return MemoryForm(c, c.op[1], escape, low, x.reg);
}

// A memory operand that is nothing but an address.
bool BareAddress(const AsmOperand& m) { return m.sibFlags == 0 && m.addr16 == Addr16Disp; }

uint32_t SpecialCode(const AsmOperand& op) {
  if (op.kind & OPK_CR) return 0;
  if (op.kind & OPK_DR) return 1;
  return 4;  // test register
}

int EncodeMov(Context& c, uint8_t, int sizeClass) {
  const int w = WidthFromClass(sizeClass);
  if (w < 0) return AsmSizeMismatch;
  const AsmOperand& x = c.op[0];
  const AsmOperand& y = c.op[1];
  const Kind kx = c.kind[0], ky = c.kind[1];
  constexpr int Cs = 1;  // cs cannot be loaded with mov
  switch (kx) {
    case Kind::Reg:
      switch (ky) {
        case Kind::Reg:
          RegisterForm(c, false, 0x8A + w, x.reg, y.reg);
          return 0;
        case Kind::Mem:
          if (x.reg == 0 && BareAddress(y)) {
            if (y.segmentPrefix) c.out.Byte(y.segmentPrefix);
            c.out.Byte(0xA0 + w);
            c.out.Value(y.displacement, y.addrSize == 32 ? 4 : 2);
            return 0;
          }
          return MemoryForm(c, y, false, 0x8A + w, x.reg);
        case Kind::Sreg:
          RegisterForm(c, false, 0x8C, y.segReg, x.reg);
          return 0;
        case Kind::Imm:
          c.out.Byte((x.size == SizeByte ? 0xB0 : 0xB8) + x.reg);
          Immediate(c, y.immediate, x.size, false);
          return 0;
        case Kind::Special:
          c.out.Byte(0x0F);
          c.out.Byte(0x20 + SpecialCode(y));
          c.out.Byte(0xC0 + (y.reg & 7) * 8 + x.reg);
          return 0;
        default:
          return AsmInvalidOperand;
      }
    case Kind::Sreg:
      if (x.segReg == Cs) return AsmInvalidOperand;
      if (ky != Kind::Reg && ky != Kind::Mem) return AsmInvalidOperand;
      return RmForm(c, 1, false, 0x8E, x.segReg);
    case Kind::Mem:
      switch (ky) {
        case Kind::Reg:
          if (y.reg == 0 && BareAddress(x)) {
            if (x.segmentPrefix) c.out.Byte(x.segmentPrefix);
            c.out.Byte(0xA2 + w);
            c.out.Value(x.displacement, x.addrSize == 32 ? 4 : 2);
            return 0;
          }
          return MemoryForm(c, x, false, 0x88 + w, y.reg);
        case Kind::Imm:
          if (int r = MemoryForm(c, x, false, 0xC6 + w, 0); r < 0) return r;
          Immediate(c, y.immediate, x.size, false);
          return 0;
        case Kind::Sreg:
          return MemoryForm(c, x, false, 0x8C, y.segReg);
        default:
          return AsmInvalidOperand;
      }
    case Kind::Special:
      if (ky != Kind::Reg) return AsmInvalidOperand;
      c.out.Byte(0x0F);
      c.out.Byte(0x22 + SpecialCode(x));
      c.out.Byte(0xC0 + (x.reg & 7) * 8 + y.reg);
      return 0;
    default:
      return AsmInvalidOperand;
  }
}

int EncodePushPop(Context& c, uint8_t low, int) {
  AsmOperand& x = c.op[0];
  const bool isPush = low == 6;
  if (x.size == 0) x.size = c.mode32 ? SizeDword : SizeWord;
  if (c.kind[1] != Kind::None || (x.size != SizeWord && x.size != SizeDword)) return AsmInvalidOperand;
  switch (c.kind[0]) {
    case Kind::Reg:
      c.out.Byte((low + 4) * 8 + x.reg);
      return 0;
    case Kind::Sreg:
      if (x.segReg <= 3) {
        if (!isPush && x.segReg == 1) return AsmInvalidOperand;  // 0Fh is no longer "pop cs"
        c.out.Byte(x.segReg * 8 + low);
      } else {
        c.out.Byte(0x0F);
        c.out.Byte(0xA0 + (x.segReg - 4) * 8 + (low - 6));
      }
      return 0;
    case Kind::Mem:
      return Unary(c, low);
    case Kind::Imm:
      if (!isPush) return AsmInvalidOperand;
      if (Magnitude(x.immediate) < 0x80) {
        c.out.Byte(0x6A);
        c.out.Value(x.immediate, 1);
      } else {
        c.out.Byte(0x68);
        c.out.Value(x.immediate, c.mode32 ? 4 : 2);
      }
      return 0;
    default:
      return AsmInvalidOperand;
  }
}

int EncodeXchg(Context& c, uint8_t, int sizeClass) {
  const int w = WidthFromClass(sizeClass);
  if (w < 0) return AsmSizeMismatch;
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
    return 0;
  }
  if (kx == Kind::Reg && ky == Kind::Mem) return MemoryForm(c, y, false, 0x86 + w, x.reg);
  if (kx == Kind::Mem && ky == Kind::Reg) return MemoryForm(c, x, false, 0x86 + w, y.reg);
  return AsmInvalidOperand;
}

int EncodeRet(Context& c, uint8_t low, int) {
  if (c.kind[1] != Kind::None) return AsmInvalidOperand;
  if (c.kind[0] == Kind::Imm) {
    c.out.Byte(low);
    c.out.Value(c.op[0].immediate, 2);
    return 0;
  }
  if (c.op[0].kind != 0) return AsmInvalidOperand;
  c.out.Byte(low + 1);
  return 0;
}

// The end of the list: a line holding nothing but a repeat prefix.
int EncodeNone(Context& c, uint8_t, int) {
  const int repeat = c.op[0].kind & OPK_REPEAT;
  if (!c.emptyMnemonic || c.kind[0] != Kind::None || c.kind[1] != Kind::None || repeat < 2)
    return AsmIllegalInstruction;
  c.out.Byte(repeat == 3 ? 0xF3 : 0xF2);
  return 0;
}

int EncodeArpl(Context& c, uint8_t low, int) {
  const AsmOperand& x = c.op[0];
  const AsmOperand& y = c.op[1];
  if (c.kind[1] != Kind::Reg || y.size != SizeWord) return AsmInvalidOperand;
  if (c.kind[0] == Kind::Reg && x.size != SizeWord) return AsmInvalidOperand;
  if (c.kind[0] == Kind::Mem && x.size != 0 && x.size != SizeWord) return AsmInvalidOperand;
  return RmForm(c, 0, false, low, y.reg);
}

int EncodeBound(Context& c, uint8_t low, int sizeClass) {
  if (sizeClass != 1 || c.kind[0] != Kind::Reg || c.kind[1] != Kind::Mem) return AsmInvalidOperand;
  return MemoryForm(c, c.op[1], false, low, c.op[0].reg);
}

// lar, lsl, bsf, bsr: 0Fh, opcode, register in the reg field.
int EncodeRegRm0F(Context& c, uint8_t low, int sizeClass) {
  if (sizeClass != 1 || c.kind[0] != Kind::Reg) return AsmInvalidOperand;
  return RmForm(c, 1, true, low, c.op[0].reg);
}

int EncodeBitTest(Context& c, uint8_t low, int sizeClass) {
  if (sizeClass != 1) return AsmInvalidOperand;
  static constexpr uint8_t RegisterOpcode[8] = {0, 0, 0, 0, 0xA3, 0xAB, 0xB3, 0xBB};
  const AsmOperand& y = c.op[1];
  const Kind kx = c.kind[0], ky = c.kind[1];
  if (kx != Kind::Reg && kx != Kind::Mem) return AsmInvalidOperand;
  if (ky == Kind::Reg) return RmForm(c, 0, true, RegisterOpcode[low & 7], y.reg);
  // The bit number is a byte from 0 to FFh; a negative one is refused.
  if (ky != Kind::Imm || y.immediate >= 0x100) return AsmInvalidOperand;
  if (int r = RmForm(c, 0, true, 0xBA, low); r < 0) return r;
  c.out.Value(y.immediate, 1);
  return 0;
}

int EncodePlain0F(Context& c, uint8_t low, int) {
  if (c.op[0].kind != 0 || c.kind[1] != Kind::None) return AsmInvalidOperand;
  c.out.Byte(0x0F);
  c.out.Byte(low);
  return 0;
}

int EncodeEnter(Context& c, uint8_t low, int) {
  if (c.kind[0] != Kind::Imm || c.kind[1] != Kind::Imm) return AsmInvalidOperand;
  if (c.op[0].immediate > 0xFFFF || c.op[1].immediate >= 0x100) return AsmInvalidOperand;
  c.out.Byte(low);
  c.out.Value(c.op[0].immediate, 2);
  c.out.Value(c.op[1].immediate, 1);
  return 0;
}

int EncodeDescriptorTable(Context& c, uint8_t low, int) {
  if (c.kind[0] != Kind::Mem || c.kind[1] != Kind::None) return AsmInvalidOperand;
  return MemoryForm(c, c.op[0], true, 0x01, low);
}

// sldt ... verw, smsw, lmsw: 0Fh, low / 16, reg field low % 16.
int EncodeSystem(Context& c, uint8_t low, int) {
  if (c.kind[1] != Kind::None) return AsmInvalidOperand;
  if (c.op[0].size != 0 && c.op[0].size != SizeWord) return AsmInvalidOperand;
  return RmForm(c, 0, true, low >> 4, low & 0x0F);
}

int EncodeMoveExtend(Context& c, uint8_t low, int) {
  const AsmOperand& x = c.op[0];
  const AsmOperand& y = c.op[1];
  if (c.kind[0] != Kind::Reg || (x.size != SizeWord && x.size != SizeDword)) return AsmInvalidOperand;
  if ((c.kind[1] != Kind::Reg && c.kind[1] != Kind::Mem) || (y.size != SizeByte && y.size != SizeWord))
    return AsmInvalidOperand;
  if ((x.size == SizeDword) != c.mode32) c.OperandSize();
  return RmForm(c, 1, true, low + y.size / 2, x.reg);
}

int EncodeSetByte(Context& c, uint8_t low, int) {
  if (c.kind[1] != Kind::None) return AsmInvalidOperand;
  if (c.op[0].size != 0 && c.op[0].size != SizeByte) return AsmInvalidOperand;
  return RmForm(c, 0, true, low, 0);
}

int EncodeImul(Context& c, uint8_t low, int sizeClass) {
  const AsmOperand& x = c.op[0];
  if (c.kind[1] == Kind::None) {
    if (c.kind[2] != Kind::None) return AsmInvalidOperand;
    return Unary(c, low);
  }
  if (c.kind[0] != Kind::Reg || x.size == SizeByte) return AsmInvalidOperand;
  const Kind ky = c.kind[1];
  if (c.kind[2] == Kind::None && ky != Kind::Imm) {
    if (sizeClass != 1) return AsmInvalidOperand;
    return RmForm(c, 1, true, 0xAF, x.reg);
  }
  // imul reg,imm is imul reg,reg,imm with the same register twice.
  uint32_t value;
  if (c.kind[2] == Kind::None) {
    value = c.op[1].immediate;
  } else {
    if (c.kind[2] != Kind::Imm || ky == Kind::Imm || sizeClass != 1) return AsmInvalidOperand;
    value = c.op[2].immediate;
  }
  const bool small = Magnitude(value) < 0x80;
  const uint32_t opcode = small ? 0x6B : 0x69;
  if (ky == Kind::Imm) {
    RegisterForm(c, false, opcode, x.reg, x.reg);
  } else if (int r = RmForm(c, 1, false, opcode, x.reg); r < 0) {
    return r;
  }
  if (small)
    c.out.Value(value, 1);
  else
    Immediate(c, value, x.size, true);
  return 0;
}

int EncodeDoubleShift(Context& c, uint8_t low, int sizeClass) {
  const AsmOperand& y = c.op[1];
  const AsmOperand& z = c.op[2];
  if (c.kind[1] != Kind::Reg || sizeClass != 1) return AsmInvalidOperand;
  uint32_t opcode = low;
  bool countByte = false;
  if (c.kind[2] == Kind::Imm) {
    if (z.immediate >= 0x100) return AsmInvalidOperand;  // a count from 0 to FFh
    countByte = true;
  } else if (c.kind[2] == Kind::Reg && z.size == SizeByte && z.reg == 1) {
    opcode = low + 1;
  } else {
    return AsmInvalidOperand;
  }
  if (int r = RmForm(c, 0, true, opcode, y.reg); r < 0) return r;
  if (countByte) c.out.Value(z.immediate, 1);
  return 0;
}

using Encoder = int (*)(Context&, uint8_t low, int sizeClass);

constexpr Encoder Encoders[GroupCount] = {
    EncodeIllegal,     EncodeUnary,      EncodeArith,       EncodeString,
    EncodeShift,       EncodeShortJump,  EncodePlain,       EncodeAsciiAdjust,
    EncodeCallJmp,     EncodeIncDec,     EncodeInOut,       EncodeTest,
    EncodeInt,         EncodePlain32,    EncodeLoadPointer, EncodeMov,
    EncodePlain16,     EncodePushPop,    EncodeXchg,        EncodeRet,
    EncodeNone,        EncodeArpl,       EncodeBound,       EncodeRegRm0F,
    EncodeBitTest,     EncodePlain0F,    EncodeEnter,       EncodeDescriptorTable,
    EncodeSystem,      EncodeMoveExtend, EncodeSetByte,     EncodeImul,
    EncodeDoubleShift,
};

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

// The mnemonic's number in MnemonicList (first equal entry); MnemonicLast, the
// empty text, when nothing matches.
int LookUpMnemonic(const char* word, int length) {
  for (int n = MnemonicFirst; n < MnemonicLast; ++n) {
    const char* text = MnemonicText(n);
    int i = 0;
    while (i < length && text[i] != '\0' && text[i] == Lower(word[i])) ++i;
    if (i == length && text[i] == '\0') return n;
  }
  return MnemonicLast;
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
  AsmOperand* op = c.op;
  for (int i = 0; i < 2; ++i)
    if (!MapAddr16(op[i])) return AsmInvalidOperand;

  // The mnemonic word, after the repeat prefix if the line has one.
  const char* p = line;
  while (*p == ' ') ++p;
  if (op[0].kind & OPK_REPEAT) {
    uint16_t bits;
    int taken = asm_detail::MatchRepeatPrefix(p, bits);
    if (taken > 0) p += taken;
  }
  while (*p == ' ') ++p;
  int length = 0;
  while (p[length] != '\0' && p[length] != ' ') ++length;
  c.emptyMnemonic = length == 0;
  const uint16_t word = EncodingTable[LookUpMnemonic(p, length) - MnemonicFirst].word;
  const int group = word >> 8;
  const uint8_t low = static_cast<uint8_t>(word);
  if (group >= GroupCount) return AsmIllegalInstruction;
  // A third operand is refused before the mnemonic is judged.
  if (op[2].kind != 0 && group != GroupImul && group != GroupDoubleShift) return AsmInvalidOperand;
  if (group == GroupIllegal || (group == GroupNone && !c.emptyMnemonic)) return AsmIllegalInstruction;

  for (int i = 0; i < 3; ++i) {
    c.kind[i] = KindOf(op[i]);
    if (c.kind[i] == Kind::Bad) return AsmInvalidOperand;
  }
  // A repeat prefix goes only in front of a string instruction or alone.
  // Elsewhere the first operand holding it is one the encoder cannot use, so
  // the encoder's own checks give the message ("rep add": size missing,
  // "rep nop": invalid operand).
  if ((op[0].kind & OPK_REPEAT) && group != GroupString && group != GroupNone) c.kind[0] = Kind::Bad;
  // A far address "seg:" is the first operand of a far call or jump only.
  if ((op[1].kind & OPK_FAR) || (op[2].kind & OPK_FAR)) return AsmInvalidOperand;
  if ((op[0].kind & OPK_FAR) && group != GroupCallJmp) return AsmInvalidOperand;
  if (group == GroupInOut && low == 0xE6) {
    std::swap(op[0], op[1]);
    std::swap(c.kind[0], c.kind[1]);
  }

  // Prefix stage.
  for (int i = 0; i < 2; ++i) {
    if ((op[i].addr16 & Addr16Disp) && op[i].addrSize == 0)
      op[i].addrSize = Magnitude(op[i].displacement) > 0xFFFF ? 32 : 16;
  }
  auto isSpecial = [&](int i) { return c.kind[i] == Kind::Sreg || c.kind[i] == Kind::Special; };
  const bool sizeFromOperands = group != GroupCallJmp && group != GroupArpl && group != GroupSystem &&
                                group != GroupMoveExtend && !isSpecial(0) && !isSpecial(1);
  if (sizeFromOperands) {
    // The port of in/out and the pointer of lea/les/... do not give the
    // operand size: only the register does.
    const bool firstOnly = group == GroupInOut || group == GroupLoadPointer;
    const int other = c.mode32 ? SizeWord : SizeDword;
    if (op[0].size == other || (!firstOnly && op[1].size == other)) c.OperandSize();
  }
  // A word first operand in 32-bit code takes 66h in every group, also where
  // the operands do not decide the size above (segment registers, arpl,
  // sldt and its kin, call and jmp); a far pointer in 16-bit code takes it
  // for call and jmp, and so does a 32-bit register there.
  const AsmOperand& first = op[0];
  if (c.mode32 && first.size == SizeWord) c.OperandSize();
  if (group == GroupCallJmp && !c.mode32 &&
      (first.size == SizePword || (c.kind[0] == Kind::Reg && first.size == SizeDword)))
    c.OperandSize();
  const int otherMode = c.mode32 ? 16 : 32;
  if (op[0].addrSize == otherMode || op[1].addrSize == otherMode) c.out.Byte(0x67);

  const int result = Encoders[group](c, low, SizeClass(op[0].size, op[1].size));
  if (result < 0) return result;
  if (c.out.overflow) return AsmInvalidOperand;
  return c.out.count;
}

}  // namespace zarn
