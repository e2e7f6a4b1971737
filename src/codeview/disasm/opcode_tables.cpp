/*
 * Builds two 256-entry lookup maps at compile time, one indexed by the first opcode byte and one
 * by the byte after 0F. Each builder first fills its map with an unknown entry without operands
 * and then overwrites the opcodes it knows. An entry names its mnemonic outright, holds a pair
 * chosen by operand or address size, or gives a row of GroupTable whose column comes from the
 * ModR/M reg field. The form in the entry tells separately how the operand bytes are read, so
 * opcodes with the same mnemonic can differ in form.
 */
#include "codeview/disasm/opcode_tables.h"

namespace zarn {

namespace {

using F = OperandForm;
using Map = std::array<OpcodeEntry, 256>;

// Both mnemonic slots get the same value, so an entry reads alike whichever width is looked up.
constexpr OpcodeEntry Fixed(F form, Mnemonic m) { return OpcodeEntry{form, MnemonicChoice::Fixed, 0, m, m}; }
// The mnemonic stays unknown here, because the opcode alone does not decide it; g is kept as the
// row number for GroupTable.
constexpr OpcodeEntry Group(F form, OpcodeGroup g) {
  return OpcodeEntry{form, MnemonicChoice::ByRegField, static_cast<uint8_t>(g), MnUnknown, MnUnknown};
}
// The 16-bit and the 32-bit member of a pair told apart by the operand size.
constexpr OpcodeEntry Sized(Mnemonic word, Mnemonic dword) {
  return OpcodeEntry{F::NoOperands, MnemonicChoice::ByOperandSize, 0, word, dword};
}

// Indexed by bits 3-5 of the opcode: 0x2B >> 3 is 5, which gives sub. The Arith row of GroupTable
// has the same order.
constexpr Mnemonic ArithMnemonics[8] = {MnAdd, MnOr, MnAdc, MnSbb, MnAnd, MnSub, MnXor, MnCmp};
// Indexed by the low four bits of the opcode, so 0x75 gives entry 5, jne. Each odd entry is the
// negation of the one before it.
constexpr Mnemonic ConditionJumps[16] = {MnJo, MnJno, MnJb, MnJae, MnJe, MnJne, MnJbe, MnJa,
                                         MnJs, MnJns, MnJp, MnJnp, MnJl, MnJge, MnJle, MnJg};
// Must keep the condition order of ConditionJumps, since one loop index fills both ranges of the
// 0F map.
constexpr Mnemonic ConditionSets[16] = {MnSeto, MnSetno, MnSetb, MnSetae, MnSete, MnSetne,
                                        MnSetbe, MnSeta, MnSets, MnSetns, MnSetp, MnSetnp,
                                        MnSetl, MnSetge, MnSetle, MnSetg};

// Runs in constant evaluation, so an index outside 0-255 fails to compile instead of writing past
// the map.
constexpr Map BuildOpcodeMap() {
  Map m{};
  auto set = [&m](int op, F form, Mnemonic w) { m[op] = Fixed(form, w); };
  auto range = [&set](int first, int last, F form, Mnemonic w) {
    for (int op = first; op <= last; ++op) set(op, form, w);
  };
  auto group = [&m](int first, int last, F form, OpcodeGroup g) {
    for (int op = first; op <= last; ++op) m[op] = Group(form, g);
  };
  // Must come first, as it would wipe anything set earlier. Opcodes not set afterwards stay one
  // byte long and show question marks.
  range(0x00, 0xFF, F::NoOperands, MnUnknown);

  // The eight arithmetic operations, each with r/m forms 0-3 and accumulator forms 4-5.
  for (int i = 0; i < 8; ++i) {
    range(i * 8, i * 8 + 3, F::RegRm, ArithMnemonics[i]);
    range(i * 8 + 4, i * 8 + 5, F::AccImm, ArithMnemonics[i]);
  }
  // The segment register number sits in bits 3-4: 0x16 gives 2, ss. The pop list has no 0x0F,
  // which leads into the second map.
  for (int op : {0x06, 0x0E, 0x16, 0x1E}) set(op, F::SegReg, MnPush);
  for (int op : {0x07, 0x17, 0x1F}) set(op, F::SegReg, MnPop);
  set(0x0F, F::TwoByte, MnUnknown);
  set(0x26, F::SegmentPrefix, MnEsPrefix);
  set(0x2E, F::SegmentPrefix, MnCsPrefix);
  set(0x36, F::SegmentPrefix, MnSsPrefix);
  set(0x3E, F::SegmentPrefix, MnDsPrefix);
  set(0x64, F::SegmentPrefix, MnFsPrefix);
  set(0x65, F::SegmentPrefix, MnGsPrefix);
  set(0x27, F::NoOperands, MnDaa);
  set(0x2F, F::NoOperands, MnDas);
  set(0x37, F::NoOperands, MnAaa);
  set(0x3F, F::NoOperands, MnAas);
  range(0x40, 0x47, F::RegLow3, MnInc);
  range(0x48, 0x4F, F::RegLow3, MnDec);
  range(0x50, 0x57, F::RegLow3, MnPush);
  range(0x58, 0x5F, F::RegLow3, MnPop);
  m[0x60] = Sized(MnPusha, MnPushad);
  m[0x61] = Sized(MnPopa, MnPopad);
  set(0x62, F::RegMem, MnBound);
  set(0x63, F::Arpl, MnArpl);
  set(0x66, F::OperandSizePrefix, MnUnknown);
  set(0x67, F::AddressSizePrefix, MnUnknown);
  set(0x68, F::Imm16or32, MnPush);
  set(0x69, F::ImulImm, MnImul);
  set(0x6A, F::Imm8Hex, MnPush);
  set(0x6B, F::ImulImm, MnImul);
  set(0x6C, F::NoOperands, MnInsb);
  m[0x6D] = Sized(MnInsw, MnInsd);
  set(0x6E, F::NoOperands, MnOutsb);
  m[0x6F] = Sized(MnOutsw, MnOutsd);
  for (int i = 0; i < 16; ++i) set(0x70 + i, F::ShortBranch, ConditionJumps[i]);
  // The operation is in the reg field, so the four opcodes share one row; the decoder tells the
  // immediate sizes apart by the opcode's low bits.
  group(0x80, 0x83, F::GroupImm, OpcodeGroup::Arith);
  range(0x84, 0x85, F::RegRm, MnTest);
  range(0x86, 0x87, F::RegRm, MnXchg);
  range(0x88, 0x8B, F::RegRm, MnMov);
  set(0x8C, F::MovSeg, MnMov);
  set(0x8D, F::RegMem, MnLea);
  set(0x8E, F::MovSeg, MnMov);
  set(0x8F, F::RmOnly, MnPop);
  set(0x90, F::NoOperands, MnNop);
  // Starts at 0x91 because 0x90, the exchange of the accumulator with itself, is shown as nop.
  range(0x91, 0x97, F::XchgAcc, MnXchg);
  m[0x98] = Sized(MnCbw, MnCwde);
  m[0x99] = Sized(MnCwd, MnCdq);
  set(0x9A, F::FarPointer, MnCall);
  set(0x9B, F::NoOperands, MnWait);
  m[0x9C] = Sized(MnPushf, MnPushfd);
  m[0x9D] = Sized(MnPopf, MnPopfd);
  set(0x9E, F::NoOperands, MnSahf);
  set(0x9F, F::NoOperands, MnLahf);
  range(0xA0, 0xA3, F::AccMoffs, MnMov);
  set(0xA4, F::NoOperands, MnMovsb);
  m[0xA5] = Sized(MnMovsw, MnMovsd);
  set(0xA6, F::NoOperands, MnCmpsb);
  m[0xA7] = Sized(MnCmpsw, MnCmpsd);
  range(0xA8, 0xA9, F::AccImm, MnTest);
  set(0xAA, F::NoOperands, MnStosb);
  m[0xAB] = Sized(MnStosw, MnStosd);
  set(0xAC, F::NoOperands, MnLodsb);
  m[0xAD] = Sized(MnLodsw, MnLodsd);
  set(0xAE, F::NoOperands, MnScasb);
  m[0xAF] = Sized(MnScasw, MnScasd);
  // One range serves both widths: the decoder takes bit 3 as the width, so B0-B7 load byte
  // registers and B8-BF follow the operand size.
  range(0xB0, 0xBF, F::RegImm, MnMov);
  group(0xC0, 0xC1, F::RmImm8, OpcodeGroup::Shift);
  set(0xC2, F::Imm16or32, MnRetn);
  set(0xC3, F::NoOperands, MnRetn);
  set(0xC4, F::RegMem, MnLes);
  set(0xC5, F::RegMem, MnLds);
  range(0xC6, 0xC7, F::RmImm, MnMov);
  set(0xC8, F::EnterFrame, MnEnter);
  set(0xC9, F::NoOperands, MnLeave);
  set(0xCA, F::Imm16or32, MnRetf);
  set(0xCB, F::NoOperands, MnRetf);
  set(0xCC, F::NoOperands, MnInt3);
  set(0xCD, F::Imm8Hex, MnInt);
  set(0xCE, F::NoOperands, MnInto);
  m[0xCF] = Sized(MnIret, MnIretd);
  group(0xD0, 0xD3, F::RmShift, OpcodeGroup::Shift);
  set(0xD4, F::Imm8Hex, MnAam);
  set(0xD5, F::Imm8Hex, MnAad);
  set(0xD6, F::NoOperands, MnSetalc);
  set(0xD7, F::NoOperands, MnXlat);
  range(0xD8, 0xDF, F::Escape, MnEsc);
  set(0xE0, F::ShortBranch, MnLoopne);
  set(0xE1, F::ShortBranch, MnLoope);
  set(0xE2, F::ShortBranch, MnLoop);
  // The counter is cx or ecx according to the address size, so the operand size prefix must not
  // change this name.
  m[0xE3] = OpcodeEntry{F::ShortBranch, MnemonicChoice::ByAddressSize, 0, MnJcxz, MnJecxz};
  set(0xE4, F::AccPort, MnIn);
  set(0xE5, F::AccPort, MnIn);
  set(0xE6, F::AccPort, MnOut);
  set(0xE7, F::AccPort, MnOut);
  set(0xE8, F::NearBranch, MnCall);
  set(0xE9, F::NearBranch, MnJmp);
  set(0xEA, F::FarPointer, MnJmp);
  set(0xEB, F::ShortBranch, MnJmps);
  set(0xEC, F::AccDx, MnIn);
  set(0xED, F::AccDx, MnIn);
  set(0xEE, F::AccDx, MnOut);
  set(0xEF, F::AccDx, MnOut);
  set(0xF0, F::NoOperands, MnLock);
  set(0xF1, F::NoOperands, MnUnknown);
  set(0xF2, F::RepeatPrefix, MnRepne);
  set(0xF3, F::RepeatPrefix, MnRepe);
  set(0xF4, F::NoOperands, MnHlt);
  set(0xF5, F::NoOperands, MnCmc);
  group(0xF6, 0xF7, F::TestOrGroup, OpcodeGroup::Unary);
  set(0xF8, F::NoOperands, MnClc);
  set(0xF9, F::NoOperands, MnStc);
  set(0xFA, F::NoOperands, MnCli);
  set(0xFB, F::NoOperands, MnSti);
  set(0xFC, F::NoOperands, MnCld);
  set(0xFD, F::NoOperands, MnStd);
  group(0xFE, 0xFE, F::TestOrGroup, OpcodeGroup::IncDec);
  // Shares its row with FE but has the RmOnly form, whose decoder picks the size mark for the call
  // and jump members 2-5.
  group(0xFF, 0xFF, F::RmOnly, OpcodeGroup::IncDec);
  return m;
}

constexpr Map BuildOpcodeMap0F() {
  Map m{};
  auto set = [&m](int op, F form, Mnemonic w) { m[op] = Fixed(form, w); };
  for (int op = 0; op < 256; ++op) set(op, F::NoOperands, MnUnknown);
  m[0x00] = Group(F::SystemGroup, OpcodeGroup::System00);
  m[0x01] = Group(F::SystemGroup, OpcodeGroup::System01);
  set(0x02, F::LarLsl, MnLar);
  set(0x03, F::LarLsl, MnLsl);
  set(0x05, F::NoOperands, MnLoadall286);
  set(0x06, F::NoOperands, MnClts);
  set(0x07, F::NoOperands, MnLoadall386);
  // The decoder reads the register class from the opcode: bit 2 means test, otherwise bit 0 means
  // debug, else control. Bit 1 puts the special register first, so 0x23 writes to a debug
  // register.
  for (int op : {0x20, 0x21, 0x22, 0x23, 0x24, 0x26}) set(op, F::MovSpecial, MnMov);
  for (int i = 0; i < 16; ++i) {
    set(0x80 + i, F::NearBranch, ConditionJumps[i]);
    set(0x90 + i, F::SetByte, ConditionSets[i]);
  }
  set(0xA0, F::PushPopFsGs, MnPush);
  set(0xA1, F::PushPopFsGs, MnPop);
  set(0xA8, F::PushPopFsGs, MnPush);
  set(0xA9, F::PushPopFsGs, MnPop);
  set(0xA3, F::BitTestReg, MnBt);
  set(0xAB, F::BitTestReg, MnBts);
  set(0xB3, F::BitTestReg, MnBtr);
  set(0xBB, F::BitTestReg, MnBtc);
  set(0xA4, F::DoubleShift, MnShld);
  set(0xA5, F::DoubleShift, MnShld);
  set(0xAC, F::DoubleShift, MnShrd);
  set(0xAD, F::DoubleShift, MnShrd);
  set(0xAF, F::RegRm, MnImul);
  // The operands of 0F B1 are shown after the question marks.
  set(0xB1, F::BitTestReg, MnUnknown);
  set(0xB2, F::RegMem, MnLss);
  set(0xB4, F::RegMem, MnLfs);
  set(0xB5, F::RegMem, MnLgs);
  set(0xB6, F::MoveExtend, MnMovzx);
  set(0xB7, F::MoveExtend, MnMovzx);
  set(0xBE, F::MoveExtend, MnMovsx);
  set(0xBF, F::MoveExtend, MnMovsx);
  // Only reg values 4-7 name an operation; the row holds unknown for 0-3.
  m[0xBA] = Group(F::BitTestImm, OpcodeGroup::BitTest);
  set(0xBC, F::BitTestReg, MnBsf);
  set(0xBD, F::BitTestReg, MnBsr);
  return m;
}

}  // namespace

// The extern declaration in the header gives these constexpr arrays external linkage. Their values
// are constants, so other static initializers can already read them.
constexpr std::array<OpcodeEntry, 256> OpcodeMap = BuildOpcodeMap();
constexpr std::array<OpcodeEntry, 256> OpcodeMap0F = BuildOpcodeMap0F();

// Rows must follow the order of OpcodeGroup, columns are the reg field. For D1 E8 the row is Shift
// and the reg field (0xE8 >> 3) & 7 = 5, so the name is shr.
const Mnemonic GroupTable[static_cast<int>(OpcodeGroup::Count)][8] = {
    {MnInc, MnDec, MnCall, MnCall, MnJmp, MnJmp, MnPush, MnUnknown},
    {MnAdd, MnOr, MnAdc, MnSbb, MnAnd, MnSub, MnXor, MnCmp},
    {MnTest, MnUnknown, MnNot, MnNeg, MnMul, MnImul, MnDiv, MnIdiv},
    {MnRol, MnRor, MnRcl, MnRcr, MnShl, MnShr, MnUnknown, MnSar},
    {MnSldt, MnStr, MnLldt, MnLtr, MnVerr, MnVerw, MnUnknown, MnUnknown},
    {MnSgdt, MnSidt, MnLgdt, MnLidt, MnSmsw, MnUnknown, MnLmsw, MnUnknown},
    {MnUnknown, MnUnknown, MnUnknown, MnUnknown, MnBt, MnBts, MnBtr, MnBtc},
};

// Covers 6C-6F, A4-A7 and AA-AF; A8 and A9 between them are test. The byte must be a one-byte
// opcode, since the same value after 0F means something else, as 0F A4 is shld.
bool IsStringOp(uint8_t byte) {
  switch (byte) {
    case 0x6C: case 0x6E: case 0xA6: case 0x6D: case 0x6F: case 0xA7: case 0xA4:
    case 0xAA: case 0xAE: case 0xA5: case 0xAB: case 0xAF: case 0xAC: case 0xAD:
      return true;
    default:
      return false;
  }
}

}  // namespace zarn
