// A 64-bit assembler line as the parser reads it: prefixes, the mnemonic
// word and up to four operands. Registers are numbers of the encoder
// library's register list (resolved by name in asm64_names.cpp), so that
// this record stays free of the library's types.
#pragma once

#include <cstdint>

namespace zarn::asm64 {

enum class OperandKind : uint8_t { None, Register, Memory, Immediate, FarPointer };

// A branch distance written before a target.
enum class Distance : uint8_t { Any, Short, Near, Far };

struct Operand {
  OperandKind kind = OperandKind::None;
  Distance distance = Distance::Any;
  uint16_t reg = 0;       // Register
  uint8_t regSize = 0;    // bytes of the register (16 for xmm, ...)
  bool vectorReg = false; // an xmm, ymm, zmm, mask or x87 register
  // Memory: [segment:] base + index * scale + displacement.
  uint16_t segment = 0;   // override register, 0 for none
  uint16_t base = 0;      // 0 for none
  uint16_t index = 0;     // 0 for none
  uint8_t scale = 0;      // 0 (not written), 1, 2, 4, 8
  uint8_t size = 0;       // size mark in bytes, 0 when none was written
  bool ripBase = false;   // "rip" was written as the base: the displacement is relative
  // Immediate (and the displacement or address of a Memory operand).
  int64_t value = 0;
  uint8_t digits = 0;     // hexadecimal digits of a lone number, as written (0 for a sum)
  bool negative = false;  // written with a leading "-"
  uint16_t farSegment = 0;

  bool BareAddress() const { return kind == OperandKind::Memory && base == 0 && index == 0 && !ripBase; }
};

constexpr int MaxOperands = 4;
constexpr int MnemonicRoom = 24;

// Prefix bits.
constexpr uint8_t PrefixLock = 1, PrefixRep = 2, PrefixRepne = 4, PrefixBnd = 8, PrefixNotrack = 16,
                  PrefixXacquire = 32, PrefixXrelease = 64;

struct Line {
  uint8_t prefixes = 0;
  char mnemonic[MnemonicRoom] = {};  // empty for a line of prefixes alone
  int count = 0;
  Operand operands[MaxOperands];
};

// Reads `text` (any case, any spacing). Returns 0, or -1 ("Invalid operand")
// when the line is not in the notation. Never reads past the NUL.
int ParseLine(const char* text, Line& line);

// Register by its lower-case name: its number in the encoder's list (0 when
// the name is none), its size in bytes, and whether it is a vector, mask or
// x87 register rather than a general one.
struct RegisterInfo {
  uint16_t id = 0;
  uint8_t size = 0;
  bool vector = false;
  bool segment = false;
};
RegisterInfo FindRegister(const char* name, int length);
// The register list's number of rip.
uint16_t RipRegister();

}  // namespace zarn::asm64

namespace zarn::asm64 {

// Mnemonic by its lower-case name in the encoder's list; 0 when unknown.
uint16_t FindMnemonic(const char* name);

}  // namespace zarn::asm64
