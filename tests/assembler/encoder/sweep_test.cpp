// A generated sweep over mnemonics and operand shapes: every line that
// encodes must be read back by GNU objdump as one valid instruction of the
// same length, in both code modes.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "assembler/encoder/asm_internal.h"
#include "assembler/encoder/assembler.h"
#include "support/oracle/objdump_oracle.h"

namespace zarn {
namespace {

// Register numbers matter to the encoders only for the accumulator, cl (shift
// count) and dx (port); sizes matter everywhere.
const char* const Registers[] = {"al", "cl", "bh", "ax", "dx", "si", "eax", "ecx", "edi"};
// None of these is a general register, so the lines built with them reach the encodings for
// segment, control, debug and test registers, or a rejection.
const char* const OtherRegisters[] = {"es", "cs", "ss", "fs", "gs", "cr0", "cr3", "dr1", "dr7", "tr6"};
// One memory operand of each kind for the sweep over mnemonics: 16-bit
// registers, a bare 16-bit address, SIB with a 32-bit displacement, a bare
// 32-bit address, an override.
const char* const SomeMemory[] = {"[bp+di]", "[1234]", "[esp+eax*2+12345]", "[12345678]", "es:[bx]"};
// Every addressing form, for the sweep over a few instruction templates.
const char* const AllMemory[] = {"[bx+si]",
                                 "[bx+di]",
                                 "[bp+si]",
                                 "[bp+di]",
                                 "[si]",
                                 "[di]",
                                 "[bp]",
                                 "[bx]",
                                 "[si+7f]",
                                 "[bx+di-80]",
                                 "[bp+si+1234]",
                                 "[di-81]",
                                 "[1234]",
                                 "[0]",
                                 "[-1]",
                                 "[bx][si][-0004]",
                                 "es:[bp+di]",
                                 "cs:[1234]",
                                 "[eax]",
                                 "[ecx+1]",
                                 "[edx-80]",
                                 "[ebx+80]",
                                 "[esp]",
                                 "[ebp]",
                                 "[esi]",
                                 "[edi]",
                                 "[esp+8]",
                                 "[esp+12345678]",
                                 "[ebp-80]",
                                 "[ebp+80]",
                                 "[ecx+edx*4]",
                                 "[eax*8]",
                                 "[ebp*2]",
                                 "[esp+eax*2+12345]",
                                 "[12345678]",
                                 "[12345]",
                                 "[ebp*2+esi]",
                                 "[eax+esp]",
                                 "[eax*4+esp]",
                                 "[ebp+ebp]",
                                 "[esp+ebp*8-80]",
                                 "fs:[edi+7f]",
                                 "gs:[12345678]",
                                 "[edx][ebp]*2[80]",
                                 "[00001234][ebx]*4",
                                 "[esi]*4"};
// Order matters: Operands takes the first sizeCount entries, so 3 stops after "word ptr " and 5
// takes all. The trailing blank lets each prefix be joined directly to the memory text.
const char* const Sizes[] = {"", "byte ptr ", "word ptr ", "dword ptr ", "pword ptr "};
// Hexadecimal, chosen around the points where an encoding may change: 7f/80 and -80/-81 bound a
// signed byte, ff/100 an unsigned byte, and 10000 is the first value too large for 16 bits.
const char* const Immediates[] = {"0", "1", "3", "7f", "80", "-80", "-81", "ff", "100", "8000", "10000", "12345678"};

// Yields 33 + 5 * sizeCount entries: 58 for 5 sizes and 48 for 3. The product of two such lists is
// tried for each mnemonic, so an entry added here is multiplied many times over.
std::vector<std::string> Operands(int sizeCount) {
  // The empty entry stands for an absent operand. In the second position it is what produces the
  // one-operand lines.
  std::vector<std::string> v{""};
  for (const char* r : Registers) v.push_back(r);
  for (const char* r : OtherRegisters) v.push_back(r);
  for (const char* m : SomeMemory)
    for (int s = 0; s < sizeCount; ++s) v.push_back(std::string(Sizes[s]) + m);
  for (const char* i : Immediates) v.push_back(i);
  v.push_back("short 5");
  return v;
}

// One mnemonic for each distinct encoding (synonyms encode alike).
std::vector<std::string> Mnemonics() {
  std::vector<std::string> v;
  // An encoding counts as known only if all five fields match; the first mnemonic in enumeration
  // order then represents its synonyms.
  std::set<std::tuple<asm_detail::EncoderGroup, uint8_t, uint8_t, bool, asm_detail::SizeVariant>> encodings;
  for (int n = MnemonicFirst; n < MnemonicLast; ++n) {
    const char* text = MnemonicText(n);
    // Skipped before the insertion below, so a name with a blank cannot take the place of a
    // one-word synonym.
    if (std::strchr(text, ' ')) continue;
    const asm_detail::Encoding& e = asm_detail::EncodingOf(static_cast<Mnemonic>(n));
    if (encodings.insert({e.group, e.opcode, e.regField, e.escape0F, e.size}).second) v.push_back(text);
  }
  return v;
}

// Collects results across all Try calls. Index 0 is 16-bit mode and index 1 is 32-bit mode. Byte
// sequences are kept once per mode, with the line that first produced them, so objdump is not
// asked twice about the same bytes.
struct Sweep {
  std::set<std::vector<uint8_t>> encoded[2];  // distinct results per mode
  std::vector<std::string> lineOf[2];         // a line for each, in the same order once collected
  // The distinct results in order of discovery; element i belongs to lineOf element i, so both
  // must grow together.
  std::vector<std::vector<uint8_t>> list[2];
  // Counts lines that parse, once each and not per mode, even if neither mode can encode them.
  long lines = 0;

