/*
 * Plays the terminal by turning a queue of scripted steps into the events ReadKey hands out, and
 * by keeping what Show receives in a cell grid that RowText and ScreenText read back as strings.
 * The scripting calls append to the back of the queue, and ReadKey takes steps from the front, so
 * their order is the order the program meets them. A step holds either an event or a callback;
 * callbacks run inside ReadKey, before it returns the next event.
 */
#include "platform/virtual_console.h"

#include <algorithm>

#include "platform/terminal/codepage.h"

namespace zarn {

VirtualConsole::VirtualConsole(int rows, int cols)
    : rows_(rows), cols_(cols), cells_(static_cast<size_t>(rows * cols), Cell{' ', 0x07}) {}

void VirtualConsole::SaveUserScreen() {
  saved_ = true;
  std::fill(cells_.begin(), cells_.end(), Cell{' ', 0x07});
}

void VirtualConsole::RestoreUserScreen() {
  if (saved_) restored_ = true;
}

// Cells run on from row to row at the program's width, not the grid's, and whatever falls outside
// the grid is dropped. With a program width of 80, three cells from row 0, column 79 land at
// (0,79), (1,0) and (1,1).
void VirtualConsole::Show(int row, int col, const Cell* cells, int count) {
  ++showCalls_;
  int width = programCols_ > 0 ? programCols_ : cols_;
  for (int i = 0; i < count; ++i) {
    int r = row + (col + i) / width, c = (col + i) % width;
    if (r >= rows_) break;
    if (c < cols_) cells_[static_cast<size_t>(r * cols_ + c)] = cells[i];
  }
}

void VirtualConsole::SetCursor(int row, int col) {
  cursorRow_ = row;
  cursorCol_ = col;
  cursorVisible_ = true;
}

bool VirtualConsole::ReadKey(KeyEvent& event, int timeoutMs) {
  while (!script_.empty() && script_.front().call) {
    // A poll never runs a callback: the step stays at the front until a call that is willing to
    // wait.
    if (timeoutMs == 0) return false;
    // The callback is moved out and its entry removed first, so it can queue further steps without
    // disturbing itself; those go behind the steps already there.
    auto fn = std::move(script_.front().call);
    script_.pop_front();
    fn();
  }
  // The handler may queue steps, which is why emptiness is tested again below.
  if (script_.empty() && onIdle && timeoutMs != 0) onIdle(*this);
  if (script_.empty()) {
    // A limited wait just reports no event; an endless one would hang here, so it gets Terminate.
    if (timeoutMs >= 0) return false;
    event = KeyEvent{KeyEvent::Kind::Terminate, 0, 0};
    return true;
  }
  event = script_.front().event;
  script_.pop_front();
  if (event.kind == KeyEvent::Kind::Key) lastKey_ = event.code;
  return true;
}

bool VirtualConsole::KeyWaiting() {
  return !script_.empty() && script_.front().typedAhead;
}

void VirtualConsole::DropHeldRepeats() {
  // Stops at the first entry that is not a repeat of the key last delivered, so keys queued after
  // the repeats survive.
  while (!script_.empty() && script_.front().heldRepeat && script_.front().event.code == lastKey_)
    script_.pop_front();
}

void VirtualConsole::Push(const KeyEvent& event, bool typedAhead) {
  Scripted s;
  s.event = event;
  s.typedAhead = typedAhead;
  script_.push_back(std::move(s));
}

void VirtualConsole::Then(std::function<void()> fn) {
  Scripted s;
  s.call = std::move(fn);
  script_.push_back(std::move(s));
}

void VirtualConsole::NotReached(const std::string& what) {
  Scripted s;
  s.call = [this, what] {
    if (onUnreachable) onUnreachable(what);
  };
  s.sentinel = true;
  script_.push_back(std::move(s));
}

size_t VirtualConsole::pendingChecks() const {
  return static_cast<size_t>(
      std::count_if(script_.begin(), script_.end(), [](const Scripted& s) { return s.call && !s.sentinel; }));
}

void VirtualConsole::Key(int16_t code, uint16_t shift) {
  Push(KeyEvent{KeyEvent::Kind::Key, code, shift}, false);
}

void VirtualConsole::Keys(std::initializer_list<int16_t> codes) {
  for (int16_t c : codes) Key(c);
}

void VirtualConsole::Type(const std::string& text) {
  for (unsigned char c : text) Key(static_cast<int16_t>(c));
}

void VirtualConsole::TypeText(const std::string& utf8) {
  for (size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    // The lead byte gives the sequence length. For C3 A9, n is 2, the mask 0x7F >> 2 keeps 3, and
    // (3 << 6) | 0x29 gives U+00E9.
    const size_t n = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    char32_t cp = n == 1 ? lead : lead & (0x7F >> n);
    for (size_t k = 1; k < n && i + k < utf8.size(); ++k) cp = (cp << 6) | (utf8[i + k] & 0x3F);
    i += n;
    const int b = term::UnicodeToScreenByte(cp);
    if (b > 0) Push(KeyEvent{KeyEvent::Kind::Key, static_cast<int16_t>(b), 0, cp}, false);
  }
}

void VirtualConsole::Shift(uint16_t shift) {
  Push(KeyEvent{KeyEvent::Kind::ShiftChange, 0, shift}, false);
}

void VirtualConsole::Mouse(MouseButton button, int row, int col, bool press, uint16_t shift) {
  KeyEvent e{KeyEvent::Kind::Mouse, 0, shift};
  e.mouse = MouseReport{button, press, static_cast<int16_t>(row), static_cast<int16_t>(col)};
  Push(e, false);
}

void VirtualConsole::Click(int row, int col, uint16_t shift) {
  Mouse(MouseButton::Left, row, col, true, shift);
  Mouse(MouseButton::Left, row, col, false, shift);
}

void VirtualConsole::Wheel(bool up, int row, int col) {
  Mouse(up ? MouseButton::WheelUp : MouseButton::WheelDown, row, col);
}

void VirtualConsole::Resize(int rows, int cols) {
  // Runs in the same ReadKey call that returns the Resize event, so the program finds the new size
  // already in force. At still needs the old cols_ while copying, so the members change last.
  Then([this, rows, cols] {
    std::vector<Cell> cells(static_cast<size_t>(rows * cols), Cell{' ', 0x07});
    for (int r = 0; r < std::min(rows, rows_); ++r)
      for (int c = 0; c < std::min(cols, cols_); ++c) cells[static_cast<size_t>(r * cols + c)] = At(r, c);
    cells_ = std::move(cells);
    rows_ = rows;
    cols_ = cols;
  });
  Push(KeyEvent{KeyEvent::Kind::Resize, 0, 0}, false);
}

void VirtualConsole::Break() { Push(KeyEvent{KeyEvent::Kind::Break, 0, 0}, false); }

void VirtualConsole::Terminate(int signal) {
  Push(KeyEvent{KeyEvent::Kind::Terminate, static_cast<int16_t>(signal), 0}, false);
}

void VirtualConsole::TerminateAhead() { Push(KeyEvent{KeyEvent::Kind::Terminate, 0, 0}, true); }

void VirtualConsole::TypeAhead(int16_t code) {
  Push(KeyEvent{KeyEvent::Kind::Key, code, 0}, true);
}

void VirtualConsole::HeldKey(int16_t code, int repeats) {
  Key(code);
  for (int i = 0; i < repeats; ++i) {
    // Marked as typed ahead so that KeyWaiting sees the repeats once the press is taken.
    Push(KeyEvent{KeyEvent::Kind::Key, code, 0}, true);
    script_.back().heldRepeat = true;
  }
}

std::string VirtualConsole::RowText(int row, int col, int count) const {
  if (count < 0) count = cols_ - col;
  std::string s;
  for (int i = 0; i < count && col + i < cols_; ++i) s.push_back(static_cast<char>(At(row, col + i).ch));
  return s;
}

std::string VirtualConsole::ScreenText() const {
  std::string s;
  for (int r = 0; r < rows_; ++r) {
    s += RowText(r);
    s.push_back('\n');
  }
  return s;
}

}  // namespace zarn
