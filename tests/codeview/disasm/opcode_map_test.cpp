// Every one-byte opcode and every byte after 0F: mnemonic in both code modes,
// a sane length, and the mnemonic list the assembler shares.
#include <gtest/gtest.h>

#include <sstream>

#include "codeview/disasm/disasm.h"
#include "codeview/disasm/disasm_test_util.h"

namespace zarn::test {
namespace {

// The mnemonic field of a decoded text, trailing blanks cut ("???  " reads "???").
std::string MnemonicOf(const std::string& text) {
  // A prefix test: both loadall names are longer than the seven-column field, so cutting them
  // would leave "loadall" for each and hide a mix-up of 0F 05 and 0F 07. The whole text is
  // returned, so a match also requires that no operand or padding follows the name.
  if (text.rfind("loadall", 0) == 0) return text;
  std::string m = text.substr(0, 7);
  // For "add    " the last non-blank is at index 2, so erasing starts at 3. On an empty or
  // all-blank field npos + 1 wraps to 0 and the result is an empty string. The blank inside "int
  // 3" survives.
  m.erase(m.find_last_not_of(' ') + 1);
  return m;
}

// Splits at any whitespace, so a word's position alone gives its opcode: row C, column C is 0xCC.
// That is why the tables write "int3" as one word; with a blank it would count as two and shift
// every later entry.
std::vector<std::string> Words(const char* table) {
  std::istringstream in(table);
  std::vector<std::string> out;
  for (std::string w; in >> w;) out.push_back(w == "int3" ? "int 3" : w);
  return out;
}

// Mnemonics of opcodes 00-FF with ModR/M C0 (register operands, reg field 0),
// written from the instruction set's opcode chart; "-" marks prefixes and 0F.
constexpr const char* OneByte16 = R"(
  add add add add add add push pop or or or or or or push -
  adc adc adc adc adc adc push pop sbb sbb sbb sbb sbb sbb push pop
  and and and and and and - daa sub sub sub sub sub sub - das
  xor xor xor xor xor xor - aaa cmp cmp cmp cmp cmp cmp - aas
  inc inc inc inc inc inc inc inc dec dec dec dec dec dec dec dec
  push push push push push push push push pop pop pop pop pop pop pop pop
  pusha popa bound arpl - - - - push imul push imul insb insw outsb outsw
  jo jno jb jae je jne jbe ja js jns jp jnp jl jge jle jg
  add add add add test test xchg xchg mov mov mov mov mov lea mov pop
  nop xchg xchg xchg xchg xchg xchg xchg cbw cwd call wait pushf popf sahf lahf
  mov mov mov mov movsb movsw cmpsb cmpsw test test stosb stosw lodsb lodsw scasb scasw
  mov mov mov mov mov mov mov mov mov mov mov mov mov mov mov mov
  rol rol retn retn les lds mov mov enter leave retf retf int3 int into iret
  rol rol rol rol aam aad setalc xlat esc esc esc esc esc esc esc esc
  loopne loope loop jcxz in in out out call jmp jmp jmps in in out out
  lock ??? - - hlt cmc test test clc stc cli sti cld std inc inc
)";

// The same after 0F.
constexpr const char* TwoByte = R"(
  sldt sgdt lar lsl ??? loadall286 clts loadall386 ??? ??? ??? ??? ??? ??? ??? ???
  ??? ??? ??? ??? ??? ??? ??? ??? ??? ??? ??? ??? ??? ??? ??? ???
  mov mov mov mov mov ??? mov ??? ??? ??? ??? ??? ??? ??? ??? ???
  ??? ??? ??? ??? ??? ??? ??? ??? ??? ??? ??? ??? ??? ??? ??? ???
  ??? ??? ??? ??? ??? ??? ??? ??? ??? ??? ??? ??? ??? ??? ??? ???
  ??? ??? ??? ??? ??? ??? ??? ??? ??? ??? ??? ??? ??? ??? ??? ???
  ??? ??? ??? ??? ??? ??? ??? ??? ??? ??? ??? ??? ??? ??? ??? ???
  ??? ??? ??? ??? ??? ??? ??? ??? ??? ??? ??? ??? ??? ??? ??? ???
  jo jno jb jae je jne jbe ja js jns jp jnp jl jge jle jg
  seto setno setb setae sete setne setbe seta sets setns setp setnp setl setge setle setg
  push pop ??? bt shld shld ??? ??? push pop ??? bts shrd shrd ??? imul
  ??? ??? lss btr lfs lgs movzx movzx ??? ??? ??? btc bsf bsr movsx movsx
  ??? ??? ??? ??? ??? ??? ??? ??? ??? ??? ??? ??? ??? ??? ??? ???
  ??? ??? ??? ??? ??? ??? ??? ??? ??? ??? ??? ??? ??? ??? ??? ???
  ??? ??? ??? ??? ??? ??? ??? ??? ??? ??? ??? ??? ??? ??? ??? ???
  ??? ??? ??? ??? ??? ??? ??? ??? ??? ??? ??? ??? ??? ??? ??? ???
)";

