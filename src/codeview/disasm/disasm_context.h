// Shared by the decoding driver and the operand formatters: the bounded view of
// the instruction bytes and the bounded text writers.
#pragma once

#include <cstddef>
#include <cstdint>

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
  uint16_t Word(size_t i) const { return static_cast<uint16_t>(Byte(i) | (Byte(i + 1) << 8)); }
  uint32_t Dword(size_t i) const { return Word(i) | (static_cast<uint32_t>(Word(i + 2)) << 16); }
};

inline bool Is32(uint16_t size) { return size == 32; }

// Appends `text` to the NUL-terminated string in dest[0..cap), never writing
// past dest[cap - 1] (which stays NUL). Inline, as the formatters call these
// small writers several times for every instruction.
inline void AppendText(char* dest, size_t cap, const char* text) {
  if (cap == 0) return;
  size_t n = 0;
  while (n < cap && dest[n] != '\0') ++n;
  if (n == cap) n = cap - 1;
  while (*text != '\0' && n + 1 < cap) dest[n++] = *text++;
  dest[n] = '\0';
}
template <size_t N>
void Append(char (&dest)[N], const char* text) { AppendText(dest, N, text); }

// Writes `text` into the line from `column`, stopping before the last column
// (kept NUL). Returns the column after the text.
inline int PutLineText(DisasmLine& line, int column, const char* text) {
  while (*text != '\0' && column < DisasmLineSize - 1) line.text[column++] = *text++;
  return column;
}

// Writes `digits` upper-case hexadecimal digits of `value` and a NUL to `out`
// (which must hold digits + 1 characters).
inline void HexDigits(char* out, uint32_t value, int digits) {
  constexpr char Hex[] = "0123456789ABCDEF";
  for (int i = digits - 1; i >= 0; --i) {
    out[i] = Hex[value & 15];
    value >>= 4;
  }
  out[digits] = '\0';
}

// Writes the operands of `form` for the opcode at index `op` into the line from
// column 48 and returns the length counted from that opcode, or 0 when the
// encoding is invalid.
int FormatOperands(DecodeContext& ctx, OperandForm form, size_t op);

}  // namespace zarn
