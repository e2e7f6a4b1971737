// Operand text of every operand form: memory forms, size marks, immediates,
// registers and branch targets.
#include <gtest/gtest.h>

#include "codeview/disasm/disasm.h"
#include "codeview/disasm/disasm_test_util.h"

namespace zarn::test {
namespace {

struct Case {
  const char* name;
  int mode;
  std::vector<uint8_t> bytes;
  int length;
  std::string text;
};

std::ostream& operator<<(std::ostream& os, const Case& c) { return os << c.name; }

class FormCase : public ::testing::TestWithParam<Case> {};

TEST_P(FormCase, Formats) {
  const Case& c = GetParam();
  DecodeOptions o;
  o.mode = c.mode;
  o.asmInputForm = true;  // comments are tested on their own below
  const Decoded d = Decode(c.bytes, o);
  EXPECT_EQ(d.length, c.length);
  EXPECT_EQ(d.text, c.text);
}

std::string CaseName(const ::testing::TestParamInfo<Case>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(
    MemoryForms, FormCase,
    ::testing::Values(
        Case{"disp8_negative", 16, {0x8B, 0x47, 0xFC}, 3, I("mov", "ax,[bx][-0004]")},
        Case{"disp8_minus_80", 16, {0x8B, 0x47, 0x80}, 3, I("mov", "ax,[bx][-0080]")},
        Case{"disp8_positive", 16, {0x8B, 0x46, 0x7F}, 3, I("mov", "ax,[bp][0007F]")},
        Case{"disp16", 16, {0x8B, 0x87, 0x34, 0x12}, 4, I("mov", "ax,[bx][01234]")},
        Case{"disp16_high", 16, {0x8B, 0x82, 0xFE, 0xFF}, 4, I("mov", "ax,[bp][si][0FFFE]")},
        Case{"direct16", 16, {0x8B, 0x06, 0x34, 0x12}, 4, I("mov", "ax,[01234]")},
        Case{"all16_forms", 16, {0x8B, 0x03}, 2, I("mov", "ax,[bp][di]")},
        Case{"bp_needs_disp", 16, {0x8B, 0x46, 0x00}, 3, I("mov", "ax,[bp][00000]")},
        Case{"sib_scale4", 32, {0x8B, 0x04, 0x98}, 3, I("mov", "eax,[eax][ebx]*4")},
        Case{"sib_disp8", 32, {0x8B, 0x44, 0x98, 0x10}, 4, I("mov", "eax,[eax][ebx]*4[00010]")},
        Case{"sib_disp32", 32, {0x8B, 0x84, 0xC8, 0x78, 0x56, 0x34, 0x12}, 7,
             I("mov", "eax,[eax][ecx]*8[012345678]")},
        Case{"sib_no_base", 32, {0x8B, 0x0C, 0x8D, 0x00, 0x10, 0x00, 0x00}, 7,
             I("mov", "ecx,[000001000][ecx]*4")},
        Case{"sib_esp", 32, {0x8B, 0x04, 0x24}, 3, I("mov", "eax,[esp]")},
        Case{"sib_index4_scale_ignored", 32, {0x8B, 0x04, 0xA0}, 3, I("mov", "eax,[eax]")},
        Case{"sib_scale1", 32, {0x8B, 0x04, 0x18}, 3, I("mov", "eax,[eax][ebx]")},
        Case{"sib_ebp_base_mod1", 32, {0x8B, 0x44, 0x25, 0xF8}, 4, I("mov", "eax,[ebp][-0008]")},
        Case{"direct32", 32, {0x8B, 0x05, 0x78, 0x56, 0x34, 0x12}, 6, I("mov", "eax,[012345678]")},
        Case{"ebp_disp8", 32, {0x8B, 0x45, 0x08}, 3, I("mov", "eax,[ebp][00008]")},
        Case{"edi_disp32", 32, {0x8B, 0x87, 0x00, 0x00, 0x01, 0x00}, 6, I("mov", "eax,[edi][000010000]")},
        Case{"register", 32, {0x8B, 0xC1}, 2, I("mov", "eax,ecx")}),
    CaseName);

INSTANTIATE_TEST_SUITE_P(
    Immediates, FormCase,
    ::testing::Values(
        Case{"group_byte_memory", 16, {0x80, 0x07, 0x12}, 3, I("add", "b,[bx],012")},
        Case{"group_word_memory", 16, {0x81, 0x07, 0x34, 0x12}, 4, I("add", "w,[bx],01234")},
        Case{"group_dword_memory", 32, {0x81, 0x00, 0x78, 0x56, 0x34, 0x12}, 6, I("add", "d,[eax],012345678")},
        Case{"group_signext_register", 16, {0x83, 0xC0, 0xFB}, 3, I("add", "ax,-005")},
        Case{"group_byte_register", 16, {0x80, 0xC0, 0xFB}, 3, I("add", "al,-005")},
        Case{"group_signext_memory_unsigned", 16, {0x83, 0x07, 0xFB}, 3, I("add", "w,[bx],0FB")},
        Case{"group_82_alias", 16, {0x82, 0xF8, 0x80}, 3, I("cmp", "al,-080")},
        Case{"group_full_register", 16, {0x81, 0xEB, 0x34, 0x12}, 4, I("sub", "bx,01234")},
        Case{"group_with_disp", 16, {0x80, 0x7F, 0x02, 0x00}, 4, I("cmp", "b,[bx][00002],000")},
        Case{"acc_byte", 16, {0x04, 0x12}, 2, I("add", "al,012")},
        Case{"acc_word", 16, {0x2D, 0x34, 0x12}, 3, I("sub", "ax,01234")},
        Case{"acc_dword", 16, {0x66, 0x3D, 0x78, 0x56, 0x34, 0x12}, 6, I("cmp", "eax,012345678")},
        Case{"acc_test", 32, {0xA9, 0x01, 0x00, 0x00, 0x00}, 5, I("test", "eax,000000001")},
        Case{"reg_imm_byte", 16, {0xB0, 0x0D}, 2, I("mov", "al,00D")},
        Case{"reg_imm_bh", 16, {0xB7, 0x01}, 2, I("mov", "bh,001")},
        Case{"reg_imm_word", 16, {0xBC, 0x34, 0x12}, 3, I("mov", "sp,01234")},
        Case{"reg_imm_dword", 32, {0xBF, 0x78, 0x56, 0x34, 0x12}, 5, I("mov", "edi,012345678")},
        Case{"mov_rm_imm_byte", 16, {0xC6, 0x07, 0xFF}, 3, I("mov", "b,[bx],0FF")},
        Case{"mov_rm_imm_word", 16, {0xC7, 0x47, 0x02, 0x34, 0x12}, 5, I("mov", "w,[bx][00002],01234")},
        Case{"mov_rm_imm_reg_signed", 16, {0xC6, 0xC0, 0xFB}, 3, I("mov", "al,-005")},
        Case{"mov_rm_imm_dword_reg", 32, {0xC7, 0xC0, 0x78, 0x56, 0x34, 0x12}, 6, I("mov", "eax,012345678")},
        Case{"shift_imm_memory", 16, {0xC1, 0x27, 0x04}, 3, I("shl", "w,[bx],004")},
        Case{"shift_imm_register", 16, {0xC0, 0xE0, 0xFF}, 3, I("shl", "al,-001")},
        Case{"shift_one", 16, {0xD1, 0xE0}, 2, I("shl", "ax,1")},
        Case{"shift_cl_memory", 16, {0xD3, 0x27}, 2, I("shl", "w,[bx],cl")},
        Case{"shift_byte_one", 16, {0xD0, 0x07}, 2, I("rol", "b,[bx],1")},
        Case{"shift_sar_cl", 32, {0xD3, 0xF8}, 2, I("sar", "eax,cl")},
        Case{"push_imm16", 16, {0x68, 0x34, 0x12}, 3, I("push", "01234")},
        Case{"push_imm32", 32, {0x68, 0x78, 0x56, 0x34, 0x12}, 5, I("push", "012345678")},
        Case{"push_imm16_in_32", 32, {0x66, 0x68, 0x34, 0x12}, 4, I("push", "01234")},
        Case{"push_imm8", 16, {0x6A, 0xFF}, 2, I("push", "FF")},
        Case{"retn_imm", 32, {0xC2, 0x04, 0x00}, 3, I("retn", "00004")},
        Case{"retf_imm_with_66", 16, {0x66, 0xCA, 0x08, 0x00}, 4, I("retf", "00008")},
        Case{"int", 16, {0xCD, 0x21}, 2, I("int", "21")},
        Case{"aam", 16, {0xD4, 0x0A}, 2, I("aam", "0A")},
        Case{"aad", 16, {0xD5, 0x0A}, 2, I("aad", "0A")},
        Case{"enter", 16, {0xC8, 0x10, 0x00, 0x01}, 4, I("enter", "0010,01")},
        Case{"imul_imm16", 16, {0x69, 0xC3, 0x34, 0x12}, 4, I("imul", "ax,bx,01234")},
        Case{"imul_imm8_signed", 16, {0x6B, 0xC3, 0xFB}, 3, I("imul", "ax,bx,-005")},
        Case{"imul_imm8_memory", 16, {0x6B, 0x07, 0x05}, 3, I("imul", "ax,w,[bx],005")},
        Case{"imul_imm32", 32, {0x69, 0x00, 0x78, 0x56, 0x34, 0x12}, 6, I("imul", "eax,d,[eax],012345678")},
        Case{"bt_imm_memory", 16, {0x0F, 0xBA, 0x27, 0x05}, 4, I("bt", "w,[bx],005")},
        Case{"bts_imm_memory_32", 32, {0x0F, 0xBA, 0x28, 0x05}, 4, I("bts", "d,[eax],005")},
        Case{"btc_imm_register", 16, {0x0F, 0xBA, 0xF8, 0x05}, 4, I("btc", "ax,005")}),
    CaseName);

INSTANTIATE_TEST_SUITE_P(
    Registers, FormCase,
    ::testing::Values(
        Case{"regrm_d0_byte", 16, {0x00, 0xC8}, 2, I("add", "al,cl")},
        Case{"regrm_d1_byte", 16, {0x02, 0xC8}, 2, I("add", "cl,al")},
        Case{"regrm_d0_memory", 16, {0x01, 0x07}, 2, I("add", "[bx],ax")},
        Case{"regrm_d1_memory", 32, {0x33, 0x07}, 2, I("xor", "eax,[edi]")},
        Case{"test_regrm", 16, {0x84, 0xE0}, 2, I("test", "al,ah")},
        Case{"xchg_regrm", 16, {0x87, 0x07}, 2, I("xchg", "ax,[bx]")},
        Case{"mov_regrm_66", 16, {0x66, 0x89, 0xE5}, 3, I("mov", "ebp,esp")},
        Case{"imul_0f_af", 16, {0x0F, 0xAF, 0xC3}, 3, I("imul", "ax,bx")},
        Case{"push_es", 16, {0x06}, 1, I("push", "es")},
        Case{"push_cs", 16, {0x0E}, 1, I("push", "cs")},
        Case{"pop_ss", 16, {0x17}, 1, I("pop", "ss")},
        Case{"pop_ds", 16, {0x1F}, 1, I("pop", "ds")},
        Case{"inc_ax", 16, {0x40}, 1, I("inc", "ax")},
        Case{"inc_eax_66", 16, {0x66, 0x40}, 2, I("inc", "eax")},
        Case{"pop_di", 16, {0x5F}, 1, I("pop", "di")},
        Case{"push_esp_32", 32, {0x54}, 1, I("push", "esp")},
        Case{"xchg_acc", 16, {0x93}, 1, I("xchg", "ax,bx")},
        Case{"xchg_acc_32", 32, {0x97}, 1, I("xchg", "eax,edi")},
        Case{"lea", 16, {0x8D, 0x07}, 2, I("lea", "ax,[bx]")},
        Case{"lea_register", 16, {0x8D, 0xC3}, 2, I("lea", "ax,bx")},
        Case{"les", 16, {0xC4, 0x1E, 0x34, 0x12}, 4, I("les", "bx,[01234]")},
        Case{"lds_32", 32, {0xC5, 0x30}, 2, I("lds", "esi,[eax]")},
        Case{"bound", 16, {0x62, 0x07}, 2, I("bound", "ax,[bx]")},
        Case{"lss", 16, {0x0F, 0xB2, 0x07}, 3, I("lss", "ax,[bx]")},
        Case{"lgs_32", 32, {0x0F, 0xB5, 0x00}, 3, I("lgs", "eax,[eax]")},
        Case{"arpl", 16, {0x63, 0xC8}, 2, I("arpl", "ax,cx")},
        Case{"arpl_forced_16", 16, {0x66, 0x63, 0xC8}, 3, I("arpl", "ax,cx")},
        Case{"arpl_32", 32, {0x63, 0x07}, 2, I("arpl", "[edi],ax")},
        Case{"moffs_load", 16, {0xA1, 0x34, 0x12}, 3, I("mov", "ax,[01234]")},
        Case{"moffs_store", 16, {0xA2, 0x34, 0x12}, 3, I("mov", "[01234],al")},
        Case{"moffs_store_32", 32, {0xA3, 0x78, 0x56, 0x34, 0x12}, 5, I("mov", "[012345678],eax")},
        Case{"moffs_load_byte_32", 32, {0xA0, 0x78, 0x56, 0x34, 0x12}, 5, I("mov", "al,[012345678]")},
        Case{"moffs_addr16_in_32", 32, {0x67, 0xA1, 0x34, 0x12}, 4, I("mov", "eax,[01234]")},
        Case{"in_al_dx", 16, {0xEC}, 1, I("in", "al,dx")},
        Case{"in_ax_dx", 16, {0xED}, 1, I("in", "ax,dx")},
        Case{"out_dx_al", 16, {0xEE}, 1, I("out", "dx,al")},
        Case{"out_dx_eax", 16, {0x66, 0xEF}, 2, I("out", "dx,eax")},
        Case{"in_port", 16, {0xE4, 0x60}, 2, I("in", "al,60")},
        Case{"in_port_word", 32, {0xE5, 0x60}, 2, I("in", "eax,60")},
        Case{"out_port", 16, {0xE6, 0x60}, 2, I("out", "60,al")},
        Case{"out_port_word", 16, {0xE7, 0x42}, 2, I("out", "42,ax")},
        Case{"mov_cr0", 16, {0x0F, 0x20, 0xC0}, 3, I("mov", "eax,cr0")},
        Case{"mov_to_cr1", 16, {0x0F, 0x22, 0xC8}, 3, I("mov", "?,eax")},
        Case{"mov_cr3_mod_ignored", 32, {0x0F, 0x20, 0x1B}, 3, I("mov", "ebx,cr3")},
        Case{"mov_from_dr7", 16, {0x0F, 0x21, 0xF8}, 3, I("mov", "eax,dr7")},
        Case{"mov_to_dr0", 16, {0x0F, 0x23, 0xC1}, 3, I("mov", "dr0,ecx")},
        Case{"mov_dr4_unnamed", 16, {0x0F, 0x21, 0xE0}, 3, I("mov", "eax,?")},
        Case{"mov_from_tr6", 16, {0x0F, 0x24, 0xF2}, 3, I("mov", "edx,tr6")},
        Case{"mov_to_tr7", 16, {0x0F, 0x26, 0xF8}, 3, I("mov", "tr7,eax")},
        Case{"mov_tr0_unnamed", 16, {0x0F, 0x26, 0xC0}, 3, I("mov", "?,eax")},
        Case{"push_fs", 16, {0x0F, 0xA0}, 2, I("push", "fs")},
        Case{"pop_fs", 16, {0x0F, 0xA1}, 2, I("pop", "fs")},
        Case{"push_gs", 16, {0x0F, 0xA8}, 2, I("push", "gs")},
        Case{"pop_gs", 32, {0x0F, 0xA9}, 2, I("pop", "gs")},
        Case{"bt_reg", 16, {0x0F, 0xA3, 0xC8}, 3, I("bt", "ax,cx")},
        Case{"bts_memory", 16, {0x0F, 0xAB, 0x07}, 3, I("bts", "[bx],ax")},
        Case{"btr_32", 32, {0x0F, 0xB3, 0x18}, 3, I("btr", "[eax],ebx")},
        Case{"btc", 16, {0x0F, 0xBB, 0xC1}, 3, I("btc", "cx,ax")},
        Case{"bsf", 16, {0x0F, 0xBC, 0x07}, 3, I("bsf", "ax,[bx]")},
        Case{"bsr_32", 32, {0x0F, 0xBD, 0xC1}, 3, I("bsr", "eax,ecx")},
        Case{"lgdt", 16, {0x0F, 0x01, 0x17}, 3, I("lgdt", "[bx]")},
        Case{"sidt_32", 32, {0x0F, 0x01, 0x0D, 0x78, 0x56, 0x34, 0x12}, 7, I("sidt", "[012345678]")},
        Case{"smsw_forced_16", 16, {0x66, 0x0F, 0x01, 0xE0}, 4, I("smsw", "ax")},
        Case{"ltr_32", 32, {0x0F, 0x00, 0xD8}, 3, I("ltr", "ax")},
        Case{"sldt", 16, {0x0F, 0x00, 0xC0}, 3, I("sldt", "ax")},
        Case{"verw_memory", 16, {0x0F, 0x00, 0x2F}, 3, I("verw", "[bx]")},
        Case{"lar", 16, {0x0F, 0x02, 0xC1}, 3, I("lar", "ax,cx")},
        Case{"lsl_32", 32, {0x0F, 0x03, 0x07}, 3, I("lsl", "eax,[edi]")},
        Case{"movzx_byte_memory", 16, {0x0F, 0xB6, 0x07}, 3, I("movzx", "ax,b,[bx]")},
        Case{"movzx_word_memory_32", 32, {0x0F, 0xB7, 0x00}, 3, I("movzx", "eax,w,[eax]")},
        Case{"movzx_byte_register_32", 32, {0x0F, 0xB6, 0xC1}, 3, I("movzx", "eax,cl")},
        Case{"movsx_word_memory", 16, {0x0F, 0xBF, 0x07}, 3, I("movsx", "ax,w,[bx]")},
        Case{"movsx_with_66", 16, {0x66, 0x0F, 0xBF, 0xC1}, 4, I("movsx", "eax,cx")},
        Case{"movsx_with_override", 16, {0x26, 0x66, 0x0F, 0xBE, 0x07}, 5, I("movsx", "eax,b,es:[bx]")},
        Case{"sete", 16, {0x0F, 0x94, 0xC0}, 3, I("sete", "al")},
        Case{"setg_memory_no_mark", 16, {0x0F, 0x9F, 0x07}, 3, I("setg", "[bx]")},
        Case{"seto_32", 32, {0x0F, 0x90, 0xC7}, 3, I("seto", "bh")},
        Case{"shld_imm", 16, {0x0F, 0xA4, 0xC1, 0x04}, 4, I("shld", "cx,ax,04")},
        Case{"shld_cl", 16, {0x0F, 0xA5, 0xC1}, 3, I("shld", "cx,ax,cl")},
        Case{"shrd_imm_disp", 16, {0x0F, 0xAC, 0x47, 0x10, 0x08}, 5, I("shrd", "[bx][00010],ax,08")},
        Case{"shrd_cl_32", 32, {0x0F, 0xAD, 0x18}, 3, I("shrd", "[eax],ebx,cl")}),
    CaseName);

INSTANTIATE_TEST_SUITE_P(
    SizeMarks, FormCase,
    ::testing::Values(
        Case{"inc_byte", 16, {0xFE, 0x07}, 2, I("inc", "b,[bx]")},
        Case{"inc_word", 16, {0xFF, 0x07}, 2, I("inc", "w,[bx]")},
        Case{"dec_dword", 32, {0xFF, 0x08}, 2, I("dec", "d,[eax]")},
        Case{"push_memory", 16, {0xFF, 0x37}, 2, I("push", "w,[bx]")},
        Case{"pop_memory", 16, {0x8F, 0x07}, 2, I("pop", "w,[bx]")},
        Case{"pop_register", 16, {0x8F, 0xC0}, 2, I("pop", "ax")},
        Case{"near_call_memory", 16, {0xFF, 0x16, 0x34, 0x12}, 4, I("call", "w,[01234]")},
        Case{"far_call_memory", 16, {0xFF, 0x1E, 0x34, 0x12}, 4, I("call", "d,[01234]")},
        Case{"far_call_memory_66", 16, {0x66, 0xFF, 0x1E, 0x34, 0x12}, 5, I("call", "p,[01234]")},
        Case{"near_jmp_memory_32", 32, {0xFF, 0x20}, 2, I("jmp", "d,[eax]")},
        Case{"far_jmp_memory_32", 32, {0xFF, 0x28}, 2, I("jmp", "p,[eax]")},
        Case{"near_jmp_memory_16_in_32", 32, {0x66, 0xFF, 0x20}, 3, I("jmp", "w,[eax]")},
        Case{"jmp_register", 16, {0xFF, 0xE0}, 2, I("jmp", "ax")},
        Case{"mark_before_override", 16, {0x2E, 0xFF, 0x2F}, 3, I("jmp", "d,cs:[bx]")},
        Case{"not_byte", 16, {0xF6, 0x17}, 2, I("not", "b,[bx]")},
        Case{"mul_word", 16, {0xF7, 0x26, 0x34, 0x12}, 4, I("mul", "w,[01234]")}),
    CaseName);

INSTANTIATE_TEST_SUITE_P(
    Branches, FormCase,
    ::testing::Values(
        Case{"short_back", 16, {0xEB, 0xFE}, 2, I("jmps", "00000000")},
        Case{"short_forward", 16, {0x74, 0x7F}, 2, I("je", "00000081")},
        Case{"short_loop", 32, {0xE2, 0xFC}, 2, I("loop", "FFFFFFFE")},
        Case{"near_call_16", 16, {0xE8, 0x00, 0x01}, 3, I("call", "00000103")},
        Case{"near_jmp_32", 32, {0xE9, 0x00, 0x01, 0x00, 0x00}, 5, I("jmp", "00000105")},
        Case{"near_jmp_16_in_32", 32, {0x66, 0xE9, 0x00, 0x01}, 4, I("jmp", "00000104")},
        Case{"near_jcc_16", 16, {0x0F, 0x84, 0x00, 0x00}, 4, I("je", "00000004")},
        Case{"near_jcc_32", 32, {0x0F, 0x8F, 0x10, 0x00, 0x00, 0x00}, 6, I("jg", "00000016")},
        Case{"far_call_16", 16, {0x9A, 0x00, 0x01, 0x00, 0x10}, 5, I("call", "1000:0100")},
        Case{"far_jmp_32", 32, {0xEA, 0x78, 0x56, 0x34, 0x12, 0x08, 0x00}, 7, I("jmp", "0008:12345678")},
        Case{"far_call_32_from_16", 16, {0x66, 0x9A, 0x78, 0x56, 0x34, 0x12, 0x08, 0x00}, 8,
             I("call", "0008:12345678")}),
    CaseName);

TEST(Forms, NoOperandInstructions) {
  for (uint8_t op : {0x27, 0x2F, 0x37, 0x3F, 0x90, 0x9B, 0x9E, 0x9F, 0xC3, 0xC9, 0xCB, 0xCC, 0xCE, 0xD6, 0xD7,
                     0xF4, 0xF5, 0xF8, 0xF9, 0xFA, 0xFB, 0xFC, 0xFD}) {
    const Decoded d = Decode({op, 0x00, 0x00});
    EXPECT_EQ(d.length, 1) << int(op);
    EXPECT_EQ(d.text.size(), 7u) << int(op) << " " << d.text;  // nothing after the mnemonic field
  }
  EXPECT_EQ(Decode({0xCC}).text, I("int 3"));
  EXPECT_EQ(Decode({0xD6}).text, I("setalc"));
}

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
  EXPECT_EQ(Decode({0xD9, 0x04, 0x25, 0, 0, 0, 0}, o).length, 7);
}

// The character comment follows an immediate whose bytes are all 0x20 or
// above, most significant byte first; the assembler's input form leaves it out.
TEST(Forms, CharacterComment) {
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
  for (const auto& c : cases) {
    DecodeOptions o;
    o.mode = c.mode;
    EXPECT_EQ(Decode(c.bytes, o).text, c.text);
  }
  DecodeOptions o;
  o.asmInputForm = true;
  EXPECT_EQ(Decode({0xB8, 0x41, 0x42}, o).text, I("mov", "ax,04241"));
}

TEST(Forms, BranchTargetsAreFileOffsets) {
  DecodeOptions o;
  o.fileOffset = 0x500;
  o.fileLength = 0x10000;
  Decoded d = Decode({0xEB, 0xFE}, o);
  EXPECT_EQ(d.text, I("jmps", "00000500"));
  EXPECT_EQ(d.targets, std::vector<uint32_t>{0x500});
  d = Decode({0xE9, 0xFD, 0xFF}, o);
  EXPECT_EQ(d.text, I("jmp", "00000500"));
  EXPECT_EQ(d.targets, std::vector<uint32_t>{0x500});

  // Prefixes before the opcode do not move the origin: the target is the
  // end of the instruction plus the displacement.
  d = Decode({0x66, 0xE8, 0x00, 0x00, 0x00, 0x00}, o);
  EXPECT_EQ(d.text, I("call", "00000506"));
  d = Decode({0x26, 0x0F, 0x85, 0x02, 0x00}, o);  // override unused: shown alone
  EXPECT_EQ(d.text, "es:");
  EXPECT_TRUE(d.targets.empty());

  // The base offset is added to the text, not to the reported target.
  o.baseOffset = 0x10000;
  d = Decode({0x74, 0x02}, o);
  EXPECT_EQ(d.text, I("je", "00010504"));
  EXPECT_EQ(d.targets, std::vector<uint32_t>{0x504});
  o.baseOffset = 0xFFFFFF00;  // adds modulo 2^32
  EXPECT_EQ(Decode({0x74, 0x02}, o).text, I("je", "00000404"));
}

TEST(Forms, SixteenBitNearBranchStaysInItsBlock) {
  DecodeOptions o;
  o.fileOffset = 0x1FFF0;
  o.fileLength = 0x30000;
  Decoded d = Decode({0xE8, 0x20, 0x00}, o);  // FFF3 + 20 carries past FFFF
  EXPECT_EQ(d.text, I("call", "00010013"));
  EXPECT_EQ(d.targets, std::vector<uint32_t>{0x10013});
  d = Decode({0xE9, 0x00, 0x80}, o);  // backwards across the block start: wraps up
  EXPECT_EQ(d.text, I("jmp", "00017FF3"));
  o.fileOffset = 0x10002;
  d = Decode({0xE9, 0xF0, 0xFF}, o);
  EXPECT_EQ(d.text, I("jmp", "0001FFF5"));
  // 0F 8x counts from the byte after 0F.
  o.fileOffset = 0x1FFF0;
  d = Decode({0x0F, 0x84, 0x20, 0x00}, o);
  EXPECT_EQ(d.text, I("je", "00010014"));
  // 32-bit displacements wrap modulo 2^32 and are not kept in a block.
  o.mode = 32;
  d = Decode({0xE8, 0x20, 0x00, 0x00, 0x00}, o);
  EXPECT_EQ(d.text, I("call", "00020015"));
  o.fileOffset = 0;
  d = Decode({0xE9, 0xF0, 0xFF, 0xFF, 0xFF}, o);
  EXPECT_EQ(d.text, I("jmp", "FFFFFFF5"));
  // Short branches are not kept in a block either.
  o.mode = 16;
  o.fileOffset = 0xFFFF;
  EXPECT_EQ(Decode({0xEB, 0x10}, o).text, I("jmps", "00010011"));
}

TEST(Forms, FarPointerTargetUsesTheHeaderSize) {
  DecodeOptions o;
  o.headerParagraphs = 0x20;
  o.fileLength = 0x20000;
  Decoded d = Decode({0x9A, 0x00, 0x01, 0x00, 0x10}, o);
  EXPECT_EQ(d.text, I("call", "1000:0100"));
  EXPECT_EQ(d.targets, std::vector<uint32_t>{0x10300});
  // The segment plus the header size wraps at 16 bits.
  d = Decode({0xEA, 0x05, 0x00, 0xF0, 0xFF}, o);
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
  EXPECT_EQ(d.line.substr(41), "call   00000000  ---------- (1)");
  EXPECT_EQ(d.text, I("call", "00000000"));
}

}  // namespace
}  // namespace zarn::test
