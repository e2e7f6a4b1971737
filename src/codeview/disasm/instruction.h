// The decoded form of one instruction: what its bytes say, before any text is
// made of them. The decoder fills it on the caller's stack, the formatter
// turns it into the Code view's text, and the searches read it directly.
// It is plain data, so that another decoder (one for 64-bit code) can fill it
// and have it written in the same notation: registers are a class and a
// number (registers.h takes more classes), a mnemonic may come as a text of
// another table, and targets and values are 64 bits wide.
#pragma once

#include <cstdint>

#include "codeview/disasm/mnemonic_list.h"
#include "codeview/disasm/registers.h"

namespace zarn {

enum class OperandKind : uint8_t {
  Register,    // `reg`
  Memory,      // `memory`
  Immediate,   // `value`, written as `immediate` says
  Target,      // a branch target: `value`, a file offset (the record's `target` too)
  FarPointer,  // `segment`:`value`
};

// How an immediate is written.
enum class ImmediateForm : uint8_t {
  Number,      // the digit 0, two digits per byte, and the bytes as characters when all are printable
  SignedByte,  // a sign-extended byte: the Number of the byte, or "-" and the Number of its magnitude
  Digits,      // two digits per byte and nothing else (ports, interrupt numbers, enter, shld counts)
  Bare,        // the digits of the value without leading zeros (the shift count 1)
  Signed,      // sign-extended from `size` bytes (64-bit code): the Number, or "-" and the Number of its magnitude
};

// A memory operand: [segment:] base, index * scale and displacement. The
// displacement is the whole address when there is no base.
struct MemoryOperand {
  Register segment;      // an override named by a prefix; none for the default segment
  Register base;         // none: the displacement is the address
  Register index;        // none: no index
  uint8_t scale;         // 1, 2, 4 or 8
  uint8_t dispSize;      // bytes of the displacement in the encoding: 0 (none), 1, 2 or 4 (8 in 64-bit code)
  int64_t displacement;  // sign-extended from those bytes
};

// One operand. Only the fields of its kind are set.
struct Operand {
  OperandKind kind;
  uint8_t size;              // bytes: 1, 2, 4, or 6 for a 16:32 pointer (64-bit code: up to 64; 0 for larger)
  bool sizeShown;            // memory: its size mark is written ("b," "w," "d," "p,"; 64-bit code adds more)
  ImmediateForm immediate;   // Immediate
  uint16_t segment;          // FarPointer
  Register reg;              // Register
  MemoryOperand memory;      // Memory
  uint64_t value;            // Immediate, Target, and the offset of a FarPointer
};

// What the record's `target` is.
enum class TargetKind : uint8_t {
  None,
  Near,    // a relative branch or call
  Far,     // the file offset of a 16-bit far pointer when the image is loaded at segment 0
  Memory,  // the address a memory operand names (never set for 16/32-bit code)
};

// Prefixes that 64-bit code writes before its mnemonic, as bits of
// DecodedInstruction::prefixWords, in the order they are written.
enum PrefixWord : uint8_t {
  PrefixLock = 1,
  PrefixRep = 2,
  PrefixRepe = 4,
  PrefixRepne = 8,
  PrefixBnd = 16,
  PrefixNotrack = 32,
  PrefixXacquire = 64,
  PrefixXrelease = 128,
};
inline constexpr const char* PrefixWordTexts[8] = {"lock", "rep", "repe", "repne", "bnd", "notrack", "xacquire", "xrelease"};

// What 64-bit code adds to an instruction, read only when `longMode` is set.
struct LongModeExtras {
  uint8_t prefixWords;      // PrefixWord bits
  uint8_t maskOperand;      // index of the operand that takes the mask (write mask), or 0xFF
  uint8_t mask;             // k1-k7 as 1-7; 0: none
  bool zeroing;             // {z}
  uint8_t broadcastOperand; // index of the memory operand that is broadcast, or 0xFF
  uint8_t broadcastFrom;    // {1toN} as 1 and N (2toN etc. for the others)
  uint8_t broadcastTo;
  uint8_t rounding;         // 0 none; 1 {sae}; 2-5 {rn-sae} {rd-sae} {ru-sae} {rz-sae}
  // The length of `mnemonicText` when the text starts a NUL-padded block of
  // MnemonicBlockSize bytes (the 64-bit decoder's table), so that it can be
  // written with one block copy; 0 for a text of unknown length.
  uint8_t mnemonicLength = 0;
};
inline constexpr int MnemonicBlockSize = 32;

enum class RepeatPrefix : uint8_t { None, Repe, Repne };

// Filled by DecodeToRecord, which sets every field it describes; nothing is
// initialised beforehand, as a record is made for every instruction decoded.
struct DecodedInstruction {
  static constexpr int MaxOperands = 5;

  uint8_t length;          // bytes, prefixes included
  uint8_t operandSize;     // 16 or 32 as decoded (after an operand-size prefix); 64-bit code: 8 to 64
  uint8_t addressSize;
  Mnemonic mnemonic;
  // Set by a decoder whose mnemonics are not in MnemonicList: its text, which
  // is then written instead of `mnemonic` and may be longer than 7 characters.
  const char* mnemonicText;
  // The mnemonic stands alone, without the padding of its field: a prefix
  // that the next instruction did not use, or an invalid encoding.
  bool unpadded;
  // A repeat prefix that the string instruction `mnemonic` carries; written
  // as the prefix's mnemonic with the instruction's in the operand field.
  RepeatPrefix repeat;
  TargetKind targetKind;
  uint64_t target;
  uint8_t operandCount;
  Operand operands[MaxOperands];  // the first `operandCount`, in the order they are written
  // Filled by the 64-bit decoder (the 16/32-bit one sets it false and
  // leaves `extras` alone).
  bool longMode;
  LongModeExtras extras;

  bool HasBranchTarget() const { return targetKind == TargetKind::Near || targetKind == TargetKind::Far; }
  // A target that labels and the reference search use: a branch's, or the
  // address of a RIP-relative memory operand.
  bool HasTarget() const { return targetKind != TargetKind::None; }
  // The mnemonic that starts the instruction's text.
  const char* LeadingMnemonic() const {
    if (longMode && extras.prefixWords != 0) return PrefixWordTexts[__builtin_ctz(extras.prefixWords)];
    if (repeat != RepeatPrefix::None) return MnemonicText(repeat == RepeatPrefix::Repe ? MnRepe : MnRepne);
    return mnemonicText != nullptr ? mnemonicText : MnemonicText(mnemonic);
  }
};

}  // namespace zarn
