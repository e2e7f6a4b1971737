// sources: src/crypt/crypt_program.cpp src/codeview/disasm/mnemonic_list.cpp src/assembler/encoder/*.cpp
// The crypt program's loader, compiler and interpreter on any input. The first
// byte picks what the rest is:
//   0: a program file: loading it either refuses it (the target unchanged) or
//      accepts a record that is valid and serialises back to the same bytes;
//      an accepted program then runs over a buffer.
//   1: raw record fields, not validated: a run still touches only the unit
//      inside the buffer, ends, and returns a step of 0 or the unit size.
//   2: lines of text: each compiles to a valid entry or fails with -1 to -4
//      leaving the entry; the compiled program is valid and runs.
// The buffer a program runs over is an exact-size heap block, so the sanitizer
// sees any access outside it.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "crypt/crypt_program.h"

namespace {

using namespace zarn;

void Check(bool ok) {
  if (!ok) std::abort();
}

bool SameRecord(const CryptProgram& a, const CryptProgram& b) {
  if (a.unitSize != b.unitSize || a.direction != b.direction || a.execLine != b.execLine ||
      a.editorLine != b.editorLine || a.lineCount != b.lineCount || a.checksum != b.checksum ||
      a.reserved != b.reserved)
    return false;
  if (std::memcmp(a.registers, b.registers, sizeof a.registers) != 0) return false;
  if (std::memcmp(a.texts, b.texts, sizeof a.texts) != 0) return false;
  for (int i = 0; i < CryptOpCount; ++i) {
    const CryptOp &x = a.ops[i], &y = b.ops[i];
    if (x.value != y.value || x.code != y.code || x.sourceKind != y.sourceKind ||
        x.destination != y.destination || x.source != y.source)
      return false;
  }
  return true;
}

// Runs the program unit by unit over `size` bytes from `start`, moving as the
// editors do, for a bounded number of units.
void RunOver(CryptProgram& cp, const uint8_t* bytes, size_t size, uint32_t start, uint32_t limitCut) {
  uint8_t* buffer = static_cast<uint8_t*>(std::malloc(size ? size : 1));
  if (size) std::memcpy(buffer, bytes, size);
  const uint32_t limit = static_cast<uint32_t>(size) - (limitCut <= size ? limitCut : 0);
  uint32_t position = size ? start % static_cast<uint32_t>(size + 2) : start;
  const int unit = cp.unitSize == 2 ? 2 : 1;
  std::vector<uint8_t> before(size);
  for (int n = 0; n < 64; ++n) {
    if (size) std::memcpy(before.data(), buffer, size);
    int step = 12345;
    const CryptStatus s = CryptExecute(cp, buffer, position, limit, step);
    // Only a stored unit changes, and only its own bytes.
    for (size_t i = 0; i < size; ++i) {
      const bool inUnit = s == CryptStatus::Done && i >= position && i < position + unit;
      if (!inUnit) Check(buffer[i] == before[i]);
    }
    Check(step == 0 || step == unit || step == -unit);
    if (s != CryptStatus::Done) Check(step == 0);
    if (s == CryptStatus::Done) {
      // The next position stays on a whole unit inside the limit.
      if (step > 0) Check(position + static_cast<uint32_t>(step) < limit);
      if (step < 0) Check(position >= static_cast<uint32_t>(-step));
    }
    if (s == CryptStatus::NoProgram) break;
    if (s == CryptStatus::DivideByZero || s == CryptStatus::DivideOverflow) {
      Check(cp.execLine < MaxCryptLines);
      const uint8_t code = cp.ops[cp.execLine].code & 0xFE;
      Check(code == CryptCodeDiv);
      cp.registers[0] = 0;  // clear AH/DX so later units can go on
      cp.registers[2] = 0;
      for (int r = 1; r < 8; ++r)
        if (cp.registers[r] == 0) cp.registers[r] = 1;
      continue;
    }
    position = static_cast<uint32_t>(static_cast<int64_t>(position) + step);
    if (step == 0) position = position + 1;  // try the next place too
  }
  // Bytes at and past the limit are never written.
  for (size_t i = limit; i < size; ++i) Check(buffer[i] == bytes[i]);
  std::free(buffer);
}

// Record fields straight from bytes, without any check.
void RawRecord(const uint8_t* d, size_t n, CryptProgram& cp) {
  uint8_t record[CryptRecordSize] = {};
  std::memcpy(record, d, n < CryptRecordSize ? n : CryptRecordSize);
  auto word = [&](size_t at) { return static_cast<uint16_t>(record[at] | (record[at + 1] << 8)); };
  cp.unitSize = word(0);
  cp.direction = static_cast<int16_t>(word(2));
  cp.execLine = word(4);
  cp.editorLine = word(6);
  cp.lineCount = word(8);
  for (int r = 0; r < 8; ++r) cp.registers[r] = word(10 + 2 * r);
  for (int i = 0; i < CryptOpCount; ++i) {
    const size_t at = 26 + 6 * static_cast<size_t>(i);
    cp.ops[i] = CryptOp{word(at), record[at + 2], record[at + 3], record[at + 4], record[at + 5]};
  }
  std::memcpy(cp.texts, record + 134, sizeof cp.texts);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t mode = data[0] % 3;
  const uint8_t* rest = data + 1;
  const size_t n = size - 1;

  if (mode == 0) {
    uint8_t* file = static_cast<uint8_t*>(std::malloc(n ? n : 1));
    if (n) std::memcpy(file, rest, n);
    CryptProgram cp;
    const CryptProgram before = cp;
    const bool ok = DecodeCryptFile(file, n, cp);
    if (!ok) {
      Check(SameRecord(cp, before));
    } else {
      Check(n >= CryptFileSize);
      Check(CryptRecordValid(cp));
      uint8_t again[CryptFileSize];
      CryptProgram copy = cp;
      EncodeCryptFile(copy, again);
      Check(std::memcmp(again, file, CryptFileSize) == 0);
      const size_t tail = n - CryptFileSize;
      RunOver(cp, file + CryptFileSize, tail, tail ? file[CryptFileSize] : 0, 0);
    }
    std::free(file);
    return 0;
  }

  if (mode == 1) {
    CryptProgram cp;
    RawRecord(rest, n, cp);
    const size_t tail = n > CryptRecordSize ? n - CryptRecordSize : 0;
    const uint8_t* bytes = rest + (n - tail);
    RunOver(cp, bytes, tail, tail ? bytes[0] : 0, tail > 1 ? bytes[1] % 3 : 0);
    return 0;
  }

  // mode 2: newline-separated lines; a line starting with 0x01 sets word units.
  CryptProgram cp;
  size_t at = 0;
  int line = 0;
  while (at < n && line < MaxCryptLines) {
    size_t end = at;
    while (end < n && rest[end] != '\n') ++end;
    std::string text(reinterpret_cast<const char*>(rest + at), end - at);
    at = end + 1;
    if (!text.empty() && text[0] == '\x01') {
      cp.unitSize = 2;
      continue;
    }
    if (!text.empty() && text[0] == '\x02') {
      cp.direction = -1;
      continue;
    }
    const CryptOp old = cp.ops[line];
    const int r = CryptCompileText(cp, line, text);
    Check(r == 1 || (r >= -4 && r <= -1));
    if (r != 1) {
      const CryptOp& now = cp.ops[line];
      Check(now.value == old.value && now.code == old.code && now.sourceKind == old.sourceKind &&
            now.destination == old.destination && now.source == old.source);
      continue;
    }
    std::snprintf(cp.texts[line], CryptTextSize, "%.15s", text.c_str());
    ++line;
  }
  cp.lineCount = static_cast<uint16_t>(line);
  CryptWriteClosingEntry(cp);
  Check(CryptRecordValid(cp));
  uint8_t file[CryptFileSize];
  EncodeCryptFile(cp, file);
  CryptProgram loaded;
  Check(DecodeCryptFile(file, sizeof file, loaded));
  Check(SameRecord(loaded, cp));
  const size_t tail = at < n ? n - at : 0;
  RunOver(cp, rest + (n - tail), tail, 0, 0);
  return 0;
}
