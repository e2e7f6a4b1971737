// HexEdit: editing the bytes of the Hex screen in place.
#pragma once

#include "file/edit_session.h"

namespace zarn {

struct Program;

// Written, Left (with Esc; a failed write stays unwritten) or NotStarted.
EditEnd HexEdit(Program& p);

}  // namespace zarn
