// The 64-bit assembler on hand-checked lines: RIP-relative addresses at the
// ends of the +-2 GB reach, movabs, the choice between short and near
// branches, the byte registers that need a REX prefix, and the errors. GNU
// objdump reads every result as one x86-64 instruction of the length written.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "assembler/encoder/asm64.h"
#include "assembler/encoder/assembler.h"
#include "support/oracle/objdump_oracle.h"

namespace zarn {
namespace {

struct Case {
  uint64_t address;
  const char* line;
  std::vector<uint8_t> bytes;  // empty: `error` expected
  int error = 0;
};

std::string Hex(const std::vector<uint8_t>& b) { return test::HexBytes(b.data(), static_cast<int>(b.size())); }

void Check(const std::vector<Case>& cases) {
  std::vector<std::vector<uint8_t>> encoded;
  for (const Case& c : cases) {
    uint8_t out[16];
    std::memset(out, 0xA5, sizeof out);
    const int n = Assemble64(c.line, c.address, out);
    EXPECT_EQ(out[15], 0xA5) << c.line;
    if (c.bytes.empty()) {
      EXPECT_EQ(n, c.error) << c.line;
      continue;
    }
    ASSERT_GT(n, 0) << c.line << ": " << AsmErrorMessage(n);
    std::vector<uint8_t> got(out, out + n);
    EXPECT_EQ(Hex(got), Hex(c.bytes)) << c.line;
    encoded.push_back(got);
  }
  const auto lines = test::ObjdumpEach(encoded, 64);
  ASSERT_EQ(lines.size(), encoded.size());
  for (size_t i = 0; i < encoded.size(); ++i) {
    EXPECT_EQ(lines[i].length, static_cast<int>(encoded[i].size())) << Hex(encoded[i]) << " " << lines[i].text;
    EXPECT_EQ(lines[i].text.find("(bad)"), std::string::npos) << Hex(encoded[i]);
  }
}

TEST(Asm64, RipRelativeAddressesAtTheEndsOfTheReach) {
  Check({
      // 7-byte instruction at 10000000h: the farthest target ahead is
      // 10000007h + 7FFFFFFFh.
      {0x10000000, "mov rax,[090000006]", {0x48, 0x8B, 0x05, 0xFF, 0xFF, 0xFF, 0x7F}},
      {0x10000000, "lea rdi,[090000006]", {0x48, 0x8D, 0x3D, 0xFF, 0xFF, 0xFF, 0x7F}},
      // One further: out of reach. The accumulator still has the form with
      // a 32-bit address (67h), which is zero-extended; above 4 GB no form
      // but movabs is left.
      {0x10000000, "mov rax,[090000007]", {0x67, 0x48, 0xA1, 0x07, 0x00, 0x00, 0x90}},
      {0x10000000, "mov rbx,[0123456789]", {}, AsmInvalidOperand},
      // The farthest target behind, 80000000h before the end.
      {0x90000000, "mov rax,[010000007]", {0x48, 0x8B, 0x05, 0x00, 0x00, 0x00, 0x80}},
      // One further back: an absolute address, as it fits 31 bits.
      {0x90000000, "mov rax,[010000006]", {0x48, 0x8B, 0x04, 0x25, 0x06, 0x00, 0x00, 0x10}},
      // The immediate after the address counts in the instruction's length.
      {0x1000, "cmp b,[00002000],000", {0x80, 0x3D, 0xF9, 0x0F, 0x00, 0x00, 0x00}},
      {0x1000, "mov d,[00001010],012345678", {0xC7, 0x05, 0x06, 0x00, 0x00, 0x00, 0x78, 0x56, 0x34, 0x12}},
      // Written with rip: the displacement as it stands.
      {0x1000, "lea rax,[rip][0FFFFFF00]", {0x48, 0x8D, 0x05, 0x00, 0xFF, 0xFF, 0xFF}},
      {0x1000, "lea rax,[rip+10]", {0x48, 0x8D, 0x05, 0x10, 0x00, 0x00, 0x00}},
      // fs: and gs: addresses are absolute, in the ModR/M form.
      {0x1000, "mov rax,q,fs:[000000028]", {0x64, 0x48, 0x8B, 0x04, 0x25, 0x28, 0x00, 0x00, 0x00}},
      {0x1000, "mov eax,gs:[000000010]", {0x65, 0x8B, 0x04, 0x25, 0x10, 0x00, 0x00, 0x00}},
  });
}

TEST(Asm64, Movabs) {
  Check({
      {0, "movabs rax,0123456789ABCDEF0", {0x48, 0xB8, 0xF0, 0xDE, 0xBC, 0x9A, 0x78, 0x56, 0x34, 0x12}},
      {0, "movabs r15,00000000000000005", {0x49, 0xBF, 0x05, 0, 0, 0, 0, 0, 0, 0}},
      {0, "movabs eax,[0123456789ABCDEF0]", {0xA1, 0xF0, 0xDE, 0xBC, 0x9A, 0x78, 0x56, 0x34, 0x12}},
      {0, "movabs [0123456789ABCDEF0],al", {0xA2, 0xF0, 0xDE, 0xBC, 0x9A, 0x78, 0x56, 0x34, 0x12}},
      {0, "movabs ax,[0000000000001000]", {0x66, 0xA1, 0x00, 0x10, 0, 0, 0, 0, 0, 0}},
      {0, "movabs rax,q,gs:[0000000000001000]", {0x65, 0x48, 0xA1, 0x00, 0x10, 0, 0, 0, 0, 0, 0}},
      {0, "movabs ebx,[0000000000001000]", {}, AsmInvalidOperand},
      {0, "movabs eax,012345678", {}, AsmSizeMismatch},
      // Without movabs a 64-bit value takes B8h+r, a smaller one the short form.
      {0, "mov rax,0123456789", {0x48, 0xB8, 0x89, 0x67, 0x45, 0x23, 0x01, 0, 0, 0}},
      {0, "mov rax,005", {0x48, 0xC7, 0xC0, 0x05, 0, 0, 0}},
  });
}

TEST(Asm64, BranchesTakeTheShortFormWhereItReaches) {
  Check({
      {0x1000, "jne 00001081", {0x75, 0x7F}},
      {0x1000, "jne 00001082", {0x0F, 0x85, 0x7C, 0x00, 0x00, 0x00}},
      {0x1000, "jne 00000F82", {0x75, 0x80}},
      {0x1000, "jne 00000F81", {0x0F, 0x85, 0x7B, 0xFF, 0xFF, 0xFF}},
      {0x1000, "je 00001000", {0x74, 0xFE}},
      {0x1000, "jmp 00001081", {0xEB, 0x7F}},
      {0x1000, "jmp 00001082", {0xE9, 0x7D, 0x00, 0x00, 0x00}},
      {0x1000, "jmp near 00001002", {0xE9, 0xFD, 0xFF, 0xFF, 0xFF}},
      {0x1000, "call 00001000", {0xE8, 0xFB, 0xFF, 0xFF, 0xFF}},
      {0x1000, "jrcxz 00000F82", {0xE3, 0x80}},
      {0x10000000, "jmp 090000004", {0xE9, 0xFF, 0xFF, 0xFF, 0x7F}},
      // Targets wrap round the 32-bit addresses the view shows, as the view
      // wraps them (a call into code before the start of the file).
      {0x1000, "call FFFFFFF0", {0xE8, 0xEB, 0xEF, 0xFF, 0xFF}},
      {0x10000000, "jmp 090000005", {0xE9, 0x00, 0x00, 0x00, 0x80}},
      // A short form asked for, or the only form, that cannot reach.
      {0x1000, "jne short 00001082", {}, AsmJumpOutOfRange},
      {0x1000, "jmps 00001082", {}, AsmJumpOutOfRange},
      {0x1000, "loop 00001082", {}, AsmJumpOutOfRange},
      {0x10000000, "jmp 0100000000", {}, AsmJumpOutOfRange},
  });
}

TEST(Asm64, ByteRegistersOfRexAndOperandSizes) {
  Check({
      {0, "mov sil,dil", {0x40, 0x88, 0xFE}},
      {0, "mov r8b,sil", {0x41, 0x88, 0xF0}},
      {0, "movzx eax,spl", {0x40, 0x0F, 0xB6, 0xC4}},
      {0, "mov spl,005", {0x40, 0xB4, 0x05}},
      {0, "add r15b,001", {0x41, 0x80, 0xC7, 0x01}},
      {0, "mov al,bl", {0x88, 0xD8}},
      // ah cannot stand beside a register that needs REX.
      {0, "mov ah,sil", {}, AsmInvalidOperand},
      {0, "mov ah,r8b", {}, AsmInvalidOperand},
      // Immediates: a value fitting the operand is taken either way, and a
      // 64-bit operand's eight-digit immediate is the sign-extended one.
      {0, "add rax,-01", {0x48, 0x83, 0xC0, 0xFF}},
      {0, "add eax,0FFFFFFFF", {0x83, 0xC0, 0xFF}},
      {0, "add al,0FF", {0x04, 0xFF}},
      {0, "mov rax,0FFFFFFFF", {0x48, 0xC7, 0xC0, 0xFF, 0xFF, 0xFF, 0xFF}},
      {0, "mov rax,000000000FFFFFFFF", {0x48, 0xB8, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}},
      // Sizes of memory: from the mark, else from the register, else missing.
      {0, "add d,[rax],005", {0x83, 0x00, 0x05}},
      {0, "add [rax],005", {}, AsmSizeMismatch},
      {0, "movzx eax,[rax]", {}, AsmSizeMismatch},
      {0, "movzx eax,w,[rax]", {0x0F, 0xB7, 0x00}},
      {0, "mov eax,bx", {}, AsmSizeMismatch},
      {0, "mov [rax],rbx", {0x48, 0x89, 0x18}},
      {0, "push [rax]", {0xFF, 0x30}},
      {0, "cvtsi2sd xmm0,[rax]", {}, AsmSizeMismatch},
      {0, "cvtsi2sd xmm0,q,[rax]", {0xF2, 0x48, 0x0F, 0x2A, 0x00}},
  });
}

TEST(Asm64, MemoryInTheCodeViewsNotation) {
  Check({
      {0, "mov eax,[rbp][-0008]", {0x8B, 0x45, 0xF8}},
      {0, "mov eax,d,[rbp-8]", {0x8B, 0x45, 0xF8}},
      {0, "lea rax,[rax][rbx]*4[0010]", {0x48, 0x8D, 0x44, 0x98, 0x10}},
      {0, "lea rax,[00000010][rbx]*8", {0x48, 0x8D, 0x04, 0xDD, 0x10, 0x00, 0x00, 0x00}},
      {0, "mov al,[r12][r13]*8[-0080]", {0x43, 0x8A, 0x44, 0xEC, 0x80}},
      {0, "mov eax,[r13]", {0x41, 0x8B, 0x45, 0x00}},
      // Eight digits are a 32-bit displacement, as the view writes one.
      {0, "mov eax,[rbp][0FFFFFFF8]", {0x8B, 0x85, 0xF8, 0xFF, 0xFF, 0xFF}},
      {0, "nop w,cs:[rax][rax][000000000]", {0x66, 0x2E, 0x0F, 0x1F, 0x84, 0x00, 0x00, 0x00, 0x00, 0x00}},
      {0, "nop d,[rax][00000]", {0x0F, 0x1F, 0x40, 0x00}},
      {0, "nop d,[rax]", {0x0F, 0x1F, 0x00}},
      {0, "rep stosq", {0xF3, 0x48, 0xAB}},
      {0, "lock cmpxchg q,[rdi],rcx", {0xF0, 0x48, 0x0F, 0xB1, 0x0F}},
      {0, "notrack jmp rax", {0x3E, 0xFF, 0xE0}},
      {0, "endbr64", {0xF3, 0x0F, 0x1E, 0xFA}},
      {0, "int 3", {0xCC}},
      {0, "int 03", {0xCD, 0x03}},
      {0, "movaps xmm0,[rax]", {0x0F, 0x28, 0x00}},
      {0, "movups [rdi][0010],xmm15", {0x44, 0x0F, 0x11, 0x7F, 0x10}},
      {0, "movss xmm1,[rax]", {0xF3, 0x0F, 0x10, 0x08}},
      {0, "movq [rbp][-0078],xmm3", {0x66, 0x0F, 0xD6, 0x5D, 0x88}},
      {0, "pshufd xmm3,xmm0,E1", {0x66, 0x0F, 0x70, 0xD8, 0xE1}},
      {0, "fld t,[rsp][00018]", {0xDB, 0x6C, 0x24, 0x18}},
      {0, "nop cs:[rax][rax][000000000],ax", {0x66, 0x2E, 0x0F, 0x1F, 0x84, 0x00, 0x00, 0x00, 0x00, 0x00}},
      {0, "addsd xmm0,xmm1", {0xF2, 0x0F, 0x58, 0xC1}},
      {0, "vaddps ymm0,ymm1,[rax]", {0xC5, 0xF4, 0x58, 0x00}},
      {0, "vmovdqu ymm0,[rsi]", {0xC5, 0xFE, 0x6F, 0x06}},
      {0, "pxor xmm0,xmm0", {0x66, 0x0F, 0xEF, 0xC0}},
  });
}

TEST(Asm64, InstructionsThatSixtyFourBitCodeDoesNotHave) {
  Check({
      {0, "pusha", {}, AsmIllegalInstruction},
      {0, "popad", {}, AsmIllegalInstruction},
      {0, "aaa", {}, AsmIllegalInstruction},
      {0, "daa", {}, AsmIllegalInstruction},
      {0, "into", {}, AsmIllegalInstruction},
      {0, "les eax,[rbx]", {}, AsmIllegalInstruction},
      {0, "jmp 0010:00001000", {}, AsmIllegalInstruction},
      {0, "call 0010:00001000", {}, AsmIllegalInstruction},
      {0, "push cs", {}, AsmIllegalInstruction},
      {0, "pop ds", {}, AsmIllegalInstruction},
      {0, "frobnicate eax", {}, AsmIllegalInstruction},
      {0, "push fs", {0x0F, 0xA0}},
      {0, "mov eax,[rax+", {}, AsmInvalidOperand},
      {0, "mov eax,ebx,ecx", {}, AsmInvalidOperand},
      {0, "mov eax,0x10", {}, AsmInvalidOperand},
      {0, "mov eax,[rax][rbx][rcx]", {}, AsmInvalidOperand},
  });
}

}  // namespace
}  // namespace zarn
