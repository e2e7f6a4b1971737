// Round trip of 64-bit code through the Code view's decoder and formatter
// and the 64-bit assembler: every instruction of real code (a C program
// compiled by gcc at -O0 and -O2, and a stretch of the C library's code) is
// decoded in the assembler input form as CodeEdit offers it, and the text is
// assembled at the same offset; the bytes must come back. The x86-64 decoder
// library reads both encodings where they differ.
//
// Lines that cannot come back unchanged, by class (each is counted and shown
// with an example when the test runs):
//  - unknown: "???" lines, bytes that form no instruction.
//  - other encoding: the same instruction in another encoding, which the
//    decoder library reads alike at the same address: an immediate or
//    displacement longer than its value needs, the accumulator forms, a
//    redundant prefix; the assembler writes the shortest form.
//  - refused: a text the assembler does not take, listed with its message.
//    Each mnemonic found here is listed in RefusedMnemonics with its reason.
// A line that assembles into another instruction fails the test.
#include <gtest/gtest.h>
#include <Zydis/Zydis.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "support/oracle/scratch_dir.h"
#include "assembler/encoder/asm64.h"
#include "assembler/encoder/assembler.h"
#include "codeview/disasm/disasm.h"

namespace zarn {
namespace {

const char CSource[] = R"(
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
struct node { struct node* next; long key; char name[12]; unsigned short flags; };
static unsigned table[256];
void crc_init(void) {
  for (unsigned i = 0; i < 256; i++) {
    unsigned c = i;
    for (int k = 0; k < 8; k++) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[i] = c;
  }
}
unsigned crc(const unsigned char* p, long n) {
  unsigned c = ~0u;
  while (n--) c = table[(c ^ *p++) & 0xFF] ^ (c >> 8);
  return ~c;
}
struct node* find(struct node* n, long key) {
  for (; n; n = n->next) if (n->key == key && !(n->flags & 4)) return n;
  return 0;
}
void sort(long* a, int n) {
  for (int i = 1; i < n; i++) {
    long v = a[i]; int j = i - 1;
    while (j >= 0 && a[j] > v) { a[j + 1] = a[j]; j--; }
    a[j + 1] = v;
  }
}
int classify(int c) {
  switch (c) {
    case 0: return 10; case 1: return 27; case 2: return -3; case 3: return 99;
    case 4: return 1000; case 5: return 70000; case 7: return c * 3; case 9: return c << 4;
    default: return -1;
  }
}
__int128 mul128(long a, long b) { return (__int128)a * b; }
long divmod(long a, long b, long* r) { *r = a % b; return a / b; }
double mix(double a, float b) { return a * 0.5 + b; }
float fsum(const float* p, int n) { float s = 0; for (int i = 0; i < n; i++) s += p[i]; return s; }
unsigned char bytes(unsigned char a, unsigned char b) { return (unsigned char)(a + b * 3) ^ (a >> 1); }
long sel(long a, long b) { return a < b ? a : b; }
int big_frame(int x) { volatile char buf[300]; buf[x] = 1; buf[x + 200] = 2; return buf[x * 2] + buf[299]; }
int main(int argc, char** argv) {
  char buf[64];
  struct node n = {0, argc, "x", 0};
  crc_init();
  snprintf(buf, sizeof buf, "%u %p %d", crc((unsigned char*)argv[0], (long)strlen(argv[0])), (void*)find(&n, 1), classify(argc));
  puts(buf);
  return (int)mix(argc, 2.0f) + big_frame(argc) + (int)mul128(argc, argc);
}
)";

// Mnemonics the assembler refuses as the view writes them, with the reason.
const std::map<std::string, std::string> RefusedMnemonics = {};

bool Run(const std::string& command) {
  int status = std::system((command + " >/dev/null 2>&1").c_str());
  return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::vector<uint8_t> ReadBytes(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct Scratch : test::ScratchDir {
  Scratch() : ScratchDir("zarn-roundtrip64") {}
};

std::vector<uint8_t> TextSection(const std::string& object) {
  const std::string bin = object + ".text";
  if (!Run("objcopy -O binary -j .text '" + object + "' '" + bin + "'")) return {};
  return ReadBytes(bin);
}

std::vector<uint8_t> CompileC(const Scratch& s, const char* flags, const char* name) {
  const std::string c = s.File("p.c"), o = s.File(name);
  std::ofstream(c) << CSource;
  if (!Run(std::string("gcc ") + flags + " '" + c + "' -o '" + o + "'")) return {};
  return TextSection(o);
}

// The C library's code: its .text, the first 256 KB of it.
std::vector<uint8_t> LibraryCode(const Scratch& s) {
  FILE* pipe = popen("gcc -print-file-name=libc.so.6", "r");
  char path[512] = {};
  if (pipe != nullptr) {
    if (std::fgets(path, sizeof path, pipe) == nullptr) path[0] = '\0';
    pclose(pipe);
  }
  std::string lib = path;
  while (!lib.empty() && (lib.back() == '\n' || lib.back() == ' ')) lib.pop_back();
  if (lib.empty() || lib == "libc.so.6") lib = "/lib/x86_64-linux-gnu/libc.so.6";
  std::vector<uint8_t> text = TextSection(lib);
  (void)s;
  if (text.size() > 256 * 1024) text.resize(256 * 1024);
  return text;
}

// The decoder library's text of one instruction at `address`, or "" when it
// reads none of that length.
std::string LibraryText(const uint8_t* bytes, int length, uint64_t address) {
  ZydisDecoder decoder;
  ZydisDecoderInit(&decoder, ZYDIS_MACHINE_MODE_LONG_64, ZYDIS_STACK_WIDTH_64);
  ZydisFormatter formatter;
  ZydisFormatterInit(&formatter, ZYDIS_FORMATTER_STYLE_INTEL);
  ZydisDecodedInstruction insn;
  ZydisDecodedOperand ops[ZYDIS_MAX_OPERAND_COUNT];
  if (!ZYAN_SUCCESS(ZydisDecoderDecodeFull(&decoder, bytes, static_cast<size_t>(length), &insn, ops)) ||
      insn.length != length)
    return "";
  char text[256];
  if (!ZYAN_SUCCESS(ZydisFormatterFormatInstruction(&formatter, &insn, ops, insn.operand_count_visible, text,
                                                    sizeof text, address, nullptr)))
    return "";
  return text;
}

struct Tally {
  int lines = 0, exact = 0;
  std::map<std::string, int> count;
  std::map<std::string, std::string> example;
  void Note(const std::string& cls, const std::string& what) {
    if (count[cls]++ == 0) example[cls] = what;
  }
};

void RoundTrip(const char* name, const std::vector<uint8_t>& code, Tally& t) {
  DecoderState state;
  state.codeMode = 64;
  state.otherMode = 32;
  DisasmEnv env;
  env.base = code.data();
  env.baseFileOffset = 0;
  env.end = code.data() + code.size();
  env.fileLength = static_cast<uint32_t>(code.size());
  env.asmInputForm = true;
  for (size_t at = 0; at < code.size();) {
    DisasmLine line;
    line.Clear();
    const LineInfo info = DecodeLine(state, env, code.data() + at, false, line);
    const int length = info.length > 0 ? info.length : 1;
    const std::string text = line.InstructionText();
    const std::string where = std::string(name) + "+" + std::to_string(at) + ": " + text;
    ++t.lines;
    uint8_t out[16];
    const int n = Assemble64(text.c_str(), at, out);
    if (n == length && std::memcmp(out, code.data() + at, static_cast<size_t>(n)) == 0) {
      ++t.exact;
    } else if (text.rfind("???", 0) == 0) {
      t.Note("unknown", where);
    } else if (n < 0) {
      const std::string mnemonic = text.substr(0, text.find(' '));
      t.Note(std::string("refused: ") + AsmErrorMessage(n) + ": " + mnemonic, where);
      EXPECT_TRUE(RefusedMnemonics.count(mnemonic)) << where << " -> " << AsmErrorMessage(n);
    } else {
      const std::string before = LibraryText(code.data() + at, length, at);
      const std::string after = LibraryText(out, n, at);
      if (!before.empty() && before == after) {
        t.Note("other encoding", where);
      } else {
        t.Note("different instruction", where);
        ADD_FAILURE() << where << " [" << before << "] -> [" << after << "]";
      }
    }
    at += static_cast<size_t>(length);
  }
}

TEST(Asm64RoundTrip, RealCodeComesBack) {
  Scratch s;
  ASSERT_FALSE(s.path.empty());
  const std::vector<uint8_t> o0 = CompileC(s, "-O0", "p0");
  const std::vector<uint8_t> o2 = CompileC(s, "-O2", "p2");
  const std::vector<uint8_t> libc = LibraryCode(s);
  ASSERT_FALSE(o0.empty());
  ASSERT_FALSE(o2.empty());
  ASSERT_FALSE(libc.empty());
  Tally t;
  RoundTrip("gcc -O0", o0, t);
  RoundTrip("gcc -O2", o2, t);
  RoundTrip("libc", libc, t);
  std::printf("64-bit round trip: %d lines, %d exact\n", t.lines, t.exact);
  for (const auto& [cls, n] : t.count) std::printf("  %-60s %6d  e.g. %s\n", cls.c_str(), n, t.example[cls].c_str());
  EXPECT_EQ(t.count.count("different instruction"), 0u);
}

}  // namespace
}  // namespace zarn
