/*
 * Draws a frame holding fixed lines, a rule and a list, then reads keys until one comes that the
 * list does not use. The public constructors end in a single one that works out listTop_ and
 * listRows_; Draw and SetNote find their screen rows again from these two, so both must stay as
 * they are while the window is open. Select moves the selection without drawing, and the Draw at
 * the top of Run's loop shows it.
 */
#include "exeheader/list_window.h"

#include <algorithm>
#include <utility>

#include "console/help.h"
#include "console/keyboard.h"
#include "program/status_line.h"
#include "console/window.h"
#include "program/program.h"

namespace zarn {

namespace {

// Rows a window may take: the screen between the title line and the key bar,
// less its frame and shadow.
int MaxInnerRows(const Program& p) { return std::max(4, p.screen.geo.lastRow - 5); }

// A list of texts as a count and a function that gives each (the count taken
// before the texts move into the function).
std::pair<size_t, std::function<std::string(size_t)>> ListOf(std::vector<std::string> items) {
  const size_t n = items.size();
  // The function owns the texts, so they live as long as the window that keeps it.
  return {n, [list = std::move(items)](size_t i) { return list[i]; }};
}

}  // namespace

ListWindow::ListWindow(Program& p, std::string title, std::vector<std::string> fixed, std::vector<std::string> items,
                       const LabelSet& labels, const char* helpTopic)
    : ListWindow(p, std::move(title), std::move(fixed), ListOf(std::move(items)), labels, helpTopic) {}

// Lets one call of ListOf supply both the count and the function.
ListWindow::ListWindow(Program& p, std::string title, std::vector<std::string> fixed,
                       std::pair<size_t, std::function<std::string(size_t)>> list, const LabelSet& labels,
                       const char* helpTopic)
    : ListWindow(p, std::move(title), std::move(fixed), list.first, std::move(list.second), labels, helpTopic) {}

ListWindow::ListWindow(Program& p, std::string title, std::vector<std::string> fixed, size_t count,
                       std::function<std::string(size_t)> item, const LabelSet& labels, const char* helpTopic)
    : p_(p), count_(count), item_(std::move(item)), labels_(labels), help_(helpTopic) {
  const int maxRows = MaxInnerRows(p);
  // At least two rows of the list stay in view; fixed lines beyond that are
  // dropped from the end.
  const int fixedRows = std::min<int>(static_cast<int>(fixed.size()), maxRows - 3);
  fixed.resize(static_cast<size_t>(std::max(fixedRows, 0)));
  for (std::string& line : fixed) line.resize(Width, ' ');
  fixed.emplace_back(Width, '\xC4');
  // Counted after the rule is added, so the rule stands at row listTop_ - 1. With lastRow 24,
  // maxRows is 19; 8 fixed lines give listTop_ 9 and leave up to 10 list rows. An empty list still
  // gets one blank row.
  listTop_ = static_cast<int>(fixed.size());
  listRows_ = std::clamp(static_cast<int>(std::min<size_t>(count_, 1u << 30)), 1, maxRows - listTop_);
  const int h = listTop_ + listRows_;
  for (int i = listTop_; i < h; ++i) fixed.emplace_back(Width, ' ');
  title = title.empty() ? title : " " + title + " ";
  WindowImage image = BuildWindowImage(h, Width, title, 'C', "", 'C', fixed, 'L');
  OpenWindow(p, image, p.screen.Attr(Colour::dialog), 0);
}

ListWindow::~ListWindow() { CloseWindow(p_); }

// Scrolls no further than needed: with 10 rows and top_ 0, item 25 gives top_ 16. An item out of
// range goes to the nearest end, and an empty list gives 0.
void ListWindow::Select(int item) {
  const int n = static_cast<int>(std::min<size_t>(count_, 1u << 30));
  current_ = std::clamp(item, 0, std::max(n - 1, 0));
  if (current_ < top_) top_ = current_;
  if (current_ >= top_ + listRows_) top_ = current_ - listRows_ + 1;
}

void ListWindow::SetNote(const std::string& text) {
  Screen& s = p_.screen;
  // Text past Width is cut. Shorter text leaves the rest of the rule showing, so an empty note
  // restores the plain rule.
  std::string line = text.substr(0, Width);
  line.resize(Width, '\xC4');
  s.PutText(s.TopForHeight(listTop_ + listRows_) + listTop_ - 1, s.LeftForWidth(Width), line.c_str(), Width, ' ',
            s.Attr(Colour::dialog));
}

void ListWindow::Draw() {
  Screen& s = p_.screen;
  const int h = listTop_ + listRows_;
  const int row0 = s.TopForHeight(h) + listTop_, col = s.LeftForWidth(Width);
  for (int r = 0; r < listRows_; ++r) {
    const size_t i = static_cast<size_t>(top_ + r);
    const bool shown = i < count_;
    const uint8_t attr = s.Attr(shown && static_cast<int>(i) == current_ ? Colour::menuSelected : Colour::dialog);
    // item_ is asked for indexes below count_ alone, so it needs no range check of its own.
    const std::string text = shown ? item_(i) : std::string();
    s.PutText(row0 + r, col, text.c_str(), Width, ' ', attr);
    // The mark takes the last column of a text that was cut: of 71 bytes, 69 stay readable.
    if (text.size() > static_cast<size_t>(Width)) s.PutChars(row0 + r, col + Width - 1, "\x10", 1);
  }
}

KeyCode ListWindow::Run() {
  const int n = static_cast<int>(std::min<size_t>(count_, 1u << 30));
  for (;;) {
    Draw();
    const KeyCode key = KeyBarGetKey(p_, labels_, EmptyLabels());
    switch (key) {
      case KeyHome:
      case KeyUp:
      case KeyPgUp:
      case KeyEnd:
      case KeyDown:
      case KeyPgDn: current_ = PickNavigate(key, top_, current_, n, listRows_); break;
      case KeyF(1): ShowInfo(p_); break;
      case KeyAltH: ShowHelp(p_, help_); break;
      default: return key;
    }
  }
}

}  // namespace zarn
