// The 64-bit decoder's fast paths against the reference (reference64/): the
// decoder and writer as they were before those paths, over the executable
// sections of real x86-64 files and over random bytes. Every line of the Code
// view (DecodeLine with its byte columns), every record written for the
// pattern search (DecodeToRecord, FormatInstruction) and every length that
// StepBack takes (DecodeLength) must be the reference's, byte for byte.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "codeview/disasm/disasm.h"
#include "support/elf_sections.h"
#include "codeview/disasm/reference64/reference64.h"

namespace zarn::test {
namespace {

struct Differences {
  uint64_t compared = 0;
  int shown = 0;
  std::string first;  // the first few, for the failure message
  void Note(uint64_t offset, const char* what, const std::string& ours, const std::string& theirs) {
    if (shown++ >= 5) return;
    char at[32];
    std::snprintf(at, sizeof at, "%08llX ", static_cast<unsigned long long>(offset));
    first += std::string(at) + what + ":\n  new [" + ours + "]\n  old [" + theirs + "]\n";
  }
};

std::string Text(const DisasmLine& line) {
  std::string s(line.text, DisasmLineSize);
  for (char& c : s) c = c == '\0' ? '.' : c;
  return s;
}

// Decodes the instruction at `offset` both ways, as the Code view's line and
// as a record, and notes any difference.
void CompareAt(const DisasmEnv& env, const uint8_t* bytes, uint64_t offset, Differences& d) {
  ++d.compared;
  DecoderState state;
  state.codeMode = 64;
  DisasmLine ours, theirs;
  ours.Clear();
  theirs.Clear();
  const LineInfo a = DecodeLine(state, env, bytes, true, ours);
  const LineInfo b = reference64::DecodeLine(env, bytes, true, theirs);
  if (std::memcmp(ours.text, theirs.text, DisasmLineSize) != 0 || a.length != b.length ||
      a.targetKind != b.targetKind || a.target != b.target)
    d.Note(offset, "line", Text(ours) + " " + std::to_string(a.length), Text(theirs) + " " + std::to_string(b.length));

  DecodedInstruction x, y;
  const int n = DecodeToRecord(state, env, bytes, x);
  const int m = reference64::DecodeToRecord(env, bytes, y);
  const TextOptions options{env.baseOffset, env.asmInputForm};
  ours.Clear();
  theirs.Clear();
  FormatInstruction(x, options, ours);
  reference64::FormatInstruction(y, options, theirs);
  if (std::memcmp(ours.text, theirs.text, DisasmLineSize) != 0 || n != m || x.targetKind != y.targetKind ||
      x.target != y.target || std::strcmp(x.LeadingMnemonic(), y.LeadingMnemonic()) != 0)
    d.Note(offset, "record", Text(ours), Text(theirs));

  const int length = DecodeLength(state, env, bytes);
  if (length != b.length) d.Note(offset, "length", std::to_string(length), std::to_string(b.length));
}

DisasmEnv EnvOver(const std::vector<uint8_t>& bytes, uint64_t end, uint32_t baseOffset, bool asmInput) {
  DisasmEnv env;
  env.base = bytes.data();
  env.end = bytes.data() + end;
  env.fileLength = static_cast<uint32_t>(bytes.size());
  env.baseOffset = baseOffset;
  env.asmInputForm = asmInput;
  return env;
}

// Every instruction of each executable section, walked from its start, in
// both notations (the Code view's and the assembler's input line).
void CompareSections(const std::string& path, Differences& d) {
  const std::vector<uint8_t> file = ReadWholeFile(path);
  for (const CodeSection& s : ExecutableSections(file)) {
    for (const bool asmInput : {false, true}) {
      const DisasmEnv env = EnvOver(file, s.offset + s.size, 0x400000, asmInput);
      for (uint64_t at = s.offset; at < s.offset + s.size;) {
        CompareAt(env, file.data() + at, at, d);
        DecoderState state;
        state.codeMode = 64;
        at += static_cast<uint64_t>(DecodeLength(state, env, file.data() + at));
      }
    }
  }
}

TEST(Differential64, RealCodeGivesTheReferenceText) {
  Differences d;
  for (const char* path : {"/usr/bin/ls", "/lib/x86_64-linux-gnu/libc.so.6"}) {
    if (std::filesystem::exists(path)) CompareSections(path, d);
  }
  if (d.compared == 0) GTEST_SKIP() << "no x86-64 system files";
  EXPECT_EQ(d.shown, 0) << d.shown << " of " << d.compared << " differ; the first:\n" << d.first;
}

// Every byte offset: the starts that a walk from a section's start never
// sees (the Code view starts wherever its top line is) and instructions cut
// off by the end of the readable bytes.
TEST(Differential64, EveryOffsetGivesTheReferenceText) {
  std::vector<uint8_t> bytes;
  const std::vector<uint8_t> ls = ReadWholeFile("/usr/bin/ls");
  const std::vector<CodeSection> sections = ExecutableSections(ls);
  if (!sections.empty()) {
    const CodeSection s = sections.back();  // .text
    bytes.assign(ls.begin() + static_cast<long>(s.offset),
                 ls.begin() + static_cast<long>(s.offset + std::min<uint64_t>(s.size, 1u << 16)));
  }
  // Random bytes reach the encodings that compilers leave out: EVEX masks,
  // broadcasts and rounding, odd prefix runs, invalid encodings.
  std::mt19937 random(64);
  for (int i = 0; i < 1 << 17; ++i) bytes.push_back(static_cast<uint8_t>(random()));
  // And many short runs of prefixes with an opcode after them.
  constexpr uint8_t Prefixes[] = {0x66, 0x67, 0xF2, 0xF3, 0xF0, 0x2E, 0x3E, 0x26, 0x64, 0x65, 0x36, 0x48, 0x41};
  for (int i = 0; i < 1 << 14; ++i) {
    for (int k = static_cast<int>(random() % 4); k > 0; --k) bytes.push_back(Prefixes[random() % sizeof Prefixes]);
    for (int k = 0; k < 6; ++k) bytes.push_back(static_cast<uint8_t>(random()));
  }
  // And EVEX encodings of common vector opcodes, for write masks, zeroing,
  // broadcasts and embedded rounding.
  constexpr uint8_t VectorOpcodes[] = {0x10, 0x11, 0x28, 0x2A, 0x2D, 0x51, 0x58, 0x59, 0x5A,
                                       0x5B, 0x5C, 0x5E, 0x6F, 0x7F, 0xC2, 0xDB, 0xEF, 0xFE};
  for (int i = 0; i < 1 << 14; ++i) {
    bytes.push_back(0x62);
    bytes.push_back(static_cast<uint8_t>((random() & 0xF0) | (1 + random() % 3)));  // map 0F, 0F38 or 0F3A
    bytes.push_back(static_cast<uint8_t>(random() | 0x04));
    bytes.push_back(static_cast<uint8_t>(random()));
    bytes.push_back(VectorOpcodes[random() % sizeof VectorOpcodes]);
    for (int k = 0; k < 6; ++k) bytes.push_back(static_cast<uint8_t>(random()));
  }
  Differences d;
  for (uint64_t at = 0; at < bytes.size(); ++at) {
    const DisasmEnv env = EnvOver(bytes, bytes.size(), static_cast<uint32_t>(at * 0x9E3779B9u), (at & 1) != 0);
    CompareAt(env, bytes.data() + at, at, d);
  }
  EXPECT_EQ(d.shown, 0) << d.shown << " of " << d.compared << " differ; the first:\n" << d.first;
}

}  // namespace
}  // namespace zarn::test
