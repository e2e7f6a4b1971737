// The 64-bit decoder and writer as they were before their fast paths, kept
// as the reference of the differential test (differential64_test.cpp).
#pragma once

#include <cstdint>

#include "codeview/disasm/disasm.h"

namespace zarn::test::reference64 {

int DecodeToRecord(const DisasmEnv& env, const uint8_t* bytes, DecodedInstruction& insn);
void FormatInstruction(const DecodedInstruction& insn, const TextOptions& options, DisasmLine& line);
LineInfo DecodeLine(const DisasmEnv& env, const uint8_t* bytes, bool withHex, DisasmLine& line);

}  // namespace zarn::test::reference64
