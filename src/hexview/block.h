// Block marking, writing the block to a file and reading a file's bytes in.
#pragma once

#include "platform/keys.h"

namespace zarn {

struct Program;

void MarkStep(Program& p);
// "[" and "]": the cursor to the block's end; false when no block is marked or being marked.
bool GotoBlockEnd(Program& p, KeyCode key);
void PutBlock(Program& p);
void GetBlock(Program& p);

}  // namespace zarn
