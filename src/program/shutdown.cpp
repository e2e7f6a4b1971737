/*
 * Each way out is a throw, so the stack unwinds and destructors run before the process ends.
 */
#include "program/shutdown.h"

#include "console/window.h"
#include "program/program.h"

namespace zarn {

void Shutdown(Program&) { throw ProgramExit{}; }
void Shutdown(Program&, int status) { throw ProgramExit{false, "", status}; }
void Shutdown(Program&, const std::string& message, int status) { throw ProgramExit{true, message, status}; }
void EndBySignal(Program&, int signal) { throw ProgramExit{false, "", ExitFatal, signal}; }

void Fatal(Program& p, const std::string& message) {
  ErrorBox(p, message);
  // No message travels with the exit, since the box has already shown it.
  throw ProgramExit{false, "", ExitFatal};
}

}  // namespace zarn
