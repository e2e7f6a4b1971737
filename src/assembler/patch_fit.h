// Fitting an assembled instruction over the one it replaces so that the
// code after it stays in place: a shorter one is followed by nop up to the
// old one's end, a longer one asks before it overwrites what follows and
// then fills the rest of the last instruction it reaches with nop. Always
// so in 64-bit code; in 16/32-bit code when the configuration's FitPatch
// is on.
#pragma once

#include <cstdint>

namespace zarn {

struct Program;

// Room for an instruction with the nop that fills out the last instruction
// it reaches (15 bytes and up to 14 more).
constexpr int FittedPatchRoom = 32;

bool FitPatchActive(const Program& p);

// The nop bytes that fill `count` bytes in the current code mode: in 64-bit
// code the multi-byte nops (one where up to 9 bytes are filled), else 90h.
void FillNop(const Program& p, uint8_t* bytes, int count);

// Fits the `count` assembled bytes in `patch` over the code at `start`
// (file offset), whose bytes as they now are are `code`, `available` of
// them readable. Returns the byte count to write (the nop fill included),
// or 0 when the user declined to overwrite the following instructions.
int FitPatch(Program& p, uint32_t start, const uint8_t* code, uint32_t available, uint8_t patch[FittedPatchRoom],
             int count);

}  // namespace zarn
