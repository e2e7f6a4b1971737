// Opcode tables of the disassembler: the operand form and mnemonic word of
// every one-byte opcode and of every byte after 0F.
#pragma once

#include <array>
#include <cstdint>

namespace zarn {

// How the bytes after the opcode are read and shown. Forms from TwoByte to
// TestOrGroup are handled by the driver itself; the others have a formatter.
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
constexpr int FormatterCount = static_cast<int>(OperandForm::TwoByte);

// Mnemonic words: 0-6 a group (member by regField), 9-219 a mnemonic number,
// 300-314 a size pair (member by operandSize), 500 jcxz/jecxz (by addressSize).
constexpr uint16_t GroupIncDec = 0;    // FE, FF
constexpr uint16_t GroupArith = 1;     // 80-83
constexpr uint16_t GroupUnary = 2;     // F6, F7
constexpr uint16_t GroupShift = 3;     // C0, C1, D0-D3
constexpr uint16_t GroupSystem00 = 4;  // 0F 00
constexpr uint16_t GroupSystem01 = 5;  // 0F 01
constexpr uint16_t GroupBitTest = 6;   // 0F BA
constexpr int GroupCount = 7;
constexpr uint16_t SizePairBase = 300;
constexpr int SizePairCount = 15;
constexpr uint16_t JcxzWord = 500;

struct OpcodeEntry {
  OperandForm form;
  uint16_t mnemonic;  // mnemonic word
};

extern const std::array<OpcodeEntry, 256> OpcodeMap;
extern const std::array<OpcodeEntry, 256> OpcodeMap0F;
extern const uint16_t GroupTable[GroupCount][8];
extern const uint16_t SizePairTable[SizePairCount][2];  // 16-bit member, 32-bit member

// Prefixes after whose line ResetOperandSizes leaves the sizes alone: 26, 2E,
// 36, 3E, 64, 65, F0, F2, F3. Inline and looked up in a bit set, as it is asked
// before every instruction and a switch would branch on the byte.
inline bool IsKeepSizesPrefix(uint8_t byte) {
  constexpr uint64_t Set[4] = {(uint64_t{1} << 0x26) | (uint64_t{1} << 0x2E) | (uint64_t{1} << 0x36) |
                                   (uint64_t{1} << 0x3E),
                               (uint64_t{1} << (0x64 - 64)) | (uint64_t{1} << (0x65 - 64)), 0,
                               (uint64_t{1} << (0xF0 - 192)) | (uint64_t{1} << (0xF2 - 192)) |
                                   (uint64_t{1} << (0xF3 - 192))};
  return ((Set[byte >> 6] >> (byte & 63)) & 1) != 0;
}

// Opcodes of the string instructions a repeat prefix applies to.
bool IsStringOp(uint8_t byte);

}  // namespace zarn
