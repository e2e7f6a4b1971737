// Differential test against GNU objdump over long streams: random bytes and
// real compiled code, in 16-bit and 32-bit modes. The decoder walks the
// stream instruction by instruction; wherever objdump starts an instruction
// at the same address, the lengths must agree, except in these classes where
// this program decodes differently on purpose:
//  - "???  " lines (instructions of later processors, group members without
//    a name, F1, doubled 66/67, invalid segment moves): one line of their
//    form's length, so that the 80386 stream stays in step;
//  - prefixes on a line of their own (a segment override no memory operand
//    takes, lock, a repeat prefix without a string instruction), which
//    objdump joins to the next instruction;
//  - C4/C5/62 with a register operand and 8F with a reg field other than 0,
//    which objdump reads as VEX/EVEX/XOP prefixes of later processors;
//  - encodings objdump rejects as "(bad)" that this program shows by form;
//  - wait (9B), which objdump folds into a following coprocessor instruction
//    or a prefix into one line.
// After a skipped line the two streams may be out of step for a few bytes;
// only common instruction starts are compared, and most must be common.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "codeview/disasm/disasm.h"
#include "support/oracle/objdump_oracle.h"

namespace zarn::test {
namespace {

bool HaveTool(const char* command) { return std::system(command) == 0; }

struct Ours {
  uint32_t address;
  int length;
  std::string text;
};

std::vector<Ours> DecodeStream(const std::vector<uint8_t>& bytes, int mode) {
  DecoderState state;
  state.codeMode = static_cast<uint16_t>(mode);
  state.otherMode = static_cast<uint16_t>(mode == 16 ? 32 : 16);
  DisasmEnv env;
  env.base = bytes.data();
  env.end = bytes.data() + bytes.size();
  env.fileLength = static_cast<uint32_t>(bytes.size());
  std::vector<Ours> out;
  DisasmLine line;
  for (uint32_t at = 0; at < bytes.size();) {
    ResetOperandSizes(state);
    line.Clear();
    int n = DecodeInstruction(state, env, line, bytes.data() + at, false);
    out.push_back({at, n, line.InstructionText()});
    at += static_cast<uint32_t>(n);
  }
  return out;
}

std::string Mnemonic(const std::string& text) {
  std::string m = text.substr(0, 7);
  m.erase(m.find_last_not_of(' ') + 1);
  return m;
}

const char* SkipClass(const std::vector<uint8_t>& bytes, const Ours& o, const ObjdumpLine& obj,
                      const Ours* previous) {
  std::string m = Mnemonic(o.text);
  if (m == "???") return "unknown";
  if (m == "es:" || m == "cs:" || m == "ss:" || m == "ds:" || m == "fs:" || m == "gs:" || m == "lock")
    return "lone prefix";
  if ((m == "repe" || m == "repne") && o.text.size() <= 7) return "lone prefix";
  size_t i = o.address;
  while (i < bytes.size() && (bytes[i] == 0x66 || bytes[i] == 0x67 || bytes[i] == 0x26 ||
                              bytes[i] == 0x2E || bytes[i] == 0x36 || bytes[i] == 0x3E ||
                              bytes[i] == 0x64 || bytes[i] == 0x65 || bytes[i] == 0xF2 ||
                              bytes[i] == 0xF3 || bytes[i] == 0xF0))
    ++i;
  uint8_t op = i < bytes.size() ? bytes[i] : 0, modrm = i + 1 < bytes.size() ? bytes[i + 1] : 0;
  if (((op == 0xC4 || op == 0xC5 || op == 0x62) && (modrm >> 6) == 3) ||
      (op == 0x8F && ((modrm >> 3) & 7) != 0))
    return "vex";
  if (obj.text.find("(bad)") != std::string::npos) return "objdump rejects";
  if (m == "wait" || (previous && Mnemonic(previous->text) == "wait")) return "wait";
  return nullptr;
}

struct Result {
  size_t ours = 0, common = 0, compared = 0;
  std::map<std::string, int> skipped;
  std::vector<std::string> mismatches;
};

Result Compare(const std::vector<uint8_t>& bytes, int mode) {
  Result r;
  std::vector<Ours> ours = DecodeStream(bytes, mode);
  std::map<uint32_t, ObjdumpLine> theirs;
  for (const ObjdumpLine& l : ObjdumpDecode(bytes, mode)) theirs[l.address] = l;
  r.ours = ours.size();
  for (size_t k = 0; k < ours.size(); ++k) {
    auto it = theirs.find(ours[k].address);
    if (it == theirs.end()) continue;
    ++r.common;
    // The last instruction may run past the stream's end (bytes read as FF).
    if (ours[k].address + static_cast<uint32_t>(ours[k].length) > bytes.size()) continue;
    if (const char* why = SkipClass(bytes, ours[k], it->second, k ? &ours[k - 1] : nullptr)) {
      ++r.skipped[why];
      continue;
    }
    ++r.compared;
    if (it->second.length != ours[k].length && r.mismatches.size() < 40) {
      std::ostringstream s;
      s << "mode " << mode << " at " << std::hex << ours[k].address << std::dec << ": ours "
        << ours[k].length << " '" << ours[k].text << "', objdump " << it->second.length << " '"
        << it->second.text << "'";
      r.mismatches.push_back(s.str());
    }
  }
  return r;
}

void Expect(const Result& r) {
  for (const std::string& m : r.mismatches) ADD_FAILURE() << m;
  // Most instruction starts are shared and most shared ones are compared.
  EXPECT_GT(r.common * 10, r.ours * 7) << r.common << " of " << r.ours;
  EXPECT_GT(r.compared * 10, r.common * 7) << r.compared << " of " << r.common;
}

TEST(ObjdumpStreams, RandomBytes) {
  if (!HaveTool("objdump --version >/dev/null 2>&1")) GTEST_SKIP() << "objdump is not installed";
  for (int mode : {16, 32}) {
    std::mt19937 rng(1234u + static_cast<unsigned>(mode));
    std::vector<uint8_t> bytes(256 * 1024);
    for (auto& b : bytes) b = static_cast<uint8_t>(rng());
    Expect(Compare(bytes, mode));
  }
}

// Real code: a handful of C functions compiled by clang for 32-bit and for
// 16-bit (operand-size prefixed) code.
const char CSource[] = R"(
int sum(const int *a, int n) { int s = 0; for (int i = 0; i < n; i++) s += a[i] > 3 ? a[i] * 7 : a[i] << 2; return s; }
unsigned hash(const unsigned char *p) { unsigned h = 2166136261u; while (*p) { h ^= *p++; h *= 16777619u; } return h; }
void copy(char *d, const char *s, unsigned n) { while (n--) *d++ = *s++; }
int sw(int x) { switch (x) { case 0: return 5; case 1: return 9; case 2: return -3; case 3: return 77; case 4: return 1000; default: return x / 3; } }
long long mul(long long a, long long b) { return a * b + (a >> 3) - (b % 7); }
struct P { short x, y; char t[6]; };
int area(struct P *p, int n) { int a = 0; for (int i = 0; i + 1 < n; i++) a += p[i].x * p[i + 1].y - p[i + 1].x * p[i].y; return a < 0 ? -a : a; }
unsigned rot(unsigned v, int k) { return (v << k) | (v >> (32 - k)); }
int find(const char *s, char c) { for (int i = 0; s[i]; i++) if (s[i] == c) return i; return -1; }
)";

std::vector<uint8_t> Compile(const std::string& dir, const char* flags) {
  std::string c = dir + "/f.c", o = dir + "/f.o", bin = dir + "/f.bin";
  std::ofstream(c) << CSource;
  std::string cmd = std::string("clang --target=i386-linux-gnu -march=i386 -ffreestanding -fno-pic ") + flags +
                    " -c " + c + " -o " + o + " 2>/dev/null && objcopy -O binary --only-section=.text " +
                    o + " " + bin;
  if (std::system(cmd.c_str()) != 0) return {};
  std::ifstream in(bin, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

TEST(ObjdumpStreams, CompiledCode) {
  if (!HaveTool("objdump --version >/dev/null 2>&1") || !HaveTool("clang --version >/dev/null 2>&1"))
    GTEST_SKIP() << "objdump or clang is not installed";
  char tmpl[] = "/tmp/zarn-code-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  std::string dir = tmpl;
  for (const char* opt : {"-O0", "-O2", "-Os"}) {
    std::vector<uint8_t> code32 = Compile(dir, opt);
    std::vector<uint8_t> code16 = Compile(dir, (std::string(opt) + " -m16").c_str());
    ASSERT_FALSE(code32.empty());
    ASSERT_FALSE(code16.empty());
    Result r32 = Compare(code32, 32), r16 = Compare(code16, 16);
    Expect(r32);
    Expect(r16);
    // Compiled code decodes without "???" lines.
    EXPECT_EQ(r32.skipped["unknown"], 0) << opt;
    EXPECT_EQ(r16.skipped["unknown"], 0) << opt;
  }
  std::system(("rm -rf " + dir).c_str());
}

}  // namespace
}  // namespace zarn::test
