// x86 disassembler (8086 to 80386 integer code, 16-bit and 32-bit; 64-bit
// code through disasm64.h when the state's codeMode is 64) in two
// steps: DecodeToRecord reads the bytes of one instruction into a
// DecodedInstruction, FormatInstruction writes that record as one Code view
// line in the notation that the assembler reads back. DecodeInstruction does
// both.
#pragma once

#include <cstdint>
#include <cstring>

#include "codeview/disasm/instruction.h"

namespace zarn {

constexpr int DisasmLineSize = 132;

// Column layout of a line.
constexpr int DisasmHexColumn = 12;       // byte i at columns 12 + 2i and 13 + 2i
constexpr int DisasmMnemonicColumn = 41;  // mnemonic, padded to 7 characters
constexpr int DisasmOperandColumn = 48;   // operand text, ended by NUL
constexpr int DisasmLabelColumn = 58;     // label mark of a branch (written by the Code view)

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

// What the decoder carries from one instruction to the next; one per program.
struct DecoderState {
  // Owned by the Code view's 16/32 key. In 64-bit mode codeMode is 64 and
  // otherMode the 16/32-bit mode that leaving it returns to.
  uint16_t codeMode = 16, otherMode = 32;
  uint16_t operandSize = 16, addressSize = 16;
  uint8_t firstByte = 0;  // first byte of the innermost instruction decoded last (0 = none)
};

// Where the bytes are, what surrounds them, and how the line is written.
struct DisasmEnv {
  const uint8_t* base = nullptr;  // address whose file offset is baseFileOffset (null: the decoded address)
  uint32_t baseFileOffset = 0;    // file offset of p = baseFileOffset + (p - base)
  const uint8_t* end = nullptr;   // first address not to read; bytes at or past it read as 0xFF
  uint32_t fileLength = 0;        // byte columns stop at the first byte at or past it
  uint32_t baseOffset = 0;        // added (mod 2^32) to displayed branch targets
  uint16_t headerParagraphs = 0;  // for 16-bit far pointer targets
  bool asmInputForm = false;      // immediates without their character comment (the assembler's input line)
};

// How FormatInstruction writes numbers.
struct TextOptions {
  uint32_t baseOffset = 0;    // added (mod 2^32) to branch targets
  bool asmInputForm = false;  // immediates without their character comment
};

// Reads the instruction at `bytes` into `insn` and returns its length, 1 to
// 14. Reads only below env.end (null end: nothing is readable); uses
// env.base, baseFileOffset and headerParagraphs for branch targets.
int DecodeToRecord(DecoderState& state, const DisasmEnv& env, const uint8_t* bytes, DecodedInstruction& insn);

// Writes the instruction text of `insn` into `line`: the mnemonic from column
// 41, the operands from column 48. `line` is expected cleared; nothing is
// written outside columns 41-130.
void FormatInstruction(const DecodedInstruction& insn, const TextOptions& options, DisasmLine& line);

// What a decoded line holds besides its text: the instruction's length and
// the branch target of its record.
struct LineInfo {
  int length;
  TargetKind targetKind;
  uint64_t target;
  bool HasBranchTarget() const { return targetKind == TargetKind::Near || targetKind == TargetKind::Far; }
  bool HasTarget() const { return targetKind != TargetKind::None; }
};

// Decodes the instruction at `bytes` and writes its text into `line` (with
// `withHex` the instruction bytes from column 12 as well), as DecodeToRecord
// and FormatInstruction would. `line` is expected cleared; columns 0-11 are
// left alone.
LineInfo DecodeLine(DecoderState& state, const DisasmEnv& env, const uint8_t* bytes, bool withHex, DisasmLine& line);

// DecodeLine for the length alone (1 to 14).
int DecodeInstruction(DecoderState& state, const DisasmEnv& env, DisasmLine& line, const uint8_t* bytes,
                      bool withHex);

// The length that DecodeInstruction gives, with the same effect on `state`,
// and no text: the walk of StepBack. 64-bit code is measured without its
// operands being decoded.
int DecodeLength(DecoderState& state, const DisasmEnv& env, const uint8_t* bytes);

// Whether the instruction text of `insn`, its spaces collapsed and letters
// lower-cased as the Code view's pattern search reads it, can match
// `pattern` ('?' standing for any run of characters), judged by the
// mnemonic that starts the text: the pattern's characters before its first
// '?' must agree with it as far as both go. False is final; true asks for
// the whole text.
bool MnemonicMayMatch(const DecodedInstruction& insn, const char* pattern);

// Called before each instruction that starts a new line or scan step: sets the
// operand and address sizes to codeMode unless the last instruction was a
// prefix whose line stands alone (an override, lock, a repeat prefix).
void ResetOperandSizes(DecoderState& state);

}  // namespace zarn
