// The crypt program: up to 17 compiled lines of a small register machine, its
// eight 16-bit registers and its run settings. The record fields are exactly
// the 408-byte body of the crypt program file (see crypt_program.h for the
// byte layout); the file name the editor's Store and Load share rides along
// but is never stored.
#pragma once

#include <cstdint>
#include <string>

namespace zarn {

constexpr int MaxCryptLines = 17;             // program lines
constexpr int CryptOpCount = MaxCryptLines + 1;  // lines plus the closing entry
constexpr int CryptTextSize = 16;             // 15 characters and the terminating NUL
constexpr int MaxCryptTextLength = CryptTextSize - 1;

// One compiled line.
struct CryptOp {
  uint16_t value = 0;     // immediate value; for "loop" the target line number (from 1)
  uint8_t code = 0;       // operation code (CryptCode*), + 1 for the word form
  uint8_t sourceKind = 0; // CryptSourceRegister or CryptSourceImmediate
  uint8_t destination = 0;  // destination register number 0-7
  uint8_t source = 0;       // source register number 0-7
};

// Operation codes of the byte forms; the word form is the code + 1.
enum : uint8_t {
  CryptCodeLoop = 2,
  CryptCodeXchg = 16,
  CryptCodeNeg = 18,
  CryptCodeMul = 20,
  CryptCodeDiv = 22,
  CryptCodeMov = 24,
  CryptCodeXor = 26,
  CryptCodeAdd = 28,
  CryptCodeSub = 30,
  CryptCodeRol = 32,
  CryptCodeRor = 34,
};
constexpr uint8_t CryptSourceRegister = 0x11;
constexpr uint8_t CryptSourceImmediate = 0x12;

struct CryptProgram {
  // --- the stored record, in file order ---
  uint16_t unitSize = 1;    // 1 byte units, 2 word units
  int16_t direction = 1;    // 1 forward, -1 backward
  uint16_t execLine = 0;    // line (from 0) where the next unit starts
  uint16_t editorLine = 0;  // the editor's cursor line
  uint16_t lineCount = 0;   // program lines, 0-17
  uint16_t registers[8] = {};  // AX, CX, DX, BX, SP, BP, SI, DI
  CryptOp ops[CryptOpCount] = {};
  char texts[MaxCryptLines][CryptTextSize] = {};  // NUL-terminated line texts
  uint8_t checksum = 0;
  uint8_t reserved = 0;

  // --- not stored: the name Store and Load offer, the last one confirmed ---
  std::string fileName = "ZARN.CRY";
};

}  // namespace zarn
