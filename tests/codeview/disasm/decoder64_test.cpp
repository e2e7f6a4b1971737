// The 64-bit decoder and its text, case by case: checked by hand against the
// processor manuals' encodings. Each case is decoded at file offset 0x1000
// of a buffer that holds nothing else, as the Code view's line (without the
// byte columns) and as a record formatted for the pattern search.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "codeview/disasm/disasm.h"
#include "codeview/disasm/disasm64.h"

namespace zarn::test {
namespace {

struct Case64 {
  const char* name;
  std::vector<uint8_t> bytes;
  int length;
  const char* text;  // the instruction text, blanks collapsed
  TargetKind targetKind = TargetKind::None;
  uint64_t target = 0;
};

constexpr uint32_t At = 0x1000;

std::string Collapse(const char* s) {
  std::string out;
  for (; *s != '\0'; ++s) {
    if (*s == ' ' && (out.empty() || out.back() == ' ')) continue;
    out += *s;
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

struct Line64 {
  LineInfo info;
  std::string text;
  DisasmLine line;
};

Line64 DecodeAt(const std::vector<uint8_t>& bytes, bool asmInput = false) {
  DecoderState state;
  state.codeMode = 64;
  DisasmEnv env;
  env.base = bytes.data();
  env.baseFileOffset = At;
  env.end = bytes.data() + bytes.size();
  env.fileLength = At + static_cast<uint32_t>(bytes.size());
  env.asmInputForm = asmInput;
  Line64 r;
  r.line.Clear();
  r.info = DecodeLine(state, env, bytes.data(), true, r.line);
  r.text = Collapse(r.line.InstructionText());
  return r;
}

const Case64 Cases[] = {
    // RIP-relative operands name a file offset: the instruction's end plus
    // the displacement.
    {"lea rip", {0x48, 0x8D, 0x3D, 0x10, 0x00, 0x00, 0x00}, 7, "lea rdi,[rip][000000010] ;00001017",
     TargetKind::Memory, 0x1017},
    {"call rip", {0xFF, 0x15, 0xFA, 0xFF, 0xFF, 0xFF}, 6, "call q,[rip][0FFFFFFFA] ;00001000", TargetKind::Memory,
     0x1000},
    {"mov rip store", {0x89, 0x05, 0x00, 0x01, 0x00, 0x00}, 6, "mov [rip][000000100],eax ;00001106",
     TargetKind::Memory, 0x1106},
    // 67h in 64-bit code: 32-bit addresses, eip for RIP-relative.
    {"addr32 lea", {0x67, 0x48, 0x8D, 0x05, 0x00, 0x00, 0x00, 0x00}, 8, "lea rax,[eip][000000000] ;00001008",
     TargetKind::Memory, 0x1008},
    {"addr32 mov", {0x67, 0x8B, 0x04, 0x88}, 4, "mov eax,[eax][ecx]*4"},
    // Segment overrides: fs and gs count; the others name no segment in
    // 64-bit code, but the prefix stays visible on the memory operand.
    {"fs canary", {0x64, 0x48, 0x8B, 0x04, 0x25, 0x28, 0x00, 0x00, 0x00}, 9, "mov rax,fs:[000000028]"},
    {"gs base", {0x65, 0x4C, 0x8B, 0x1C, 0x25, 0x00, 0x00, 0x00, 0x00}, 9, "mov r11,gs:[000000000]"},
    {"cs nop", {0x66, 0x2E, 0x0F, 0x1F, 0x84, 0x00, 0x00, 0x00, 0x00, 0x00}, 10,
     "nop w,cs:[rax][rax][000000000]"},
    // Prefixes that do nothing are part of the instruction.
    {"ds jcc hint", {0x3E, 0x74, 0x05}, 3, "je 00001008", TargetKind::Near, 0x1008},
    {"rex.w on push", {0x48, 0x50}, 2, "push rax"},
    {"66 90", {0x66, 0x90}, 2, "nop"},
    {"rep ret", {0xF3, 0xC3}, 2, "retn"},
    {"doubled 66", {0x66, 0x66, 0x2E, 0x0F, 0x1F, 0x84, 0x00, 0x00, 0x00, 0x00, 0x00}, 11,
     "nop w,cs:[rax][rax][000000000]"},
    // Prefix words.
    {"lock cmpxchg", {0xF0, 0x48, 0x0F, 0xB1, 0x0A}, 5, "lock cmpxchg [rdx],rcx"},
    {"rep stosq", {0xF3, 0x48, 0xAB}, 3, "rep stosq"},
    {"repne scasb", {0xF2, 0xAE}, 2, "repne scasb"},
    {"bnd jmp", {0xF2, 0xE9, 0x00, 0x00, 0x00, 0x00}, 6, "bnd jmp 00001006", TargetKind::Near, 0x1006},
    {"notrack jmp", {0x3E, 0xFF, 0xE0}, 3, "notrack jmp rax"},
    // Registers of 64-bit code.
    {"r8-r15", {0x4D, 0x01, 0xC8}, 3, "add r8,r9"},
    {"byte regs under rex", {0x40, 0x88, 0xF7}, 3, "mov dil,sil"},
    {"r8b", {0x45, 0x88, 0xC8}, 3, "mov r8b,r9b"},
    {"r10w", {0x66, 0x45, 0x89, 0xD3}, 4, "mov r11w,r10w"},
    {"movsxd", {0x48, 0x63, 0xC7}, 3, "movsxd rax,edi"},
    {"cr8", {0x44, 0x0F, 0x20, 0xC0}, 4, "mov rax,cr8"},
    // Immediates: a 64-bit one, sign-extended bytes and dwords.
    {"movabs", {0x48, 0xB8, 0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11}, 10, "mov rax,01122334455667788"},
    {"movabs chars", {0x48, 0xB8, 0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48}, 10,
     "mov rax,04847464544434241 ;\"HGFEDCBA\""},
    {"sub rsp,8", {0x48, 0x83, 0xEC, 0x08}, 4, "sub rsp,008"},
    {"and rsp,-16", {0x48, 0x83, 0xE4, 0xF0}, 4, "and rsp,-010"},
    {"mov rax,-1", {0x48, 0xC7, 0xC0, 0xFF, 0xFF, 0xFF, 0xFF}, 7, "mov rax,-000000001"},
    {"mov q mem imm", {0x48, 0xC7, 0x07, 0x05, 0x00, 0x00, 0x00}, 7, "mov q,[rdi],000000005"},
    {"moffs64", {0x48, 0xA1, 0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01}, 10,
     "mov rax,[00102030405060708]"},
    // Branches: file offsets from the instruction's offset.
    {"call rel32", {0xE8, 0x00, 0x01, 0x00, 0x00}, 5, "call 00001105", TargetKind::Near, 0x1105},
    {"jmp back", {0xEB, 0xFE}, 2, "jmp 00001000", TargetKind::Near, 0x1000},
    {"jne rel32", {0x0F, 0x85, 0x10, 0x00, 0x00, 0x00}, 6, "jne 00001016", TargetKind::Near, 0x1016},
    {"retn", {0xC3}, 1, "retn"},
    {"retf", {0xCB}, 1, "retf"},
    {"retf imm", {0xCA, 0x08, 0x00}, 3, "retf 0008"},
    {"retf rex.w", {0x48, 0xCB}, 2, "retf"},
    {"hinting nop: one operand", {0x0F, 0x1F, 0x00}, 3, "nop d,[rax]"},
    {"int 3", {0xCC}, 1, "int 3"},
    {"sete", {0x0F, 0x94, 0xC0}, 3, "sete al"},
    {"cmovne", {0x0F, 0x45, 0xC1}, 3, "cmovne eax,ecx"},
    {"endbr64", {0xF3, 0x0F, 0x1E, 0xFA}, 4, "endbr64"},
    // VEX.
    {"vex vmovdqa", {0xC5, 0xFD, 0x6F, 0xC1}, 4, "vmovdqa ymm0,ymm1"},
    {"vex 3-byte", {0xC4, 0x41, 0x7C, 0x58, 0xC2}, 5, "vaddps ymm8,ymm0,ymm10"},
    {"vex mem", {0xC5, 0xFA, 0x10, 0x44, 0x24, 0x08}, 6, "vmovss xmm0,d,[rsp][00008]"},
    {"vzeroupper", {0xC5, 0xF8, 0x77}, 3, "vzeroupper"},
    // AVX-512: masks, zeroing, broadcast, rounding, compressed displacement.
    {"evex mask", {0x62, 0xF1, 0x7C, 0x49, 0x58, 0x0A}, 6, "vaddps zmm1{k1},zmm0,[rdx]"},
    {"evex zeroing", {0x62, 0xF1, 0x7C, 0xC9, 0x58, 0xC1}, 6, "vaddps zmm0{k1}{z},zmm0,zmm1"},
    {"evex broadcast", {0x62, 0xF1, 0x7C, 0x59, 0x58, 0x02}, 6, "vaddps zmm0{k1},zmm0,[rdx]{1to16}"},
    {"evex disp8*64", {0x62, 0xF1, 0xFD, 0x48, 0x58, 0x4A, 0x01}, 7, "vaddpd zmm1,zmm0,[rdx][00040]"},
    {"evex rounding", {0x62, 0xF1, 0x7C, 0x18, 0x58, 0xC1}, 6, "vaddps zmm0,zmm0,zmm1,{rn-sae}"},
    {"evex zmm31", {0x62, 0x01, 0x7C, 0x40, 0x58, 0xFF}, 6, "vaddps zmm31,zmm16,zmm31"},
    {"kmov", {0xC5, 0xF8, 0x92, 0xC8}, 4, "kmovw k1,eax"},
    // What does not decode is one byte.
    {"invalid", {0x06}, 1, "???"},
    {"truncated", {0x48, 0x8B}, 1, "???"},
};

class Decoder64 : public ::testing::TestWithParam<Case64> {};

TEST_P(Decoder64, LineTextLengthAndTarget) {
  const Case64& c = GetParam();
  const Line64 r = DecodeAt(c.bytes);
  EXPECT_EQ(r.info.length, c.length);
  EXPECT_EQ(r.text, c.text);
  EXPECT_EQ(r.info.targetKind, c.targetKind);
  if (c.targetKind != TargetKind::None) {
    EXPECT_EQ(r.info.target, c.target);
  }
  // The record says the same, and formats to the same text.
  DecoderState state;
  state.codeMode = 64;
  DisasmEnv env;
  env.base = c.bytes.data();
  env.baseFileOffset = At;
  env.end = c.bytes.data() + c.bytes.size();
  env.fileLength = At + static_cast<uint32_t>(c.bytes.size());
  DecodedInstruction insn;
  ASSERT_EQ(DecodeToRecord(state, env, c.bytes.data(), insn), c.length);
  EXPECT_TRUE(insn.longMode);
  DisasmLine formatted;
  formatted.Clear();
  FormatInstruction(insn, TextOptions{}, formatted);
  EXPECT_EQ(Collapse(formatted.InstructionText()), c.text);
}

INSTANTIATE_TEST_SUITE_P(Table, Decoder64, ::testing::ValuesIn(Cases), [](const auto& info) {
  std::string n = info.param.name;
  for (char& ch : n) if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return n;
});

// The byte columns show the bytes of the instruction, up to 14, and none
// past the end of the file.
TEST(Decoder64Line, ByteColumnsAndLayout) {
  const Line64 r = DecodeAt({0x48, 0x8D, 0x3D, 0x10, 0x00, 0x00, 0x00});
  EXPECT_EQ(std::string(r.line.text + DisasmHexColumn, 14), "488D3D10000000");
  // A mnemonic longer than the field pushes the operands one blank on.
  const Line64 v = DecodeAt({0xC5, 0xF9, 0xD7, 0xC1});  // vpmovmskb eax,xmm1
  EXPECT_EQ(std::string(v.line.InstructionText()), "vpmovmskb eax,xmm1");
  const Line64 m = DecodeAt({0x48, 0x89, 0xC3});
  EXPECT_EQ(std::string(m.line.InstructionText()), "mov    rbx,rax");
  // The assembler's input form has no comment after a RIP-relative operand.
  EXPECT_EQ(DecodeAt({0x48, 0x8D, 0x3D, 0x10, 0x00, 0x00, 0x00}, true).text, "lea rdi,[rip][000000010]");
  // The label column follows a text that reaches column 58.
  EXPECT_EQ(LabelColumn64(m.line), DisasmLabelColumn);
  const Line64 l = DecodeAt({0x48, 0x8D, 0x3D, 0x10, 0x00, 0x00, 0x00});
  EXPECT_EQ(LabelColumn64(l.line), DisasmMnemonicColumn + static_cast<int>(std::strlen(l.line.InstructionText())) + 2);
}

// The decoder never reads past env.end: an instruction cut there is "???".
TEST(Decoder64Line, StopsAtTheEndOfTheWindow) {
  std::vector<uint8_t> bytes = {0xE8, 0x00, 0x01, 0x00, 0x00};
  DecoderState state;
  state.codeMode = 64;
  DisasmEnv env;
  env.base = bytes.data();
  env.end = bytes.data() + 4;
  env.fileLength = 5;
  DisasmLine line;
  line.Clear();
  EXPECT_EQ(DecodeLine(state, env, bytes.data(), true, line).length, 1);
  EXPECT_EQ(Collapse(line.InstructionText()), "???");
}

// The pattern filter reads the leading mnemonic: a prefix word first.
TEST(Decoder64Line, LeadingMnemonicIsThePrefixWord) {
  std::vector<uint8_t> bytes = {0xF0, 0x48, 0x0F, 0xB1, 0x0A};
  DecoderState state;
  state.codeMode = 64;
  DisasmEnv env;
  env.base = bytes.data();
  env.end = bytes.data() + bytes.size();
  DecodedInstruction insn;
  DecodeToRecord(state, env, bytes.data(), insn);
  EXPECT_TRUE(MnemonicMayMatch(insn, "lock cm?"));
  EXPECT_FALSE(MnemonicMayMatch(insn, "cmpxchg?"));
}

}  // namespace
}  // namespace zarn::test
