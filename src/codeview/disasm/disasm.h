// x86 disassembler (8086 to 80386 integer code, 16-bit and 32-bit): turns the
// bytes of one instruction into one Code view line in the notation that the
// assembler reads back.
#pragma once

#include <cstdint>
#include <cstring>

#include "codeview/disasm/mnemonic_list.h"

namespace zarn {

constexpr int DisasmLineSize = 132;

// Column layout of a line.
constexpr int DisasmHexColumn = 12;       // byte i at columns 12 + 2i and 13 + 2i
constexpr int DisasmMnemonicColumn = 41;  // mnemonic, padded to 7 characters
constexpr int DisasmOperandColumn = 48;   // operand text, ended by NUL
constexpr int DisasmLabelColumn = 58;     // label mark of a branch (written by the sink)

// One screen line of the Code view. NUL-filled before each decode; a NUL shows
// as a blank. Columns 2-10 (offset and ':') belong to the Code view.
struct DisasmLine {
  char text[DisasmLineSize];
  // In two parts: GCC turns one memset of this size into `rep stos`, whose
  // start-up costs as much as decoding a short instruction; parts of at most
  // 64 bytes become plain vector stores.
  void Clear() {
    static_assert(DisasmLineSize > 64 && DisasmLineSize <= 128 + 64);
    std::memset(text, 0, 64);
    std::memset(text + 64, 0, DisasmLineSize - 64);
  }
  // The mnemonic field followed by the operands.
  const char* InstructionText() const { return text + DisasmMnemonicColumn; }
};

// Receives every branch target the formatters compute (short and near
// branches, 16-bit far pointers). May write a label mark at column 58.
struct BranchSink {
  virtual void NoteBranchTarget(uint32_t target, DisasmLine& line) = 0;

 protected:
  ~BranchSink() = default;
};

// A text the operand formatters put together before it joins the operand
// field: up to 31 characters, NUL from `length` on. The bytes after the first
// 32 give room for pieces copied in whole blocks (disasm_context.h), so that
// no copy loop runs over the characters.
struct OperandText {
  static constexpr int Limit = 31;  // characters
  char text[48];
  uint8_t length;
  void Clear() {
    std::memset(text, 0, sizeof text);
    length = 0;
  }
};

// The decoder's state; one per program.
struct DecoderState {
  uint16_t codeMode = 16, otherMode = 32;  // owned by the Code view's 16/32 key
  uint16_t operandSize = 16, addressSize = 16;
  uint8_t firstByte = 0;  // first byte of the innermost instruction decoded last (0 = none)
  uint16_t modField = 0, regField = 0, rmField = 0;
  uint16_t scaleField = 0, indexField = 0, baseField = 0;
  char segmentOverride[4] = {};  // "es:" ... "gs:" while a prefix is pending, else empty
  OperandText scratchA = {}, scratchB = {};
  bool AsmInputForm = false;  // set: immediates carry no character comment
};

// Where the bytes are and what surrounds them.
struct DisasmEnv {
  const uint8_t* base = nullptr;  // address whose file offset is baseFileOffset (null: the decoded address)
  uint32_t baseFileOffset = 0;    // file offset of p = baseFileOffset + (p - base)
  const uint8_t* end = nullptr;   // first address not to read; bytes at or past it read as 0xFF
  uint32_t fileLength = 0;        // byte columns stop at the first byte at or past it
  uint32_t baseOffset = 0;        // added (mod 2^32) to displayed branch targets
  uint16_t headerParagraphs = 0;  // for 16-bit far pointer targets
  BranchSink* sink = nullptr;     // null: targets are not reported
};

// Decodes the instruction at `bytes` into `line` (mnemonic at column 41,
// operands from 48, with `withHex` the instruction bytes from column 12) and
// reports a branch target to env.sink once the line is complete. `line` is
// expected cleared; columns 0-11 are left alone. Returns the length in bytes,
// 1 to 14. Reads only below env.end (null end: nothing is readable) and
// writes only inside the line.
int DecodeInstruction(DecoderState& state, const DisasmEnv& env, DisasmLine& line,
                      const uint8_t* bytes, bool withHex);

// Called before each instruction that starts a new line or scan step: sets the
// operand and address sizes to codeMode unless the last instruction was a
// prefix whose line stands alone (an override, lock, a repeat prefix).
void ResetOperandSizes(DecoderState& state);

}  // namespace zarn
