// CodeEdit: editing the bytes shown in the Code view, by nibbles or by
// assembling instructions over them.
#pragma once

namespace zarn {

struct Program;

// -1 not started (read-only), 0 dropped or the write failed, 2 written.
int CodeEdit(Program& p);

}  // namespace zarn