  // Tries "mnemonic a,b,c" (empty operands and their commas left out).
  void Try(const std::string& mnemonic, const std::string& a = "", const std::string& b = "",
           const std::string& c = "") {
    char text[128];
    size_t n = 0;
    // A separator of 0 means none. An empty string adds neither text nor separator: "shl", "ax",
    // "3" gives "shl ax,3", while "shl", "ax" gives "shl ax".
    auto append = [&](const std::string& s, char before) {
      if (s.empty()) return;
      if (before) text[n++] = before;
      std::memcpy(text + n, s.data(), s.size());
      n += s.size();
    };
    append(mnemonic, 0);
    append(a, ' ');
    append(b, ',');
    append(c, ',');
    text[n] = '\0';
    char line[128];
    // Parser and encoder work on this copy, so text still holds the line as composed for the
    // messages and lineOf. The n + 1 takes the terminating NUL along.
    std::memcpy(line, text, n + 1);
    AsmOperand ops[3];
    // A line that does not parse is no failure, since the sweep deliberately combines operands
    // that make no sense together.
    if (ParseAsmLine(line, ops) != 0) return;
    ++lines;
    for (int m = 0; m < 2; ++m) {
      AsmEnv env;
      env.codeMode = m ? 32 : 16;
      env.otherMode = m ? 16 : 32;
      uint8_t out[16];
      int r = EncodeInstruction(line, ops, out, 0x1000, env);
      if (r < 0) {
        // Results from -1 to -4 are accepted as ordinary rejections; anything lower fails the
        // test.
        if (r < -4) ADD_FAILURE() << text << ": result " << r;
        continue;
      }
      // An x86 instruction is at most 15 bytes long, and a result of 0 would mean success without
      // any bytes.
      if (r == 0 || r > 15) {
        ADD_FAILURE() << text << ": result " << r;
        continue;
      }
      std::vector<uint8_t> bytes(out, out + r);
      if (encoded[m].insert(bytes).second) {
        list[m].push_back(bytes);
        lineOf[m].push_back(text);
      }
    }
  }
};

TEST(EncoderSweep, ObjdumpReadsEveryEncodingWithTheSameLength) {
  Sweep sweep;
  // Pword and dword memory operands appear only in first position in this product, which keeps it
  // smaller.
  const std::vector<std::string> firsts = Operands(5);
  const std::vector<std::string> seconds = Operands(3);
  for (const std::string& mnemonic : Mnemonics()) {
    for (const std::string& a : firsts) {
      // Without a first operand only the bare mnemonic is tried. With the other 57 first operands
      // and 48 second ones that makes 2737 lines per mnemonic.
      if (a.empty()) {
        sweep.Try(mnemonic);
        continue;
      }
      for (const std::string& b : seconds) sweep.Try(mnemonic, a, b);
    }
  }
  // Every addressing form in instructions of each memory-taking shape.
  const char* const templates[][2] = {
      {"mov", "ax,"},    {"mov", ",al"},      {"add", ",80"},     {"adc", "eax,"},      {"inc", ""},
      {"neg", ""},       {"lea", "eax,"},     {"les", "ax,"},     {"lgs", "eax,"},      {"push", ""},
      {"pop", ""},       {"jmp", ""},         {"call", ""},       {"shl", ",3"},        {"rcr", ",cl"},
      {"movzx", "eax,"}, {"movsx", "ax,"},    {"imul", "ax,%,5"}, {"imul", "eax,%,80"}, {"bt", ",3"},
      {"btc", ",ax"},    {"lgdt", ""},        {"sldt", ""},       {"lmsw", ""},         {"seta", ""},
      {"mov", ",es"},    {"mov", "ds,"},      {"xchg", ",cx"},    {"test", ",ax"},      {"test", ",80"},
      {"arpl", ",bx"},   {"shld", ",ax,cl"},  {"shrd", ",eax,3"}, {"bound", "ax,"},     {"lar", "ax,"},
      {"bsf", "eax,"},   {"mov", ",12345678"}};
  for (const auto& t : templates) {
    for (const char* m : AllMemory) {
      for (const char* size : Sizes) {
        // The operand text goes where "%" stands, or before a text starting
        // with "," or after one ending with ",".
        std::string ops = t[1], mem = std::string(size) + m;
        // With "word ptr [si]", "ax,%,5" becomes "ax,word ptr [si],5", ",cl" becomes "word ptr
        // [si],cl", and "eax," becomes "eax,word ptr [si]".
        size_t at = ops.find('%');
        if (at != std::string::npos)
          ops.replace(at, 1, mem);
        else if (ops.empty() || ops[0] == ',')
          ops = mem + ops;
        else
          ops += mem;
        // The operands go in as one string that already contains its commas.
        sweep.Try(t[0], ops);
      }
    }
  }
  // Three operands.
  const char* const thirdFirsts[] = {"ax", "eax", "word ptr [bx]", "dword ptr [esp+4]", "[ebp]"};
  const char* const thirdSeconds[] = {"bx", "ecx", "al", "[si]", "dword ptr [eax*4]", "5"};
  const char* const thirds[] = {"cl", "dx", "5", "80", "-80", "100"};
  for (const char* mnemonic : {"imul", "shld", "shrd", "add"})
    for (const char* a : thirdFirsts)
      for (const char* b : thirdSeconds)
        for (const char* c : thirds) sweep.Try(mnemonic, a, b, c);
  // Relative jumps near and far from the instruction at 1000h.
  for (const std::string& mnemonic : Mnemonics())
    for (const char* target : {"1000", "1081", "1082", "0f80", "9000", "0", "12345678"}) {
      // A two-byte short jump at 1000 counts from 1002, so it reaches 0f82 to 1081: 1081 is the
      // last target in range, while 1082 and 0f80 lie just outside.
      sweep.Try(mnemonic, target);
      sweep.Try(mnemonic, std::string("short ") + target);
    }
  // Repeat prefixes.
  for (const char* prefix : {"rep ", "repe ", "repnz "})
    for (const std::string& mnemonic : Mnemonics()) sweep.Try(prefix + mnemonic);

  // Rejected lines are silent, so these minimums keep the test from passing when parser or encoder
  // refuses nearly everything.
  EXPECT_GT(sweep.lines, 100000);
  for (int m = 0; m < 2; ++m) {
    const int mode = m ? 32 : 16;
    EXPECT_GT(sweep.list[m].size(), 5000u);
    std::vector<test::ObjdumpLine> decoded = test::ObjdumpEach(sweep.list[m], mode);
    // Must stop the test here, because the loop uses one index for decoded, list and lineOf.
    ASSERT_EQ(decoded.size(), sweep.list[m].size());
    int failures = 0;
    // Reports at most 50 failures per mode, so one systematic error does not flood the output.
    for (size_t i = 0; i < decoded.size() && failures < 50; ++i) {
      const std::vector<uint8_t>& bytes = sweep.list[m][i];
      // Excuses only the "(bad)" or ".byte" text; the length must still be 1.
      const bool setalc = bytes.size() == 1 && bytes[0] == 0xD6;  // objdump does not know it
      const bool bad =
          decoded[i].text.find("(bad)") != std::string::npos || decoded[i].text.find(".byte") != std::string::npos;
      // The length check catches bytes that decode validly but as a shorter or longer instruction
      // than the encoder meant.
      if (decoded[i].length != static_cast<int>(bytes.size()) || (bad && !setalc)) {
        ++failures;
        ADD_FAILURE() << sweep.lineOf[m][i] << " in " << mode
                      << "-bit mode: " << test::HexBytes(bytes.data(), static_cast<int>(bytes.size()))
                      << " read by objdump as " << decoded[i].length << " bytes: " << decoded[i].text;
      }
    }
  }
}

}  // namespace
}  // namespace zarn
