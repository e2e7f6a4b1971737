// Text output for the screen dump: opening a dump file without ever blocking,
// and handing text to the system's print command.
//
// The print command is the fixed program "lpr", looked up in the directories
// of the search path and started directly (never through a shell); the text
// reaches it on its standard input, and its own output is discarded so that
// it cannot disturb the screen.
#pragma once

#include <functional>
#include <string>

namespace zarn::printer {

inline constexpr char PrintCommandName[] = "lpr";

// Opens `name` for writing text at its end (`append`, created when missing)
// or from its start after emptying it. A FIFO without a reader fails instead
// of blocking. Returns a descriptor, or -1.
int OpenDumpFile(const std::string& name, bool append);

// The directories to look in: PATH, or the usual system directories when it
// is not set.
std::string DefaultSearchPath();

// Full name of the print command in one of the ':'-separated directories of
// `searchPath` (empty entries are skipped, so the current directory is never
// searched implicitly), or the empty string when there is none.
std::string FindPrintCommand(const std::string& searchPath);

enum class PrintResult {
  Printed,    // the command took all the text and ended successfully
  NoCommand,  // no print command exists, or it could not be started
  Failed,     // the command did not take all the text or reported a failure
  Abandoned,  // the wait was given up; the command runs on with its input closed
};

// Runs the print command with `text` on its standard input and waits for it.
// While it waits, `giveUp` is asked about every 50 ms whether to stop waiting
// (the user pressed Esc); it may also throw (a signal ends the program).
// Either way nothing of ours stays open and the command is left to finish
// on its own.
PrintResult PrintText(const std::string& text, const std::string& searchPath,
                      const std::function<bool()>& giveUp);

}  // namespace zarn::printer
