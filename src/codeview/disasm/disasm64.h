// 64-bit code: the decoder that fills a DecodedInstruction from x86-64
// bytes, and the writer of such a record in the Code view's notation. The
// entry points of disasm.h come here when the decoder state's codeMode is 64.
//
// A 64-bit line has the layout of a 16/32-bit line: the bytes from column 12
// (at most 14 shown), the mnemonic from column 41 padded to 7 characters,
// the operands from column 48 or one blank after a longer mnemonic (with
// its prefixes: "lock", "rep", "bnd", "notrack" ...). Registers of the
// 64-bit classes are written by their lower-case names; memory operands
// add the size marks "q," "t," "x," "y," "z," (8, 10, 16, 32, 64 bytes);
// an AVX-512 write mask follows its register as "{k1}" ("{z}" for
// zeroing), a broadcast its memory operand as "{1to16}", and embedded
// rounding ends the operands as ",{rn-sae}". A RIP-relative operand is
// written "[rip]" and its displacement; the file offset it names follows
// the operands as "  ;" and 8 digits (not in the assembler's input form).
#pragma once

#include <cstdint>

#include "codeview/disasm/disasm.h"

namespace zarn {

// The code mode that selects the 64-bit decoder.
constexpr uint16_t LongCodeMode = 64;

// Reads the instruction at `bytes` (only below env.end) into `insn` and
// returns its length, 1 to 15; an encoding that is not valid is "???  "
// alone, one byte. Branch targets and RIP-relative addresses are file
// offsets: the instruction's own offset (from env.base and
// env.baseFileOffset) plus its length plus the displacement, modulo 2^32.
int DecodeToRecord64(const DisasmEnv& env, const uint8_t* bytes, DecodedInstruction& insn);

// The length that DecodeToRecord64 gives, without decoding the operands.
int DecodeLength64(const DisasmEnv& env, const uint8_t* bytes);

// FormatInstruction for a record of DecodeToRecord64.
void FormatInstruction64(const DecodedInstruction& insn, const TextOptions& options, DisasmLine& line);

// DecodeLine for 64-bit code.
LineInfo DecodeLine64(const DisasmEnv& env, const uint8_t* bytes, bool withHex, DisasmLine& line);

// The column where the Code view writes the label mark of a line in 64-bit
// code: DisasmLabelColumn, or two columns after the text when the text
// reaches it.
int LabelColumn64(const DisasmLine& line);

}  // namespace zarn
