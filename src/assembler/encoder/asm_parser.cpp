// The assembler's line parser: repeat prefix, mnemonic word and up to three
// operands, read with a small tokenizer over the lower-cased line.
#include <cstring>

#include "assembler/encoder/asm_internal.h"
#include "assembler/encoder/assembler.h"
#include "console/text_util.h"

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

// Tried in this order; the first text that is a prefix of the input wins, so
// "esi" and "esp" come before "es", and "cs:" before "cs".
constexpr FixedText FixedTexts[] = {
    {",", 1, Tok::Comma, 0},
    {":", 1, Tok::Colon, 0},
    {"[", 1, Tok::Open, 0},
    {"]", 1, Tok::Close, 0},
    {" ", 1, Tok::Space, 0},
    {"*2", 2, Tok::Scale, 1},
    {"*4", 2, Tok::Scale, 2},
    {"*8", 2, Tok::Scale, 3},
    {"eax", 3, Tok::Reg32, 0},
    {"ebx", 3, Tok::Reg32, 3},
    {"ecx", 3, Tok::Reg32, 1},
    {"edx", 3, Tok::Reg32, 2},
    {"edi", 3, Tok::Reg32, 7},
    {"esi", 3, Tok::Reg32, 6},
    {"ebp", 3, Tok::Reg32, 5},
    {"esp", 3, Tok::Reg32, 4},
    {"ax", 2, Tok::Reg16, 0},
    {"bx", 2, Tok::Reg16, 3},
    {"cx", 2, Tok::Reg16, 1},
    {"dx", 2, Tok::Reg16, 2},
    {"di", 2, Tok::Reg16, 7},
    {"si", 2, Tok::Reg16, 6},
    {"bp", 2, Tok::Reg16, 5},
    {"sp", 2, Tok::Reg16, 4},
    {"al", 2, Tok::Reg8, 0},
    {"ah", 2, Tok::Reg8, 4},
    {"bl", 2, Tok::Reg8, 3},
    {"bh", 2, Tok::Reg8, 7},
    {"cl", 2, Tok::Reg8, 1},
    {"ch", 2, Tok::Reg8, 5},
    {"dl", 2, Tok::Reg8, 2},
    {"dh", 2, Tok::Reg8, 6},
    {"cs:", 3, Tok::SegOverride, 0x2E},
    {"ds:", 3, Tok::SegOverride, 0x3E},
    {"es:", 3, Tok::SegOverride, 0x26},
    {"ss:", 3, Tok::SegOverride, 0x36},
    {"fs:", 3, Tok::SegOverride, 0x64},
    {"gs:", 3, Tok::SegOverride, 0x65},
    {"cs", 2, Tok::SegReg, 1},
    {"ds", 2, Tok::SegReg, 3},
    {"es", 2, Tok::SegReg, 0},
    {"ss", 2, Tok::SegReg, 2},
    {"fs", 2, Tok::SegReg, 4},
    {"gs", 2, Tok::SegReg, 5},
    {"b,", 2, Tok::Size, 1},
    {"byte ptr", 8, Tok::Size, 1},
    {"w,", 2, Tok::Size, 2},
    {"word ptr", 8, Tok::Size, 2},
    {"d,", 2, Tok::Size, 4},
    {"dword ptr", 9, Tok::Size, 4},
    {"short", 5, Tok::Size, 5},
    {"p,", 2, Tok::Size, 6},
    {"pword ptr", 9, Tok::Size, 6},
    {"cr0", 3, Tok::Cr, 0},
    {"cr2", 3, Tok::Cr, 2},
    {"cr3", 3, Tok::Cr, 3},
    {"dr0", 3, Tok::Dr, 0},
    {"dr1", 3, Tok::Dr, 1},
    {"dr2", 3, Tok::Dr, 2},
    {"dr3", 3, Tok::Dr, 3},
    {"dr6", 3, Tok::Dr, 6},
    {"dr7", 3, Tok::Dr, 7},
    {"tr6", 3, Tok::Tr, 6},
    {"tr7", 3, Tok::Tr, 7},
};

constexpr uint8_t SizeShort = 5;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

