// The one way out of the program, and the non-local return of a file switch.
#pragma once

#include <string>

namespace zarn {

struct Program;

// Thrown to end the program; caught by RunProgram, which closes the file,
// restores the user's screen and hands back the message to print.
struct ProgramExit {
  bool hasMessage = false;
  std::string message;
};

// Thrown by the file-list keys; caught at the re-entry point of start-up,
// which opens the file at `index` (1-based) under the same view mode.
struct FileSwitch {
  int index = 1;
};

[[noreturn]] void Shutdown(Program& p);
[[noreturn]] void Shutdown(Program& p, const std::string& message);

// Shows the message in a box with a beep, waits for a key, then shuts down
// without a message.
[[noreturn]] void Fatal(Program& p, const std::string& message);

}  // namespace zarn
