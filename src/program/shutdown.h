// The one way out of the program, and the non-local return of a file switch.
#pragma once

#include <string>

namespace zarn {

struct Program;

// The program's exit statuses.
constexpr int ExitQuit = 0;    // an orderly quit
constexpr int ExitFatal = 1;   // a fatal error, after its message
constexpr int ExitUsage = 2;   // a command-line usage error, after the usage text
constexpr int ExitBreak = 130; // Ctrl-C: "Ctrl-Break pressed"
// A program ended by a signal dies by that signal once the file and the
// terminal are put back (the shell sees 128 + its number).

// Thrown to end the program; caught by RunProgram, which closes the file,
// restores the user's screen and hands back the message to print and the
// status (or signal) to end with.
struct ProgramExit {
  bool hasMessage = false;
  std::string message;
  int status = ExitQuit;
  int signal = 0;
};

// Thrown by the file-list keys; caught at the re-entry point of start-up,
// which opens the file at `index` (1-based) under the same view mode.
struct FileSwitch {
  int index = 1;
};

// An orderly quit.
[[noreturn]] void Shutdown(Program& p);
// An end with that status and no message (the user was already told why).
[[noreturn]] void Shutdown(Program& p, int status);
// An abnormal end: the message is printed after the screen is restored.
[[noreturn]] void Shutdown(Program& p, const std::string& message, int status = ExitFatal);

// Shows the message in a box with a beep, waits for a key, then shuts down
// without a message and with the status of a fatal error.
[[noreturn]] void Fatal(Program& p, const std::string& message);

// The program was told to end by a signal: shut down, then die by it.
[[noreturn]] void EndBySignal(Program& p, int signal);

}  // namespace zarn
