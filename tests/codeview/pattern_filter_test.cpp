// The instruction-pattern search looks at an instruction's mnemonic before it
// makes its text: the filter must never turn away an instruction whose whole
// text matches.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "codeview/code_view.h"
#include "codeview/disasm/disasm.h"
#include "console/text_util.h"

namespace zarn::test {
namespace {

// The text the search compares: from the mnemonic on, spaces collapsed,
// letters lower-cased.
std::string SearchText(const DecodedInstruction& insn) {
  DisasmLine line;
  line.Clear();
  FormatInstruction(insn, TextOptions{0, true}, line);
  char text[DisasmLineSize + 1];
  std::memcpy(text, line.InstructionText(), DisasmLineSize - DisasmMnemonicColumn);
  text[DisasmLineSize - DisasmMnemonicColumn] = '\0';
  CollapseSpaces(text);
  for (char* t = text; *t; ++t)
    if (*t >= 'A' && *t <= 'Z') *t = static_cast<char>(*t + 0x20);
  return text;
}

TEST(PatternFilter, PassesEveryInstructionWhoseTextMatches) {
  const char* const patterns[] = {"mov ax,?", "mov?",    "nop?",       "nop ",   "nop",    "??? ?",  "?",
                                  "es:",      "es:?",    "repe movsb", "rep?",   "repe ?", "loadall286",
                                  "int 3?",   "int ?",   "jmp?",       "MOV?",   "m?",     "add ?,?",
                                  "?ax",      "movsb ",  "j?",         "push ?", "p?",     "lock ",
                                  "mov",      "movzx ?", "?,0?"};
  std::mt19937 rng(3);
  std::vector<uint8_t> bytes(1 << 16);
  for (uint8_t& b : bytes) b = static_cast<uint8_t>(rng());
  int matches = 0;
  for (int mode : {16, 32}) {
    DecoderState state;
    state.codeMode = static_cast<uint16_t>(mode);
    state.otherMode = static_cast<uint16_t>(mode == 16 ? 32 : 16);
    DisasmEnv env;
    env.base = bytes.data();
    env.end = bytes.data() + bytes.size();
    env.fileLength = static_cast<uint32_t>(bytes.size());
    for (size_t at = 0; at < bytes.size();) {
      ResetOperandSizes(state);
      DecodedInstruction insn;
      at += static_cast<size_t>(DecodeToRecord(state, env, bytes.data() + at, insn));
      const std::string text = SearchText(insn);
      for (const char* pattern : patterns) {
        if (!WildcardMatch(text.c_str(), pattern)) continue;
        ++matches;
        ASSERT_TRUE(MnemonicMayMatch(insn, pattern)) << "'" << text << "' for '" << pattern << "'";
      }
    }
  }
  EXPECT_GT(matches, 1000);  // the patterns do find something
}

}  // namespace
}  // namespace zarn::test
