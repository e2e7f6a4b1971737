// Operand formatters, one per operand form. Each writes the operand text from
// column 48 and returns the instruction length counted from the opcode byte it
// was given (for 0F instructions the byte after 0F).
//
// Notation: lower-case registers; memory as bracket groups ("[bx][si]" then a
// displacement group); numbers in upper-case hexadecimal, immediates starting
// with the digit 0; a size mark "b," "w," "d," or "p," before a memory operand
// whose size the other operand does not give; branch targets as 8-digit file
// offsets plus the base offset.
#include <array>
#include <cstring>

#include "codeview/disasm/disasm_context.h"

namespace zarn {

namespace {

constexpr Name Mem16Names[8] = {MakeName("[bx][si]"), MakeName("[bx][di]"), MakeName("[bp][si]"),
                                MakeName("[bp][di]"), MakeName("[si]"),     MakeName("[di]"),
                                MakeName("[bp]"),     MakeName("[bx]")};
constexpr Name Mem32Names[8] = {MakeName("[eax]"), MakeName("[ecx]"), MakeName("[edx]"), MakeName("[ebx]"),
                                MakeName("[esp]"), MakeName("[ebp]"), MakeName("[esi]"), MakeName("[edi]")};
// Size class * 8 + register number; size class 0 byte, 1 word, 2 doubleword.
constexpr Name RegisterNames[24] = {
    MakeName("al"),  MakeName("cl"),  MakeName("dl"),  MakeName("bl"),
    MakeName("ah"),  MakeName("ch"),  MakeName("dh"),  MakeName("bh"),
    MakeName("ax"),  MakeName("cx"),  MakeName("dx"),  MakeName("bx"),
    MakeName("sp"),  MakeName("bp"),  MakeName("si"),  MakeName("di"),
    MakeName("eax"), MakeName("ecx"), MakeName("edx"), MakeName("ebx"),
    MakeName("esp"), MakeName("ebp"), MakeName("esi"), MakeName("edi")};
constexpr Name SegmentNames[8] = {MakeName("es"), MakeName("cs"), MakeName("ss"), MakeName("ds"),
                                  MakeName("fs"), MakeName("gs"), MakeName("?"),  MakeName("?")};
constexpr Name ScaleTexts[4] = {MakeName(""), MakeName("*2"), MakeName("*4"), MakeName("*8")};
constexpr Name ControlNames[8] = {MakeName("cr0"), MakeName("?"), MakeName("cr2"), MakeName("cr3"),
                                  MakeName("?"),   MakeName("?"), MakeName("?"),   MakeName("?")};
constexpr Name TestNames[8] = {MakeName("?"), MakeName("?"), MakeName("?"),   MakeName("?"),
                               MakeName("?"), MakeName("?"), MakeName("tr6"), MakeName("tr7")};
constexpr Name DebugNames[8] = {MakeName("dr0"), MakeName("dr1"), MakeName("dr2"), MakeName("dr3"),
                                MakeName("?"),   MakeName("?"),   MakeName("dr6"), MakeName("dr7")};
constexpr Name MarkByte = MakeName("b,");
constexpr Name MarkWord = MakeName("w,");
constexpr Name MarkDword = MakeName("d,");
constexpr Name MarkPointer = MakeName("p,");
constexpr Name NameDx = MakeName("dx");

const Name& Register(int sizeClass, int number) { return RegisterNames[sizeClass * 8 + (number & 7)]; }

// Size class of an operand: byte when w is 0, else by the operand size.
int SizeClass(const DecoderState& s, bool w) { return w ? (Is32(s.operandSize) ? 2 : 1) : 0; }
int OperandBytes(const DecoderState& s) { return Is32(s.operandSize) ? 4 : 2; }
bool BitW(const DecodeContext& c, size_t op) { return (c.Byte(op) & 1) != 0; }
bool BitD(const DecodeContext& c, size_t op) { return (c.Byte(op) & 2) != 0; }

void SetText(OperandText& dest, const Name& name) {
  dest.Clear();
  Add(dest, name);
}

// A pending segment override ("es:" ...), taken by a memory operand.
void AddOverride(OperandText& dest, DecoderState& s) {
  if (s.segmentOverride[0] == '\0') return;
  Add(dest, MakeName(s.segmentOverride));
  s.segmentOverride[0] = '\0';
}

// "[0" digits "]": a direct address or a 16/32-bit displacement.
void AppendAddress(OperandText& dest, uint32_t value, int digits) {
  Add(dest, "[0");
  AddHex(dest, value, digits);
  Add(dest, "]");
}

// "[0" or "[-", then 4 digits of the magnitude of the sign-extended byte.
void AppendDisp8(OperandText& dest, uint8_t byte) {
  const bool negative = byte >= 0x80;
  if (negative) {
    Add(dest, "[-");
  } else {
    Add(dest, "[0");
  }
  AddHex(dest, negative ? 0x100u - byte : byte, 4);
  Add(dest, "]");
}

// The digit 0, 2n digits of the value, and, unless the text is meant for the
// assembler's input line, the n bytes as characters (most significant first)
// when every one of them is printable.
void AppendImmediate(const DecoderState& s, OperandText& dest, uint32_t value, int n) {
  Add(dest, "0");
  AddHex(dest, value, 2 * n);
  if (s.AsmInputForm) return;
  Name chars{};
  bool printable = true;
  for (int i = 0; i < n; ++i) {
    const uint8_t b = static_cast<uint8_t>(value >> (8 * (n - 1 - i)));
    printable = printable && b >= 0x20;
    chars.text[i] = static_cast<char>(b);
  }
  if (!printable) return;
  chars.length = static_cast<uint8_t>(n);
  Add(dest, "  ;\"");
  Add(dest, chars);
  Add(dest, "\"");
}

uint32_t ReadValue(const DecodeContext& c, size_t at, int n) {
  return n == 4 ? c.Dword(at) : n == 2 ? c.Word(at) : c.Byte(at);
}

// A byte immediate read as signed: "-" and the magnitude when negative.
void AppendSignedByte(const DecoderState& s, OperandText& dest, uint8_t byte) {
  if (byte < 0x80) {
    AppendImmediate(s, dest, byte, 1);
  } else {
    Add(dest, "-");
    AppendImmediate(s, dest, 0x100u - byte, 1);
  }
}

// The mark for a memory operand whose size the instruction alone gives: by
// bit 0 of the opcode (or any 0F instruction) the operand size, else a byte.
const Name& StandardMark(const DecodeContext& c, size_t op) {
  if (BitW(c, op) || c.state.firstByte == 0x0F) return Is32(c.state.operandSize) ? MarkDword : MarkWord;
  return MarkByte;
}

// Line writer for the operand field. The line is NUL from the column on, so
// every piece goes in as one block copy (its text, then NULs); near the end
// of the line the text is cut before the last column, which stays NUL.
struct Operands {
  DisasmLine& line;
  int column = DisasmOperandColumn;

