// Writing the text of a line: the mnemonic field and the operand writers,
// shared by FormatInstruction (a record's text) and DecodeInstruction, which
// writes each operand as soon as the decoder has read it (disasm.cpp).
//
// Notation: the mnemonic padded to 7 characters; lower-case registers; memory
// as bracket groups ("[bx][si]" then a displacement group); numbers in
// upper-case hexadecimal, immediates starting with the digit 0; a size mark
// "b," "w," "d," or "p," before a memory operand whose size the other
// operands do not give; branch targets as 8-digit file offsets plus the base
// offset; operands separated by commas.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#include "codeview/disasm/disasm.h"
#include "util/hex_digits.h"

#define ZARN_INLINE inline __attribute__((always_inline))

namespace zarn::line_text {

constexpr int MnemonicFieldWidth = DisasmOperandColumn - DisasmMnemonicColumn;
constexpr int LastColumn = DisasmLineSize - 1;  // stays NUL

// Register names in brackets ("[eax]", "[bx]"), for base and index registers;
// empty for none, so that a missing index costs no branch.
struct BracketedNameTable {
  ShortText names[static_cast<int>(RegisterClass::Count)][RegisterClassSize];
  constexpr BracketedNameTable() : names() {
    for (int cls = 1; cls < static_cast<int>(RegisterClass::Count); ++cls) {  // none stays empty
      for (int n = 0; n < RegisterClassSize; ++n) {
        const ShortText& name = RegisterNames[cls][n];
        ShortText& b = names[cls][n];
        b.text[b.length++] = '[';
        for (int i = 0; i < name.length && b.length < 6; ++i) b.text[b.length++] = name.text[i];
        b.text[b.length++] = ']';
      }
    }
  }
  const ShortText& operator[](Register r) const {
    return names[static_cast<int>(r.cls)][r.number & (RegisterClassSize - 1)];
  }
};
inline constexpr BracketedNameTable Bracketed{};

// What precedes the address of a memory operand: its size mark ("b," "w,"
// "d," "p,", by size in bytes) and its segment override ("es:" ..., by segment
// register number; none last), both from one table.
constexpr int MarkedSizes = 7;
struct MemoryPrefixTable {
  ShortText texts[MarkedSizes][RegisterClassSize + 1];
  constexpr MemoryPrefixTable() : texts() {
    constexpr const char* Marks[MarkedSizes] = {"", "b,", "w,", "", "d,", "", "p,"};
    for (int size = 0; size < MarkedSizes; ++size) {
      for (int n = 0; n <= RegisterClassSize; ++n) {
        ShortText& t = texts[size][n];
        for (const char* m = Marks[size]; *m != '\0'; ++m) t.text[t.length++] = *m;
        if (n == RegisterClassSize) continue;
        const ShortText& name = RegisterNames[static_cast<int>(RegisterClass::Segment)][n];
        for (int i = 0; i < name.length; ++i) t.text[t.length++] = name.text[i];
        t.text[t.length++] = ':';
      }
    }
  }
  const ShortText& operator()(const Operand& o) const {
    const Register segment = o.memory.segment;
    return texts[(o.size < MarkedSizes ? o.size : 0) * static_cast<int>(o.sizeShown)]
                [segment.IsNone() ? RegisterClassSize : segment.number & (RegisterClassSize - 1)];
  }
};
inline constexpr MemoryPrefixTable MemoryPrefix{};

// An index register with its scale ("[eax]*4"), by register and scale factor
// 1, 2, 4, 8; empty for none.
struct IndexTable {
  ShortText texts[static_cast<int>(RegisterClass::Count)][RegisterClassSize][4];
  constexpr IndexTable() : texts() {
    for (int cls = 1; cls < static_cast<int>(RegisterClass::Count); ++cls) {
      for (int n = 0; n < RegisterClassSize; ++n) {
        for (int s = 0; s < 4; ++s) {
          const ShortText& b = Bracketed.names[cls][n];
          ShortText& t = texts[cls][n][s];
          t = b;
          if (s > 0 && t.length <= 5) {
            t.text[t.length++] = '*';
            t.text[t.length++] = static_cast<char>('0' + (1 << s));
          }
        }
      }
    }
  }
  const ShortText& operator()(const MemoryOperand& m) const {
    return texts[static_cast<int>(m.index.cls)][m.index.number & (RegisterClassSize - 1)]
                [std::countr_zero(static_cast<unsigned>(m.scale)) & 3];
  }
};
inline constexpr IndexTable IndexTexts{};

// Writer for the text of a line. The line is NUL from the column on, so
// every piece goes in as one block copy (its text, then NULs); near the end
// of the line the text is cut before the last column, which stays NUL.
struct Writer {
  char* text;
  int column;

