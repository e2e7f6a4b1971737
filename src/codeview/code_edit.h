// CodeEdit: editing the bytes shown in the Code view, by nibbles or by
// assembling instructions over them.
#pragma once

#include "file/edit_session.h"

namespace zarn {

struct Program;

// NotStarted (read-only), Left (dropped; a failed write stays unwritten) or Written.
EditEnd CodeEdit(Program& p);

}  // namespace zarn
