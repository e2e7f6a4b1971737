// Files the program writes whole, beside the viewed file: the saved state,
// a crypt program, a screen dump.
#pragma once

#include <string>

namespace zarn {

struct Program;

enum class WholeFileTarget {
  None,     // nothing to write: cancelled or refused (the reason was shown)
  New,      // no file of that name, or a device: written without a question
  Replace,  // an existing file the user chose to overwrite
  Append,   // an existing file the user chose to append to (`offerAppend`)
};

// Decides what writing `name` whole means before anything is opened: the
// viewed file is refused ("Can't overwrite the viewed file"), as is a
// directory or a read-only file (with `refusal`); for an existing file the
// user chooses between Overwrite and Cancel (with `offerAppend`: Append,
// Overwrite, Cancel), in the list titled " File exist... ".
WholeFileTarget CheckWholeFileTarget(Program& p, const std::string& name, bool offerAppend,
                                     const char* refusal);

}  // namespace zarn
