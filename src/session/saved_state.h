// The saved state: the whole viewing state in a 1014-byte file.
#pragma once

namespace zarn {

struct Program;

// Start-up: restores the state; returns 1 when the full state was restored.
int LoadState(Program& p, bool full);
void SaveState(Program& p);

}  // namespace zarn
