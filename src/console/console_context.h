// What the console layer works on: the console and its screen, the keys typed
// ahead, the open windows, the beep's timing and the help text. Program is a
// ConsoleContext; the layers above decide, through the virtual members, what a
// Ctrl-C or an ending signal does and whether a view is free to lay out again.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "console/console_state.h"
#include "console/screen.h"
#include "platform/console.h"

namespace zarn {

struct ConsoleContext {
  explicit ConsoleContext(Console& c) : console(c), screen(c) {}
  ConsoleContext(const ConsoleContext&) = delete;
  ConsoleContext& operator=(const ConsoleContext&) = delete;
  virtual ~ConsoleContext() = default;

  // Ctrl-C: the program ends with "Ctrl-Break pressed".
  [[noreturn]] virtual void Break() = 0;
  // The terminal went away or a signal asked for the end (0: no signal).
  [[noreturn]] virtual void Terminate(int signal) = 0;
  // Whether the user wants to hear the beep.
  virtual bool BeepWanted() const = 0;
  // Whether an editor runs on the view: a view lays out again only without one.
  virtual bool EditorRunning() const = 0;
  // Whether clicks and the wheel act (the terminal may still report them).
  virtual bool MouseWanted() const = 0;

  Console& console;
  Screen screen;

  KeyStack keyStack;
  uint16_t lastShiftState = 0;
  char32_t lastKeyText = 0;    // the character the terminal sent with the last key, 0 if none
  bool resizePending = false;  // the console changed size; the views lay out again
  MouseState mouse;            // the last mouse report a key loop was given
  std::vector<WindowRecord> windows;
  int64_t lastBeepTime = 0;
  bool beepedOnce = false;
  HelpState help;
  std::string helpFileName;
};

}  // namespace zarn
