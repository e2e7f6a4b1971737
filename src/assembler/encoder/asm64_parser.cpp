// The 64-bit assembler's line parser. It reads the notation the Code view
// writes (hexadecimal numbers starting with a decimal digit, memory as
// bracket groups "[rax][rbx]*4[010]" with a size mark "b," "w," "d," "q,"
// ... before it) and the usual assembler spellings besides ("qword ptr",
// "[rax+rbx*4+10]").
#include <cstring>

#include "assembler/encoder/asm64_line.h"

namespace zarn::asm64 {

namespace {

constexpr int MaxText = 256;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsHex(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f'); }
bool IsWordChar(char c) { return IsDigit(c) || (c >= 'a' && c <= 'z') || c == '_'; }

struct Cursor {
  const char* p;

  void SkipSpaces() {
    while (*p == ' ' || *p == '\t') ++p;
  }
  // The word at the cursor (letters, digits), without moving.
  int WordLength() const {
    int n = 0;
    while (IsWordChar(p[n])) ++n;
    return n;
  }
  // Consumes `word` when it stands at the cursor as a whole word.
  bool TakeWord(const char* word) {
    const size_t n = std::strlen(word);
    if (std::strncmp(p, word, n) != 0 || IsWordChar(p[n])) return false;
    p += n;
    return true;
  }
};

// A number: a decimal digit, hexadecimal digits, an optional "h". Sets
// `digits` to the count of digits written. False when the text is no number
// or does not fit 64 bits.
bool ReadNumber(Cursor& c, uint64_t& value, int& digits) {
  if (!IsDigit(*c.p)) return false;
  value = 0;
  digits = 0;
  int significant = 0;
  while (IsHex(*c.p)) {
    const int d = IsDigit(*c.p) ? *c.p - '0' : *c.p - 'a' + 10;
    if (significant > 0 || d != 0) ++significant;
    if (significant > 16) return false;
    value = (value << 4) | static_cast<uint64_t>(d);
    ++digits;
    ++c.p;
  }
  if (*c.p == 'h') ++c.p;
  return !IsWordChar(*c.p) && digits <= 32;
}

// Sizes by mark letter ("q," before a memory operand) and by keyword.
struct SizeName {
  const char* name;
  uint8_t size;
};
constexpr SizeName SizeMarks[] = {{"b", 1},  {"w", 2},  {"d", 4},  {"p", 6},  {"f", 6}, {"q", 8},
                                  {"t", 10}, {"x", 16}, {"o", 16}, {"y", 32}, {"z", 64}};
constexpr SizeName SizeWords[] = {{"byte", 1},   {"word", 2},    {"dword", 4},    {"fword", 6},
                                  {"pword", 6},  {"qword", 8},   {"tbyte", 10},   {"tword", 10},
                                  {"oword", 16}, {"xmmword", 16}, {"ymmword", 32}, {"zmmword", 64}};

bool ReadSize(Cursor& c, uint8_t& size) {
  if (IsWordChar(c.p[0]) && !IsDigit(c.p[0]) && c.p[1] == ',') {
    for (const SizeName& m : SizeMarks) {
      if (c.p[0] == m.name[0]) {
        size = m.size;
        c.p += 2;
        return true;
      }
    }
    return false;
  }
  for (const SizeName& w : SizeWords) {
    Cursor t = c;
    if (!t.TakeWord(w.name)) continue;
    t.SkipSpaces();
    if (t.TakeWord("ptr")) t.SkipSpaces();
    size = w.size;
    c = t;
    return true;
  }
  return false;
}

// A register name at the cursor; consumed when it is one.
bool ReadRegister(Cursor& c, RegisterInfo& info) {
  const int n = c.WordLength();
  if (n == 0 || n > 8) return false;
  info = FindRegister(c.p, n);
  if (info.id == 0) return false;
  c.p += n;
  return true;
}

// "*1", "*2", "*4", "*8".
bool ReadScale(Cursor& c, uint8_t& scale) {
  if (c.p[0] != '*') return false;
  const char d = c.p[1];
  if (d != '1' && d != '2' && d != '4' && d != '8') return false;
  if (IsWordChar(c.p[2])) return false;
  scale = static_cast<uint8_t>(d - '0');
  c.p += 2;
  return true;
}

// A sum of signed numbers outside brackets ("5", "-05", "10+4").
bool ReadImmediate(Cursor& c, Operand& o) {
  int terms = 0;
  for (;;) {
    c.SkipSpaces();
    bool minus = false;
    if (*c.p == '-' || *c.p == '+') {
      minus = *c.p == '-';
      ++c.p;
      c.SkipSpaces();
    } else if (terms > 0) {
      break;
    }
    uint64_t v;
    int digits;
    if (!ReadNumber(c, v, digits)) return false;
    o.value = static_cast<int64_t>(static_cast<uint64_t>(o.value) + (minus ? 0 - v : v));
    if (terms == 0) {
      o.digits = static_cast<uint8_t>(digits);
      o.negative = minus;
    } else {
      o.digits = 0;
    }
    ++terms;
  }
  o.kind = OperandKind::Immediate;
  return true;
}

// One register inside brackets, with the scale written after it (inside or
// right after the closing bracket). A register after a displacement group
// that had no register before it is an index: the Code view writes an
// address without a base as its displacement first.
struct MemoryBuilder {
  Operand& o;
  bool displacementFirst = false;
  bool anyRegister = false;

  bool AddRegister(const RegisterInfo& r, uint8_t scale) {
    if (r.id == RipRegister()) {
      if (anyRegister || scale != 0) return false;
      o.ripBase = true;
      anyRegister = true;
      return true;
    }
    if (r.vector ? r.size < 16 : (r.size != 4 && r.size != 8)) return false;  // vector index (VSIB) or a general register
    if (o.ripBase) return false;
    const bool asIndex = scale != 0 || o.base != 0 || displacementFirst || r.vector;
    if (asIndex) {
      if (o.index != 0) {
        // "[rbx*4][rax]": the scaled one is the index, the other the base.
        if (o.base != 0 || scale != 0) return false;
        o.base = r.id;
      } else {
        o.index = r.id;
        o.scale = scale;
      }
    } else {
      o.base = r.id;
    }
    anyRegister = true;
    return true;
  }
};

bool ReadMemory(Cursor& c, Operand& o) {
  o.kind = OperandKind::Memory;
  MemoryBuilder m{o};
  int groups = 0;
  while (*c.p == '[') {
    ++c.p;
    ++groups;
    struct Pending {
      RegisterInfo r;
      uint8_t scale;
    } regs[2];
    int count = 0;
    bool numberInGroup = false;
    for (;;) {
      c.SkipSpaces();
      if (*c.p == ']') {
        ++c.p;
        break;
      }
      bool minus = false;
      if (*c.p == '+' || *c.p == '-') {
        minus = *c.p == '-';
        ++c.p;
        c.SkipSpaces();
      } else if (count > 0 || numberInGroup) {
        return false;  // two terms without a sign between them
      }
      RegisterInfo r;
      if (ReadRegister(c, r)) {
        if (minus || count == 2) return false;
        uint8_t scale = 0;
        ReadScale(c, scale);
        regs[count++] = {r, scale};
        continue;
      }
      uint64_t v;
      int digits;
      if (!ReadNumber(c, v, digits)) return false;
      o.value = static_cast<int64_t>(static_cast<uint64_t>(o.value) + (minus ? 0 - v : v));
      o.digits = static_cast<uint8_t>(digits);
      numberInGroup = true;
      if (!m.anyRegister && count == 0) m.displacementFirst = true;
    }
    if (count == 0 && !numberInGroup) return false;  // "[]"
    // "[rax]*4": a scale right after the bracket belongs to its last register.
    if (count > 0 && regs[count - 1].scale == 0) ReadScale(c, regs[count - 1].scale);
    for (int i = 0; i < count; ++i) {
      if (!m.AddRegister(regs[i].r, regs[i].scale)) return false;
    }
  }
  if (groups == 0) return false;
  if (o.index != 0 && o.scale == 0) o.scale = 1;
  return true;
}

bool ReadOperand(Cursor& c, Operand& o) {
  c.SkipSpaces();
  if (c.TakeWord("short")) {
    o.distance = Distance::Short;
  } else if (c.TakeWord("near")) {
    o.distance = Distance::Near;
  } else if (c.TakeWord("far")) {
    o.distance = Distance::Far;
  }
  c.SkipSpaces();
  if (o.distance != Distance::Any && c.TakeWord("ptr")) c.SkipSpaces();
  const bool sized = ReadSize(c, o.size);
  c.SkipSpaces();
  // A segment override: a segment register and ":".
  if (IsWordChar(c.p[0]) && IsWordChar(c.p[1]) && c.p[2] == ':') {
    RegisterInfo r = FindRegister(c.p, 2);
    if (!r.segment) return false;
    o.segment = r.id;
    c.p += 3;
    c.SkipSpaces();
  }
  if (*c.p == '[') return ReadMemory(c, o);
  if (sized || o.segment != 0) return false;
  if (IsDigit(*c.p) || *c.p == '-' || *c.p == '+') {
    if (!ReadImmediate(c, o)) return false;
    c.SkipSpaces();
    if (*c.p != ':') return true;
    // segment:offset
    ++c.p;
    Operand offset;
    if (!ReadImmediate(c, offset) || o.distance == Distance::Short) return false;
    o.kind = OperandKind::FarPointer;
    o.farSegment = static_cast<uint16_t>(o.value);
    o.value = offset.value;
    return true;
  }
  RegisterInfo r;
  if (o.distance == Distance::Any && !ReadRegister(c, r)) {
    // A word of hexadecimal digits that names no register is a number: the
    // Code view writes some immediates (ports, shuffle masks) without a
    // leading 0.
    const int n = c.WordLength();
    for (int i = 0; i < n; ++i)
      if (!IsHex(c.p[i])) return false;
    if (n == 0 || n > 16) return false;
    uint64_t v = 0;
    for (int i = 0; i < n; ++i) v = (v << 4) | static_cast<uint64_t>(IsDigit(c.p[i]) ? c.p[i] - '0' : c.p[i] - 'a' + 10);
    c.p += n;
    o.kind = OperandKind::Immediate;
    o.value = static_cast<int64_t>(v);
    o.digits = static_cast<uint8_t>(n);
    return true;
  }
  if (o.distance != Distance::Any) return false;
  o.kind = OperandKind::Register;
  o.reg = r.id;
  o.regSize = r.size;
  o.vectorReg = r.vector;
  return true;
}

}  // namespace

int ParseLine(const char* text, Line& line) {
  line = Line{};
  char lower[MaxText + 1];
  size_t n = 0;
  for (; text[n] != '\0'; ++n) {
    if (n == MaxText) return -1;
    const char ch = text[n];
    lower[n] = (ch >= 'A' && ch <= 'Z') ? static_cast<char>(ch + 0x20) : ch;
  }
  lower[n] = '\0';
  Cursor c{lower};
  for (;;) {
    c.SkipSpaces();
    const int w = c.WordLength();
    if (w == 0) {
      if (*c.p != '\0') return -1;
      return 0;  // prefixes alone (or nothing)
    }
    uint8_t bit = 0;
    if (c.TakeWord("lock")) {
      bit = PrefixLock;
    } else if (c.TakeWord("rep") || c.TakeWord("repe") || c.TakeWord("repz")) {
      bit = PrefixRep;
    } else if (c.TakeWord("repne") || c.TakeWord("repnz")) {
      bit = PrefixRepne;
    } else if (c.TakeWord("bnd")) {
      bit = PrefixBnd;
    } else if (c.TakeWord("notrack")) {
      bit = PrefixNotrack;
    } else if (c.TakeWord("xacquire")) {
      bit = PrefixXacquire;
    } else if (c.TakeWord("xrelease")) {
      bit = PrefixXrelease;
    }
    if (bit != 0) {
      if (line.prefixes & bit) return -1;
      line.prefixes |= bit;
      continue;
    }
    if (w >= MnemonicRoom) return -1;
    std::memcpy(line.mnemonic, c.p, static_cast<size_t>(w));
    c.p += w;
    break;
  }
  c.SkipSpaces();
  if (*c.p == '\0') return 0;
  for (;;) {
    if (line.count == MaxOperands) return -1;
    if (!ReadOperand(c, line.operands[line.count])) return -1;
    ++line.count;
    c.SkipSpaces();
    if (*c.p == '\0') return 0;
    if (*c.p != ',') return -1;
    ++c.p;
  }
}

}  // namespace zarn::asm64
