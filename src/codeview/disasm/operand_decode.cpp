// Operand decoders, one per operand form. Each adds the operands of one
// instruction to the record, in the order they are written, and returns the
// instruction length counted from the opcode byte it was given (for 0F
// instructions the byte after 0F). The one invalid encoding, a mov with a
// segment register that does not exist or into cs, is one byte long.
//
// What the record does not say by itself is decided here: which operand is
// written first (the d bit), whether a memory operand shows its size mark
// (when the other operands do not give the size) and how an immediate is
// written.
#include <array>

#include "codeview/disasm/decode_context.h"

namespace zarn {

namespace {

// Base and index register of each 16-bit r/m form: [bx][si], [bx][di],
// [bp][si], [bp][di], [si], [di], [bp], [bx].
constexpr Register W(int n) { return Register{RegisterClass::Word, static_cast<uint8_t>(n)}; }
constexpr Register Mem16Base[8] = {W(3), W(3), W(5), W(5), W(6), W(7), W(5), W(3)};
constexpr Register Mem16Index[8] = {W(6), W(7), W(6), W(7), {}, {}, {}, {}};

constexpr uint8_t ByteSize = 1, WordSize = 2, DwordSize = 4, PointerSize = 6;

int OperandBytes(const DecoderState& s) { return Is32(s.operandSize) ? DwordSize : WordSize; }
// The size of an operand: a byte when w is 0, else by the operand size. By
// arithmetic, as w follows the bytes being decoded.
int SizeOf(const DecoderState& s, bool w) { return 1 + static_cast<int>(w) * (OperandBytes(s) - 1); }
bool BitW(const DecodeContext& c, size_t op) { return (c.Byte(op) & 1) != 0; }
bool BitD(const DecodeContext& c, size_t op) { return (c.Byte(op) & 2) != 0; }

ZARN_INLINE void AddRegister(DecodeContext& c, Register r, int size) {
  Operand o;
  o.kind = OperandKind::Register;
  o.reg = r;
  o.size = static_cast<uint8_t>(size);
  c.Add<OperandKind::Register>(o);
}

// The general register of the size of w.
ZARN_INLINE void AddGeneral(DecodeContext& c, bool w, int number) {
  const int size = SizeOf(c.state, w);
  AddRegister(c, GeneralRegister(size, number), size);
}

ZARN_INLINE void AddImmediate(DecodeContext& c, uint64_t value, int size, ImmediateForm form) {
  Operand o;
  o.kind = OperandKind::Immediate;
  o.immediate = form;
  o.value = value;
  o.size = static_cast<uint8_t>(size);
  c.Add<OperandKind::Immediate>(o);
}

// The n-byte (1, 2, 4) value at `at`: four bytes read and the rest masked
// off, so that no branch depends on n.
uint32_t ReadValue(const DecodeContext& c, size_t at, int n) {
  return c.Dword(at) & static_cast<uint32_t>((uint64_t{1} << (8 * n)) - 1);
}

ZARN_INLINE void AddBranchTarget(DecodeContext& c, uint32_t target, TargetKind kind) {
  Operand o;
  o.kind = OperandKind::Target;
  o.value = target;
  o.size = 0;
  c.insn.targetKind = kind;
  c.insn.target = target;
  c.Add<OperandKind::Target>(o);
}

// The pending segment override, taken by a memory operand; none when there is
// no override.
ZARN_INLINE Register TakeOverride(DecodeContext& c) {
  if (!c.overridePending) return Register{};
  c.overridePending = false;
  return Register{RegisterClass::Segment, c.overrideSegment};
}

// A memory operand with no base, index or displacement yet.
ZARN_INLINE Operand MemoryOperandOf(DecodeContext& c, int size, bool sizeShown) {
  Operand o;
  o.kind = OperandKind::Memory;
  o.size = static_cast<uint8_t>(size);
  o.sizeShown = sizeShown;
  MemoryOperand& m = o.memory;
  m.segment = TakeOverride(c);
  m.base = Register{};
  m.index = Register{};
  m.scale = 1;
  m.dispSize = 0;
  m.displacement = 0;
  return o;
}

ZARN_INLINE void SetDisplacement(MemoryOperand& m, int size, int64_t value) {
  m.dispSize = static_cast<uint8_t>(size);
  m.displacement = value;
}

// The size mark for a memory operand whose size the instruction alone gives:
// by bit 0 of the opcode (or any 0F instruction) the operand size, else a byte.
ZARN_INLINE int StandardMark(const DecodeContext& c, size_t op) {
  if (BitW(c, op) || c.state.firstByte == 0x0F) return OperandBytes(c.state);
  return ByteSize;
}

// Base, index and displacement of the memory operand of the ModR/M byte at
// op + 1 (SIB at op + 2). Returns the length from the opcode.
int ReadAddress(const DecodeContext& c, size_t op, MemoryOperand& m) {
  const int mod = c.Mod();
  const int rm = c.Rm();
  if (!Is32(c.state.addressSize)) {
    if (mod == 0 && rm == 6) {
      SetDisplacement(m, 2, static_cast<int16_t>(c.Word(op + 2)));
      return 4;
    }
    m.base = Mem16Base[rm];
    m.index = Mem16Index[rm];
    if (mod == 0) return 2;
    if (mod == 1) {
      SetDisplacement(m, 1, static_cast<int8_t>(c.Byte(op + 2)));
      return 3;
    }
    SetDisplacement(m, 2, static_cast<int16_t>(c.Word(op + 2)));
    return 4;
  }
  if (rm != 4) {
    if (mod == 0 && rm == 5) {
      SetDisplacement(m, 4, static_cast<int32_t>(c.Dword(op + 2)));
      return 6;
    }
    m.base = GeneralRegister(DwordSize, rm);
    if (mod == 0) return 2;
    if (mod == 1) {
      SetDisplacement(m, 1, static_cast<int8_t>(c.Byte(op + 2)));
      return 3;
    }
    SetDisplacement(m, 4, static_cast<int32_t>(c.Dword(op + 2)));
    return 6;
  }
  // SIB byte at op + 2: base (none with mod 0 and base 5: a 32-bit address
  // instead), index with scale (index 4 means none), displacement.
  int length = 3;
  if (mod == 0 && c.Base() == 5) {
    SetDisplacement(m, 4, static_cast<int32_t>(c.Dword(op + 3)));
    length = 7;
  } else {
    m.base = GeneralRegister(DwordSize, c.Base());
  }
  if (c.Index() != 4) {
    m.index = GeneralRegister(DwordSize, c.Index());
    m.scale = static_cast<uint8_t>(1 << c.Scale());
  }
  if (mod == 1) {
    SetDisplacement(m, 1, static_cast<int8_t>(c.Byte(op + 3)));
    length = 4;
  } else if (mod == 2) {
    SetDisplacement(m, 4, static_cast<int32_t>(c.Dword(op + 3)));
    length = 7;
  }
  return length;
}

// The r/m operand of the ModR/M byte at op + 1: the register of the size of
// w, or a memory operand that shows the size `mark` (0: none) and takes a
// pending segment override. Returns the length from the opcode.
int AddRm(DecodeContext& c, size_t op, bool w, int mark = 0) {
  if (c.Mod() == 3) {
    AddGeneral(c, w, c.Rm());
    return 2;
  }
  Operand o = MemoryOperandOf(c, mark != 0 ? mark : SizeOf(c.state, w), mark != 0);
  const int length = ReadAddress(c, op, o.memory);
  c.Add<OperandKind::Memory>(o);
  return length;
}

// Runs `add` with the operand size forced to 16 bits (operands that are
// always words whatever the prefixes say).
template <class Add>
int WithWordOperands(DecodeContext& c, Add add) {
  DecoderState& s = c.state;
  const uint16_t saved = s.operandSize;
  s.operandSize = 16;
  const int length = add();
  s.operandSize = saved;
  return length;
}

// r/m operand and immediate. `full`: an immediate of the operand size, else a
// byte (unsigned after memory, signed after a register).
int RmImmCommon(DecodeContext& c, size_t op, bool full, bool w) {
  const DecoderState& s = c.state;
  if (c.Mod() < 3) {
    const int l = AddRm(c, op, true, StandardMark(c, op));
    const int n = full ? OperandBytes(s) : 1;
    AddImmediate(c, ReadValue(c, op + l, n), n, ImmediateForm::Number);
    return l + n;
  }
  AddGeneral(c, w, c.Rm());
  if (full) {
    const int n = OperandBytes(s);
    AddImmediate(c, ReadValue(c, op + 2, n), n, ImmediateForm::Number);
    return 2 + n;
  }
  AddImmediate(c, static_cast<uint64_t>(static_cast<int8_t>(c.Byte(op + 2))), 1, ImmediateForm::SignedByte);
  return 3;
}

// ---- operand decoders ----

int NoOperands(DecodeContext&, size_t) { return 1; }

int RegRm(DecodeContext& c, size_t op) {
  const bool w = BitW(c, op);
  if (BitD(c, op)) {
    AddGeneral(c, w, c.RegField());
    return AddRm(c, op, w);
  }
  const int length = AddRm(c, op, w);
  AddGeneral(c, w, c.RegField());
  return length;
}

int AccImm(DecodeContext& c, size_t op) {
  const bool w = BitW(c, op);
  const int n = SizeOf(c.state, w);
  AddGeneral(c, w, 0);
  AddImmediate(c, ReadValue(c, op + 1, n), n, ImmediateForm::Number);
  return 1 + n;
}

int SegReg(DecodeContext& c, size_t op) {
  AddRegister(c, Register{RegisterClass::Segment, static_cast<uint8_t>((c.Byte(op) >> 3) & 3)}, WordSize);
  return 1;
}

int RegLow3(DecodeContext& c, size_t op) {
  AddGeneral(c, true, c.Byte(op) & 7);
  return 1;
}

int ShortBranch(DecodeContext& c, size_t op) {
  const int8_t disp = static_cast<int8_t>(c.Byte(op + 1));
  AddBranchTarget(c, c.fileOffset + static_cast<uint32_t>(op) + 2 + static_cast<uint32_t>(disp), TargetKind::Near);
  return 2;
}

int NearBranch(DecodeContext& c, size_t op) {
  const uint32_t origin = c.fileOffset + static_cast<uint32_t>(op);
  if (Is32(c.state.operandSize)) {
    AddBranchTarget(c, origin + 5 + c.Dword(op + 1), TargetKind::Near);
    return 5;
  }
  // A 16-bit near branch stays inside the 64 KB block of the file that holds it.
  const uint32_t low = (origin + 3 + c.Word(op + 1)) & 0xFFFF;
  AddBranchTarget(c, (origin & 0xFFFF0000u) | low, TargetKind::Near);
  return 3;
}

int GroupImm(DecodeContext& c, size_t op) { return RmImmCommon(c, op, (c.Byte(op) & 3) == 1, BitW(c, op)); }

// mov to and from a segment register; invalid for a register number without
// a segment register and for a move into cs. The r/m operand is read either
// way, so that a memory operand takes a pending override.
int MovSeg(DecodeContext& c, size_t op) {
  const bool d = BitD(c, op);
  const int sreg = c.RegField();
  const Register segment{RegisterClass::Segment, static_cast<uint8_t>(sreg)};
  if (d) AddRegister(c, segment, WordSize);
  const int length = AddRm(c, op, true);
  if (sreg > 5 || (sreg == 1 && d)) return c.Invalid();
  if (!d) AddRegister(c, segment, WordSize);
  return length;
}

int RmOnly(DecodeContext& c, size_t op) {
  const DecoderState& s = c.state;
  int mark = StandardMark(c, op);
  const int reg = c.RegField();
  if (c.Byte(op) == 0xFF && reg >= 2 && reg <= 5) {
    const bool far = (reg & 1) != 0;  // 3 and 5: far call and jump
    const bool is32 = Is32(s.operandSize);
    mark = far ? (is32 ? PointerSize : DwordSize) : (is32 ? DwordSize : WordSize);
  }
  return AddRm(c, op, BitW(c, op), mark);
}

int RegMem(DecodeContext& c, size_t op) {
  AddGeneral(c, true, c.RegField());
  return AddRm(c, op, true);
}

int FarPointer(DecodeContext& c, size_t op) {
  const bool is32 = Is32(c.state.operandSize);
  Operand o;
  o.kind = OperandKind::FarPointer;
  o.size = is32 ? PointerSize : DwordSize;
  o.segment = c.Word(op + (is32 ? 5 : 3));
  if (is32) {
    o.value = c.Dword(op + 1);
    c.Add<OperandKind::FarPointer>(o);
    return 7;
  }
  const uint16_t offset = c.Word(op + 1);
  o.value = offset;
  c.Add<OperandKind::FarPointer>(o);
  // The file offset of the target when the image is loaded at segment 0.
  const uint32_t paragraph = static_cast<uint16_t>(o.segment + c.env.headerParagraphs);
  c.insn.targetKind = TargetKind::Far;
  c.insn.target = paragraph * 16 + offset;
  return 5;
}

int AccMoffs(DecodeContext& c, size_t op) {
  const DecoderState& s = c.state;
  const bool w = BitW(c, op);
  const bool a32 = Is32(s.addressSize);
  const bool d = BitD(c, op);
  if (!d) AddGeneral(c, w, 0);
  Operand o = MemoryOperandOf(c, SizeOf(s, w), false);
  if (a32) {
    SetDisplacement(o.memory, 4, static_cast<int32_t>(c.Dword(op + 1)));
  } else {
    SetDisplacement(o.memory, 2, static_cast<int16_t>(c.Word(op + 1)));
  }
  c.Add<OperandKind::Memory>(o);
  if (d) AddGeneral(c, w, 0);
  return a32 ? 5 : 3;
}

int AccDx(DecodeContext& c, size_t op) {
  const bool d = BitD(c, op);
  if (!d) AddGeneral(c, BitW(c, op), 0);
  AddRegister(c, GeneralRegister(WordSize, 2), WordSize);
  if (d) AddGeneral(c, BitW(c, op), 0);
  return 1;
}

int RegImm(DecodeContext& c, size_t op) {
  const bool wide = (c.Byte(op) & 8) != 0;
  const int n = SizeOf(c.state, wide);
  AddGeneral(c, wide, c.Byte(op) & 7);
  AddImmediate(c, ReadValue(c, op + 1, n), n, ImmediateForm::Number);
  return 1 + n;
}

int Imm16or32(DecodeContext& c, size_t op) {
  // Only push takes a doubleword; retn and retf always take a word.
  const int n = (c.Byte(op) == 0x68 && Is32(c.state.operandSize)) ? 4 : 2;
  AddImmediate(c, ReadValue(c, op + 1, n), n, ImmediateForm::Number);
  return 1 + n;
}

int RmImm(DecodeContext& c, size_t op) {
  const bool w = BitW(c, op);
  return RmImmCommon(c, op, w, w);
}

int Imm8Hex(DecodeContext& c, size_t op) {
  AddImmediate(c, c.Byte(op + 1), 1, ImmediateForm::Digits);
  return 2;
}

int RmShift(DecodeContext& c, size_t op) {
  const int length = AddRm(c, op, BitW(c, op), StandardMark(c, op));
  if (BitD(c, op)) {
    AddRegister(c, GeneralRegister(ByteSize, 1), ByteSize);  // cl
  } else {
    AddImmediate(c, 1, 1, ImmediateForm::Bare);
  }
  return length;
}

int RmImm8(DecodeContext& c, size_t op) { return RmImmCommon(c, op, false, BitW(c, op)); }

// Coprocessor instructions: only their length; a memory operand still takes
// a pending segment override.
int Escape(DecodeContext& c, size_t op) {
  const int length = AddRm(c, op, true);
  c.DropOperands();
  return length;
}

int AccPort(DecodeContext& c, size_t op) {
  const bool d = BitD(c, op);
  if (!d) AddGeneral(c, BitW(c, op), 0);
  AddImmediate(c, c.Byte(op + 1), 1, ImmediateForm::Digits);
  if (d) AddGeneral(c, BitW(c, op), 0);
  return 2;
}

int EnterFrame(DecodeContext& c, size_t op) {
  AddImmediate(c, c.Word(op + 1), 2, ImmediateForm::Digits);
  AddImmediate(c, c.Byte(op + 3), 1, ImmediateForm::Digits);
  return 4;
}

int XchgAcc(DecodeContext& c, size_t op) {
  AddGeneral(c, true, 0);
  AddGeneral(c, true, c.Byte(op) & 7);
  return 1;
}

int ImulImm(DecodeContext& c, size_t op) {
  AddGeneral(c, true, c.RegField());
  return RmImmCommon(c, op, !BitD(c, op), true);
}

int MovSpecial(DecodeContext& c, size_t op) {
  const uint8_t code = c.Byte(op);
  const RegisterClass cls = (code & 4) ? RegisterClass::Test : (code & 1) ? RegisterClass::Debug : RegisterClass::Control;
  const Register special{cls, static_cast<uint8_t>(c.RegField())};
  // The mod field is not looked at: the operand is always a 32-bit register.
  const bool d = BitD(c, op);
  if (d) AddRegister(c, special, DwordSize);
  AddRegister(c, GeneralRegister(DwordSize, c.Rm()), DwordSize);
  if (!d) AddRegister(c, special, DwordSize);
  return 2;
}

int PushPopFsGs(DecodeContext& c, size_t op) {
  AddRegister(c, Register{RegisterClass::Segment, static_cast<uint8_t>((c.Byte(op) & 8) ? 5 : 4)}, WordSize);
  return 1;
}

int BitTestReg(DecodeContext& c, size_t op) {
  const bool d = BitD(c, op);
  if (!d) AddGeneral(c, true, c.RegField());
  const int length = AddRm(c, op, true);
  if (d) AddGeneral(c, true, c.RegField());
  return length;
}

int BitTestImm(DecodeContext& c, size_t op) { return RmImmCommon(c, op, false, true); }

int SystemGroup(DecodeContext& c, size_t op) {
  return WithWordOperands(c, [&] { return AddRm(c, op, true); });
}

int LarLsl(DecodeContext& c, size_t op) {
  AddGeneral(c, true, c.RegField());
  return AddRm(c, op, true);
}

int MoveExtend(DecodeContext& c, size_t op) {
  const bool w = BitW(c, op);
  AddGeneral(c, true, c.RegField());
  return WithWordOperands(c, [&] { return AddRm(c, op, w, w ? WordSize : ByteSize); });
}

int SetByte(DecodeContext& c, size_t op) { return AddRm(c, op, false); }

int DoubleShift(DecodeContext& c, size_t op) {
  const int length = AddRm(c, op, true);
  AddGeneral(c, true, c.RegField());
  if (BitW(c, op)) {
    AddRegister(c, GeneralRegister(ByteSize, 1), ByteSize);  // cl
    return length;
  }
  AddImmediate(c, c.Byte(op + length), 1, ImmediateForm::Digits);
  return length + 1;
}

int Arpl(DecodeContext& c, size_t op) {
  const int length = WithWordOperands(c, [&] { return AddRm(c, op, true); });
  AddRegister(c, GeneralRegister(WordSize, c.RegField()), WordSize);
  return length;
}

using Decoder = int (*)(DecodeContext&, size_t);

// The decoder of every operand form that has one, indexed by the form.
constexpr std::array<Decoder, OperandDecoderCount> BuildDecoders() {
  std::array<Decoder, OperandDecoderCount> t{};
  t[static_cast<int>(OperandForm::NoOperands)] = NoOperands;
  t[static_cast<int>(OperandForm::RegRm)] = RegRm;
  t[static_cast<int>(OperandForm::AccImm)] = AccImm;
  t[static_cast<int>(OperandForm::SegReg)] = SegReg;
  t[static_cast<int>(OperandForm::RegLow3)] = RegLow3;
  t[static_cast<int>(OperandForm::RegMem)] = RegMem;
  t[static_cast<int>(OperandForm::Arpl)] = Arpl;
  t[static_cast<int>(OperandForm::Imm16or32)] = Imm16or32;
  t[static_cast<int>(OperandForm::ImulImm)] = ImulImm;
  t[static_cast<int>(OperandForm::Imm8Hex)] = Imm8Hex;
  t[static_cast<int>(OperandForm::ShortBranch)] = ShortBranch;
  t[static_cast<int>(OperandForm::GroupImm)] = GroupImm;
  t[static_cast<int>(OperandForm::MovSeg)] = MovSeg;
  t[static_cast<int>(OperandForm::RmOnly)] = RmOnly;
  t[static_cast<int>(OperandForm::XchgAcc)] = XchgAcc;
  t[static_cast<int>(OperandForm::FarPointer)] = FarPointer;
  t[static_cast<int>(OperandForm::AccMoffs)] = AccMoffs;
  t[static_cast<int>(OperandForm::RegImm)] = RegImm;
  t[static_cast<int>(OperandForm::RmImm8)] = RmImm8;
  t[static_cast<int>(OperandForm::RmImm)] = RmImm;
  t[static_cast<int>(OperandForm::EnterFrame)] = EnterFrame;
  t[static_cast<int>(OperandForm::RmShift)] = RmShift;
  t[static_cast<int>(OperandForm::Escape)] = Escape;
  t[static_cast<int>(OperandForm::AccPort)] = AccPort;
  t[static_cast<int>(OperandForm::NearBranch)] = NearBranch;
  t[static_cast<int>(OperandForm::AccDx)] = AccDx;
  t[static_cast<int>(OperandForm::SystemGroup)] = SystemGroup;
  t[static_cast<int>(OperandForm::LarLsl)] = LarLsl;
  t[static_cast<int>(OperandForm::MovSpecial)] = MovSpecial;
  t[static_cast<int>(OperandForm::SetByte)] = SetByte;
  t[static_cast<int>(OperandForm::PushPopFsGs)] = PushPopFsGs;
  t[static_cast<int>(OperandForm::BitTestReg)] = BitTestReg;
  t[static_cast<int>(OperandForm::DoubleShift)] = DoubleShift;
  t[static_cast<int>(OperandForm::MoveExtend)] = MoveExtend;
  t[static_cast<int>(OperandForm::BitTestImm)] = BitTestImm;
  return t;
}

constexpr std::array<Decoder, OperandDecoderCount> Decoders = BuildDecoders();

constexpr bool AllDecodersSet() {
  for (Decoder f : Decoders) {
    if (f == nullptr) return false;
  }
  return true;
}
static_assert(AllDecodersSet(), "every operand form needs its decoder");

}  // namespace

int DecodeOperands(DecodeContext& ctx, OperandForm form, size_t op) {
  const int index = static_cast<int>(form);
  // Driver forms never reach here from the tables; treat them as no operands.
  if (index >= OperandDecoderCount) return 1;
  return Decoders[static_cast<size_t>(index)](ctx, op);
}

}  // namespace zarn
