// Pieces shared by the assembler's parser and encoders.
#pragma once

#include <cstdint>

#include "assembler/encoder/assembler.h"
#include "codeview/disasm/mnemonic_list.h"

namespace zarn::asm_detail {

// Recognises a repeat prefix at `p` (no spaces skipped). Returns the number of
// characters it takes and stores the prefix; returns 0 with None when the text
// does not start with "rep", and -1 when it starts with "rep" but is no
// repeat prefix.
int MatchRepeatPrefix(const char* p, AsmRepeat& repeat);

// The encoders, one for each group of mnemonics that encode alike.
enum class EncoderGroup : uint8_t {
  Illegal,          // no instruction of its own ("???  ", esc, repe, repne)
  Unary,            // one r/m operand: `opcode` + w, /`regField`
  Arith,            // add ... cmp: forms `opcode` + 0-5, 80h-83h /`regField`
  String,           // a string instruction, behind its repeat prefix
  Shift,            // D0h-D3h, C0h, C1h /`regField`
  ShortJump,        // a jump with a byte displacement; the conditional ones grow into 0Fh 80h-8Fh
  Plain,            // `opcode` and nothing else
  AsciiAdjust,      // aam, aad: `opcode` and a base (0Ah when none is given)
  CallJmp,          // call, jmp: near `opcode`, FFh /`regField` (and /`regField` + 1 for far)
  IncDec,           // `opcode` + register, or FEh /`regField`
  InOut,            // in, out: `opcode` + w with a port, + 8 with dx
  Test,             // test: `opcode` + w, A8h, F6h /0
  Int,              // int: CDh and the number, CCh for 3
  LoadPointer,      // lea, les, lds, lss, lfs, lgs: `opcode` with a memory operand
  Mov,              // mov
  PushPop,          // push, pop: `opcode` + register, FFh /6 or 8Fh /0 for memory
  Xchg,             // xchg
  Ret,              // retn, retf: `opcode` with a word, `opcode` + 1 alone
  RepeatAlone,      // the empty mnemonic: a line holding only a repeat prefix
  Arpl,             // arpl
  Bound,            // bound
  RegRm0F,          // lar, lsl, bsf, bsr: 0Fh `opcode`, register then r/m
  BitTest,          // bt ...: 0Fh `opcode` with a register, 0Fh BAh /`regField` with a byte
  Enter,            // enter
  DescriptorTable,  // sgdt ...: 0Fh 01h /`regField` with a memory operand
  System,           // sldt ... smsw, lmsw: 0Fh `opcode` /`regField` with a word operand
  MoveExtend,       // movzx, movsx: 0Fh `opcode` + 1 for a word source
  SetByte,          // setcc: 0Fh `opcode` /0
  Imul,             // imul, in its one-, two- and three-operand forms
  DoubleShift,      // shld, shrd: 0Fh `opcode`, + 1 with cl
};

// The member of a pair that differs only by the operand or address size: its
// prefix depends on the code mode.
enum class SizeVariant : uint8_t {
  Any,
  Word,          // 66h in 32-bit code
  Dword,         // 66h in 16-bit code
  AddressWord,   // 67h in 32-bit code (jcxz)
  AddressDword,  // 67h in 16-bit code (jecxz)
};

// How one mnemonic is encoded.
struct Encoding {
  Mnemonic mnemonic = MnEnd;
  EncoderGroup group = EncoderGroup::Illegal;
  uint8_t opcode = 0;      // the opcode byte, or the base that w or a register number is added to
  uint8_t regField = 0;    // the ModR/M reg field (the digit of "/digit") where the group has one
  bool escape0F = false;   // 0Fh precedes the opcode
  SizeVariant size = SizeVariant::Any;
};

// The encoding of every entry of MnemonicList.
const Encoding& EncodingOf(Mnemonic mnemonic);

}  // namespace zarn::asm_detail