TEST(OpcodeMap, EveryOneByteOpcode) {
  const auto expected16 = Words(OneByte16);
  // Also guards the indexing below: one word missing or too many would pair the opcodes after it
  // with their neighbours' names.
  ASSERT_EQ(expected16.size(), 256u);
  // In 32-bit code the size pairs and jcxz take their other member.
  auto expected32 = expected16;
  // Each key is an index into the copied list, so 0x6D changes from insw to insd while the byte
  // form insb at 0x6C stays.
  const std::pair<int, const char*> wide[] = {
      {0x60, "pushad"}, {0x61, "popad"}, {0x6D, "insd"}, {0x6F, "outsd"}, {0x98, "cwde"},
      {0x99, "cdq"},    {0x9C, "pushfd"}, {0x9D, "popfd"}, {0xA5, "movsd"}, {0xA7, "cmpsd"},
      {0xAB, "stosd"},  {0xAD, "lodsd"}, {0xAF, "scasd"}, {0xCF, "iretd"}, {0xE3, "jecxz"}};
  for (const auto& [op, name] : wide) expected32[op] = name;

  for (int mode : {16, 32}) {
    for (int op = 0; op < 256; ++op) {
      const std::string& want = (mode == 16 ? expected16 : expected32)[op];
      // After a prefix or 0F, the C0 that follows is read as an opcode, so the text would not
      // describe this byte alone.
      if (want == "-") continue;
      DecodeOptions o;
      o.mode = mode;
      // C0 serves as ModR/M for opcodes that take one, which selects member 0 of a group (add for
      // 80, test for F6), and as plain operand data for the others. The zeros fill the remaining
      // immediate bytes.
      const Decoded d = Decode({static_cast<uint8_t>(op), 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00}, o);
      EXPECT_EQ(MnemonicOf(d.text), want) << "opcode " << std::hex << op << " mode " << std::dec << mode;
      EXPECT_GE(d.length, 1);
      // Seven is reached by the far call 9A in 32-bit code: opcode, four offset bytes and two
      // selector bytes.
      EXPECT_LE(d.length, 7);
    }
  }
}

TEST(OpcodeMap, EveryByteAfter0F) {
  const auto expected = Words(TwoByte);
  ASSERT_EQ(expected.size(), 256u);
  // One table serves both modes because no mnemonic expected after 0F depends on the operand size.
  for (int mode : {16, 32}) {
    for (int op = 0; op < 256; ++op) {
      DecodeOptions o;
      o.mode = mode;
      const Decoded d = Decode({0x0F, static_cast<uint8_t>(op), 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00}, o);
      EXPECT_EQ(MnemonicOf(d.text), expected[op]) << "0F " << std::hex << op << " mode " << std::dec << mode;
      // BA is a group opcode: C0 selects reg 0, which has no name, yet the ModR/M byte still
      // belongs to the instruction. B1 is likewise held only to its mnemonic, not to the two-byte
      // length.
      if (expected[op] == "???" && op != 0xB1 && op != 0xBA) {
        EXPECT_EQ(d.length, 2) << "0F " << std::hex << op;  // unlisted: two bytes, no operands
        EXPECT_EQ(d.text, I("???  "));
      }
    }
  }
}

