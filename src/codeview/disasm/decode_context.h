// Shared by the decoding driver and the operand decoders: one call's view of
// the instruction bytes, its prefixes and the record it fills.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "codeview/disasm/disasm.h"
#include "codeview/disasm/instruction.h"
#include "codeview/disasm/line_text.h"
#include "codeview/disasm/opcode_tables.h"

namespace zarn {

// The bytes of one instruction, read by index. No decode reads past byte 14
// (three prefixes, 0F, opcode, ModR/M, SIB, a 4-byte displacement and a
// 4-byte immediate); indices are taken modulo 16, so that every read lies in
// the first 19 bytes. Where 32 bytes are readable they are read in place,
// without a check on each read; nearer the end of the readable range they are
// copied into a block whose bytes past the range are 0xFF.
struct InstructionBytes {
  static constexpr size_t IndexMask = 15;
  static constexpr size_t Block = 32;
  const uint8_t* bytes;
  uint32_t fileOffset;  // file offset of bytes[0]
  alignas(16) uint8_t near[Block];

  InstructionBytes(const DisasmEnv& env, const uint8_t* p) {
    const size_t avail =
        (p != nullptr && env.end != nullptr && env.end > p) ? static_cast<size_t>(env.end - p) : 0;
    fileOffset = env.baseFileOffset + (env.base != nullptr && p != nullptr ? static_cast<uint32_t>(p - env.base) : 0);
    if (avail >= Block) {
      bytes = p;
    } else {
      for (size_t i = 0; i < Block; ++i) near[i] = i < avail ? p[i] : 0xFF;
      bytes = near;
    }
  }
  InstructionBytes(const InstructionBytes&) = delete;
  InstructionBytes& operator=(const InstructionBytes&) = delete;
};

// One decode of an instruction into its record.
struct DecodeContext {
  DecoderState& state;
  const DisasmEnv& env;
  DecodedInstruction& insn;
  const uint8_t* bytes;  // InstructionBytes::bytes
  uint32_t fileOffset;
  // When set, each operand is also written as text as soon as it is complete.
  line_text::OperandWriter* text;
  // Prefixes in force in this chain. They mirror the size comparisons of the
  // driver and keep the chain bounded even when codeMode equals otherMode.
  bool operandPrefix = false;
  bool addressPrefix = false;
  // A segment override waiting for a memory operand to take it.
  bool overridePending = false;
  uint8_t overrideSegment = 0;
  // The ModR/M byte after the current opcode and the byte after it (a SIB
  // byte when the ModR/M byte says so).
  uint8_t modrm = 0;
  uint8_t sib = 0;

  int Mod() const { return modrm >> 6; }
  int RegField() const { return (modrm >> 3) & 7; }
  int Rm() const { return modrm & 7; }
  int Scale() const { return sib >> 6; }
  int Index() const { return (sib >> 3) & 7; }
  int Base() const { return sib & 7; }

  uint8_t Byte(size_t i) const { return bytes[i & InstructionBytes::IndexMask]; }
  // Little-endian words.
  uint16_t Word(size_t i) const {
    if constexpr (std::endian::native == std::endian::little) {
      uint16_t v;
      std::memcpy(&v, bytes + (i & InstructionBytes::IndexMask), 2);
      return v;
    }
    return static_cast<uint16_t>(Byte(i) | (Byte(i + 1) << 8));
  }
  uint32_t Dword(size_t i) const {
    if constexpr (std::endian::native == std::endian::little) {
      uint32_t v;
      std::memcpy(&v, bytes + (i & InstructionBytes::IndexMask), 4);
      return v;
    }
    return Word(i) | (static_cast<uint32_t>(Word(i + 2)) << 16);
  }

  // Adds operand `o` of kind `Kind` to the record; while a line is written,
  // to the line instead.
  template <OperandKind Kind>
  ZARN_INLINE void Add(const Operand& o) {
    if (text != nullptr) {
      text->Add<Kind>(o);
    } else {
      insn.operands[insn.operandCount++] = o;
    }
  }
  // Drops the operands added so far (their text too, by the line's writer).
  void DropOperands() {
    insn.operandCount = 0;
    if (text != nullptr) text->dropped = true;
  }
  // An instruction the tables do not accept: "???  " alone, one byte.
  int Invalid() {
    insn.mnemonic = MnUnknown;
    insn.unpadded = true;
    DropOperands();
    return 1;
  }
};

inline bool Is32(uint16_t size) { return size == 32; }

// The decoding driver: decodes the instruction whose first byte (a prefix or
// the opcode) is at index `pos` and returns its length from there.
int DecodeAt(DecodeContext& c, size_t pos);

// Reads the instruction in `bytes` into `insn` and returns its length. With
// `text`, the operands go to the line's writer instead of the record as each
// is complete (the writer learns when the record drops them again).
inline int DecodeRecord(DecoderState& state, const DisasmEnv& env, const InstructionBytes& bytes,
                        DecodedInstruction& insn, line_text::OperandWriter* text) {
  insn.mnemonicText = nullptr;
  insn.unpadded = false;
  insn.repeat = RepeatPrefix::None;
  insn.targetKind = TargetKind::None;
  insn.target = 0;
  insn.operandCount = 0;
  insn.longMode = false;
  DecodeContext c{state, env, insn, bytes.bytes, bytes.fileOffset, text};
  const int length = DecodeAt(c, 0);
  insn.length = static_cast<uint8_t>(length);
  return length;
}

// Adds the operands of `form` for the opcode at index `op` to the record and
// returns the length counted from that opcode (an invalid encoding marks the
// record invalid and is one byte long).
int DecodeOperands(DecodeContext& ctx, OperandForm form, size_t op);

}  // namespace zarn
