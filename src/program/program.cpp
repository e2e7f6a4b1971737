#include "program/program.h"

#include "program/shutdown.h"

namespace zarn {

void Program::Break() { Shutdown(*this, "Ctrl-Break pressed", ExitBreak); }

void Program::Terminate(int signal) {
  // The signal that asked for the end, or none: the terminal went away.
  if (signal > 0) EndBySignal(*this, signal);
  Shutdown(*this, ExitFatal);
}

void NotifyFileListeners(Program& p, FileEvent event) {
  for (FileListener listener : p.hooks.fileListeners) listener(p, event);
}

int RedrawRunningView(Program& p) {
  if (p.ViewMode < ModeText || p.ViewMode > ModeCode) return 0;
  return p.hooks.viewRedraw[p.ViewMode - 1](p);
}

}  // namespace zarn