  ZARN_INLINE void Put(const char* s, int n, int block) {
    if (column + block <= LastColumn) [[likely]] {
      std::memcpy(text + column, s, static_cast<size_t>(block));
      column += n;
      return;
    }
    PutCut(s, n);
  }
  // Character by character, cut before the last column.
  void PutCut(const char* s, int n) {
    for (int i = 0; i < n && s[i] != '\0' && column < LastColumn; ++i) text[column++] = s[i];
  }
  ZARN_INLINE Writer& operator<<(const ShortText& t) {
    Put(t.text, t.length, sizeof t.text);
    return *this;
  }
  template <size_t N>
  ZARN_INLINE Writer& operator<<(const char (&s)[N]) {
    Put(s, static_cast<int>(N) - 1, static_cast<int>(N) - 1);
    return *this;
  }
  // The last `digits` (1 to 8) hexadecimal digits of `value`, written as one
  // block of 8 whose bytes after the digits are NUL.
  ZARN_INLINE void Hex(uint32_t value, int digits) {
    const uint64_t block = HexDigitsOf(value) >> (8 * (8 - digits));
    char chars[8];
    std::memcpy(chars, &block, 8);
    Put(chars, digits, 8);
  }
  // A text with its NUL.
  void Unpadded(const char* s) {
    while (*s != '\0' && column < LastColumn) text[column++] = *s++;
    text[column] = '\0';
  }
};

// The digit 0, 2n digits of the value, and, unless the text is meant for the
// assembler's input line, the n bytes as characters (most significant first)
// when every one of them is printable (0x20 or above).
ZARN_INLINE void PutNumber(Writer& w, uint32_t value, int n, const TextOptions& options) {
  w << "0";
  w.Hex(value, 2 * n);
  if (options.asmInputForm) return;
  // A byte below 0x20 has its top three bits clear; the bytes past the n are
  // made nonzero, then one test finds any zero byte among the rest.
  const uint32_t unused = n >= 4 ? 0 : 0xFFFFFFFFu << (8 * n);
  const uint32_t top = (value & 0xE0E0E0E0u) | unused;
  if (((top - 0x01010101u) & ~top & 0x80808080u) != 0) return;
  ShortText chars{};
  const uint32_t reversed = __builtin_bswap32(value) >> (8 * (4 - n));  // most significant byte first
  std::memcpy(chars.text, &reversed, 4);
  chars.length = static_cast<uint8_t>(n);
  w << "  ;\"" << chars << "\"";
}

ZARN_INLINE void PutImmediate(Writer& w, const Operand& o, const TextOptions& options) {
  const uint32_t value = static_cast<uint32_t>(o.value);
  switch (o.immediate) {
    case ImmediateForm::Number:
      PutNumber(w, value, o.size, options);
      return;
    case ImmediateForm::SignedByte: {
      const uint8_t b = static_cast<uint8_t>(value);
      const bool negative = b >= 0x80;
      w.Put("-", negative ? 1 : 0, 1);
      PutNumber(w, negative ? 0x100u - b : b, 1, options);
      return;
    }
    case ImmediateForm::Digits:
      w.Hex(value, 2 * o.size);
      return;
    case ImmediateForm::Bare: {
      // The digits from the first one that is not 0 (at least one).
      const int digits = value == 0 ? 1 : 8 - __builtin_clz(value) / 4;
      w.Hex(value, digits);
      return;
    }
    case ImmediateForm::Signed: {  // 64-bit code only
      const int bits = 8 * (o.size < 4 ? o.size : 4);
      const uint32_t mask = bits == 32 ? 0xFFFFFFFFu : (1u << bits) - 1;
      const bool negative = ((value >> (bits - 1)) & 1) != 0;
      w.Put("-", negative ? 1 : 0, 1);
      PutNumber(w, (negative ? 0u - value : value) & mask, bits / 8, options);
      return;
    }
  }
}

// A displacement group: "[0" and 4 or 8 digits; a byte as "[0" or "[-" and
// 4 digits of its magnitude.
ZARN_INLINE void PutDisplacement(Writer& w, const MemoryOperand& m) {
  if (m.dispSize == 0) return;
  // The sign and magnitude of a byte without a branch on the byte.
  const int64_t sign = (m.displacement >> 63) & -static_cast<int64_t>(m.dispSize == 1);  // -1 or 0
  const uint32_t value = static_cast<uint32_t>((m.displacement ^ sign) - sign);
  const char open[2] = {'[', static_cast<char>('0' + 3 * sign)};  // '0' or '-' (0x2D)
  w.Put(open, 2, 2);
  w.Hex(value, m.dispSize == 4 ? 8 : 4);
  w << "]";
}

ZARN_INLINE void PutMemory(Writer& w, const Operand& o) {
  const MemoryOperand& m = o.memory;
  w << MemoryPrefix(o);
  if (m.base.IsNone()) {  // the displacement is the address
    PutDisplacement(w, m);
    w << IndexTexts(m);
    return;
  }
  w << Bracketed[m.base] << IndexTexts(m);
  PutDisplacement(w, m);
}

template <OperandKind Kind>
ZARN_INLINE void PutOperandOf(Writer& w, const Operand& o, const TextOptions& options) {
  if constexpr (Kind == OperandKind::Register) {
    w << RegisterName(o.reg);
  } else if constexpr (Kind == OperandKind::Memory) {
    PutMemory(w, o);
  } else if constexpr (Kind == OperandKind::Immediate) {
    PutImmediate(w, o, options);
  } else if constexpr (Kind == OperandKind::Target) {
    w.Hex(static_cast<uint32_t>(o.value) + options.baseOffset, 8);
  } else {
    w.Hex(o.segment, 4);
    w << ":";
    w.Hex(static_cast<uint32_t>(o.value), o.size == 6 ? 8 : 4);
  }
}

inline void PutOperand(Writer& w, const Operand& o, const TextOptions& options) {
  switch (o.kind) {
    case OperandKind::Register: return PutOperandOf<OperandKind::Register>(w, o, options);
    case OperandKind::Memory: return PutOperandOf<OperandKind::Memory>(w, o, options);
    case OperandKind::Immediate: return PutOperandOf<OperandKind::Immediate>(w, o, options);
    case OperandKind::Target: return PutOperandOf<OperandKind::Target>(w, o, options);
    case OperandKind::FarPointer: return PutOperandOf<OperandKind::FarPointer>(w, o, options);
  }
}

// The operand field written one operand at a time, in the order of the
// record, from column 48 on.
struct OperandWriter {
  Writer w;
  TextOptions options;
  int count = 0;
  bool dropped = false;  // the record dropped the operands written

