// A framed window of fixed lines above a scrolling pick list: what the ELF
// and PE header windows show. The window handles moving through the list,
// F1 (information screen) and Alt-H (its help topic); every other key is the
// caller's.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "console/console_state.h"
#include "platform/keys.h"

namespace zarn {

struct Program;

class ListWindow {
 public:
  // `fixed` lines (cut to the width) and a rule, then `items`; the window
  // takes as many rows as fit on the screen.
  ListWindow(Program& p, std::string title, std::vector<std::string> fixed, std::vector<std::string> items,
             const LabelSet& labels, const char* helpTopic);
  // A list of `count` items whose texts `item` gives when they are shown.
  ListWindow(Program& p, std::string title, std::vector<std::string> fixed, size_t count,
             std::function<std::string(size_t)> item, const LabelSet& labels, const char* helpTopic);
  ~ListWindow();
  ListWindow(const ListWindow&) = delete;
  ListWindow& operator=(const ListWindow&) = delete;

  // Waits for a key that is not the window's own: Enter, Esc, a function
  // key, ... The selected item is `current()`.
  KeyCode Run();
  int current() const { return current_; }
  void Select(int item);
  // Writes `text` over the rule under the fixed lines.
  void SetNote(const std::string& text);

  static constexpr int Width = 70;

 private:
  ListWindow(Program& p, std::string title, std::vector<std::string> fixed,
             std::pair<size_t, std::function<std::string(size_t)>> list, const LabelSet& labels,
             const char* helpTopic);
  void Draw();

  Program& p_;
  size_t count_;
  std::function<std::string(size_t)> item_;
  const LabelSet& labels_;
  const char* help_;
  int listRows_ = 0, listTop_ = 0;  // rows of the list and the window row of its first
  int top_ = 0, current_ = 0;       // first item shown, selected item
};

}  // namespace zarn
