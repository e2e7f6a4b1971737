// In-process benchmarks, run by bench/run:
//   Disasm/<corpus>/<bits>  decode and format into DisasmLine records over a
//                           whole corpus file (MB/s and instructions/s)
//   Record/<corpus>/<bits>  decode into DecodedInstruction records only, as
//                           Refer and the pattern search's first look do
//   Zydis/code64            the x86-64 library's own decoding alone over the
//                           same bytes (ZydisDecoderDecodeFull), the floor
//                           of the 64-bit rows
//   CodeKey/Up, CodeKey/PgDn  the work of one Code view key on a 60-row
//                           screen: every line decoded and drawn, plus the
//                           StepBack of Up at the top of the screen
//   CodeKey64/Up, CodeKey64/PgDn  the same in 64-bit mode over code64.bin
//   CodeKey64/Image/Up, CodeKey64/Image/PgDn  the same over the C library's
//                           whole file (image64.so): the image's addresses
//                           and symbols are looked up for every line
//   Scan/<exact|folded>     the search scanner from offset 0 to a string at
//                           the end of a file (MB/s)
//   Absent/<file>/<n>/<exact|folded>  ScanForward from offset 0 over a 1 GiB
//                           file (random1g.bin, mixed1g.bin) for an n-byte
//                           pattern that is not in it: every window read and
//                           scanned to the end of the file (MB/s)
//   Read/<file>             the same windows read with FillBuffer and not
//                           scanned: the floor of the Absent rows
// The corpus files come from the directory in ZARN_BENCH_DATA: random.bin,
// code16.bin, code32.bin and code64.bin (the C library's .text) for the decoder, image64.so (the C library
// itself) for the 64-bit Code view in an image, search.bin (with the string
// "ZARN-NEEDLE" as its last bytes) for the scanner, code.bin for the Code
// view, and for the Absent rows the 1 GiB files with absent.txt, which holds
// the absent patterns, one a line in hex.
#include <Zydis/Zydis.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "codeview/code_view.h"
#include "codeview/disasm/disasm.h"
#include "file/opened_file.h"
#include "program/program.h"
#include "search/search.h"
#include "support/harness.h"

