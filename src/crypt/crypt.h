// Crypt programs: small register-machine programs that transform the edited
// bytes one unit at a time.
#pragma once

#include <cstdint>

namespace zarn {

struct Program;

// Transforms the unit at `position` of `buffer` (`limit` valid bytes); returns
// the signed number of bytes the caller moves its cursor by.
int CryptRun(Program& p, uint8_t* buffer, uint32_t position, uint32_t limit);
// The crypt editor window; returns the number of program lines.
int CryptEditor(Program& p);

}  // namespace zarn