  OperandWriter(DisasmLine& line, const TextOptions& o) : w{line.text, DisasmOperandColumn}, options(o) {}

  template <OperandKind Kind>
  ZARN_INLINE void Add(const Operand& o) {
    w.Put(",", count > 0 ? 1 : 0, 1);  // before the first operand the comma is written over
    ++count;
    PutOperandOf<Kind>(w, o, options);
  }
};

// Every mnemonic as its field: the text padded with spaces to the width of
// the field, and the length of the text.
struct MnemonicFieldTable {
  char fields[MnemonicCount][MnemonicFieldWidth];
  uint8_t lengths[MnemonicCount];
  constexpr MnemonicFieldTable() : fields(), lengths() {
    for (int n = 0; n < MnemonicCount; ++n) {
      const char* text = MnemonicList[n];
      int length = 0;
      while (text[length] != '\0') ++length;
      for (int i = 0; i < MnemonicFieldWidth; ++i) fields[n][i] = i < length ? text[i] : ' ';
      lengths[n] = static_cast<uint8_t>(length);
    }
  }
};
inline constexpr MnemonicFieldTable MnemonicFields{};

// The mnemonic field: the text padded to 7 characters and, when it is longer,
// running on into the operand columns. A text of the list comes whole from a
// table: a loop over the text would cost a mispredicted branch at its end.
// Returns the column after the text.
ZARN_INLINE int PutListedMnemonic(Writer& w, Mnemonic mnemonic) {
  const int n = mnemonic - MnemonicFirst;
  // Seven bytes only: the operands may already stand in column 48, and a
  // wider read-modify-write of the columns just written would stall on the
  // stores still in flight.
  std::memcpy(w.text + DisasmMnemonicColumn, MnemonicFields.fields[n], MnemonicFieldWidth);
  const int length = MnemonicFields.lengths[n];
  if (length <= MnemonicFieldWidth) return DisasmMnemonicColumn + length;
  w.column = DisasmOperandColumn;
  w.PutCut(MnemonicText(mnemonic) + MnemonicFieldWidth, length - MnemonicFieldWidth);
  return w.column;
}

// The mnemonic of a record that does not start with its own padded field.
int PutOtherMnemonic(Writer& w, const DecodedInstruction& insn);

// Writes the mnemonic of `insn` from column 41 (FormatInstruction's first
// step) and returns the column after it, or -1 when the record is a
// mnemonic alone with nothing after it.
ZARN_INLINE int PutMnemonic(Writer& w, const DecodedInstruction& insn) {
  if (insn.mnemonicText == nullptr && !insn.unpadded && insn.repeat == RepeatPrefix::None) [[likely]]
    return PutListedMnemonic(w, insn.mnemonic);
  return PutOtherMnemonic(w, insn);
}

}  // namespace zarn::line_text