uint32_t Magnitude(uint32_t v) { return (v & 0x80000000u) ? 0u - v : v; }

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
  for (const FixedText& f : FixedTexts) {
    if (StartsWith(p, f.text, f.length)) {
      p += f.length;
      return {f.type, f.value};
    }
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
  if (op.kind & ~OPK_MEM) return false;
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
      if (op.kind & ~OPK_MEM) return false;
      if (Magnitude(t.value) > 0xFFFF) {
        // A displacement beyond 16 bits needs 32-bit addressing, which a
        // 16-bit base or index register already written cannot have.
        if (op.addrSize == 16) return false;
        op.addrSize = 32;
      }
      op.displacement += t.value;
      op.addr16 |= Addr16Disp;
      op.kind |= OPK_MEM;
      last = LastItem::Number;
      return true;
    case Tok::Reg16: {
      uint8_t bits = Addr16Bits(t.value);
      if (bits == 0) return false;
      if (previous != Tok::Open && previous != Tok::Plus && previous != Tok::Space) return false;
      if (op.kind & ~OPK_MEM) return false;
      if (op.addrSize == 32) return false;
      if (op.addr16 & bits & (Addr16BaseClass | Addr16IndexClass)) return false;
      op.addr16 |= bits;
      op.kind |= OPK_MEM;
      op.addrSize = 16;
      return true;
    }
    case Tok::Reg32:
      if (op.kind & ~OPK_MEM) return false;
      if (op.addrSize == 16) return false;
      op.kind |= OPK_MEM;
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
    op.kind |= t.value == SizeShort ? OPK_IMM : OPK_MEM;
  }
  p = SkipBlank(p);
  if (*p == '\0') return OperandEnd::LineEnd;
  q = p;
  t = NextToken(q);
  if (t.type == Tok::SegOverride) {
    p = q;
    op.segmentPrefix = static_cast<uint8_t>(t.value);
    op.kind |= OPK_MEM;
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
        if (op.kind & ~OPK_IMM) return OperandEnd::Fail;
        op.kind = OPK_IMM;
        op.immediate += t.value;
        break;
      case Tok::Colon:
        if (previous != Tok::Number) return OperandEnd::Fail;
        op.kind |= OPK_FAR;
        return OperandEnd::Next;
      case Tok::Reg32:
      case Tok::Reg16:
      case Tok::Reg8:
        if (op.kind) return OperandEnd::Fail;
        op.kind = OPK_REG;
        op.reg = static_cast<uint8_t>(t.value);
        op.size = t.type == Tok::Reg32 ? 4 : t.type == Tok::Reg16 ? 2 : 1;
        break;
      case Tok::SegReg:
        if (op.kind) return OperandEnd::Fail;
        op.kind = OPK_SREG;
        op.segReg = static_cast<uint8_t>(t.value);
        op.size = 2;
        break;
      case Tok::Cr:
      case Tok::Dr:
      case Tok::Tr:
        if (op.kind) return OperandEnd::Fail;
        op.kind = t.type == Tok::Cr ? OPK_CR : t.type == Tok::Dr ? OPK_DR : OPK_TR;
        op.reg = static_cast<uint8_t>(t.value);
        op.size = 4;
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

int MatchRepeatPrefix(const char* p, uint16_t& bits) {
  bits = 0;
  if (p[0] != 'r' || p[1] != 'e' || p[2] != 'p') return 0;
  char c = p[3];
  if (c == '\0') {
    bits = 3;
    return 3;
  }
  if (c == ' ' || c == 'e' || c == 'z') {
    bits = 3;
    return 4;
  }
  if (c == 'n' && (p[4] == 'e' || p[4] == 'z')) {
    bits = 2;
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
  uint16_t repeat = 0;
  int taken = asm_detail::MatchRepeatPrefix(p, repeat);
  if (taken < 0) return AsmInvalidOperand;
  p += taken;
  operands[0].kind = repeat;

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
  switch (code) {
    case AsmInvalidOperand:
      return "Invalid operand";
    case AsmIllegalInstruction:
      return "Illegal instruction";
    case AsmJumpOutOfRange:
      return "Jump out of range";
    case AsmSizeMismatch:
      return "Operand size do not match or missing";
    default:
      return "";
  }
}

}  // namespace zarn
