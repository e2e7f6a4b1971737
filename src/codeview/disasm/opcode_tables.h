// Opcode tables of the disassembler: the operand form and the mnemonic of
// every one-byte opcode and of every byte after 0F.
#pragma once

#include <array>
#include <cstdint>

#include "codeview/disasm/mnemonic_list.h"

namespace zarn {

// How the bytes after the opcode are read. Forms from TwoByte to TestOrGroup
// are handled by the driver itself; the others have an operand decoder.
enum class OperandForm : uint8_t {
  NoOperands,
  RegRm,
  AccImm,
  SegReg,
  RegLow3,
  RegMem,
  Arpl,
  Imm16or32,
  ImulImm,
  Imm8Hex,
  ShortBranch,
  GroupImm,
  MovSeg,
  RmOnly,
  XchgAcc,
  FarPointer,
  AccMoffs,
  RegImm,
  RmImm8,
  RmImm,
  EnterFrame,
  RmShift,
  Escape,
  AccPort,
  NearBranch,
  AccDx,
  SystemGroup,
  LarLsl,
  MovSpecial,
  SetByte,
  PushPopFsGs,
  BitTestReg,
  DoubleShift,
  MoveExtend,
  BitTestImm,
  // Driver forms.
  TwoByte,
  SegmentPrefix,
  OperandSizePrefix,
  AddressSizePrefix,
  RepeatPrefix,
  TestOrGroup,
};
constexpr int OperandDecoderCount = static_cast<int>(OperandForm::TwoByte);

// How an opcode's mnemonic is chosen.
enum class MnemonicChoice : uint8_t {
  Fixed,          // `mnemonic`
  ByRegField,     // row `group` of GroupTable, member by the reg field of the ModR/M byte
  ByOperandSize,  // `mnemonic` with 16-bit operands, `wide` with 32-bit ones
  ByAddressSize,  // `mnemonic` with 16-bit addresses, `wide` with 32-bit ones
};

struct OpcodeEntry {
  OperandForm form = OperandForm::NoOperands;
  MnemonicChoice choice = MnemonicChoice::Fixed;
  uint8_t group = 0;
  Mnemonic mnemonic = MnUnknown;
  Mnemonic wide = MnUnknown;
};

// Rows of GroupTable.
enum class OpcodeGroup : uint8_t {
  IncDec,    // FE, FF
  Arith,     // 80-83
  Unary,     // F6, F7
  Shift,     // C0, C1, D0-D3
  System00,  // 0F 00
  System01,  // 0F 01
  BitTest,   // 0F BA
  Count,
};

extern const std::array<OpcodeEntry, 256> OpcodeMap;
extern const std::array<OpcodeEntry, 256> OpcodeMap0F;
extern const Mnemonic GroupTable[static_cast<int>(OpcodeGroup::Count)][8];

// Prefixes after whose line ResetOperandSizes leaves the sizes alone: 26, 2E,
// 36, 3E, 64, 65, F0, F2, F3. Inline and looked up in a bit set, as it is asked
// before every instruction and a switch would branch on the byte.
inline constexpr uint64_t KeepSizesPrefixSet[4] = {
    (uint64_t{1} << 0x26) | (uint64_t{1} << 0x2E) | (uint64_t{1} << 0x36) | (uint64_t{1} << 0x3E),
    (uint64_t{1} << (0x64 - 64)) | (uint64_t{1} << (0x65 - 64)), 0,
    (uint64_t{1} << (0xF0 - 192)) | (uint64_t{1} << (0xF2 - 192)) | (uint64_t{1} << (0xF3 - 192))};

inline bool IsKeepSizesPrefix(uint8_t byte) { return ((KeepSizesPrefixSet[byte >> 6] >> (byte & 63)) & 1) != 0; }

// Opcodes of the string instructions a repeat prefix applies to.
bool IsStringOp(uint8_t byte);

}  // namespace zarn
