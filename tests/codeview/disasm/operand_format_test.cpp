// Operand text of every operand form: memory forms, size marks, immediates,
// registers and branch targets.
#include <gtest/gtest.h>

#include "codeview/disasm/disasm.h"
#include "codeview/disasm/disasm_test_util.h"

namespace zarn::test {
namespace {

// Decodes short hand-written byte sequences and compares the instruction length and the complete
// operand text with expected values. The tables all run through one parameterized test, which
// turns the character comment off, so a new operand form normally needs just another table row.
// The plain tests further down set what the rows cannot: file offset, base offset and header size,
// and they also look at the reported branch targets and the whole output line. Both kinds go
// through Decode, whose result carries the length, the text and the targets. Expected text is
// built with I, which fills the mnemonic out to the field where operands start.
class FormCase : public ::testing::TestWithParam<LineCase> {};

// Length and text are checked separately because either can be wrong alone: a displacement may
// print correctly while its bytes are miscounted, which would shift whatever is decoded next.
TEST_P(FormCase, Formats) {
  const LineCase& c = GetParam();
  DecodeOptions o;
  o.mode = c.mode;
  o.asmInputForm = true;  // comments are tested on their own below
  const Decoded d = Decode(c.bytes, o);
  EXPECT_EQ(d.length, c.length);
  EXPECT_EQ(d.text, c.text);
}

// The returned string becomes the last part of the test's full name, as in
// MemoryForms/FormCase.Formats/disp8_negative, so a single row can be picked with a filter.
// GoogleTest requires these names to be unique within one instantiation and to consist of letters,
// digits and underscores.
std::string CaseName(const ::testing::TestParamInfo<LineCase>& info) { return info.param.name; }

// A displacement byte is signed and shown as sign and magnitude in four digits, so FC gives -0004
// and 80 gives -0080. Wider displacements stay unsigned: FFFE prints as 0FFFE, a leading 0 plus
// four digits, or eight digits for 32-bit ones. With mod 0, the code for bp means a direct
// address, so [bp] carries a zero displacement byte that is still printed. In a SIB byte, index 4
// means no index: A0 is scale 4, index 4, base eax, and gives plain [eax]. Base 5 with mod 0 means
// no base, and the displacement is then printed first.
INSTANTIATE_TEST_SUITE_P(
    MemoryForms, FormCase,
    ::testing::Values(
        LineCase{"disp8_negative", 16, {0x8B, 0x47, 0xFC}, 3, I("mov", "ax,[bx][-0004]")},
        LineCase{"disp8_minus_80", 16, {0x8B, 0x47, 0x80}, 3, I("mov", "ax,[bx][-0080]")},
        LineCase{"disp8_positive", 16, {0x8B, 0x46, 0x7F}, 3, I("mov", "ax,[bp][0007F]")},
        LineCase{"disp16", 16, {0x8B, 0x87, 0x34, 0x12}, 4, I("mov", "ax,[bx][01234]")},
        LineCase{"disp16_high", 16, {0x8B, 0x82, 0xFE, 0xFF}, 4, I("mov", "ax,[bp][si][0FFFE]")},
        LineCase{"direct16", 16, {0x8B, 0x06, 0x34, 0x12}, 4, I("mov", "ax,[01234]")},
        LineCase{"all16_forms", 16, {0x8B, 0x03}, 2, I("mov", "ax,[bp][di]")},
        LineCase{"bp_needs_disp", 16, {0x8B, 0x46, 0x00}, 3, I("mov", "ax,[bp][00000]")},
        LineCase{"sib_scale4", 32, {0x8B, 0x04, 0x98}, 3, I("mov", "eax,[eax][ebx]*4")},
        LineCase{"sib_disp8", 32, {0x8B, 0x44, 0x98, 0x10}, 4, I("mov", "eax,[eax][ebx]*4[00010]")},
        LineCase{"sib_disp32", 32, {0x8B, 0x84, 0xC8, 0x78, 0x56, 0x34, 0x12}, 7,
             I("mov", "eax,[eax][ecx]*8[012345678]")},
        LineCase{"sib_no_base", 32, {0x8B, 0x0C, 0x8D, 0x00, 0x10, 0x00, 0x00}, 7,
             I("mov", "ecx,[000001000][ecx]*4")},
        LineCase{"sib_esp", 32, {0x8B, 0x04, 0x24}, 3, I("mov", "eax,[esp]")},
        LineCase{"sib_index4_scale_ignored", 32, {0x8B, 0x04, 0xA0}, 3, I("mov", "eax,[eax]")},
        LineCase{"sib_scale1", 32, {0x8B, 0x04, 0x18}, 3, I("mov", "eax,[eax][ebx]")},
        LineCase{"sib_ebp_base_mod1", 32, {0x8B, 0x44, 0x25, 0xF8}, 4, I("mov", "eax,[ebp][-0008]")},
        LineCase{"direct32", 32, {0x8B, 0x05, 0x78, 0x56, 0x34, 0x12}, 6, I("mov", "eax,[012345678]")},
        LineCase{"ebp_disp8", 32, {0x8B, 0x45, 0x08}, 3, I("mov", "eax,[ebp][00008]")},
        LineCase{"edi_disp32", 32, {0x8B, 0x87, 0x00, 0x00, 0x01, 0x00}, 6, I("mov", "eax,[edi][000010000]")},
        LineCase{"register", 32, {0x8B, 0xC1}, 2, I("mov", "eax,ecx")}),
    CaseName);

// Numbers have a leading 0 and a digit count fixed by their size: 012, 01234, 012345678. An
// immediate byte is shown signed when the destination is a register and unsigned when it is
// memory, so 83 with FB reads ax,-005 but w,[bx],0FB. For the lowest byte, 80, the result is -080.
// The operands of int, aam, aad, enter and the byte form of push are plain digits without the
// leading 0. The implied shift count is a bare 1, which differs from an encoded count such as 004.
INSTANTIATE_TEST_SUITE_P(
    Immediates, FormCase,
    ::testing::Values(
        LineCase{"group_byte_memory", 16, {0x80, 0x07, 0x12}, 3, I("add", "b,[bx],012")},
        LineCase{"group_word_memory", 16, {0x81, 0x07, 0x34, 0x12}, 4, I("add", "w,[bx],01234")},
        LineCase{"group_dword_memory", 32, {0x81, 0x00, 0x78, 0x56, 0x34, 0x12}, 6, I("add", "d,[eax],012345678")},
        LineCase{"group_signext_register", 16, {0x83, 0xC0, 0xFB}, 3, I("add", "ax,-005")},
        LineCase{"group_byte_register", 16, {0x80, 0xC0, 0xFB}, 3, I("add", "al,-005")},
        LineCase{"group_signext_memory_unsigned", 16, {0x83, 0x07, 0xFB}, 3, I("add", "w,[bx],0FB")},
        LineCase{"group_82_alias", 16, {0x82, 0xF8, 0x80}, 3, I("cmp", "al,-080")},
        LineCase{"group_full_register", 16, {0x81, 0xEB, 0x34, 0x12}, 4, I("sub", "bx,01234")},
        LineCase{"group_with_disp", 16, {0x80, 0x7F, 0x02, 0x00}, 4, I("cmp", "b,[bx][00002],000")},
        LineCase{"acc_byte", 16, {0x04, 0x12}, 2, I("add", "al,012")},
        LineCase{"acc_word", 16, {0x2D, 0x34, 0x12}, 3, I("sub", "ax,01234")},
        LineCase{"acc_dword", 16, {0x66, 0x3D, 0x78, 0x56, 0x34, 0x12}, 6, I("cmp", "eax,012345678")},
        LineCase{"acc_test", 32, {0xA9, 0x01, 0x00, 0x00, 0x00}, 5, I("test", "eax,000000001")},
        LineCase{"reg_imm_byte", 16, {0xB0, 0x0D}, 2, I("mov", "al,00D")},
        LineCase{"reg_imm_bh", 16, {0xB7, 0x01}, 2, I("mov", "bh,001")},
        LineCase{"reg_imm_word", 16, {0xBC, 0x34, 0x12}, 3, I("mov", "sp,01234")},
        LineCase{"reg_imm_dword", 32, {0xBF, 0x78, 0x56, 0x34, 0x12}, 5, I("mov", "edi,012345678")},
        LineCase{"mov_rm_imm_byte", 16, {0xC6, 0x07, 0xFF}, 3, I("mov", "b,[bx],0FF")},
        LineCase{"mov_rm_imm_word", 16, {0xC7, 0x47, 0x02, 0x34, 0x12}, 5, I("mov", "w,[bx][00002],01234")},
        LineCase{"mov_rm_imm_reg_signed", 16, {0xC6, 0xC0, 0xFB}, 3, I("mov", "al,-005")},
        LineCase{"mov_rm_imm_dword_reg", 32, {0xC7, 0xC0, 0x78, 0x56, 0x34, 0x12}, 6, I("mov", "eax,012345678")},
        LineCase{"shift_imm_memory", 16, {0xC1, 0x27, 0x04}, 3, I("shl", "w,[bx],004")},
        LineCase{"shift_imm_register", 16, {0xC0, 0xE0, 0xFF}, 3, I("shl", "al,-001")},
        LineCase{"shift_one", 16, {0xD1, 0xE0}, 2, I("shl", "ax,1")},
        LineCase{"shift_cl_memory", 16, {0xD3, 0x27}, 2, I("shl", "w,[bx],cl")},
        LineCase{"shift_byte_one", 16, {0xD0, 0x07}, 2, I("rol", "b,[bx],1")},
        LineCase{"shift_sar_cl", 32, {0xD3, 0xF8}, 2, I("sar", "eax,cl")},
        LineCase{"push_imm16", 16, {0x68, 0x34, 0x12}, 3, I("push", "01234")},
        LineCase{"push_imm32", 32, {0x68, 0x78, 0x56, 0x34, 0x12}, 5, I("push", "012345678")},
        LineCase{"push_imm16_in_32", 32, {0x66, 0x68, 0x34, 0x12}, 4, I("push", "01234")},
        LineCase{"push_imm8", 16, {0x6A, 0xFF}, 2, I("push", "FF")},
        LineCase{"retn_imm", 32, {0xC2, 0x04, 0x00}, 3, I("retn", "00004")},
        LineCase{"retf_imm_with_66", 16, {0x66, 0xCA, 0x08, 0x00}, 4, I("retf", "00008")},
        LineCase{"int", 16, {0xCD, 0x21}, 2, I("int", "21")},
        LineCase{"aam", 16, {0xD4, 0x0A}, 2, I("aam", "0A")},
        LineCase{"aad", 16, {0xD5, 0x0A}, 2, I("aad", "0A")},
        LineCase{"enter", 16, {0xC8, 0x10, 0x00, 0x01}, 4, I("enter", "0010,01")},
        LineCase{"imul_imm16", 16, {0x69, 0xC3, 0x34, 0x12}, 4, I("imul", "ax,bx,01234")},
        LineCase{"imul_imm8_signed", 16, {0x6B, 0xC3, 0xFB}, 3, I("imul", "ax,bx,-005")},
        LineCase{"imul_imm8_memory", 16, {0x6B, 0x07, 0x05}, 3, I("imul", "ax,w,[bx],005")},
        LineCase{"imul_imm32", 32, {0x69, 0x00, 0x78, 0x56, 0x34, 0x12}, 6, I("imul", "eax,d,[eax],012345678")},
        LineCase{"bt_imm_memory", 16, {0x0F, 0xBA, 0x27, 0x05}, 4, I("bt", "w,[bx],005")},
        LineCase{"bts_imm_memory_32", 32, {0x0F, 0xBA, 0x28, 0x05}, 4, I("bts", "d,[eax],005")},
        LineCase{"btc_imm_register", 16, {0x0F, 0xBA, 0xF8, 0x05}, 4, I("btc", "ax,005")}),
    CaseName);

// Bit 1 of the basic opcodes chooses the direction: C8 names cl and al, giving al,cl after opcode
// 00 and cl,al after 02. Some operands do not follow the operand size: arpl and ltr show 16-bit
// registers in 32-bit mode, and control, debug and test register moves use 32-bit general
// registers in 16-bit mode. Those moves also ignore the mod bits, so 1B still reads ebx,cr3.
// Register numbers without a name, such as cr1, dr4 and tr0, print as ? and keep their place in
// the operand list. Port numbers and double-shift counts are plain digits.
INSTANTIATE_TEST_SUITE_P(
    Registers, FormCase,
    ::testing::Values(
        LineCase{"regrm_d0_byte", 16, {0x00, 0xC8}, 2, I("add", "al,cl")},
        LineCase{"regrm_d1_byte", 16, {0x02, 0xC8}, 2, I("add", "cl,al")},
        LineCase{"regrm_d0_memory", 16, {0x01, 0x07}, 2, I("add", "[bx],ax")},
        LineCase{"regrm_d1_memory", 32, {0x33, 0x07}, 2, I("xor", "eax,[edi]")},
        LineCase{"test_regrm", 16, {0x84, 0xE0}, 2, I("test", "al,ah")},
        LineCase{"xchg_regrm", 16, {0x87, 0x07}, 2, I("xchg", "ax,[bx]")},
        LineCase{"mov_regrm_66", 16, {0x66, 0x89, 0xE5}, 3, I("mov", "ebp,esp")},
        LineCase{"imul_0f_af", 16, {0x0F, 0xAF, 0xC3}, 3, I("imul", "ax,bx")},
        LineCase{"push_es", 16, {0x06}, 1, I("push", "es")},
        LineCase{"push_cs", 16, {0x0E}, 1, I("push", "cs")},
        LineCase{"pop_ss", 16, {0x17}, 1, I("pop", "ss")},
        LineCase{"pop_ds", 16, {0x1F}, 1, I("pop", "ds")},
        LineCase{"inc_ax", 16, {0x40}, 1, I("inc", "ax")},
        LineCase{"inc_eax_66", 16, {0x66, 0x40}, 2, I("inc", "eax")},
        LineCase{"pop_di", 16, {0x5F}, 1, I("pop", "di")},
        LineCase{"push_esp_32", 32, {0x54}, 1, I("push", "esp")},
        LineCase{"xchg_acc", 16, {0x93}, 1, I("xchg", "ax,bx")},
        LineCase{"xchg_acc_32", 32, {0x97}, 1, I("xchg", "eax,edi")},
        LineCase{"lea", 16, {0x8D, 0x07}, 2, I("lea", "ax,[bx]")},
        LineCase{"lea_register", 16, {0x8D, 0xC3}, 2, I("lea", "ax,bx")},
        LineCase{"les", 16, {0xC4, 0x1E, 0x34, 0x12}, 4, I("les", "bx,[01234]")},
        LineCase{"lds_32", 32, {0xC5, 0x30}, 2, I("lds", "esi,[eax]")},
        LineCase{"bound", 16, {0x62, 0x07}, 2, I("bound", "ax,[bx]")},
        LineCase{"lss", 16, {0x0F, 0xB2, 0x07}, 3, I("lss", "ax,[bx]")},
        LineCase{"lgs_32", 32, {0x0F, 0xB5, 0x00}, 3, I("lgs", "eax,[eax]")},
        LineCase{"arpl", 16, {0x63, 0xC8}, 2, I("arpl", "ax,cx")},
        LineCase{"arpl_forced_16", 16, {0x66, 0x63, 0xC8}, 3, I("arpl", "ax,cx")},
        LineCase{"arpl_32", 32, {0x63, 0x07}, 2, I("arpl", "[edi],ax")},
        LineCase{"moffs_load", 16, {0xA1, 0x34, 0x12}, 3, I("mov", "ax,[01234]")},
        LineCase{"moffs_store", 16, {0xA2, 0x34, 0x12}, 3, I("mov", "[01234],al")},
        LineCase{"moffs_store_32", 32, {0xA3, 0x78, 0x56, 0x34, 0x12}, 5, I("mov", "[012345678],eax")},
        LineCase{"moffs_load_byte_32", 32, {0xA0, 0x78, 0x56, 0x34, 0x12}, 5, I("mov", "al,[012345678]")},
        LineCase{"moffs_addr16_in_32", 32, {0x67, 0xA1, 0x34, 0x12}, 4, I("mov", "eax,[01234]")},
        LineCase{"in_al_dx", 16, {0xEC}, 1, I("in", "al,dx")},
        LineCase{"in_ax_dx", 16, {0xED}, 1, I("in", "ax,dx")},
        LineCase{"out_dx_al", 16, {0xEE}, 1, I("out", "dx,al")},
        LineCase{"out_dx_eax", 16, {0x66, 0xEF}, 2, I("out", "dx,eax")},
        LineCase{"in_port", 16, {0xE4, 0x60}, 2, I("in", "al,60")},
        LineCase{"in_port_word", 32, {0xE5, 0x60}, 2, I("in", "eax,60")},
        LineCase{"out_port", 16, {0xE6, 0x60}, 2, I("out", "60,al")},
        LineCase{"out_port_word", 16, {0xE7, 0x42}, 2, I("out", "42,ax")},
        LineCase{"mov_cr0", 16, {0x0F, 0x20, 0xC0}, 3, I("mov", "eax,cr0")},
        LineCase{"mov_to_cr1", 16, {0x0F, 0x22, 0xC8}, 3, I("mov", "?,eax")},
        LineCase{"mov_cr3_mod_ignored", 32, {0x0F, 0x20, 0x1B}, 3, I("mov", "ebx,cr3")},
        LineCase{"mov_from_dr7", 16, {0x0F, 0x21, 0xF8}, 3, I("mov", "eax,dr7")},
        LineCase{"mov_to_dr0", 16, {0x0F, 0x23, 0xC1}, 3, I("mov", "dr0,ecx")},
        LineCase{"mov_dr4_unnamed", 16, {0x0F, 0x21, 0xE0}, 3, I("mov", "eax,?")},
        LineCase{"mov_from_tr6", 16, {0x0F, 0x24, 0xF2}, 3, I("mov", "edx,tr6")},
        LineCase{"mov_to_tr7", 16, {0x0F, 0x26, 0xF8}, 3, I("mov", "tr7,eax")},
        LineCase{"mov_tr0_unnamed", 16, {0x0F, 0x26, 0xC0}, 3, I("mov", "?,eax")},
        LineCase{"push_fs", 16, {0x0F, 0xA0}, 2, I("push", "fs")},
        LineCase{"pop_fs", 16, {0x0F, 0xA1}, 2, I("pop", "fs")},
        LineCase{"push_gs", 16, {0x0F, 0xA8}, 2, I("push", "gs")},
        LineCase{"pop_gs", 32, {0x0F, 0xA9}, 2, I("pop", "gs")},
        LineCase{"bt_reg", 16, {0x0F, 0xA3, 0xC8}, 3, I("bt", "ax,cx")},
        LineCase{"bts_memory", 16, {0x0F, 0xAB, 0x07}, 3, I("bts", "[bx],ax")},
        LineCase{"btr_32", 32, {0x0F, 0xB3, 0x18}, 3, I("btr", "[eax],ebx")},
        LineCase{"btc", 16, {0x0F, 0xBB, 0xC1}, 3, I("btc", "cx,ax")},
        LineCase{"bsf", 16, {0x0F, 0xBC, 0x07}, 3, I("bsf", "ax,[bx]")},
        LineCase{"bsr_32", 32, {0x0F, 0xBD, 0xC1}, 3, I("bsr", "eax,ecx")},
        LineCase{"lgdt", 16, {0x0F, 0x01, 0x17}, 3, I("lgdt", "[bx]")},
        LineCase{"sidt_32", 32, {0x0F, 0x01, 0x0D, 0x78, 0x56, 0x34, 0x12}, 7, I("sidt", "[012345678]")},
        LineCase{"smsw_forced_16", 16, {0x66, 0x0F, 0x01, 0xE0}, 4, I("smsw", "ax")},
        LineCase{"ltr_32", 32, {0x0F, 0x00, 0xD8}, 3, I("ltr", "ax")},
        LineCase{"sldt", 16, {0x0F, 0x00, 0xC0}, 3, I("sldt", "ax")},
        LineCase{"verw_memory", 16, {0x0F, 0x00, 0x2F}, 3, I("verw", "[bx]")},
        LineCase{"lar", 16, {0x0F, 0x02, 0xC1}, 3, I("lar", "ax,cx")},
        LineCase{"lsl_32", 32, {0x0F, 0x03, 0x07}, 3, I("lsl", "eax,[edi]")},
        LineCase{"movzx_byte_memory", 16, {0x0F, 0xB6, 0x07}, 3, I("movzx", "ax,b,[bx]")},
        LineCase{"movzx_word_memory_32", 32, {0x0F, 0xB7, 0x00}, 3, I("movzx", "eax,w,[eax]")},
        LineCase{"movzx_byte_register_32", 32, {0x0F, 0xB6, 0xC1}, 3, I("movzx", "eax,cl")},
        LineCase{"movsx_word_memory", 16, {0x0F, 0xBF, 0x07}, 3, I("movsx", "ax,w,[bx]")},
        LineCase{"movsx_with_66", 16, {0x66, 0x0F, 0xBF, 0xC1}, 4, I("movsx", "eax,cx")},
        LineCase{"movsx_with_override", 16, {0x26, 0x66, 0x0F, 0xBE, 0x07}, 5, I("movsx", "eax,b,es:[bx]")},
        LineCase{"sete", 16, {0x0F, 0x94, 0xC0}, 3, I("sete", "al")},
        LineCase{"setg_memory_no_mark", 16, {0x0F, 0x9F, 0x07}, 3, I("setg", "[bx]")},
        LineCase{"seto_32", 32, {0x0F, 0x90, 0xC7}, 3, I("seto", "bh")},
        LineCase{"shld_imm", 16, {0x0F, 0xA4, 0xC1, 0x04}, 4, I("shld", "cx,ax,04")},
        LineCase{"shld_cl", 16, {0x0F, 0xA5, 0xC1}, 3, I("shld", "cx,ax,cl")},
        LineCase{"shrd_imm_disp", 16, {0x0F, 0xAC, 0x47, 0x10, 0x08}, 5, I("shrd", "[bx][00010],ax,08")},
        LineCase{"shrd_cl_32", 32, {0x0F, 0xAD, 0x18}, 3, I("shrd", "[eax],ebx,cl")}),
    CaseName);

// The mark gives the size of a memory operand that no register operand reveals: b for one byte, w
// for two, d for four and p for the six of a 32-bit far pointer. The reg field decides between
// near and far, so in 16-bit mode FF 16 reads a two-byte offset and gets w, while FF 1E reads
// offset and segment and gets d. Prefix 66 turns that d into p, and in 32-bit mode it turns a near
// d into w. Registers take no mark, and a segment override goes after the mark, as in d,cs:[bx].
INSTANTIATE_TEST_SUITE_P(
    SizeMarks, FormCase,
    ::testing::Values(
        LineCase{"inc_byte", 16, {0xFE, 0x07}, 2, I("inc", "b,[bx]")},
        LineCase{"inc_word", 16, {0xFF, 0x07}, 2, I("inc", "w,[bx]")},
        LineCase{"dec_dword", 32, {0xFF, 0x08}, 2, I("dec", "d,[eax]")},
        LineCase{"push_memory", 16, {0xFF, 0x37}, 2, I("push", "w,[bx]")},
        LineCase{"pop_memory", 16, {0x8F, 0x07}, 2, I("pop", "w,[bx]")},
        LineCase{"pop_register", 16, {0x8F, 0xC0}, 2, I("pop", "ax")},
        LineCase{"near_call_memory", 16, {0xFF, 0x16, 0x34, 0x12}, 4, I("call", "w,[01234]")},
        LineCase{"far_call_memory", 16, {0xFF, 0x1E, 0x34, 0x12}, 4, I("call", "d,[01234]")},
        LineCase{"far_call_memory_66", 16, {0x66, 0xFF, 0x1E, 0x34, 0x12}, 5, I("call", "p,[01234]")},
        LineCase{"near_jmp_memory_32", 32, {0xFF, 0x20}, 2, I("jmp", "d,[eax]")},
        LineCase{"far_jmp_memory_32", 32, {0xFF, 0x28}, 2, I("jmp", "p,[eax]")},
        LineCase{"near_jmp_memory_16_in_32", 32, {0x66, 0xFF, 0x20}, 3, I("jmp", "w,[eax]")},
        LineCase{"jmp_register", 16, {0xFF, 0xE0}, 2, I("jmp", "ax")},
        LineCase{"mark_before_override", 16, {0x2E, 0xFF, 0x2F}, 3, I("jmp", "d,cs:[bx]")},
        LineCase{"not_byte", 16, {0xF6, 0x17}, 2, I("not", "b,[bx]")},
        LineCase{"mul_word", 16, {0xF7, 0x26, 0x34, 0x12}, 4, I("mul", "w,[01234]")}),
    CaseName);

// A relative target is the offset after the instruction plus the signed displacement, printed as
// eight digits without a leading 0. The instructions here sit at offset 0, so 74 7F gives 2 + 7F =
// 81, and E2 FC in 32-bit mode gives 2 - 4, which wraps to FFFFFFFE. Prefix 66 switches the
// displacement between two and four bytes, and the changed length enters the sum: 66 E9 with 100
// ends at 4 and gives 104. Far pointers store the offset before the segment but print the segment
// first, with four or eight offset digits.
INSTANTIATE_TEST_SUITE_P(
    Branches, FormCase,
    ::testing::Values(
        LineCase{"short_back", 16, {0xEB, 0xFE}, 2, I("jmps", "00000000")},
        LineCase{"short_forward", 16, {0x74, 0x7F}, 2, I("je", "00000081")},
        LineCase{"short_loop", 32, {0xE2, 0xFC}, 2, I("loop", "FFFFFFFE")},
        LineCase{"near_call_16", 16, {0xE8, 0x00, 0x01}, 3, I("call", "00000103")},
        LineCase{"near_jmp_32", 32, {0xE9, 0x00, 0x01, 0x00, 0x00}, 5, I("jmp", "00000105")},
        LineCase{"near_jmp_16_in_32", 32, {0x66, 0xE9, 0x00, 0x01}, 4, I("jmp", "00000104")},
        LineCase{"near_jcc_16", 16, {0x0F, 0x84, 0x00, 0x00}, 4, I("je", "00000004")},
        LineCase{"near_jcc_32", 32, {0x0F, 0x8F, 0x10, 0x00, 0x00, 0x00}, 6, I("jg", "00000016")},
        LineCase{"far_call_16", 16, {0x9A, 0x00, 0x01, 0x00, 0x10}, 5, I("call", "1000:0100")},
        LineCase{"far_jmp_32", 32, {0xEA, 0x78, 0x56, 0x34, 0x12, 0x08, 0x00}, 7, I("jmp", "0008:12345678")},
        LineCase{"far_call_32_from_16", 16, {0x66, 0x9A, 0x78, 0x56, 0x34, 0x12, 0x08, 0x00}, 8,
             I("call", "0008:12345678")}),
    CaseName);

TEST(Forms, NoOperandInstructions) {
  for (uint8_t op : {0x27, 0x2F, 0x37, 0x3F, 0x90, 0x9B, 0x9E, 0x9F, 0xC3, 0xC9, 0xCB, 0xCC, 0xCE, 0xD6, 0xD7,
                     0xF4, 0xF5, 0xF8, 0xF9, 0xFA, 0xFB, 0xFC, 0xFD}) {
    // The two zero bytes after the opcode are bait: an opcode wrongly taken to have a ModRM byte
    // or an immediate would swallow them and report a length above 1.
    const Decoded d = Decode({op, 0x00, 0x00});
    // The cast makes a failure print the opcode as a number; a uint8_t would come out as a
    // character.
    EXPECT_EQ(d.length, 1) << int(op);
    EXPECT_EQ(d.text.size(), 7u) << int(op) << " " << d.text;  // nothing after the mnemonic field
  }
  // The blank inside "int 3" belongs to the mnemonic, not to an operand, so this text also fills
  // exactly seven columns, as the loop above requires of CC.
  EXPECT_EQ(Decode({0xCC}).text, I("int 3"));
  EXPECT_EQ(Decode({0xD6}).text, I("setalc"));
}

// The operands are not shown, yet the ModRM byte and its displacement must still be counted, or
// decoding would resume in the middle of the instruction. DD 86 34 12 has a two-byte displacement
// and is four bytes long; DB E3 names a register and ends after two. A segment override counts in
// the length but does not appear in the text, as the first case shows.
TEST(Forms, CoprocessorEscapesShowNoOperands) {
  struct {
    std::vector<uint8_t> bytes;
    int length;
  } cases[] = {{{0x26, 0xD9, 0x07}, 3},
               {{0xDB, 0xE3}, 2},
               {{0xDD, 0x86, 0x34, 0x12}, 4},
               {{0xD8, 0x46, 0x02}, 3},
               {{0xDF, 0x06, 0x34, 0x12}, 4}};
  for (const auto& c : cases) {
    const Decoded d = Decode(c.bytes);
    EXPECT_EQ(d.length, c.length);
    EXPECT_EQ(d.text, I("esc"));
  }
  DecodeOptions o;
  o.mode = 32;
  // ModRM 04 asks for a SIB byte, and SIB 25 with mod 0 has neither base nor index but a four-byte
  // displacement: 1 + 1 + 1 + 4 = 7.
  EXPECT_EQ(Decode({0xD9, 0x04, 0x25, 0, 0, 0, 0}, o).length, 7);
}

// The character comment follows an immediate whose bytes are all 0x20 or
// above, most significant byte first; the assembler's input form leaves it out.
TEST(Forms, CharacterComment) {
  // B8 41 42 holds the value 4241, so the comment reads BA, the reverse of the byte order in
  // memory. One byte below 20 suppresses the whole comment: 411F gets none although 41 is a
  // letter. There is no upper limit, so FF80 yields two raw bytes above 7F. In the negative case
  // BF is -41 and the character is taken from the 41 that is printed.
  struct {
    int mode;
    std::vector<uint8_t> bytes;
    std::string text;
  } cases[] = {
      {16, {0xB8, 0x41, 0x42}, I("mov", "ax,04241  ;\"BA\"")},
      {16, {0xB0, 0x0D}, I("mov", "al,00D")},
      {16, {0xB0, 0x20}, I("mov", "al,020  ;\" \"")},
      {16, {0xB8, 0x1F, 0x41}, I("mov", "ax,0411F")},
      {16, {0xB8, 0x80, 0xFF}, I("mov", "ax,0FF80  ;\"\xFF\x80\"")},
      {32, {0x68, 0x44, 0x43, 0x42, 0x41}, I("push", "041424344  ;\"ABCD\"")},
      {16, {0x3C, 0x61}, I("cmp", "al,061  ;\"a\"")},
      {16, {0x80, 0x3F, 0x61}, I("cmp", "b,[bx],061  ;\"a\"")},
      // A negative byte shows its magnitude's character.
      {16, {0x83, 0xC0, 0xBF}, I("add", "ax,-041  ;\"A\"")},
      // Byte operands shown as plain digits never get a comment.
      {16, {0xCD, 0x41}, I("int", "41")},
      {16, {0x6A, 0x41}, I("push", "41")},
      // The longest operand: size mark, override, SIB and disp32, imm32 and comment.
      {32, {0x64, 0xC7, 0x84, 0xC8, 0x78, 0x56, 0x34, 0x12, 0x41, 0x42, 0x43, 0x44},
       I("mov", "d,fs:[eax][ecx]*8[012345678],044434241  ;\"DCBA\"")},
  };
  // asmInputForm keeps its default here, unlike in FormCase; the tabulated comments appear only
  // because of that.
  for (const auto& c : cases) {
    DecodeOptions o;
    o.mode = c.mode;
    EXPECT_EQ(Decode(c.bytes, o).text, c.text);
  }
  // The same bytes as in the first row, so the missing comment can come from nothing but the
  // option.
  DecodeOptions o;
  o.asmInputForm = true;
  EXPECT_EQ(Decode({0xB8, 0x41, 0x42}, o).text, I("mov", "ax,04241"));
}

TEST(Forms, BranchTargetsAreFileOffsets) {
  DecodeOptions o;
  o.fileOffset = 0x500;
  o.fileLength = 0x10000;
  // The two-byte jump ends at 502, and its displacement of -2 leads back to its own first byte.
  // The target is checked twice, as printed text and as the number reported to the caller.
  Decoded d = Decode({0xEB, 0xFE}, o);
  EXPECT_EQ(d.text, I("jmps", "00000500"));
  EXPECT_EQ(d.targets, std::vector<uint32_t>{0x500});
  // Three bytes end at 503, and FFFD is -3 in 16 bits, so the near form reaches the same 500 as
  // the short jump above.
  d = Decode({0xE9, 0xFD, 0xFF}, o);
  EXPECT_EQ(d.text, I("jmp", "00000500"));
  EXPECT_EQ(d.targets, std::vector<uint32_t>{0x500});

  // Prefixes before the opcode do not move the origin: the target is the
  // end of the instruction plus the displacement.
  d = Decode({0x66, 0xE8, 0x00, 0x00, 0x00, 0x00}, o);
  EXPECT_EQ(d.text, I("call", "00000506"));
  d = Decode({0x26, 0x0F, 0x85, 0x02, 0x00}, o);  // override unused: shown alone
  // The lone override is an item of its own and the jump behind it has not been decoded yet, which
  // is why no target may be reported at this point.
  EXPECT_EQ(d.text, "es:");
  EXPECT_TRUE(d.targets.empty());

  // The base offset is added to the text, not to the reported target.
  o.baseOffset = 0x10000;
  // The jump ends at 502 and leads to 504. The text adds 10000 to that, while the reported target
  // stays a plain file offset that can be used to find the bytes.
  d = Decode({0x74, 0x02}, o);
  EXPECT_EQ(d.text, I("je", "00010504"));
  EXPECT_EQ(d.targets, std::vector<uint32_t>{0x504});
  o.baseOffset = 0xFFFFFF00;  // adds modulo 2^32
  // 504 + FFFFFF00 is 100000404, and the carry out of 32 bits is dropped.
  EXPECT_EQ(Decode({0x74, 0x02}, o).text, I("je", "00000404"));
}

// With a 16-bit displacement just the low 16 bits of the target are computed, and the upper bits
// come from the instruction's own position, so a branch stays within its 64 KB block of the file.
// Here the call ends at 1FFF3; the sum 10013 loses its carry, and block 10000 is put back, giving
// 10013 instead of 20013.
TEST(Forms, SixteenBitNearBranchStaysInItsBlock) {
  DecodeOptions o;
  o.fileOffset = 0x1FFF0;
  o.fileLength = 0x30000;
  Decoded d = Decode({0xE8, 0x20, 0x00}, o);  // FFF3 + 20 carries past FFFF
  EXPECT_EQ(d.text, I("call", "00010013"));
  EXPECT_EQ(d.targets, std::vector<uint32_t>{0x10013});
  d = Decode({0xE9, 0x00, 0x80}, o);  // backwards across the block start: wraps up
  EXPECT_EQ(d.text, I("jmp", "00017FF3"));
  // Now the wrap goes the other way: the jump ends at 10005, and 0005 - 10 is FFF5 in 16 bits,
  // which lands near the top of the same block.
  o.fileOffset = 0x10002;
  d = Decode({0xE9, 0xF0, 0xFF}, o);
  EXPECT_EQ(d.text, I("jmp", "0001FFF5"));
  // 0F 8x counts from the byte after 0F.
  o.fileOffset = 0x1FFF0;
  // The four bytes end at 1FFF4, so FFF4 + 20 again drops its carry and gives 0014 within block
  // 10000.
  d = Decode({0x0F, 0x84, 0x20, 0x00}, o);
  EXPECT_EQ(d.text, I("je", "00010014"));
  // 32-bit displacements wrap modulo 2^32 and are not kept in a block.
  o.mode = 32;
  // The five bytes end at 1FFF5, and adding 20 gives 20015, in the next block; the 16-bit rule
  // would have given 10015.
  d = Decode({0xE8, 0x20, 0x00, 0x00, 0x00}, o);
  EXPECT_EQ(d.text, I("call", "00020015"));
  o.fileOffset = 0;
  // Going back 10 from offset 5 passes below zero, which shows as FFFFFFF5 and not as an error or
  // a negative number.
  d = Decode({0xE9, 0xF0, 0xFF, 0xFF, 0xFF}, o);
  EXPECT_EQ(d.text, I("jmp", "FFFFFFF5"));
  // Short branches are not kept in a block either.
  o.mode = 16;
  // The jump starts on the last byte of block 0 and ends at 10001, so adding 10 gives 10011. Kept
  // in block 0 it would read 0011.
  o.fileOffset = 0xFFFF;
  EXPECT_EQ(Decode({0xEB, 0x10}, o).text, I("jmps", "00010011"));
}

// A far pointer's segment counts from the start of the loaded image, which follows the header in
// the file. The reported target is therefore (segment + header paragraphs) * 10h + offset: (1000 +
// 20) * 10 + 100 = 10300. The text keeps the pointer as it is encoded, without the header.
TEST(Forms, FarPointerTargetUsesTheHeaderSize) {
  DecodeOptions o;
  o.headerParagraphs = 0x20;
  o.fileLength = 0x20000;
  Decoded d = Decode({0x9A, 0x00, 0x01, 0x00, 0x10}, o);
  EXPECT_EQ(d.text, I("call", "1000:0100"));
  EXPECT_EQ(d.targets, std::vector<uint32_t>{0x10300});
  // The segment plus the header size wraps at 16 bits.
  d = Decode({0xEA, 0x05, 0x00, 0xF0, 0xFF}, o);
  // FFF0 + 20 is 10010, of which 0010 remains, so the target is 100 + 5 = 105. A pointer with a
  // high segment can thus lead to a place near the start of the file.
  EXPECT_EQ(d.text, I("jmp", "FFF0:0005"));
  EXPECT_EQ(d.targets, std::vector<uint32_t>{0x105});
  // A 32-bit far pointer is not reported.
  EXPECT_TRUE(Decode({0x66, 0xEA, 0, 0, 0, 0, 0, 0}, o).targets.empty());
  // Indirect branches are not reported.
  EXPECT_TRUE(Decode({0xFF, 0x16, 0x34, 0x12}, o).targets.empty());
}

// The sink's label mark at column 58 does not disturb the instruction text.
TEST(Forms, LabelMarkFromTheSink) {
  const Decoded d = Decode({0xE8, 0xFD, 0xFF});
  // The instruction text starts at column 41. Seven columns of mnemonic, eight digits and two
  // blanks bring the mark to 41 + 17 = 58, so a change to the field widths shows up here as well.
  EXPECT_EQ(d.line.substr(41), "call   00000000  ---------- (1)");
  EXPECT_EQ(d.text, I("call", "00000000"));
}

}  // namespace
}  // namespace zarn::test