namespace {

std::string DataPath(const char* name) {
  const char* dir = std::getenv("ZARN_BENCH_DATA");
  return std::string(dir != nullptr ? dir : ".") + "/" + name;
}

std::vector<uint8_t> ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void Disasm(benchmark::State& state, const char* corpus, uint16_t bits) {
  std::vector<uint8_t> bytes = ReadAll(DataPath(corpus));
  if (bytes.empty()) {
    state.SkipWithError("corpus file missing");
    return;
  }
  const size_t size = bytes.size();
  bytes.resize(size + 16, 0xFF);  // readable guard bytes, as the read window has
  zarn::DecoderState decoder;
  decoder.codeMode = bits;
  decoder.otherMode = bits == 16 ? 32 : 16;
  zarn::DisasmEnv env;
  env.base = bytes.data();
  env.end = bytes.data() + bytes.size();
  env.fileLength = static_cast<uint32_t>(size);
  zarn::DisasmLine line;
  int64_t instructions = 0;
  for (auto _ : state) {
    size_t pos = 0;
    while (pos < size) {
      zarn::ResetOperandSizes(decoder);
      line.Clear();
      pos += static_cast<size_t>(zarn::DecodeInstruction(decoder, env, line, bytes.data() + pos, true));
      ++instructions;
    }
    benchmark::DoNotOptimize(line.text[zarn::DisasmMnemonicColumn]);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(size));
  state.counters["insn/s"] = benchmark::Counter(static_cast<double>(instructions), benchmark::Counter::kIsRate);
  state.counters["insn"] = static_cast<double>(instructions / static_cast<int64_t>(state.iterations()));
}

void Record(benchmark::State& state, const char* corpus, uint16_t bits) {
  std::vector<uint8_t> bytes = ReadAll(DataPath(corpus));
  if (bytes.empty()) {
    state.SkipWithError("corpus file missing");
    return;
  }
  const size_t size = bytes.size();
  bytes.resize(size + 16, 0xFF);
  zarn::DecoderState decoder;
  decoder.codeMode = bits;
  decoder.otherMode = bits == 16 ? 32 : 16;
  zarn::DisasmEnv env;
  env.base = bytes.data();
  env.end = bytes.data() + bytes.size();
  env.fileLength = static_cast<uint32_t>(size);
  zarn::DecodedInstruction insn;
  int64_t instructions = 0;
  for (auto _ : state) {
    size_t pos = 0;
    while (pos < size) {
      zarn::ResetOperandSizes(decoder);
      pos += static_cast<size_t>(zarn::DecodeToRecord(decoder, env, bytes.data() + pos, insn));
      ++instructions;
    }
    benchmark::DoNotOptimize(insn.target);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(size));
  state.counters["insn/s"] = benchmark::Counter(static_cast<double>(instructions), benchmark::Counter::kIsRate);
}

void ZydisDecodeOnly(benchmark::State& state, const char* corpus) {
  std::vector<uint8_t> bytes = ReadAll(DataPath(corpus));
  if (bytes.empty()) {
    state.SkipWithError("corpus file missing");
    return;
  }
  ZydisDecoder decoder;
  ZydisDecoderInit(&decoder, ZYDIS_MACHINE_MODE_LONG_64, ZYDIS_STACK_WIDTH_64);
  ZydisDecodedInstruction insn;
  ZydisDecodedOperand operands[ZYDIS_MAX_OPERAND_COUNT];
  int64_t instructions = 0;
  for (auto _ : state) {
    size_t pos = 0;
    while (pos < bytes.size()) {
      const size_t n = std::min<size_t>(15, bytes.size() - pos);
      const bool ok = ZYAN_SUCCESS(ZydisDecoderDecodeFull(&decoder, bytes.data() + pos, n, &insn, operands));
      pos += ok ? insn.length : 1;
      ++instructions;
    }
    benchmark::DoNotOptimize(insn.length);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
  state.counters["insn/s"] = benchmark::Counter(static_cast<double>(instructions), benchmark::Counter::kIsRate);
}

// A program on a 60 x 132 virtual console with the file open, as the Code
// view has it.
struct CodeScreen {
  zarn::test::Scenario sc{60, 132};
  explicit CodeScreen(const std::string& file) { sc.Open(file); }
  zarn::Program& p() { return sc.p(); }
};

void CodeKeyUp(benchmark::State& state, const char* file, uint16_t bits) {
  CodeScreen cs(DataPath(file));
  zarn::Program& p = cs.p();
  if (bits == 64) p.decoder.codeMode = 64;
  if (p.file.length < 1u << 20) {
    state.SkipWithError("code file missing or short");
    return;
  }
  const uint32_t start = p.file.length / 2;
  p.pos.screenTop = p.pos.current = start;
  for (auto _ : state) {
    // Up with the cursor on the top line: one line back, the screen again.
    p.pos.screenTop = zarn::StepBack(p, p.pos.screenTop, 1);
    p.pos.current = p.pos.screenTop;
    zarn::EnsureInBuffer(p, p.pos.screenTop, p.screen.geo.CodeScreenBytes);
    benchmark::DoNotOptimize(zarn::DrawCodeScreen(p, p.pos.screenTop, true));
    if (p.pos.screenTop < (1u << 16)) p.pos.screenTop = start;
  }
  state.counters["rows"] = p.screen.geo.viewRows;
}

void CodeKeyPgDn(benchmark::State& state, const char* file, uint16_t bits) {
  CodeScreen cs(DataPath(file));
  zarn::Program& p = cs.p();
  if (bits == 64) p.decoder.codeMode = 64;
  if (p.file.length < 1u << 20) {
    state.SkipWithError("code file missing or short");
    return;
  }
  // An image's code lies in its middle: the screens go from a quarter of
  // the file to three quarters.
  const bool image = p.image.HasMap();
  const uint32_t first = image ? p.file.length / 4 : 0;
  const uint32_t last = image ? p.file.length / 4 * 3 : p.file.length - (1u << 16);
  p.pos.screenTop = p.pos.current = first;
  zarn::EnsureInBuffer(p, first, p.screen.geo.CodeScreenBytes);
  zarn::DrawCodeScreen(p, first, true);
  for (auto _ : state) {
    p.pos.screenTop = p.pos.screenEnd;
    if (p.pos.screenTop > last) p.pos.screenTop = first;
    zarn::EnsureInBuffer(p, p.pos.screenTop, p.screen.geo.CodeScreenBytes);
    benchmark::DoNotOptimize(zarn::DrawCodeScreen(p, p.pos.screenTop, true));
    p.pos.current = p.code.LineOffsets[0];
  }
  state.counters["rows"] = p.screen.geo.viewRows;
}

void Scan(benchmark::State& state, bool exact) {
  zarn::test::Scenario sc(25, 80);
  sc.Open(DataPath("search.bin"));
  zarn::Program& p = sc.p();
  const char needle[] = "ZARN-NEEDLE";
  const uint32_t n = sizeof needle - 1;
  std::memcpy(p.search.SearchPattern, needle, n);
  p.search.patternLength = n;
  p.search.HexInputRow = exact;
  zarn::RebuildFoldedPattern(p.search);
  if (p.file.length < n) {
    state.SkipWithError("search.bin missing");
    return;
  }
  for (auto _ : state) {
    p.pos.bufferTop = 0;
    zarn::FillBuffer(p);
    const zarn::SearchResult found = zarn::ScanForward(p, 0);
    if (found != zarn::SearchResult::Found || p.search.FoundOffset != p.file.length - n) {
      state.SkipWithError("the string at the end was not found");
      return;
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * p.file.length);
}

// Reads the absent patterns of absent.txt (hex, one a line).
std::vector<std::string> AbsentPatterns() {
  std::ifstream in(DataPath("absent.txt"));
  std::vector<std::string> out;
  std::string line;
  while (std::getline(in, line)) {
    std::string bytes;
    for (size_t i = 0; i + 1 < line.size(); i += 2)
      bytes.push_back(static_cast<char>(std::stoi(line.substr(i, 2), nullptr, 16)));
    if (!bytes.empty()) out.push_back(bytes);
  }
  return out;
}

void ScanAbsent(benchmark::State& state, const std::string& file, const std::string& pattern, bool exact) {
  zarn::test::Scenario sc(25, 80);
  sc.Open(DataPath(file.c_str()));
  zarn::Program& p = sc.p();
  std::memcpy(p.search.SearchPattern, pattern.data(), pattern.size());
  p.search.patternLength = static_cast<uint16_t>(pattern.size());
  p.search.HexInputRow = exact;
  zarn::RebuildFoldedPattern(p.search);
  if (p.file.length < (1u << 20)) {
    state.SkipWithError("1 GiB file missing");
    return;
  }
  for (auto _ : state) {
    p.pos.bufferTop = 0;
    zarn::FillBuffer(p);
    if (zarn::ScanForward(p, 0) != zarn::SearchResult::NoHit) {
      state.SkipWithError("the absent pattern was found");
      return;
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * p.file.length);
}

// The floor of those scans: the same windows read with FillBuffer, one after
// the other, and not scanned.
void ReadWindows(benchmark::State& state, const std::string& file) {
  zarn::test::Scenario sc(25, 80);
  sc.Open(DataPath(file.c_str()));
  zarn::Program& p = sc.p();
  if (p.file.length < (1u << 20)) {
    state.SkipWithError("1 GiB file missing");
    return;
  }
  for (auto _ : state) {
    for (uint64_t top = 0; top < p.file.length; top += zarn::BufferSize) {
      p.pos.bufferTop = static_cast<uint32_t>(top);
      zarn::FillBuffer(p);
      benchmark::DoNotOptimize(p.rb.data[0]);
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * p.file.length);
}

void RegisterAbsentScans() {
  for (const char* file : {"random1g", "mixed1g"})
    benchmark::RegisterBenchmark((std::string("Read/") + file).c_str(), ReadWindows,
                                 std::string(file) + ".bin")
        ->Unit(benchmark::kMillisecond);
  for (const std::string& pattern : AbsentPatterns()) {
    for (const char* file : {"random1g", "mixed1g"}) {
      for (bool exact : {true, false}) {
        std::ostringstream name;
        name << "Absent/" << file << "/" << pattern.size() << "/" << (exact ? "exact" : "folded");
        benchmark::RegisterBenchmark(name.str().c_str(), ScanAbsent, std::string(file) + ".bin", pattern,
                                     exact)
            ->Unit(benchmark::kMillisecond);
      }
    }
  }
}

}  // namespace

BENCHMARK_CAPTURE(Disasm, random/16, "random.bin", 16)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Disasm, random/32, "random.bin", 32)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Disasm, code16/16, "code16.bin", 16)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Disasm, code32/32, "code32.bin", 32)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Record, random/16, "random.bin", 16)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Record, code32/32, "code32.bin", 32)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Disasm, code64/64, "code64.bin", 64)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Record, code64/64, "code64.bin", 64)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ZydisDecodeOnly, code64, "code64.bin")->Name("Zydis/code64")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(CodeKeyUp, 16, "code.bin", 16)->Name("CodeKey/Up")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(CodeKeyPgDn, 16, "code.bin", 16)->Name("CodeKey/PgDn")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(CodeKeyUp, 64, "code64.bin", 64)->Name("CodeKey64/Up")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(CodeKeyPgDn, 64, "code64.bin", 64)->Name("CodeKey64/PgDn")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(CodeKeyUp, 64, "image64.so", 64)->Name("CodeKey64/Image/Up")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(CodeKeyPgDn, 64, "image64.so", 64)->Name("CodeKey64/Image/PgDn")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Scan, exact, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Scan, folded, false)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  RegisterAbsentScans();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
