// Block marking, writing the block to a file and reading a file's bytes in.
#pragma once

#include "platform/keys.h"

namespace zarn {

struct Program;

void MarkStep(Program& p);
int GotoBlockEnd(Program& p, KeyCode key);
void PutBlock(Program& p);
void GetBlock(Program& p);

}  // namespace zarn
