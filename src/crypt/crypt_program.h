// The crypt program's logic without any screen: compiling a typed line into
// an operation, running the program over one unit, the line moves of the
// editor, and the program file's bytes.
//
// The program file is 424 bytes: 16 signature bytes ("ZarnCrypt", five zero
// bytes, 05h, 01h) and the 408-byte record, little-endian:
//   0 unitSize, 2 direction, 4 execLine, 6 editorLine, 8 lineCount (words),
//   10 registers (8 words), 26 ops (18 x 6 bytes: value word, code, source
//   kind, destination, source), 134 texts (17 x 16 bytes), 406 checksum,
//   407 reserved. The checksum makes the 8-bit sum of the record zero.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "program/crypt_state.h"

namespace zarn {

struct AsmOperand;

constexpr size_t CryptSignatureSize = 16;
constexpr size_t CryptRecordSize = 408;
constexpr size_t CryptFileSize = CryptSignatureSize + CryptRecordSize;
extern const uint8_t CryptSignature[CryptSignatureSize];

enum class CryptStatus {
  Done,            // the unit was transformed and stored
  NoProgram,       // no program lines: nothing ran
  OutsideBuffer,   // the unit does not lie wholly inside the buffer
  DivideByZero,    // stopped on a div line; the unit was not stored
  DivideOverflow,  // the same, for a quotient too large
};

// Runs the program over the unit at `position` of `buffer` (`limit` valid
// bytes). `step` receives the signed number of bytes the cursor moves by
// (+unitSize, -unitSize or 0; always 0 unless Done). The run starts at
// `execLine` and ends at the first "loop"; it executes at most lineCount + 1
// operations and never reads or writes outside the record, whatever its fields.
CryptStatus CryptExecute(CryptProgram& cp, uint8_t* buffer, uint32_t position, uint32_t limit,
                         int& step);

// Compiles line `line` (from 0) from its mnemonic word and first two parsed
// operands into `cp.ops[line]`. Returns 1, or the assembler's error code -1
// to -4. `line` must be below MaxCryptLines.
int CryptCompileLine(CryptProgram& cp, int line, const AsmOperand& first, const AsmOperand& second,
                     const char* mnemonic);

// Parses `text` with the assembler's parser and compiles it into line `line`;
// a third operand is refused (-1). Returns 1 or -1 to -4. Only `ops[line]`
// changes, and only on success.
int CryptCompileText(CryptProgram& cp, int line, const std::string& text);

// Message for a run that stopped on a div line; nullptr for other statuses.
const char* CryptStatusMessage(CryptStatus status);

void CryptClearRegisters(CryptProgram& cp);
// Empties every line text, sets execLine, lineCount and editorLine to 0 and
// zeroes the registers.
void CryptClear(CryptProgram& cp);
// Writes the closing entry, "loop 1", just after the last line.
void CryptWriteClosingEntry(CryptProgram& cp);
// Brings editorLine into 0..lineCount (and at most 16) and execLine onto a
// program line (0 when there is none).
void CryptNormalise(CryptProgram& cp);
// Opens an empty line at editorLine, moving the lines from there down one
// place; false (nothing changes) when the program is full.
bool CryptInsertLine(CryptProgram& cp);
// Removes the line at editorLine, moving the lines after it up one place;
// false (nothing changes) when editorLine is not on a line.
bool CryptDeleteLine(CryptProgram& cp);

// Serialises the program as the 424-byte file; sets `cp.checksum` first so
// that the record's bytes sum to zero.
void EncodeCryptFile(CryptProgram& cp, uint8_t out[CryptFileSize]);
// Reads a program file's bytes. False, with `cp` unchanged, when the signature
// differs, fewer than 424 bytes are given, the checksum fails, or a field is
// out of range (CryptRecordValid). Bytes after the 424th are ignored. On
// success the record fields are replaced and `fileName` is kept.
bool DecodeCryptFile(const uint8_t* data, size_t size, CryptProgram& cp);
// True when every field is one the editor can produce: lineCount at most 17;
// execLine on a line (0 for an empty program); editorLine at most lineCount
// and 16; unitSize 1 or 2; direction 1 or -1; every line's op a known code
// with register numbers 0-7 or a loop to a line number 1-17 (Del leaves loops
// onto their own line or past it), and the closing entry a loop to an earlier
// line; every text NUL-terminated.
bool CryptRecordValid(const CryptProgram& cp);

}  // namespace zarn
