// An in-memory console for tests: a grid of cells, a scripted queue of key
// events with their shift state, a recorded bell and a settable clock.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/console.h"

namespace zarn {

class VirtualConsole : public Console {
 public:
  VirtualConsole(int rows = 25, int cols = 80);

  int Rows() const override { return rows_; }
  int Cols() const override { return cols_; }
  bool Utf8() const override { return utf8_; }
  void SetUtf8(bool utf8) { utf8_ = utf8; }
  void SetScreenSize(int rows, int cols) override { (void)rows, programCols_ = cols; }
  void SaveUserScreen() override;
  void RestoreUserScreen() override;
  void Show(int row, int col, const Cell* cells, int count) override;
  void SetCursor(int row, int col) override;
  void SetCursorVisible(bool visible) override { cursorVisible_ = visible; }
  void SetCursorShape(bool big) override { cursorBig_ = big; }
  void Flush() override {}
  bool ReadKey(KeyEvent& event, int timeoutMs) override;
  bool KeyWaiting() override;
  void DropHeldRepeats() override;
  void Beep() override { ++beeps_; }
  int64_t MonotonicSeconds() override { return clock_; }
  void SetMouseReporting(bool on) override { mouseReporting_ = on; }

  // --- scripting -----------------------------------------------------------
  // Keys are delivered one at a time when the program asks for one, so they
  // never count as typed ahead unless queued with TypeAhead.
  void Key(int16_t code, uint16_t shift = 0);
  void Keys(std::initializer_list<int16_t> codes);
  void Type(const std::string& text);  // each byte as a character key
  // UTF-8 text as a terminal sends it: each character as its code page byte
  // (skipped when there is none) together with the character itself.
  void TypeText(const std::string& utf8);
  void Shift(uint16_t shift);          // a shift-state change without a key
  // Mouse events as a terminal reports them (row and column from 0).
  void Mouse(MouseButton button, int row, int col, bool press = true, uint16_t shift = 0);
  void Click(int row, int col, uint16_t shift = 0);  // left button pressed and let go
  void Wheel(bool up, int row = 5, int col = 40);    // one notch
  void Break();
  // The console takes a new size (cells kept where they fit) and reports it.
  void Resize(int rows, int cols);
  // The end asked for by a signal (0: the console went away).
  void Terminate(int signal = 0);
  // A key that is already waiting when the program next looks (EscPressed
  // sees it).
  void TypeAhead(int16_t code);
  // The request to end (as a lost terminal gives), already waiting when the program
  // next looks: a poll for Esc during a long operation sees it.
  void TerminateAhead();
  // A key held down: one press, then `repeats` repeats that arrive while the
  // program handles the press (DropHeldRepeats drops them).
  void HeldKey(int16_t code, int repeats);
  // Runs `fn` when the program reaches this point of the script (the next
  // time it waits for a key), then goes on with the script.
  void Then(std::function<void()> fn);
  // A point of the script the program must never reach: reaching it is
  // reported through `onUnreachable` (tests make it a failure).
  void NotReached(const std::string& what);
  std::function<void(const std::string&)> onUnreachable;
  // Called whenever the program waits for a key and the script is empty;
  // lets a test react to the screen. Without it an empty script ends the
  // program (a Terminate event).
  std::function<void(VirtualConsole&)> onIdle;

  // --- inspection -----------------------------------------------------------
  const Cell& At(int row, int col) const { return cells_[row * cols_ + col]; }
  std::string RowText(int row, int col = 0, int count = -1) const;  // cells as bytes
  std::string ScreenText() const;                                  // all rows, '\n' separated
  uint8_t AttrAt(int row, int col) const { return At(row, col).attr; }
  int beeps() const { return beeps_; }
  int cursorRow() const { return cursorRow_; }
  int cursorCol() const { return cursorCol_; }
  bool cursorVisible() const { return cursorVisible_; }
  bool cursorBig() const { return cursorBig_; }
  bool mouseReporting() const { return mouseReporting_; }
  bool saved() const { return saved_; }
  bool restored() const { return restored_; }
  long showCalls() const { return showCalls_; }
  size_t pendingKeys() const { return script_.size(); }
  // Then calls the program never reached (NotReached points not counted).
  size_t pendingChecks() const;
  void AdvanceClock(int64_t seconds) { clock_ += seconds; }

 private:
  struct Scripted {
    KeyEvent event;
    bool typedAhead = false;
    std::function<void()> call;
    bool sentinel = false;  // a NotReached point
    bool heldRepeat = false;  // a repeat of a held key, come in while the program was busy
  };
  void Push(const KeyEvent& event, bool typedAhead);
  int rows_, cols_;
  int programCols_ = 0;  // row width of the program's cells in Show
  std::vector<Cell> cells_;
  std::deque<Scripted> script_;
  int cursorRow_ = 0, cursorCol_ = 0;
  bool cursorVisible_ = true, cursorBig_ = false;
  bool saved_ = false, restored_ = false;
  int beeps_ = 0;
  int16_t lastKey_ = 0;
  bool utf8_ = true;
  bool mouseReporting_ = false;
  long showCalls_ = 0;
  int64_t clock_ = 1000;
};

}  // namespace zarn
