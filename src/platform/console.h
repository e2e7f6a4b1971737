// The console the program draws on and reads keys from.
//
// The program keeps its own picture of the screen (VideoBuf) as character and
// attribute bytes in the PC text-mode layout and hands runs of cells to the
// console; the console makes them visible. Keys arrive already translated into
// the program's 16-bit key codes (the character for ordinary keys, scan code
// minus 256 for extended keys) together with the shift state.
//
// Two implementations: the real terminal (platform/terminal) and the
// in-memory VirtualConsole used by the tests.
#pragma once

#include <cstdint>

namespace zarn {

// One screen cell: a code page 437 character and a PC attribute byte
// (bits 0-3 foreground, 4-6 background, 7 blink).
struct Cell {
  uint8_t ch = ' ';
  uint8_t attr = 0x07;
  bool operator==(const Cell&) const = default;
};

// Shift-state bits reported with every key event.
constexpr uint16_t ShiftRight = 0x0001;
constexpr uint16_t ShiftLeft = 0x0002;
constexpr uint16_t ShiftCtrl = 0x0004;
constexpr uint16_t ShiftAlt = 0x0008;

// A mouse report from a terminal that speaks xterm's mouse protocol.
enum class MouseButton : uint8_t { Left, Middle, Right, WheelUp, WheelDown, Other };

struct MouseReport {
  MouseButton button = MouseButton::Other;
  bool press = true;        // false: the button was let go (wheels report presses only)
  int16_t row = 0, col = 0;  // the cell, counted from 0
  bool operator==(const MouseReport&) const = default;
};

struct KeyEvent {
  enum class Kind : uint8_t {
    Key,          // code holds a KeyCode (never 0)
    ShiftChange,  // only the shift state changed (for example Ctrl pressed alone)
    Break,        // the user asked to interrupt the program (Ctrl-C)
    Terminate,    // the program must end: code holds the signal that asked for
                  // it (SIGTERM, SIGHUP, ...), or 0 when the terminal went away
    Resize,       // the console's size changed: Rows() and Cols() give the new one
    Mouse,        // a mouse button or wheel: `mouse` says which and where;
                  // shiftState holds the modifiers held with it
  };
  Kind kind = Kind::Key;
  int16_t code = 0;
  uint16_t shiftState = 0;
  // For a character key, the character the terminal sent (Unicode), when
  // known: several characters share a code page byte, and a file name needs
  // the one that was typed. 0 otherwise.
  char32_t text = 0;
  MouseReport mouse{};
};

class Console {
 public:
  virtual ~Console() = default;

  // Size of the screen the program may use, in cells.
  virtual int Rows() const = 0;
  virtual int Cols() const = 0;

  // True when the terminal speaks UTF-8 (and file names are taken to be
  // UTF-8); otherwise its 8-bit bytes are the screen's own.
  virtual bool Utf8() const = 0;

  // The size of the program's screen (at most the console's size): the row
  // width at which a whole-screen Show continues on the next row.
  virtual void SetScreenSize(int rows, int cols) { (void)rows, (void)cols; }

  // Keep the user's screen and show the program's own (blank) screen; give
  // the user's screen, cursor and cursor shape back. Restore is idempotent.
  virtual void SaveUserScreen() = 0;
  virtual void RestoreUserScreen() = 0;

  // Make `count` cells visible at (row, col), taken from `cells` (which points
  // at the cell for (row, col) in the caller's buffer; the run stays on one row
  // or continues on the following rows, row-major, for whole-screen shows).
  virtual void Show(int row, int col, const Cell* cells, int count) = 0;

  // Cursor: position (also makes it visible), visibility, and shape
  // (big = block, used in insert mode; otherwise a thin underline/bar).
  virtual void SetCursor(int row, int col) = 0;
  virtual void SetCursorVisible(bool visible) = 0;
  virtual void SetCursorShape(bool big) = 0;

  // Send everything shown so far to the device. Called before waiting for a
  // key and at the end of long operations.
  virtual void Flush() = 0;

  // Wait for the next key event. With timeoutMs < 0 wait without limit.
  // Returns false when the timeout passed without an event.
  virtual bool ReadKey(KeyEvent& event, int timeoutMs) = 0;

  // True when a key event is waiting (does not consume it).
  virtual bool KeyWaiting() = 0;

  // A key held down must not run ahead of the screen: drop the repeats of
  // the key delivered last that arrived while the program was handling it.
  // Keys that were already waiting when it was delivered (a paste, keys that
  // came in one burst) are never dropped, nor is any other key.
  virtual void DropHeldRepeats() = 0;

  // Whether the terminal reports mouse buttons and the wheel (off until the
  // program asks; the console switches it off and on with its other modes on
  // leaving, suspending and coming back).
  virtual void SetMouseReporting(bool on) { (void)on; }

  // Sound the bell.
  virtual void Beep() = 0;

  // Seconds of a monotonic clock (used to rate-limit the bell).
  virtual int64_t MonotonicSeconds() = 0;
};

}  // namespace zarn
