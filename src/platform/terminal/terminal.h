// The Console on a real terminal: raw tty modes, the alternate screen, the
// differential renderer, the key decoder and the signals that concern a
// full-screen program.
//
// Start-up (SaveUserScreen): raw mode (no echo, no line editing, no signals
// from keys: Ctrl-C and Ctrl-Z arrive as bytes; no IXON, so Ctrl-S/Ctrl-Q
// reach the program), the alternate screen, blank screen, no autowrap, xterm's
// "Alt sends ESC" (CSI ?1036h) and modifyOtherKeys (CSI >4;1m); on the first
// start a probe for the kitty keyboard protocol (CSI ?u fenced by DA1), and
// when it answers, its flags are pushed so that lone modifier keys are seen.
// With SetMouseReporting(true) also xterm's mouse button reports in the SGR
// form (CSI ?1000h CSI ?1006h); they go off again on leaving, on suspending
// and on a fault, and come back on resuming.
// RestoreUserScreen undoes all of it in reverse order.
//
// Signals reach ReadKey through a self-pipe (see signals.h): SIGINT gives a
// Break event; SIGTERM, SIGHUP and every other signal that would end the
// program a Terminate event carrying its number (the tty going away gives
// one without a number); SIGTSTP and the Ctrl-Z key suspend the program with
// the user's screen and tty modes back, SIGCONT re-enters and repaints,
// SIGWINCH repaints at the new size. Only one Terminal handles signals at a
// time (the latest opened).
//
// A terminal made smaller than the minimum size while the program runs shows
// a notice in place of the picture (which would lose its key bar) until it is
// large enough again; then the whole picture comes back. Keys typed meanwhile are
// not acted on; Ctrl-C and the signals work as always.
#pragma once

#include <signal.h>
#include <termios.h>

#include <cstdint>
#include <memory>
#include <string>

#include "platform/console.h"
#include "platform/terminal/key_decoder.h"
#include "platform/terminal/renderer.h"
#include "platform/terminal/signals.h"

namespace zarn {

class Terminal final : public Console {
 public:
  // Opens the controlling terminal (/dev/tty, else standard input and output
  // when both are terminals). On failure returns nullptr and sets error to a
  // text for the user.
  static std::unique_ptr<Terminal> Open(std::string& error);

  // Uses the given descriptors (input and output may be the same); for tests
  // on a pseudo-terminal. term is the TERM value to assume (may be null).
  static std::unique_ptr<Terminal> OpenFds(int inFd, int outFd, const char* term, std::string& error);

  ~Terminal() override;
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  int Rows() const override { return rows_; }
  int Cols() const override { return cols_; }

  // The size of the picture the program draws (Show continues a run at this
  // width). Defaults to the terminal size clamped to 21..76 rows and 80..132
  // columns; cells outside the terminal are clipped.
  void SetScreenSize(int rows, int cols) override;

  // The smallest terminal the program can show its screen on: a terminal
  // made smaller shows a notice instead until it is large enough again
  // (none by default).
  void SetMinimumSize(int rows, int cols) {
    minRows_ = rows;
    minCols_ = cols;
  }

  void SaveUserScreen() override;
  void RestoreUserScreen() override;
  void Show(int row, int col, const Cell* cells, int count) override;
  void SetCursor(int row, int col) override;
  void SetCursorVisible(bool visible) override;
  void SetCursorShape(bool big) override;
  void Flush() override;
  bool ReadKey(KeyEvent& event, int timeoutMs) override;
  bool KeyWaiting() override;
  void DropHeldRepeats() override;
  void Beep() override;
  int64_t MonotonicSeconds() override;
  void SetMouseReporting(bool on) override;

  // What start-up found out (for diagnostics and tests).
  bool KittyKeyboard() const { return kitty_; }
  bool LinuxConsole() const { return linuxConsole_; }
  bool Utf8() const override { return utf8_; }

 private:
  Terminal(int inFd, int outFd, bool ownsFd, const char* term, bool utf8);

  void Enter(bool probe);
  void Leave();
  void SetRawModes();
  void Suspend();
  void Resume();
  void Repaint();
  void UpdateSize();
  void WriteAll(const char* data, size_t size);
  void WritePending();
  bool ReadInput();
  void Pump(int waitMs);
  void HandleSignals();
  void PollShiftState();
  bool TakeEvent(KeyEvent& event);
  void ProbeKitty();
  void InstallSignals();
  bool TooSmall() const;
  void ShowSizeNotice();
  std::string LeaveSequence() const;
  void RestoreSignals();

  int inFd_;
  int outFd_;
  bool ownsFd_;
  bool utf8_;
  int rows_ = 25;
  int cols_ = 80;
  struct termios userModes_ {};
  bool haveUserModes_ = false;
  bool entered_ = false;   // our screen and modes are in force
  bool wanted_ = false;    // SaveUserScreen called and not yet restored
  bool probed_ = false;
  bool kitty_ = false;
  bool mouse_ = false;     // mouse reporting asked for (sent whenever our modes are in force)
  bool linuxConsole_ = false;
  bool gone_ = false;      // the tty went away
  uint16_t lastShift_ = 0; // last shift state reported from the Linux console
  int16_t lastKey_ = 0;    // the key delivered last
  uint32_t delivered_ = 0; // keys delivered so far: the stamp of input read from now on
  int64_t pendingSince_ = 0;
  int sigPipe_[2] = {-1, -1};
  bool breakPending_ = false;
  int terminateSignal_ = 0;     // the signal that asked the program to end
  int minRows_ = 0, minCols_ = 0;
  bool noticeShown_ = false;    // the size notice stands in for the picture
  int noticeRows_ = 0, noticeCols_ = 0;
  bool shiftPending_ = false;
  bool resizePending_ = false;  // the size changed since the program last asked
  term::SignalHandlers signals_;
  term::KeyDecoder decoder_;
  term::Renderer renderer_;
  std::string out_;
};

}  // namespace zarn
