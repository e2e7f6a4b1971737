// The 64-bit decoder against GNU objdump over the executable sections of
// real x86-64 ELF files: /usr/bin/ls, a program compiled here with the
// machine's cc, and with ZARN_OBJDUMP64_ALL=1 every ELF file of /usr/bin
// and /usr/lib/x86_64-linux-gnu. Both walk each section from its start;
// where objdump starts an instruction the decoder must start one of the
// same length, and the mnemonics must agree once the notations are mapped
// (objdump joins prefixes such as "rep" or "cs" to the mnemonic, writes
// string instructions without their size letter, "movabs" for a 64-bit
// immediate or address, "ret" for "retn").
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "codeview/disasm/disasm.h"
#include "support/elf_sections.h"

namespace zarn::test {
namespace {

struct ObjdumpInsn {
  int length;
  std::string mnemonic;  // the first word that is not a prefix
};

const std::set<std::string> PrefixWords = {"rep", "repz", "repnz", "repe", "repne", "lock", "bnd", "notrack",
                                           "cs", "ds", "es", "ss", "fs", "gs", "data16", "addr32", "rex",
                                           "rex.w", "xacquire", "xrelease", "{vex}", "{evex}", "{vex3}"};

// objdump -d over the whole file, by address.
std::map<uint64_t, ObjdumpInsn> Objdump(const std::string& path) {
  std::map<uint64_t, ObjdumpInsn> out;
  FILE* f = popen(("objdump -d -w -M intel '" + path + "' 2>/dev/null").c_str(), "r");
  if (f == nullptr) return out;
  char buf[4096];
  while (std::fgets(buf, sizeof buf, f) != nullptr) {
    // "  401000:\tf3 0f 1e fa          \tendbr64"
    char* colon = std::strchr(buf, ':');
    char* tab1 = std::strchr(buf, '\t');
    if (colon == nullptr || tab1 == nullptr || tab1 != colon + 1) continue;
    char* end = nullptr;
    const uint64_t address = std::strtoull(buf, &end, 16);
    if (end != colon) continue;
    char* tab2 = std::strchr(tab1 + 1, '\t');
    std::string hex(tab1 + 1, tab2 != nullptr ? tab2 : tab1 + 1 + std::strlen(tab1 + 1));
    int length = 0;
    for (size_t i = 0; i + 1 < hex.size(); ++i) {
      if (std::isxdigit(static_cast<unsigned char>(hex[i])) && std::isxdigit(static_cast<unsigned char>(hex[i + 1]))) {
        ++length;
        ++i;
      }
    }
    std::istringstream words(tab2 != nullptr ? tab2 + 1 : "");
    std::string w, mnemonic;
    while (words >> w) {
      if (PrefixWords.count(w) == 0 && w.rfind("rex.", 0) != 0) {
        mnemonic = w;
        break;
      }
    }
    if (tab2 == nullptr) {
      // A continuation line of a long instruction's bytes.
      auto prev = out.rbegin();
      if (prev != out.rend()) prev->second.length += length;
      continue;
    }
    out[address] = {length, mnemonic};
  }
  pclose(f);
  return out;
}

// Our mnemonic without the prefix words in front.
std::string OurMnemonic(const char* text) {
  std::istringstream words(text);
  std::string w;
  while (words >> w) {
    if (PrefixWords.count(w) == 0) {
      std::string operand;
      return w == "int" && words >> operand && operand == "3" ? "int3" : w;
    }
  }
  return "";
}

bool SameMnemonic(const std::string& ours, const std::string& theirs) {
  if (ours == theirs) return true;
  static const std::set<std::pair<std::string, std::string>> Same = {
      {"retn", "ret"}, {"retf", "retfq"}, {"retf", "retfw"}, {"mov", "movabs"}, {"nop", "xchg"}};  // 66 90 is a nop
  if (Same.count({ours, theirs}) != 0) return true;
  // String instructions: objdump drops the size letter when it writes operands.
  static const std::set<std::string> Strings = {"stos", "lods", "movs", "cmps", "scas", "ins", "outs"};
  if (Strings.count(theirs) != 0 && ours.size() == theirs.size() + 1 && ours.rfind(theirs, 0) == 0) return true;
  return false;
}

struct Agreement {
  uint64_t theirs = 0, boundaries = 0, mnemonics = 0;
  std::map<std::string, int> mismatches;  // "ours/theirs"
  void Add(const Agreement& a) {
    theirs += a.theirs;
    boundaries += a.boundaries;
    mnemonics += a.mnemonics;
    for (auto& [k, v] : a.mismatches) mismatches[k] += v;
  }
};

Agreement Compare(const std::string& path) {
  Agreement a;
  const std::vector<uint8_t> file = ReadWholeFile(path);
  const std::vector<CodeSection> sections = ExecutableSections(file);
  if (sections.empty()) return a;
  const std::map<uint64_t, ObjdumpInsn> theirs = Objdump(path);
  DecoderState state;
  state.codeMode = 64;
  DisasmEnv env;
  env.base = file.data();
  env.end = file.data() + file.size();
  env.fileLength = static_cast<uint32_t>(file.size());
  DisasmLine line;
  for (const CodeSection& s : sections) {
    std::map<uint64_t, std::pair<int, std::string>> ours;
    for (uint64_t at = s.offset; at < s.offset + s.size;) {
      line.Clear();
      env.end = file.data() + s.offset + s.size;  // objdump stops at the section's end too
      const int n = DecodeInstruction(state, env, line, file.data() + at, false);
      ours[at] = {n, OurMnemonic(line.InstructionText())};
      at += static_cast<uint64_t>(n);
    }
    for (auto it = theirs.lower_bound(s.address); it != theirs.end() && it->first < s.address + s.size; ++it) {
      if (it->second.mnemonic == "(bad)") continue;
      ++a.theirs;
      auto o = ours.find(s.offset + (it->first - s.address));
      if (o == ours.end() || o->second.first != it->second.length) continue;
      ++a.boundaries;
      if (SameMnemonic(o->second.second, it->second.mnemonic)) {
        ++a.mnemonics;
      } else {
        ++a.mismatches[o->second.second + "/" + it->second.mnemonic];
      }
    }
  }
  return a;
}

bool HaveObjdump() { return std::system("objdump --version >/dev/null 2>&1") == 0; }

std::string CompileSample() {
  const std::string dir = ::testing::TempDir();
  const std::string src = dir + "/zarn_sample64.c", bin = dir + "/zarn_sample64";
  std::ofstream(src) << R"(
#include <stdio.h>
#include <string.h>
#include <immintrin.h>
__attribute__((target("avx2"))) void add8(float* a, const float* b) {
  _mm256_storeu_ps(a, _mm256_add_ps(_mm256_loadu_ps(a), _mm256_loadu_ps(b)));
}
__attribute__((target("avx512f"))) void add16(float* a, const float* b, unsigned short k) {
  _mm512_storeu_ps(a, _mm512_mask_add_ps(_mm512_loadu_ps(a), k, _mm512_loadu_ps(a), _mm512_loadu_ps(b)));
}
static const char* names[] = {"one", "two", "three"};
long sum(const long* v, int n) { long s = 0; for (int i = 0; i < n; ++i) s += v[i] * 3; return s; }
int main(int argc, char** argv) {
  float a[16] = {1}, b[16] = {2};
  add8(a, b);
  if (argc > 5) add16(a, b, 0x55);
  long v[4] = {argc, 2, 3, 4};
  printf("%s %ld %zu %f\n", names[argc % 3], sum(v, 4), strlen(argv[0]), a[0]);
  return 0;
}
)";
  const std::string command = "cc -O2 -o '" + bin + "' '" + src + "' 2>/dev/null";
  return std::system(command.c_str()) == 0 ? bin : "";
}

void Report(const char* what, const Agreement& a) {
  std::printf("%s: %llu objdump instructions, %.4f%% same boundaries, %.4f%% same mnemonics\n", what,
              static_cast<unsigned long long>(a.theirs), 100.0 * a.boundaries / a.theirs,
              100.0 * a.mnemonics / a.theirs);
  std::vector<std::pair<int, std::string>> top;
  for (auto& [k, v] : a.mismatches) top.push_back({v, k});
  std::sort(top.rbegin(), top.rend());
  for (size_t i = 0; i < top.size() && i < 12; ++i) std::printf("  %6d %s\n", top[i].first, top[i].second.c_str());
}

TEST(Objdump64, SampleFilesAgree) {
  if (!HaveObjdump()) GTEST_SKIP() << "objdump not installed";
  std::vector<std::string> files = {"/usr/bin/ls"};
  const std::string sample = CompileSample();
  if (!sample.empty()) files.push_back(sample);
  Agreement total;
  for (const std::string& f : files) {
    if (!std::filesystem::exists(f)) continue;
    const Agreement a = Compare(f);
    Report(f.c_str(), a);
    total.Add(a);
  }
  ASSERT_GT(total.theirs, 10000u);
  EXPECT_GE(total.boundaries, total.theirs - total.theirs / 2000) << "boundaries agree for 99.95%";
  EXPECT_GE(total.mnemonics, total.theirs - total.theirs / 200) << "mnemonics agree for 99.5%";
}

// Every ELF file of the system's program and library folders; slow, so only
// on request.
TEST(Objdump64, SystemFilesAgree) {
  if (std::getenv("ZARN_OBJDUMP64_ALL") == nullptr) GTEST_SKIP() << "set ZARN_OBJDUMP64_ALL=1";
  if (!HaveObjdump()) GTEST_SKIP() << "objdump not installed";
  Agreement total;
  for (const char* dir : {"/usr/bin", "/usr/lib/x86_64-linux-gnu"}) {
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
      if (!e.is_regular_file() || e.is_symlink()) continue;
      const Agreement a = Compare(e.path().string());
      if (a.theirs == 0) continue;
      // One line a file, so a run of an hour shows where it is.
      std::printf("%s: %llu instructions, %llu boundaries differ\n", e.path().c_str(),
                  static_cast<unsigned long long>(a.theirs), static_cast<unsigned long long>(a.theirs - a.boundaries));
      std::fflush(stdout);
      total.Add(a);
    }
  }
  Report("all", total);
  EXPECT_GE(total.boundaries, total.theirs - total.theirs / 1000);
}

}  // namespace
}  // namespace zarn::test