  void Put(const char* text, int n, int block) {
    if (column + block <= DisasmLineSize - 1) {
      std::memcpy(line.text + column, text, static_cast<size_t>(block));
      column += n;
      return;
    }
    for (int i = 0; i < n && text[i] != '\0' && column < DisasmLineSize - 1; ++i) {
      line.text[column++] = text[i];
    }
  }
  Operands& operator<<(const OperandText& t) {
    Put(t.text, t.length, OperandText::Limit + 1);
    return *this;
  }
  Operands& operator<<(const Name& name) {
    Put(name.text, name.length, sizeof name.text);
    return *this;
  }
  template <size_t N>
  Operands& operator<<(const char (&text)[N]) {
    Put(text, static_cast<int>(N) - 1, static_cast<int>(N) - 1);
    return *this;
  }
};

// The r/m operand of the ModR/M byte at op + 1 (SIB at op + 2), appended to
// `dest` (a register replaces its text). Returns the length from the opcode.
int FormatRm(DecodeContext& c, OperandText& dest, size_t op, bool w) {
  DecoderState& s = c.state;
  if (s.modField == 3) {
    SetText(dest, Register(SizeClass(s, w), s.rmField));
    return 2;
  }
  AddOverride(dest, s);
  if (!Is32(s.addressSize)) {
    if (s.modField == 0) {
      if (s.rmField == 6) {
        AppendAddress(dest, c.Word(op + 2), 4);
        return 4;
      }
      Add(dest, Mem16Names[s.rmField & 7]);
      return 2;
    }
    Add(dest, Mem16Names[s.rmField & 7]);
    if (s.modField == 1) {
      AppendDisp8(dest, c.Byte(op + 2));
      return 3;
    }
    AppendAddress(dest, c.Word(op + 2), 4);
    return 4;
  }
  if (s.rmField != 4) {
    if (s.modField == 0) {
      if (s.rmField == 5) {
        AppendAddress(dest, c.Dword(op + 2), 8);
        return 6;
      }
      Add(dest, Mem32Names[s.rmField & 7]);
      return 2;
    }
    Add(dest, Mem32Names[s.rmField & 7]);
    if (s.modField == 1) {
      AppendDisp8(dest, c.Byte(op + 2));
      return 3;
    }
    AppendAddress(dest, c.Dword(op + 2), 8);
    return 6;
  }
  // SIB byte at op + 2: base, index with scale (index 4 means none), displacement.
  int length = 3;
  if (s.modField == 0 && s.baseField == 5) {
    AppendAddress(dest, c.Dword(op + 3), 8);
    length = 7;
  } else {
    Add(dest, Mem32Names[s.baseField & 7]);
  }
  if (s.indexField != 4) {
    Add(dest, Mem32Names[s.indexField & 7]);
    Add(dest, ScaleTexts[s.scaleField & 3]);
  }
  if (s.modField == 1) {
    AppendDisp8(dest, c.Byte(op + 3));
    length = 4;
  } else if (s.modField == 2) {
    AppendAddress(dest, c.Dword(op + 3), 8);
    length = 7;
  }
  return length;
}

// r/m operand and immediate. `full`: an immediate of the operand size, else a
// byte (unsigned after memory, signed after a register).
int RmImmCommon(DecodeContext& c, Operands& out, size_t op, bool full, bool w) {
  DecoderState& s = c.state;
  OperandText& rm = s.scratchB;
  OperandText& imm = s.scratchA;
  int length;
  if (s.modField < 3) {
    SetText(rm, StandardMark(c, op));
    const int l = FormatRm(c, rm, op, true);
    const int n = full ? OperandBytes(s) : 1;
    AppendImmediate(s, imm, ReadValue(c, op + l, n), n);
    length = l + n;
  } else {
    SetText(rm, Register(SizeClass(s, w), s.rmField));
    if (full) {
      const int n = OperandBytes(s);
      AppendImmediate(s, imm, ReadValue(c, op + 2, n), n);
      length = 2 + n;
    } else {
      AppendSignedByte(s, imm, c.Byte(op + 2));
      length = 3;
    }
  }
  out << rm << "," << imm;
  return length;
}

void ReportTarget(DecodeContext& c, uint32_t target) {
  c.hasTarget = true;
  c.target = target;
}

void PutTarget(Operands& out, const DecodeContext& c, uint32_t target) {
  char digits[8];
  PutHex(digits, target + c.env.baseOffset, 8);
  out.Put(digits, 8, 8);
}

// d = 1: first "," second; d = 0: second "," first.
template <class First, class Second>
void PutOrdered(Operands& out, bool d, const First& first, const Second& second) {
  if (d) {
    out << first << "," << second;
  } else {
    out << second << "," << first;
  }
}

// ---- formatters ----

int FmtNoOperands(DecodeContext&, Operands&, size_t) { return 1; }

int FmtRegRm(DecodeContext& c, Operands& out, size_t op) {
  DecoderState& s = c.state;
  const bool w = BitW(c, op);
  const int length = FormatRm(c, s.scratchB, op, w);
  SetText(s.scratchA, Register(SizeClass(s, w), s.regField));
  PutOrdered(out, BitD(c, op), s.scratchA, s.scratchB);
  return length;
}

int FmtAccImm(DecodeContext& c, Operands& out, size_t op) {
  DecoderState& s = c.state;
  const bool w = BitW(c, op);
  const int n = w ? OperandBytes(s) : 1;
  AppendImmediate(s, s.scratchA, ReadValue(c, op + 1, n), n);
  out << Register(SizeClass(s, w), 0) << "," << s.scratchA;
  return 1 + n;
}

int FmtSegReg(DecodeContext& c, Operands& out, size_t op) {
  out << SegmentNames[(c.Byte(op) >> 3) & 3];
  return 1;
}

int FmtRegLow3(DecodeContext& c, Operands& out, size_t op) {
  out << Register(SizeClass(c.state, true), c.Byte(op) & 7);
  return 1;
}

int FmtShortBranch(DecodeContext& c, Operands& out, size_t op) {
  const int8_t disp = static_cast<int8_t>(c.Byte(op + 1));
  const uint32_t target = c.fileOffset + static_cast<uint32_t>(op) + 2 + static_cast<uint32_t>(disp);
  PutTarget(out, c, target);
  ReportTarget(c, target);
  return 2;
}

int FmtNearBranch(DecodeContext& c, Operands& out, size_t op) {
  const uint32_t origin = c.fileOffset + static_cast<uint32_t>(op);
  uint32_t target;
  int length;
  if (Is32(c.state.operandSize)) {
    target = origin + 5 + c.Dword(op + 1);
    length = 5;
  } else {
    // A 16-bit near branch stays inside the 64 KB block of the file that holds it.
    const uint32_t low = (origin + 3 + c.Word(op + 1)) & 0xFFFF;
    target = (origin & 0xFFFF0000u) | low;
    length = 3;
  }
  PutTarget(out, c, target);
  ReportTarget(c, target);
  return length;
}

int FmtGroupImm(DecodeContext& c, Operands& out, size_t op) {
  return RmImmCommon(c, out, op, (c.Byte(op) & 3) == 1, BitW(c, op));
}

int FmtMovSeg(DecodeContext& c, Operands& out, size_t op) {
  DecoderState& s = c.state;
  const int length = FormatRm(c, s.scratchB, op, true);
  const bool d = BitD(c, op);
  if (s.regField > 5 || (s.regField == 1 && d)) return 0;  // no such register; no move into cs
  SetText(s.scratchA, SegmentNames[s.regField & 7]);
  PutOrdered(out, d, s.scratchA, s.scratchB);
  return length;
}

int FmtRmOnly(DecodeContext& c, Operands& out, size_t op) {
  DecoderState& s = c.state;
  const Name* mark = &StandardMark(c, op);
  if (c.Byte(op) == 0xFF && s.regField >= 2 && s.regField <= 5) {
    const bool far = (s.regField & 1) != 0;  // 3 and 5: far call and jump
    const bool is32 = Is32(s.operandSize);
    mark = far ? (is32 ? &MarkPointer : &MarkDword) : (is32 ? &MarkDword : &MarkWord);
  }
  SetText(s.scratchB, *mark);
  const int length = FormatRm(c, s.scratchB, op, BitW(c, op));
  out << s.scratchB;
  return length;
}

int FmtRegMem(DecodeContext& c, Operands& out, size_t op) {
  DecoderState& s = c.state;
  const int length = FormatRm(c, s.scratchB, op, true);
  out << Register(SizeClass(s, true), s.regField) << "," << s.scratchB;
  return length;
}

int FmtFarPointer(DecodeContext& c, Operands& out, size_t op) {
  DecoderState& s = c.state;
  AddHex(s.scratchA, c.Word(op + (Is32(s.operandSize) ? 5 : 3)), 4);
  Add(s.scratchA, ":");
  if (Is32(s.operandSize)) {
    AddHex(s.scratchA, c.Dword(op + 1), 8);
    out << s.scratchA;
    return 7;
  }
  const uint16_t segment = c.Word(op + 3);
  const uint16_t offset = c.Word(op + 1);
  AddHex(s.scratchA, offset, 4);
  out << s.scratchA;
  // The file offset of the target when the image is loaded at segment 0.
  const uint32_t paragraph = static_cast<uint16_t>(segment + c.env.headerParagraphs);
  ReportTarget(c, paragraph * 16 + offset);
  return 5;
}

int FmtAccMoffs(DecodeContext& c, Operands& out, size_t op) {
  DecoderState& s = c.state;
  SetText(s.scratchA, Register(SizeClass(s, BitW(c, op)), 0));
  AddOverride(s.scratchB, s);
  const bool a32 = Is32(s.addressSize);
  AppendAddress(s.scratchB, a32 ? c.Dword(op + 1) : c.Word(op + 1), a32 ? 8 : 4);
  PutOrdered(out, BitD(c, op), s.scratchB, s.scratchA);
  return a32 ? 5 : 3;
}

int FmtAccDx(DecodeContext& c, Operands& out, size_t op) {
  PutOrdered(out, BitD(c, op), NameDx, Register(SizeClass(c.state, BitW(c, op)), 0));
  return 1;
}

int FmtRegImm(DecodeContext& c, Operands& out, size_t op) {
  DecoderState& s = c.state;
  const bool wide = (c.Byte(op) & 8) != 0;
  const int n = wide ? OperandBytes(s) : 1;
  AppendImmediate(s, s.scratchA, ReadValue(c, op + 1, n), n);
  out << Register(SizeClass(s, wide), c.Byte(op) & 7) << "," << s.scratchA;
  return 1 + n;
}

int FmtImm16or32(DecodeContext& c, Operands& out, size_t op) {
  DecoderState& s = c.state;
  // Only push takes a doubleword; retn and retf always take a word.
  const int n = (c.Byte(op) == 0x68 && Is32(s.operandSize)) ? 4 : 2;
  AppendImmediate(s, s.scratchA, ReadValue(c, op + 1, n), n);
  out << s.scratchA;
  return 1 + n;
}

int FmtRmImm(DecodeContext& c, Operands& out, size_t op) {
  const bool w = BitW(c, op);
  return RmImmCommon(c, out, op, w, w);
}

int FmtImm8Hex(DecodeContext& c, Operands& out, size_t op) {
  AddHex(c.state.scratchA, c.Byte(op + 1), 2);
  out << c.state.scratchA;
  return 2;
}

int FmtRmShift(DecodeContext& c, Operands& out, size_t op) {
  DecoderState& s = c.state;
  SetText(s.scratchB, StandardMark(c, op));
  const int length = FormatRm(c, s.scratchB, op, BitW(c, op));
  out << s.scratchB << ",";
  if (BitD(c, op)) {
    out << "cl";
  } else {
    out << "1";
  }
  return length;
}

int FmtRmImm8(DecodeContext& c, Operands& out, size_t op) {
  return RmImmCommon(c, out, op, false, BitW(c, op));
}

// Coprocessor instructions: only their length; a memory operand still takes
// a pending segment override.
int FmtEscape(DecodeContext& c, Operands&, size_t op) {
  const int length = FormatRm(c, c.state.scratchB, op, true);
  c.state.scratchB.Clear();
  return length;
}

int FmtAccPort(DecodeContext& c, Operands& out, size_t op) {
  DecoderState& s = c.state;
  AddHex(s.scratchB, c.Byte(op + 1), 2);
  PutOrdered(out, BitD(c, op), s.scratchB, Register(SizeClass(s, BitW(c, op)), 0));
  return 2;
}

int FmtEnterFrame(DecodeContext& c, Operands& out, size_t op) {
  DecoderState& s = c.state;
  AddHex(s.scratchA, c.Word(op + 1), 4);
  Add(s.scratchA, ",");
  AddHex(s.scratchA, c.Byte(op + 3), 2);
  out << s.scratchA;
  return 4;
}

int FmtXchgAcc(DecodeContext& c, Operands& out, size_t op) {
  const int cls = SizeClass(c.state, true);
  out << Register(cls, 0) << "," << Register(cls, c.Byte(op) & 7);
  return 1;
}

int FmtImulImm(DecodeContext& c, Operands& out, size_t op) {
  out << Register(SizeClass(c.state, true), c.state.regField) << ",";
  return RmImmCommon(c, out, op, !BitD(c, op), true);
}

int FmtMovSpecial(DecodeContext& c, Operands& out, size_t op) {
  DecoderState& s = c.state;
  const uint8_t code = c.Byte(op);
  const Name* names = (code & 4) ? TestNames : (code & 1) ? DebugNames : ControlNames;
  // The mod field is not looked at: the operand is always a 32-bit register.
  PutOrdered(out, BitD(c, op), names[s.regField & 7], Register(2, s.rmField));
  return 2;
}

int FmtPushPopFsGs(DecodeContext& c, Operands& out, size_t op) {
  out << SegmentNames[(c.Byte(op) & 8) ? 5 : 4];
  return 1;
}

int FmtBitTestReg(DecodeContext& c, Operands& out, size_t op) {
  DecoderState& s = c.state;
  const int length = FormatRm(c, s.scratchB, op, true);
  SetText(s.scratchA, Register(SizeClass(s, true), s.regField));
  PutOrdered(out, BitD(c, op), s.scratchB, s.scratchA);
  return length;
}

int FmtBitTestImm(DecodeContext& c, Operands& out, size_t op) {
  return RmImmCommon(c, out, op, false, true);
}

int FmtSystemGroup(DecodeContext& c, Operands& out, size_t op) {
  DecoderState& s = c.state;
  const uint16_t saved = s.operandSize;
  s.operandSize = 16;
  const int length = FormatRm(c, s.scratchB, op, true);
  s.operandSize = saved;
  out << s.scratchB;
  return length;
}

int FmtLarLsl(DecodeContext& c, Operands& out, size_t op) {
  DecoderState& s = c.state;
  const int length = FormatRm(c, s.scratchB, op, true);
  out << Register(SizeClass(s, true), s.regField) << "," << s.scratchB;
  return length;
}

int FmtMoveExtend(DecodeContext& c, Operands& out, size_t op) {
  DecoderState& s = c.state;
  const bool w = BitW(c, op);
  SetText(s.scratchA, Register(SizeClass(s, true), s.regField));
  const uint16_t saved = s.operandSize;
  s.operandSize = 16;
  if (s.modField < 3) SetText(s.scratchB, w ? MarkWord : MarkByte);
  const int length = FormatRm(c, s.scratchB, op, w);
  s.operandSize = saved;
  out << s.scratchA << "," << s.scratchB;
  return length;
}

int FmtSetByte(DecodeContext& c, Operands& out, size_t op) {
  const int length = FormatRm(c, c.state.scratchB, op, false);
  out << c.state.scratchB;
  return length;
}

int FmtDoubleShift(DecodeContext& c, Operands& out, size_t op) {
  DecoderState& s = c.state;
  const int length = FormatRm(c, s.scratchB, op, true);
  out << s.scratchB << "," << Register(SizeClass(s, true), s.regField) << ",";
  if (BitW(c, op)) {
    out << "cl";
    return length;
  }
  AddHex(s.scratchA, c.Byte(op + length), 2);
  out << s.scratchA;
  return length + 1;
}

int FmtArpl(DecodeContext& c, Operands& out, size_t op) {
  DecoderState& s = c.state;
  const uint16_t saved = s.operandSize;
  s.operandSize = 16;
  const int length = FormatRm(c, s.scratchB, op, true);
  s.operandSize = saved;
  out << s.scratchB << "," << Register(1, s.regField);
  return length;
}

using Formatter = int (*)(DecodeContext&, Operands&, size_t);

using FormatterTable = std::array<Formatter, FormatterCount>;

// The formatter of every operand form that has one, indexed by the form.
constexpr FormatterTable BuildFormatters() {
  FormatterTable t{};
  t[static_cast<int>(OperandForm::NoOperands)] = FmtNoOperands;
  t[static_cast<int>(OperandForm::RegRm)] = FmtRegRm;
  t[static_cast<int>(OperandForm::AccImm)] = FmtAccImm;
  t[static_cast<int>(OperandForm::SegReg)] = FmtSegReg;
  t[static_cast<int>(OperandForm::RegLow3)] = FmtRegLow3;
  t[static_cast<int>(OperandForm::RegMem)] = FmtRegMem;
  t[static_cast<int>(OperandForm::Arpl)] = FmtArpl;
  t[static_cast<int>(OperandForm::Imm16or32)] = FmtImm16or32;
  t[static_cast<int>(OperandForm::ImulImm)] = FmtImulImm;
  t[static_cast<int>(OperandForm::Imm8Hex)] = FmtImm8Hex;
  t[static_cast<int>(OperandForm::ShortBranch)] = FmtShortBranch;
  t[static_cast<int>(OperandForm::GroupImm)] = FmtGroupImm;
  t[static_cast<int>(OperandForm::MovSeg)] = FmtMovSeg;
  t[static_cast<int>(OperandForm::RmOnly)] = FmtRmOnly;
  t[static_cast<int>(OperandForm::XchgAcc)] = FmtXchgAcc;
  t[static_cast<int>(OperandForm::FarPointer)] = FmtFarPointer;
  t[static_cast<int>(OperandForm::AccMoffs)] = FmtAccMoffs;
  t[static_cast<int>(OperandForm::RegImm)] = FmtRegImm;
  t[static_cast<int>(OperandForm::RmImm8)] = FmtRmImm8;
  t[static_cast<int>(OperandForm::RmImm)] = FmtRmImm;
  t[static_cast<int>(OperandForm::EnterFrame)] = FmtEnterFrame;
  t[static_cast<int>(OperandForm::RmShift)] = FmtRmShift;
  t[static_cast<int>(OperandForm::Escape)] = FmtEscape;
  t[static_cast<int>(OperandForm::AccPort)] = FmtAccPort;
  t[static_cast<int>(OperandForm::NearBranch)] = FmtNearBranch;
  t[static_cast<int>(OperandForm::AccDx)] = FmtAccDx;
  t[static_cast<int>(OperandForm::SystemGroup)] = FmtSystemGroup;
  t[static_cast<int>(OperandForm::LarLsl)] = FmtLarLsl;
  t[static_cast<int>(OperandForm::MovSpecial)] = FmtMovSpecial;
  t[static_cast<int>(OperandForm::SetByte)] = FmtSetByte;
  t[static_cast<int>(OperandForm::PushPopFsGs)] = FmtPushPopFsGs;
  t[static_cast<int>(OperandForm::BitTestReg)] = FmtBitTestReg;
  t[static_cast<int>(OperandForm::DoubleShift)] = FmtDoubleShift;
  t[static_cast<int>(OperandForm::MoveExtend)] = FmtMoveExtend;
  t[static_cast<int>(OperandForm::BitTestImm)] = FmtBitTestImm;
  return t;
}

constexpr FormatterTable Formatters = BuildFormatters();

constexpr bool AllFormattersSet() {
  for (Formatter f : Formatters) {
    if (f == nullptr) return false;
  }
  return true;
}
static_assert(AllFormattersSet(), "every formatter form needs its formatter");

}  // namespace

int FormatOperands(DecodeContext& ctx, OperandForm form, size_t op) {
  const int index = static_cast<int>(form);
  Operands out{ctx.line};
  // Driver forms never reach here from the tables; treat them as no operands.
  if (index >= FormatterCount) return 1;
  return Formatters[static_cast<size_t>(index)](ctx, out, op);
}

}  // namespace zarn