TEST(OpcodeMap, GroupMembersByRegField) {
  const struct {
    // All opcode bytes that come before ModR/M, including 0F where there is one.
    std::vector<uint8_t> prefix;
    const char* members;
  } groups[] = {
      {{0xFE}, "inc dec call call jmp jmp push ???"},
      {{0xFF}, "inc dec call call jmp jmp push ???"},
      {{0x80}, "add or adc sbb and sub xor cmp"},
      {{0x83}, "add or adc sbb and sub xor cmp"},
      {{0xF6}, "test ??? not neg mul imul div idiv"},
      {{0xF7}, "test ??? not neg mul imul div idiv"},
      {{0xC0}, "rol ror rcl rcr shl shr ??? sar"},
      {{0xD3}, "rol ror rcl rcr shl shr ??? sar"},
      {{0x0F, 0x00}, "sldt str lldt ltr verr verw ??? ???"},
      {{0x0F, 0x01}, "sgdt sidt lgdt lidt smsw ??? lmsw ???"},
      {{0x0F, 0xBA}, "??? ??? ??? ??? bt bts btr btc"},
  };
  for (const auto& g : groups) {
    const auto want = Words(g.members);
    for (int reg = 0; reg < 8; ++reg) {
      // Memory and register forms must give the same name, even for members such as sgdt that are
      // normally used with memory only.
      for (int mod : {0, 3}) {
        auto bytes = g.prefix;
        // With reg 5, mod 3 gives E9 and mod 0 gives 29. An r/m of 1 with mod 0 needs neither a
        // SIB byte nor a displacement in 16-bit or 32-bit addressing, so the zeros that follow can
        // only be immediate data.
        bytes.push_back(static_cast<uint8_t>(mod << 6 | reg << 3 | 1));
        bytes.insert(bytes.end(), {0x00, 0x00, 0x00, 0x00});
        EXPECT_EQ(MnemonicOf(Decode(bytes).text), want[reg])
            << std::hex << int(g.prefix.back()) << " reg " << reg << " mod " << mod;
      }
    }
  }
}

TEST(MnemonicList, NumbersAndLookup) {
  EXPECT_STREQ(MnemonicText(MnUnknown), "???  ");
  EXPECT_STREQ(MnemonicText(MnMov), "mov");
  EXPECT_STREQ(MnemonicText(MnInt3), "int 3");
  EXPECT_STREQ(MnemonicText(MnJzAgain), "jz");
  EXPECT_STREQ(MnemonicText(MnLoadall386), "loadall386");
  EXPECT_STREQ(MnemonicText(MnJmps), "jmps");
  EXPECT_STREQ(MnemonicText(MnEnd), "");
  // The literal numbers pin the list's order: a name inserted ahead of one of these entries shifts
  // it and fails here.
  EXPECT_EQ(FindMnemonic("jz"), 184);  // the first of the two
  EXPECT_EQ(FindMnemonic("add"), 15);
  EXPECT_EQ(FindMnemonic("gs:"), 134);
  EXPECT_EQ(FindMnemonic("???  "), 9);
  // 0 means not found. The empty string gives 0 too, although MnEnd has an empty text.
  EXPECT_EQ(FindMnemonic("movsq"), 0);
  EXPECT_EQ(FindMnemonic(""), 0);
  // Every named number spells its own text (spot check of the enum's order).
  for (int n = MnemonicFirst; n < MnemonicLast; ++n) {
    const int found = FindMnemonic(MnemonicText(n));
    // Number to text and back must return the same number. The second jz is the one exception, as
    // lookup stops at the first; any other repeated spelling in the range would fail.
    EXPECT_TRUE(found == n || (n == MnJzAgain && found == MnJz)) << n;
  }
}

}  // namespace
}  // namespace zarn::test
