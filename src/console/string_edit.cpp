#include "console/string_edit.h"

#include <cstring>

#include "console/help.h"
#include "console/keyboard.h"
#include "console/window.h"
#include "session/program.h"

namespace zarn {

int StringEdit(Program& p, int row, int col, std::string& text, int maxLength, const char* allowed,
               uint8_t editAttr, uint8_t doneAttr) {
  Screen& s = p.screen;
  if (static_cast<int>(text.size()) > maxLength) text.resize(static_cast<size_t>(maxLength));
  int cursor = text.empty() ? 0 : static_cast<int>(text.size()) - 1;
  bool insert = false;
  int keysSeen = 0;
  int result = -1;
  while (result == -1) {
    int length = static_cast<int>(text.size());
    s.PutText(row, col, text.c_str(), maxLength, 0xB0, editAttr);
    s.SetCursor(row, col + cursor);
    s.CursorShape(insert);
    KeyCode key = GetKey(p, false);
    switch (key) {
      case KeyEnter: result = 1; break;
      case KeyEsc: result = 0; break;
      case KeyLeft: if (cursor > 0) --cursor; break;
      case KeyRight: if (cursor < length) ++cursor; break;
      case KeyHome: cursor = 0; break;
      case KeyEnd: cursor = length; break;
      case KeyBackspace:
        if (cursor > 0) {
          text.erase(static_cast<size_t>(cursor - 1), 1);
          --cursor;
        }
        break;
      case KeyDel:
        if (cursor < length) text.erase(static_cast<size_t>(cursor), 1);
        break;
      case KeyIns: insert = !insert; break;
      case KeyPgUp:
      case KeyPgDn:
        text.clear();
        cursor = 0;
        break;
      case KeyAltX:
      case KeyCtrlEnd:
        text.resize(static_cast<size_t>(cursor));
        break;
      case KeyAltH: ShowHelp(p, "[StringEdit]"); break;
      case KeyTab: break;
      default: {
        // Typing a character as the very first key replaces the old text.
        if (keysSeen == 0) {
          cursor = 0;
          length = 0;
        }
        if (key < 0) break;
        char c = static_cast<char>(key);
        if (allowed && (c == '\0' || !std::strchr(allowed, c))) break;
        if (keysSeen == 0) text.clear();
        if (insert) {
          if (length < maxLength) {
            text.insert(static_cast<size_t>(cursor), 1, c);
            ++cursor;
          }
        } else if (cursor < maxLength) {
          if (cursor < static_cast<int>(text.size()))
            text[static_cast<size_t>(cursor)] = c;
          else
            text.push_back(c);
          ++cursor;
        }
        break;
      }
    }
    ++keysSeen;
  }
  s.HideCursor(true);
  s.PutText(row, col, text.c_str(), maxLength, 0xB0, doneAttr);
  return result;
}

int PromptString(Program& p, const std::string& title, std::string& text) {
  Screen& s = p.screen;
  WindowImage img = BuildWindowImage(1, 62, title, 'C', "", 'C', {text.substr(0, 62)}, 'L');
  OpenWindow(p, img, s.Attr(Colour::dialog), 0);
  int r = StringEdit(p, s.TopForHeight(1), s.LeftForWidth(62), text, 62, nullptr,
                     s.Attr(Colour::dialogInput), s.Attr(Colour::dialog));
  CloseWindow(p);
  return r;
}

}  // namespace zarn
