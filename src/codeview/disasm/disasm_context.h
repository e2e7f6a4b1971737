// Shared by the decoding driver and the operand formatters: the bounded view of
// the instruction bytes and the bounded text writers.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "codeview/disasm/disasm.h"
#include "codeview/disasm/disasm_tables.h"

namespace zarn {

// One call of DecodeInstruction. Bytes are addressed by their index from the
// first byte handed to the outermost call, so no pointer is ever formed past
// the readable range; indices at or past `avail` read as 0xFF.
struct DecodeContext {
  DecoderState& state;
  const DisasmEnv& env;
  DisasmLine& line;
  const uint8_t* bytes;
  size_t avail;         // readable bytes from `bytes` on
  uint32_t fileOffset;  // file offset of bytes[0]
  // Prefixes in force in this chain. They mirror the size comparisons of the
  // driver and keep the chain bounded even when codeMode equals otherMode.
  bool operandPrefix = false;
  bool addressPrefix = false;
  // The branch target computed by a formatter. It is handed to the sink when
  // the outermost decode ends, and dropped when the line is discarded (an
  // override prefix shown alone), so that no label goes to a line not shown.
  bool hasTarget = false;
  uint32_t target = 0;

  uint8_t Byte(size_t i) const { return i < avail ? bytes[i] : 0xFF; }
  // Little-endian words; read whole when they lie inside the readable range.
  uint16_t Word(size_t i) const {
    if constexpr (std::endian::native == std::endian::little) {
      if (i + 2 <= avail) {
        uint16_t v;
        std::memcpy(&v, bytes + i, 2);
        return v;
      }
    }
    return static_cast<uint16_t>(Byte(i) | (Byte(i + 1) << 8));
  }
  uint32_t Dword(size_t i) const {
    if constexpr (std::endian::native == std::endian::little) {
      if (i + 4 <= avail) {
        uint32_t v;
        std::memcpy(&v, bytes + i, 4);
        return v;
      }
    }
    return Word(i) | (static_cast<uint32_t>(Word(i + 2)) << 16);
  }
};

inline bool Is32(uint16_t size) { return size == 32; }

// Writes `text` into the line from `column`, stopping before the last column
// (kept NUL). Returns the column after the text.
inline int PutLineText(DisasmLine& line, int column, const char* text) {
  while (*text != '\0' && column < DisasmLineSize - 1) line.text[column++] = *text++;
  return column;
}

// The two upper-case hexadecimal digits of every byte.
struct HexPairTable {
  char pairs[256][2];
  constexpr HexPairTable() : pairs() {
    constexpr char Hex[] = "0123456789ABCDEF";
    for (int b = 0; b < 256; ++b) {
      pairs[b][0] = Hex[b >> 4];
      pairs[b][1] = Hex[b & 15];
    }
  }
};
inline constexpr HexPairTable HexPairs{};

// Writes `digits` (2, 4 or 8) upper-case hexadecimal digits of `value` to `out`,
// without a NUL.
inline void PutHex(char* out, uint32_t value, int digits) {
  for (int i = digits - 2; i >= 0; i -= 2) {
    std::memcpy(out + i, HexPairs.pairs[value & 0xFF], 2);
    value >>= 8;
  }
}

// A short text (register, memory base, size mark) in a NUL-padded block of 8
// bytes, with its length: it is appended with one 8-byte copy.
struct Name {
  char text[8];
  uint8_t length;
};

constexpr Name MakeName(const char* s) {
  Name n{};
  while (s[n.length] != '\0') {
    n.text[n.length] = s[n.length];
    ++n.length;
  }
  return n;
}

// Appending to an OperandText. The bytes from `length` on are NUL, so a piece
// can be copied as a whole block (its text, then NULs) and only the length
// moves on. A piece that would pass the 31 characters is cut there, as a
// NUL-bounded append into 32 characters would cut it.
inline void AddCut(OperandText& t, const char* text, int n) {
  for (int i = 0; i < n && t.length < OperandText::Limit; ++i) t.text[t.length++] = text[i];
}

inline void Add(OperandText& t, const Name& name) {
  if (t.length + name.length > OperandText::Limit) return AddCut(t, name.text, name.length);
  std::memcpy(t.text + t.length, name.text, sizeof name.text);
  t.length = static_cast<uint8_t>(t.length + name.length);
}

template <size_t N>
void Add(OperandText& t, const char (&text)[N]) {
  constexpr int n = static_cast<int>(N) - 1;
  if (t.length + n > OperandText::Limit) return AddCut(t, text, n);
  std::memcpy(t.text + t.length, text, n);
  t.length = static_cast<uint8_t>(t.length + n);
}

// `digits` (2, 4 or 8) hexadecimal digits of `value`.
inline void AddHex(OperandText& t, uint32_t value, int digits) {
  if (t.length + digits > OperandText::Limit) {
    char buf[8];
    PutHex(buf, value, digits);
    return AddCut(t, buf, digits);
  }
  PutHex(t.text + t.length, value, digits);
  t.length = static_cast<uint8_t>(t.length + digits);
}

// Writes the operands of `form` for the opcode at index `op` into the line from
// column 48 and returns the length counted from that opcode, or 0 when the
// encoding is invalid.
int FormatOperands(DecodeContext& ctx, OperandForm form, size_t op);

}  // namespace zarn
