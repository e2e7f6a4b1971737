// Pieces shared by the assembler's parser and encoders.
#pragma once

#include <cstdint>

#include "codeview/disasm/mnemonic_list.h"

namespace zarn::asm_detail {

// Recognises a repeat prefix at `p` (no spaces skipped). Returns the number of
// characters it takes and stores the repeat bits (3 rep/repe/repz, 2
// repne/repnz); returns 0 with bits 0 when the text does not start with "rep",
// and -1 when it starts with "rep" but is no repeat prefix.
int MatchRepeatPrefix(const char* p, uint16_t& bits);

// The encoding word of each MnemonicList entry: high byte the encoder group
// (0-32), low byte an opcode or a sub-operation. `text` repeats the list's
// text so that a test can check that both lists stay in step.
struct EncodingEntry {
  const char* text;
  uint16_t word;
};
extern const EncodingEntry EncodingTable[MnemonicCount];

}  // namespace zarn::asm_detail
