// The decoding driver: prefixes, repeat prefixes, segment overrides, invalid
// encodings, byte columns and the operand-size reset.
#include <gtest/gtest.h>

#include "codeview/disasm/disasm.h"
#include "codeview/disasm/disasm_test_util.h"

namespace zarn::test {
namespace {

class DriverCase : public ::testing::TestWithParam<LineCase> {};

TEST_P(DriverCase, DecodesOneLine) {
  const LineCase& c = GetParam();
  DecodeOptions o;
  o.mode = c.mode;
  o.asmInputForm = true;  // keep the character comments out of these texts
  const Decoded d = Decode(c.bytes, o);
  EXPECT_EQ(d.length, c.length);
  EXPECT_EQ(d.text, c.text);
}

INSTANTIATE_TEST_SUITE_P(
    Prefixes, DriverCase,
    ::testing::Values(
        // Operand-size prefix picks the other member of a size pair.
        LineCase{"cwde_in_16", 16, {0x66, 0x98}, 2, I("cwde")},
        LineCase{"cbw_in_32", 32, {0x66, 0x98}, 2, I("cbw")},
        LineCase{"pushad_in_16", 16, {0x66, 0x60}, 2, I("pushad")},
        LineCase{"iret_in_32", 32, {0x66, 0xCF}, 2, I("iret")},
        // Address-size prefix picks jcxz / jecxz.
        LineCase{"jecxz_in_16", 16, {0x67, 0xE3, 0x05}, 3, I("jecxz", "00000008")},
        LineCase{"jcxz_in_32", 32, {0x67, 0xE3, 0x05}, 3, I("jcxz", "00000008")},
        LineCase{"jecxz_plain_32", 32, {0xE3, 0x05}, 2, I("jecxz", "00000007")},
        LineCase{"addr32_direct", 16, {0x67, 0xA1, 0x78, 0x56, 0x34, 0x12}, 6, I("mov", "ax,[012345678]")},
        LineCase{"addr32_sib", 16, {0x67, 0x8B, 0x04, 0x98}, 4, I("mov", "ax,[eax][ebx]*4")},
        LineCase{"addr16_in_32", 32, {0x67, 0x8B, 0x07}, 3, I("mov", "eax,[bx]")},
        // A doubled 66 or 67 is "???  " for the pair.
        LineCase{"double_66", 16, {0x66, 0x66, 0x90}, 2, I("???  ")},
        LineCase{"double_67", 32, {0x67, 0x67, 0x90}, 2, I("???  ")},
        LineCase{"66_67_66", 16, {0x66, 0x67, 0x66, 0x90}, 3, I("???  ")},
        LineCase{"66_then_67", 16, {0x66, 0x67, 0x8B, 0x00}, 4, I("mov", "eax,[eax]")},
        // Repeat prefixes join a following string instruction only.
        LineCase{"rep_movsb", 16, {0xF3, 0xA4}, 2, I("repe", "movsb")},
        LineCase{"rep_66_movsw_in_16", 16, {0xF3, 0x66, 0xA5}, 3, I("repe", "movsd")},
        LineCase{"rep_66_movsd_in_32", 32, {0xF3, 0x66, 0xA5}, 3, I("repe", "movsw")},
        LineCase{"rep_movsd_in_32", 32, {0xF3, 0xA5}, 2, I("repe", "movsd")},
        LineCase{"repne_scasb", 16, {0xF2, 0xAE}, 2, I("repne", "scasb")},
        LineCase{"rep_insw", 16, {0xF3, 0x6D}, 2, I("repe", "insw")},
        LineCase{"rep_outsb", 16, {0xF3, 0x6E}, 2, I("repe", "outsb")},
        LineCase{"66_rep_movsw", 16, {0x66, 0xF3, 0xA5}, 3, I("repe", "movsd")},
        LineCase{"rep_nop_alone", 16, {0xF3, 0x90}, 1, I("repe")},
        LineCase{"rep_66_nop_alone", 16, {0xF3, 0x66, 0x90}, 1, I("repe")},
        LineCase{"rep_67_movsb_alone", 16, {0xF3, 0x67, 0xA4}, 1, I("repe")},
        LineCase{"lock_alone", 16, {0xF0, 0x01, 0x07}, 1, I("lock")},
        // Segment overrides are taken by a memory operand.
        LineCase{"es_mov", 16, {0x26, 0x8B, 0x07}, 3, I("mov", "ax,es:[bx]")},
        LineCase{"cs_moffs", 16, {0x2E, 0xA1, 0x34, 0x12}, 4, I("mov", "ax,cs:[01234]")},
        LineCase{"fs_size_mark", 32, {0x64, 0xFF, 0x30}, 3, I("push", "d,fs:[eax]")},
        LineCase{"gs_esc", 16, {0x65, 0xD9, 0x07}, 3, I("esc")},
        LineCase{"es_after_66", 16, {0x66, 0x26, 0x8B, 0x07}, 4, I("mov", "eax,es:[bx]")},
        LineCase{"66_after_es", 16, {0x26, 0x66, 0x8B, 0x07}, 4, I("mov", "eax,es:[bx]")},
        LineCase{"es_register_only", 16, {0x26, 0x8B, 0xC0}, 1, "es:"},
        LineCase{"es_nop", 16, {0x26, 0x90}, 1, "es:"},
        LineCase{"es_movsb", 16, {0x26, 0xA4}, 1, "es:"},
        LineCase{"es_cs", 16, {0x26, 0x2E, 0x8B, 0x07}, 1, "es:"},
        LineCase{"ss_66_nop", 16, {0x36, 0x66, 0x90}, 1, "ss:"},
        LineCase{"66_es_nop", 16, {0x66, 0x26, 0x90}, 2, "es:"},
        LineCase{"es_rep_movsb", 16, {0x26, 0xF3, 0xA4}, 1, "es:"},
        // Invalid and unknown encodings.
        LineCase{"mov_into_cs", 16, {0x8E, 0xC8}, 1, "???  "},
        LineCase{"mov_from_seg6", 16, {0x8C, 0xF0}, 1, "???  "},
        LineCase{"mov_seg7_memory", 16, {0x8E, 0x3F}, 1, "???  "},
        LineCase{"mov_ds_ax", 16, {0x8E, 0xD8}, 2, I("mov", "ds,ax")},
        LineCase{"mov_ax_cs", 16, {0x8C, 0xC8}, 2, I("mov", "ax,cs")},
        LineCase{"mov_eax_fs_32", 32, {0x8C, 0xE0}, 2, I("mov", "eax,fs")},
        LineCase{"es_invalid_movseg", 16, {0x26, 0x8E, 0x0F}, 2, "???  "},
        LineCase{"f1", 16, {0xF1}, 1, I("???  ")},
        LineCase{"0f_ff", 16, {0x0F, 0xFF}, 2, I("???  ")},
        LineCase{"0f_a2", 32, {0x0F, 0xA2}, 2, I("???  ")},
        LineCase{"group_member_unknown_f6", 16, {0xF6, 0xC8, 0x05}, 2, I("???  ", "al")},
        LineCase{"test_f6", 16, {0xF6, 0xC0, 0x05}, 3, I("test", "al,005")},
        LineCase{"test_f7_memory", 16, {0xF7, 0x07, 0x34, 0x12}, 4, I("test", "w,[bx],01234")},
        LineCase{"test_f7_32", 32, {0xF7, 0xC3, 0x78, 0x56, 0x34, 0x12}, 6, I("test", "ebx,012345678")},
        LineCase{"neg_f7", 16, {0xF7, 0xD8}, 2, I("neg", "ax")},
        LineCase{"idiv_f6_memory", 16, {0xF6, 0x3F}, 2, I("idiv", "b,[bx]")},
        LineCase{"fe_inc", 16, {0xFE, 0x07}, 2, I("inc", "b,[bx]")},
        LineCase{"fe_call_member", 16, {0xFE, 0x17}, 2, I("call", "b,[bx]")},
        LineCase{"ff_unknown", 16, {0xFF, 0xFF}, 2, I("???  ", "di")},
        LineCase{"shift_unknown", 16, {0xD1, 0xF0}, 2, I("???  ", "ax,1")},
        LineCase{"group5_unknown", 16, {0x0F, 0x01, 0xE8}, 3, I("???  ", "ax")},
        LineCase{"group4_unknown", 16, {0x0F, 0x00, 0x30}, 3, I("???  ", "[bx][si]")},
        LineCase{"group6_unknown", 16, {0x0F, 0xBA, 0xC0, 0x05}, 4, I("???  ", "ax,005")},
        LineCase{"0f_b1", 16, {0x0F, 0xB1, 0x07}, 3, I("???  ", "ax,[bx]")},
        // Two-byte opcodes without operands.
        LineCase{"loadall286", 16, {0x0F, 0x05}, 2, "loadall286"},
        LineCase{"loadall386", 16, {0x0F, 0x07}, 2, "loadall386"},
        LineCase{"66_loadall286", 16, {0x66, 0x0F, 0x05}, 3, "loadall286"},
        LineCase{"clts", 32, {0x0F, 0x06}, 2, I("clts")},
        // The longest chain: three prefixes, SIB, disp32 and imm32.
        LineCase{"longest", 16,
             {0x66, 0x67, 0x26, 0x81, 0x84, 0x24, 0x78, 0x56, 0x34, 0x12, 0xEF, 0xBE, 0xAD, 0xDE},
             14, I("add", "d,es:[esp][012345678],0DEADBEEF")},
        LineCase{"longest_imul", 32,
             {0x66, 0x67, 0x64, 0x69, 0x84, 0x34, 0x12, 0x11, 0x22, 0x33},
             9, I("imul", "ax,w,fs:[si][01234],02211")}),
    [](const ::testing::TestParamInfo<LineCase>& info) { return std::string(info.param.name); });

// A prefix that stands alone is one line; the next line decodes the byte after it.
TEST(Driver, LonePrefixesResumeAtTheNextByte) {
  DecoderState s = StateFor(16);
  EXPECT_EQ(DecodeStream(s, {0xF3, 0x90}),
            (std::vector<StreamLine>{{0, 1, I("repe")}, {1, 1, I("nop")}}));
  EXPECT_EQ(DecodeStream(s, {0x26, 0x90}),
            (std::vector<StreamLine>{{0, 1, "es:"}, {1, 1, I("nop")}}));
  EXPECT_EQ(DecodeStream(s, {0x26, 0x2E, 0x8B, 0x07}),
            (std::vector<StreamLine>{{0, 1, "es:"}, {1, 3, I("mov", "ax,cs:[bx]")}}));
  EXPECT_EQ(DecodeStream(s, {0x66, 0x66, 0x90}),
            (std::vector<StreamLine>{{0, 2, I("???  ")}, {2, 1, I("nop")}}));
  EXPECT_EQ(DecodeStream(s, {0xF0, 0x01, 0x07}),
            (std::vector<StreamLine>{{0, 1, I("lock")}, {1, 2, I("add", "[bx],ax")}}));
  EXPECT_EQ(DecodeStream(s, {0x8E, 0x3F, 0x90}),
            (std::vector<StreamLine>{{0, 1, "???  "}, {1, 1, I("aas")}, {2, 1, I("nop")}}));
}

// Prefix lines leave the sizes at codeMode for the next line.
TEST(Driver, SizesAreRestoredAfterEveryPrefixChain) {
  DecoderState s = StateFor(16);
  const auto lines = DecodeStream(s, {0x66, 0x40, 0x40, 0x67, 0xE3, 0x00, 0xE3, 0x00, 0xF3, 0x66, 0xA5, 0xA5,
                                      0x66, 0x26, 0x90, 0x40});
  EXPECT_EQ(lines, (std::vector<StreamLine>{{0, 2, I("inc", "eax")},
                                            {2, 1, I("inc", "ax")},
                                            {3, 3, I("jecxz", "00000006")},
                                            {6, 2, I("jcxz", "00000008")},
                                            {8, 3, I("repe", "movsd")},
                                            {11, 1, I("movsw")},
                                            {12, 2, "es:"},
                                            {14, 1, I("nop")},
                                            {15, 1, I("inc", "ax")}}));
  EXPECT_EQ(s.operandSize, 16);
  EXPECT_EQ(s.addressSize, 16);
}

TEST(Driver, FirstByteIsTheInnermostOpcode) {
  DecoderState s = StateFor(16);
  DecodeWith(s, {0x66, 0x26, 0x0F, 0xB6, 0x07}, {});
  EXPECT_EQ(s.firstByte, 0x0F);
  DecodeWith(s, {0x26, 0x90}, {});
  EXPECT_EQ(s.firstByte, 0x90);  // the inner decode of an override that stays unused
  DecodeWith(s, {0x26, 0x2E, 0x90}, {});
  EXPECT_EQ(s.firstByte, 0x2E);  // the second override ends the chain
  DecodeWith(s, {0xF3, 0xA4}, {});
  EXPECT_EQ(s.firstByte, 0xF3);
}

TEST(Driver, ResetOperandSizesKeepsSizesAfterPrefixLines) {
  DecoderState s = StateFor(16);
  for (uint8_t keep : {0x2E, 0x26, 0x36, 0x64, 0x3E, 0x65, 0xF0, 0xF2, 0xF3}) {
    s.operandSize = s.addressSize = 32;
    s.firstByte = keep;
    ResetOperandSizes(s);
    EXPECT_EQ(s.operandSize, 32) << int(keep);
    EXPECT_EQ(s.addressSize, 32) << int(keep);
  }
  for (uint8_t other : {0x00, 0x66, 0x67, 0x0F, 0x90}) {
    s.operandSize = s.addressSize = 32;
    s.firstByte = other;
    ResetOperandSizes(s);
    EXPECT_EQ(s.operandSize, 16) << int(other);
    EXPECT_EQ(s.addressSize, 16) << int(other);
  }
}

// The Code view swaps the modes, clears firstByte and resets before the next line.
TEST(Driver, ModeSwitchTakesEffectOnTheNextLine) {
  DecoderState s = StateFor(16);
  DecodeOptions o;
  o.asmInputForm = true;
  EXPECT_EQ(DecodeWith(s, {0xB8, 0x34, 0x12, 0x00, 0x00}, o).text, I("mov", "ax,01234"));
  DecodeWith(s, {0xF3, 0x90}, o);  // leaves firstByte at a keep-sizes prefix
  std::swap(s.codeMode, s.otherMode);
  s.firstByte = 0;
  ResetOperandSizes(s);
  const Decoded d = DecodeWith(s, {0xB8, 0x34, 0x12, 0x00, 0x00}, o);
  EXPECT_EQ(d.length, 5);
  EXPECT_EQ(d.text, I("mov", "eax,000001234"));
}

// Even with both modes equal (a state the Code view never sets) a run of 66
// bytes ends after two, like a run of overrides after one.
TEST(Driver, PrefixChainsStayBoundedInAnyState) {
  DecoderState s = StateFor(16);
  s.otherMode = 16;
  const std::vector<uint8_t> run(20, 0x66);
  EXPECT_EQ(DecodeWith(s, run, {}).length, 2);
  const std::vector<uint8_t> overrides = {0x26, 0x26, 0x26, 0x26};
  EXPECT_EQ(DecodeWith(s, overrides, {}).length, 1);
  // An override does not outlive its line.
  EXPECT_EQ(DecodeWith(s, {0x26, 0x90}, {}).text, "es:");
  EXPECT_EQ(DecodeWith(s, {0x8B, 0x07}, {}).text, I("mov", "ax,[bx]"));
}

TEST(Driver, ByteColumns) {
  // Bytes as two digits each from column 12, mnemonic from 41.
  Decoded d = Decode({0x26, 0x8B, 0x47, 0xFC});
  EXPECT_EQ(d.hex, "268B47FC");
  EXPECT_EQ(d.line, std::string(12, ' ') + "268B47FC" + std::string(41 - 20, ' ') + "mov    ax,es:[bx][-0004]");

  // Only the bytes inside the file get columns; the length is the full one.
  DecodeOptions o;
  o.fileLength = 2;
  o.asmInputForm = true;
  d = Decode({0xB8, 0x34, 0x12}, o);
  EXPECT_EQ(d.length, 3);
  EXPECT_EQ(d.hex, "B834");
  EXPECT_EQ(d.text, I("mov", "ax,01234"));

  // An instruction at the file's end; file offsets count from fileOffset.
  o.fileOffset = 0x1000;
  o.fileLength = 0x1001;
  EXPECT_EQ(Decode({0xB8, 0x34, 0x12}, o).hex, "B8");

  // No columns without withHex.
  o = {};
  o.withHex = false;
  d = Decode({0x90}, o);
  EXPECT_EQ(d.hex, "");
  EXPECT_EQ(d.text, I("nop"));

  // The longest instruction's columns end before the mnemonic.
  d = Decode({0x66, 0x67, 0x26, 0x81, 0x84, 0x24, 0x78, 0x56, 0x34, 0x12, 0xEF, 0xBE, 0xAD, 0xDE});
  EXPECT_EQ(d.hex, "66672681842478563412EFBEADDE");
  EXPECT_EQ(d.line.substr(12, 29), "66672681842478563412EFBEADDE ");
}

// Reads stop at env.end: missing bytes read as 0xFF, and the hex columns of
// bytes past the end still show them only when the file goes on.
TEST(Driver, BytesPastTheEndReadAsFF) {
  DecodeOptions o;
  o.asmInputForm = true;
  Decoded d = Decode({0xB8}, o);
  EXPECT_EQ(d.length, 3);
  EXPECT_EQ(d.text, I("mov", "ax,0FFFF"));
  EXPECT_EQ(d.hex, "B8");
  o.fileLength = 100;  // the window ends but the file goes on
  d = Decode({0x66}, o);
  EXPECT_EQ(d.length, 3);  // 66 FF FF
  EXPECT_EQ(d.text, I("???  ", "edi"));
  EXPECT_EQ(d.hex, "66FFFF");

  // Nothing readable at all.
  DecoderState s = StateFor(16);
  DisasmEnv env;
  DisasmLine line;
  line.Clear();
  static const uint8_t one[1] = {0x90};
  env.base = one;
  env.end = one;  // empty window
  EXPECT_EQ(DecodeInstruction(s, env, line, one, false), 2);  // FF FF
}

}  // namespace
}  // namespace zarn::test
