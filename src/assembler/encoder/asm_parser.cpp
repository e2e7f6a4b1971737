// The assembler's line parser: repeat prefix, mnemonic word and up to three
// operands, read with a small tokenizer over the lower-cased line.
#include <cstring>

#include "assembler/encoder/asm_internal.h"
#include "assembler/encoder/assembler.h"
#include "codeview/disasm/registers.h"
#include "console/text_util.h"
#include "util/magnitude.h"

namespace zarn {

namespace {

enum class Tok : uint8_t {
  End,
  Comma,
  Colon,
  Open,
  Close,
  Space,
  Scale,
  Reg32,
  Reg16,
  Reg8,
  SegOverride,
  SegReg,
  Size,
  Cr,
  Dr,
  Tr,
  Plus,
  Minus,
  Number,
  Bad,
};

struct Token {
  Tok type;
  uint32_t value;  // register number, scale code, size, prefix byte or number
};

struct FixedText {
  const char* text;
  uint8_t length;
  Tok type;
  uint8_t value;
};

// Punctuation and scales, tried first.
constexpr FixedText Punctuation[] = {
    {",", 1, Tok::Comma, 0}, {":", 1, Tok::Colon, 0}, {"[", 1, Tok::Open, 0},  {"]", 1, Tok::Close, 0},
    {" ", 1, Tok::Space, 0}, {"*2", 2, Tok::Scale, 1}, {"*4", 2, Tok::Scale, 2}, {"*8", 2, Tok::Scale, 3},
};

// Size keywords, tried after the registers.
constexpr FixedText SizeKeywords[] = {
    {"b,", 2, Tok::Size, AsmSizeByte},         {"byte ptr", 8, Tok::Size, AsmSizeByte},
    {"w,", 2, Tok::Size, AsmSizeWord},         {"word ptr", 8, Tok::Size, AsmSizeWord},
    {"d,", 2, Tok::Size, AsmSizeDword},        {"dword ptr", 9, Tok::Size, AsmSizeDword},
    {"short", 5, Tok::Size, AsmSizeShort},     {"p,", 2, Tok::Size, AsmSizePword},
    {"pword ptr", 9, Tok::Size, AsmSizePword},
};

// The register names come from the register table, class by class in this
// order, so that a longer name wins over a shorter one it begins with ("esi"
// over "es"); a segment register followed by ":" is an override.
struct RegisterToken {
  RegisterClass cls;
  Tok type;
};
constexpr RegisterToken RegisterTokens[] = {
    {RegisterClass::Dword, Tok::Reg32},  {RegisterClass::Word, Tok::Reg16},   {RegisterClass::Byte, Tok::Reg8},
    {RegisterClass::Segment, Tok::SegReg}, {RegisterClass::Control, Tok::Cr}, {RegisterClass::Debug, Tok::Dr},
    {RegisterClass::Test, Tok::Tr},
};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Whether `text` (of `length` characters) starts `p`; stops at the first
// difference, so it never looks past the line's terminator.
bool StartsWith(const char* p, const char* text, int length) {
  for (int i = 0; i < length; ++i)
    if (p[i] != text[i]) return false;
  return true;
}

// A hexadecimal number: a digit or sign, then at most ten hexadecimal digits,
// then an optional "h". Converted like an unsigned 32-bit strtoul in base 16:
// a minus sign negates modulo 2^32, a value too large becomes FFFFFFFFh.
Token ReadNumber(const char*& p) {
  bool negative = false;
  uint64_t value = 0;
  if (*p == '+' || *p == '-') {
    negative = *p == '-';
  } else {
    value = static_cast<uint64_t>(*p - '0');
  }
  ++p;
  int count = 0;
  for (int digit = HexDigitValue(*p); digit >= 0; digit = HexDigitValue(*p)) {
    if (++count > 10) return {Tok::Bad, 0};
    value = value * 16 + static_cast<uint64_t>(digit);  // at most 44 bits
    ++p;
  }
  if (*p == 'h') ++p;
  uint32_t result;
  if (value > 0xFFFFFFFFu)
    result = 0xFFFFFFFFu;
  else
    result = negative ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
  return {Tok::Number, result};
}

// The fixed text of `table` that starts `p`, if any.
template <size_t N>
bool MatchFixed(const char*& p, const FixedText (&table)[N], Token& t) {
  for (const FixedText& f : table) {
    if (StartsWith(p, f.text, f.length)) {
      p += f.length;
      t = {f.type, f.value};
      return true;
    }
  }
  return false;
}

// The register named at `p`, if any (names marked "?" name none).
bool MatchRegister(const char*& p, const RegisterToken& r, Token& t) {
  for (int n = 0; n < RegisterClassSize; ++n) {
    const Register reg{r.cls, static_cast<uint8_t>(n)};
    if (!IsNamedRegister(reg)) continue;
    const ShortText& name = RegisterName(reg);
    if (!StartsWith(p, name.text, name.length)) continue;
    p += name.length;
    if (r.type == Tok::SegReg && *p == ':') {
      ++p;
      t = {Tok::SegOverride, SegmentPrefixBytes[n]};
    } else {
      t = {r.type, static_cast<uint32_t>(n)};
    }
    return true;
  }
  return false;
}

// The token at `p`; advances `p` past it (not at the end of the line).
Token NextToken(const char*& p) {
  char c = *p;
  if (c == '\0') return {Tok::End, 0};
  if (c == '+' || c == '-') {
    if (IsDigit(p[1])) return ReadNumber(p);
    ++p;
    return {c == '+' ? Tok::Plus : Tok::Minus, 0};
  }
  if (IsDigit(c)) return ReadNumber(p);
  Token t{Tok::Bad, 0};
  if (MatchFixed(p, Punctuation, t)) return t;
  for (const RegisterToken& r : RegisterTokens) {
    if (r.cls == RegisterClass::Control && MatchFixed(p, SizeKeywords, t)) return t;  // between segments and cr0
    if (MatchRegister(p, r, t)) return t;
  }
  ++p;
  return {Tok::Bad, 0};
}

const char* SkipBlank(const char* p) {
  while (*p == ' ') ++p;
  return p;
}

enum class OperandEnd { Fail, LineEnd, Next };

// What the scale rule looks back at: the most recent 32-bit register or
// number of the memory operand.
enum class LastItem { None, Register, Esp, Number };

// Whether nothing but an operand of kind `k` has been written for `op` so far
// (a repeat prefix or a far address counts as something else).
bool HoldsOnly(const AsmOperand& op, AsmOperandKind k) {
  return !op.far && op.repeat == AsmRepeat::None && (op.kind == AsmOperandKind::None || op.kind == k);
}

// Marks `op` as a memory operand; after "short" it becomes a mixture.
void MakeMemory(AsmOperand& op) {
  const bool memory = op.kind == AsmOperandKind::None || op.kind == AsmOperandKind::Memory;
  op.kind = memory ? AsmOperandKind::Memory : AsmOperandKind::Mixed;
}

uint8_t Addr16Bits(uint32_t reg) {
  switch (reg) {
    case 3:
      return Addr16Bx | Addr16BaseClass;
    case 5:
      return Addr16Bp | Addr16BaseClass;
    case 6:
      return Addr16Si | Addr16IndexClass;
    case 7:
      return Addr16Di | Addr16IndexClass;
    default:
      return 0;
  }
}

// Applies "*2", "*4" or "*8" to the most recent 32-bit register.
bool ApplyScale(AsmOperand& op, uint32_t code, LastItem last) {
  if (!HoldsOnly(op, AsmOperandKind::Memory)) return false;
  if (op.addrSize != 32 || (op.sibFlags & SibScale) || last != LastItem::Register) return false;
  op.sibFlags |= static_cast<uint8_t>(code) | SibScale;
  // A scale read before any index belongs to the base register; the encoder
  // moves that register into the index place.
  if (!(op.sibFlags & SibIndex)) op.sibFlags |= SibScaleFirst;
  return true;
}

// One token inside brackets.
bool BracketToken(AsmOperand& op, const Token& t, Tok previous, LastItem& last) {
  switch (t.type) {
    case Tok::Plus:
    case Tok::Space:
      return true;
    case Tok::Number:
      if (!HoldsOnly(op, AsmOperandKind::Memory)) return false;
      if (Magnitude(t.value) > 0xFFFF) {
        // A displacement beyond 16 bits needs 32-bit addressing, which a
        // 16-bit base or index register already written cannot have.
        if (op.addrSize == 16) return false;
        op.addrSize = 32;
      }
      op.displacement += t.value;
      op.addr16 |= Addr16Disp;
      MakeMemory(op);
      last = LastItem::Number;
      return true;
    case Tok::Reg16: {
      uint8_t bits = Addr16Bits(t.value);
      if (bits == 0) return false;
      if (previous != Tok::Open && previous != Tok::Plus && previous != Tok::Space) return false;
      if (!HoldsOnly(op, AsmOperandKind::Memory)) return false;
      if (op.addrSize == 32) return false;
      if (op.addr16 & bits & (Addr16BaseClass | Addr16IndexClass)) return false;
      op.addr16 |= bits;
      MakeMemory(op);
      op.addrSize = 16;
      return true;
    }
    case Tok::Reg32:
      if (!HoldsOnly(op, AsmOperandKind::Memory)) return false;
      if (op.addrSize == 16) return false;
      MakeMemory(op);
      op.addrSize = 32;
      if (!(op.sibFlags & SibBase)) {
        op.reg = static_cast<uint8_t>(t.value);
        op.sibFlags |= SibBase;
      } else if (!(op.sibFlags & SibIndex)) {
        op.indexReg = static_cast<uint8_t>(t.value);
        op.sibFlags |= SibIndex;
      } else {
        return false;
      }
      last = t.value == 4 ? LastItem::Esp : LastItem::Register;
      return true;
    case Tok::Scale:
      return ApplyScale(op, t.value, last);
    default:
      return false;
  }
}

// One operand, from the current position up to its comma, the colon of a far
// address, or the end of the line.
OperandEnd ParseOperand(const char*& p, AsmOperand& op) {
  p = SkipBlank(p);
  if (*p == '\0') return OperandEnd::LineEnd;
  const char* q = p;
  Token t = NextToken(q);
  if (t.type == Tok::Size) {
    p = q;
    op.size = static_cast<uint8_t>(t.value);
    op.kind = t.value == AsmSizeShort ? AsmOperandKind::Immediate : AsmOperandKind::Memory;
  }
  p = SkipBlank(p);
  if (*p == '\0') return OperandEnd::LineEnd;
  q = p;
  t = NextToken(q);
  if (t.type == Tok::SegOverride) {
    p = q;
    op.segmentPrefix = static_cast<uint8_t>(t.value);
    MakeMemory(op);
  }

  bool inBracket = false;
  Tok previous = Tok::End;
  LastItem last = LastItem::None;
  for (;; previous = t.type) {
    t = NextToken(p);
    if (inBracket) {
      if (t.type == Tok::Close) {
        inBracket = false;
      } else if (!BracketToken(op, t, previous, last)) {
        return OperandEnd::Fail;
      }
      continue;
    }
    switch (t.type) {
      case Tok::End:
        return OperandEnd::LineEnd;
      case Tok::Comma:
        return OperandEnd::Next;
      case Tok::Space:
        break;
      case Tok::Open:
        inBracket = true;
        break;
      case Tok::Number:
        if (!HoldsOnly(op, AsmOperandKind::Immediate)) return OperandEnd::Fail;
        op.kind = AsmOperandKind::Immediate;
        op.immediate += t.value;
        break;
      case Tok::Colon:
        if (previous != Tok::Number) return OperandEnd::Fail;
        op.far = true;
        return OperandEnd::Next;
      case Tok::Reg32:
      case Tok::Reg16:
      case Tok::Reg8:
        if (op.Given()) return OperandEnd::Fail;
        op.kind = AsmOperandKind::Register;
        op.reg = static_cast<uint8_t>(t.value);
        op.size = t.type == Tok::Reg32 ? AsmSizeDword : t.type == Tok::Reg16 ? AsmSizeWord : AsmSizeByte;
        break;
      case Tok::SegReg:
        if (op.Given()) return OperandEnd::Fail;
        op.kind = AsmOperandKind::SegmentRegister;
        op.segReg = static_cast<uint8_t>(t.value);
        op.size = AsmSizeWord;
        break;
      case Tok::Cr:
      case Tok::Dr:
      case Tok::Tr:
        if (op.Given()) return OperandEnd::Fail;
        op.kind = t.type == Tok::Cr   ? AsmOperandKind::ControlRegister
                  : t.type == Tok::Dr ? AsmOperandKind::DebugRegister
                                      : AsmOperandKind::TestRegister;
        op.reg = static_cast<uint8_t>(t.value);
        op.size = AsmSizeDword;
        break;
      case Tok::Scale:
        // The disassembler writes a scaled index as "[eax][ebx]*4": a scale
        // right after a closing bracket applies to the register just read.
        if (previous != Tok::Close || !ApplyScale(op, t.value, last)) return OperandEnd::Fail;
        break;
      default:
        return OperandEnd::Fail;
    }
  }
}

}  // namespace

namespace asm_detail {

int MatchRepeatPrefix(const char* p, AsmRepeat& repeat) {
  repeat = AsmRepeat::None;
  if (p[0] != 'r' || p[1] != 'e' || p[2] != 'p') return 0;
  char c = p[3];
  if (c == '\0') {
    repeat = AsmRepeat::Rep;
    return 3;
  }
  if (c == ' ' || c == 'e' || c == 'z') {
    repeat = AsmRepeat::Rep;
    return 4;
  }
  if (c == 'n' && (p[4] == 'e' || p[4] == 'z')) {
    repeat = AsmRepeat::Repne;
    return 5;
  }
  return -1;
}

}  // namespace asm_detail

int ParseAsmLine(char* line, AsmOperand operands[3]) {
  for (int i = 0; i < 3; ++i) operands[i] = AsmOperand{};
  for (char* s = line; *s; ++s)
    if (*s >= 'A' && *s <= 'Z') *s = static_cast<char>(*s - 'A' + 'a');

  const char* p = SkipBlank(line);
  AsmRepeat repeat;
  int taken = asm_detail::MatchRepeatPrefix(p, repeat);
  if (taken < 0) return AsmInvalidOperand;
  p += taken;
  operands[0].repeat = repeat;

  // The mnemonic word; EncodeInstruction looks it up.
  p = SkipBlank(p);
  while (*p != '\0' && *p != ' ') ++p;

  for (int i = 0; i < 3; ++i) {
    switch (ParseOperand(p, operands[i])) {
      case OperandEnd::Fail:
        return AsmInvalidOperand;
      case OperandEnd::LineEnd:
        return 0;
      case OperandEnd::Next:
        break;
    }
  }
  // The third operand ended with a comma or a colon: a fourth would follow.
  return AsmInvalidOperand;
}

const char* AsmErrorMessage(int code) {
  if (code < static_cast<int>(AsmError::SizeMismatch) || code >= 0) return "";
  switch (static_cast<AsmError>(code)) {
    case AsmError::InvalidOperand:
      return "Invalid operand";
    case AsmError::IllegalInstruction:
      return "Illegal instruction";
    case AsmError::JumpOutOfRange:
      return "Jump out of range";
    case AsmError::SizeMismatch:
      return "Operand size do not match or missing";
    default:
      return "";
  }
}

}  // namespace zarn
