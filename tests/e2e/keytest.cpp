// Shows every key event the terminal layer delivers, one line each (kind, key
// code as four hex digits, shift state), newest at the bottom, and appends the
// same lines to the log file named by the first argument. The first log line
// is a comment with the process id and what start-up found.
//
// Typing q twice in a row quits; so does a Terminate event (SIGTERM, SIGHUP,
// the terminal going away). Ctrl-C shows a Break line and goes on.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/terminal/terminal.h"

namespace {

using zarn::Cell;
using zarn::KeyEvent;

std::string Describe(const KeyEvent& e) {
  const char* kind = "Key";
  switch (e.kind) {
    case KeyEvent::Kind::Key: kind = "Key"; break;
    case KeyEvent::Kind::ShiftChange: kind = "Shift"; break;
    case KeyEvent::Kind::Break: kind = "Break"; break;
    case KeyEvent::Kind::Terminate: kind = "Term"; break;
    case KeyEvent::Kind::Resize: kind = "Resize"; break;
    case KeyEvent::Kind::Mouse: kind = "Mouse"; break;
  }
  char buf[32];
  std::snprintf(buf, sizeof buf, "%s %04X %04X", kind, static_cast<unsigned>(static_cast<uint16_t>(e.code)),
                static_cast<unsigned>(e.shiftState));
  return buf;
}

void PutText(std::vector<Cell>& screen, int cols, int row, const std::string& text, uint8_t attr) {
  for (int c = 0; c < cols; ++c) {
    Cell& cell = screen[static_cast<size_t>(row) * cols + c];
    cell.ch = c < static_cast<int>(text.size()) ? static_cast<uint8_t>(text[c]) : ' ';
    cell.attr = attr;
  }
}

void Draw(zarn::Terminal& t, std::vector<Cell>& screen, int rows, int cols, const std::vector<std::string>& lines) {
  PutText(screen, cols, 0, " zarn keytest - type keys, qq quits", 0x70);
  // A frame line in code page 437 box characters.
  for (int c = 0; c < cols; ++c) screen[static_cast<size_t>(cols) + c] = Cell{0xCD, 0x1B};
  screen[static_cast<size_t>(cols)] = Cell{0xC9, 0x1B};
  screen[static_cast<size_t>(cols) + cols - 1] = Cell{0xBB, 0x1B};
  const int first = std::max(0, static_cast<int>(lines.size()) - (rows - 2));
  for (int r = 2; r < rows; ++r) {
    const int i = first + r - 2;
    const bool have = i < static_cast<int>(lines.size());
    const uint8_t attr = have && lines[i].rfind("Break", 0) == 0 ? 0x4E : 0x07;
    PutText(screen, cols, r, have ? lines[i] : std::string(), attr);
  }
  t.Show(0, 0, screen.data(), rows * cols);
  t.Flush();
}

}  // namespace

int main(int argc, char** argv) {
  std::string error;
  std::unique_ptr<zarn::Terminal> terminal = zarn::Terminal::Open(error);
  if (!terminal) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  FILE* log = argc > 1 ? std::fopen(argv[1], "a") : nullptr;
  zarn::Terminal& t = *terminal;
  const int rows = std::max(t.Rows(), 3);
  const int cols = std::max(t.Cols(), 2);
  t.SetScreenSize(rows, cols);
  t.SaveUserScreen();
  t.SetCursorVisible(false);
  if (log != nullptr) {
    std::fprintf(log, "# pid %d kitty %d utf8 %d size %dx%d\n", static_cast<int>(getpid()), t.KittyKeyboard(),
                 t.Utf8(), rows, cols);
    std::fflush(log);
  }
  std::vector<Cell> screen(static_cast<size_t>(rows) * cols);
  std::vector<std::string> lines;
  Draw(t, screen, rows, cols, lines);

  int qs = 0;
  KeyEvent e;
  for (;;) {
    if (!t.ReadKey(e, -1)) continue;
    // This tool keeps the picture it drew at start-up; the terminal layer
    // repaints it after a size change on its own, which is what is tested.
    if (e.kind == KeyEvent::Kind::Resize) continue;
    const std::string line = Describe(e);
    if (log != nullptr) {
      std::fprintf(log, "%s\n", line.c_str());
      std::fflush(log);
    }
    if (e.kind == KeyEvent::Kind::Terminate) break;
    if (e.kind == KeyEvent::Kind::Key) {
      qs = e.code == 'q' ? qs + 1 : 0;
      if (qs == 2) break;
    }
    lines.push_back(line);
    if (lines.size() > 1000) lines.erase(lines.begin(), lines.begin() + 500);
    Draw(t, screen, rows, cols, lines);
  }
  t.RestoreUserScreen();
  if (log != nullptr) std::fclose(log);
  return 0;
}
