// How a lower layer reaches the layers above it without naming them: the
// session layer fills these in when it builds the Program (see wiring.cpp).
#pragma once

#include <cstdint>
#include <vector>

namespace zarn {

struct Program;

// What happened to the file that the layers keep state about.
enum class FileEvent : uint8_t {
  Opened,    // opened by name: per-file state starts afresh and its settings apply
  Restored,  // opened from the saved state: per-file state starts afresh, the saved settings stay
  Adopted,   // the file now under the name was taken over after another program replaced it
};

using FileListener = void (*)(Program& p, FileEvent event);
// The running view's redraw: shows FoundOffset and returns the hit's screen row - 1.
using ViewRedraw = int (*)(Program& p);

struct LayerHooks {
  // Told in this order whenever the file changes.
  std::vector<FileListener> fileListeners;
  // The redraw of each view, by ViewMode 1-3.
  ViewRedraw viewRedraw[3] = {};
  // The session's commands that every view offers.
  int (*selectMode)(Program& p, int current) = nullptr;  // Alt-F10 menu: the mode picked, or 0
  void (*resizeScreen)(Program& p) = nullptr;            // the console changed size
  void (*saveState)(Program& p) = nullptr;               // Ctrl-F10
  void (*dumpScreen)(Program& p) = nullptr;              // Alt-P
};

// Tells every file listener, in order.
void NotifyFileListeners(Program& p, FileEvent event);
// The running view's redraw; 0 when no view runs.
int RedrawRunningView(Program& p);

}  // namespace zarn
