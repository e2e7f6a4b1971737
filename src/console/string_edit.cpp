/*
 * Runs a one-line input field in which a single key loop, EditField, serves both plain strings and
 * file names. A plain string is edited directly in the caller's variable; a name is first split
 * into screen characters with the bytes behind each, edited as that pair and joined again. The
 * Prompt functions put a window around the field and close it afterwards. Since Esc does not undo
 * the edit, a caller that wants the old text back must keep a copy.
 */
#include "console/string_edit.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "console/console_context.h"
#include "console/help.h"
#include "console/keyboard.h"
#include "console/window.h"
#include "platform/file_name.h"

namespace zarn {

namespace {

// The longest file name a field takes, in characters.
constexpr int MaxNameLength = 4095;

// The text of a field: its screen bytes and, for a file name, each
// character's bytes in the name, kept in step.
struct FieldText {
  // A reference, so a FieldText passed by value still edits the caller's string.
  std::string& screen;
  // Null for plain text; otherwise it must have as many entries as screen has characters, because
  // both are indexed by the same position.
  std::vector<std::string>* bytes = nullptr;

  int size() const { return static_cast<int>(screen.size()); }
  void Erase(int at) {
    screen.erase(static_cast<size_t>(at), 1);
    if (bytes) bytes->erase(bytes->begin() + at);
  }
  void Insert(int at, char c, const std::string& b) {
    screen.insert(static_cast<size_t>(at), 1, c);
    if (bytes) bytes->insert(bytes->begin() + at, b);
  }
  void Put(int at, char c, const std::string& b) {
    // Overwriting at the end has no character to replace, so it appends and the text grows by one.
    if (at == size()) {
      Insert(at, c, b);
      return;
    }
    screen[static_cast<size_t>(at)] = c;
    if (bytes) (*bytes)[static_cast<size_t>(at)] = b;
  }
  void Resize(int n) {
    screen.resize(static_cast<size_t>(n));
    if (bytes) bytes->resize(static_cast<size_t>(n));
  }
};

// Edits `t` in a field of `width` cells; the text may grow to `maxLength`
// characters, the field showing the part around the cursor.
bool EditField(ConsoleContext& p, int row, int col, FieldText t, int maxLength, int width, const char* allowed,
              uint8_t editAttr, uint8_t doneAttr) {
  Screen& s = p.screen;
  if (t.size() > maxLength) t.Resize(maxLength);
  // The cursor starts on the last character, not behind it: a text of 5 characters gives 4.
  int cursor = t.size() == 0 ? 0 : t.size() - 1;
  int first = 0;  // the first character shown
  bool insert = false;
  int keysSeen = 0;
  std::optional<bool> accepted;  // set by Enter (true) or Esc (false)
  auto show = [&](uint8_t attr) {
    s.PutText(row, col, t.screen.c_str() + first, width, 0xB0, attr);
  };
  while (!accepted) {
    int length = t.size();
    // Scrolls as little as possible to keep the cursor in the field, leaving one cell free behind
    // the text's end. With width 62, length 100 and cursor 99 the limits are 38 and 39, so first
    // goes from 0 to 38 and the cursor stands in the last cell.
    if (maxLength > width)
      first = std::clamp(first, std::max(0, cursor - width + 1), std::min(cursor, std::max(0, length - width + 1)));
    show(editAttr);
    s.SetCursor(row, col + cursor - first);
    s.CursorShape(insert);
    KeyCode key = GetKey(p, false);
    switch (key) {
      case KeyEnter: accepted = true; break;
      case KeyEsc: accepted = false; break;
      case KeyLeft: if (cursor > 0) --cursor; break;
      case KeyRight: if (cursor < length) ++cursor; break;
      case KeyHome: cursor = 0; break;
      case KeyEnd: cursor = length; break;
      case KeyBackspace:
        if (cursor > 0) {
          t.Erase(cursor - 1);
          --cursor;
        }
        break;
      case KeyDel:
        if (cursor < length) t.Erase(cursor);
        break;
      case KeyIns: insert = !insert; break;
      case KeyPgUp:
      case KeyPgDn:
        t.Resize(0);
        cursor = 0;
        break;
      case KeyAltX:
      case KeyCtrlEnd:
        t.Resize(cursor);
        break;
      case KeyAltH: ShowHelp(p, "[StringEdit]"); break;
      // Does nothing itself but counts as a key seen, so a character typed next edits the old text
      // instead of replacing it.
      case KeyTab: break;
      default: {
        // Typing a character as the very first key replaces the old text.
        if (keysSeen == 0) {
          cursor = 0;
          length = 0;
        }
        if (key < 0) break;
        char c = static_cast<char>(key);
        // strchr also finds the terminating zero of allowed, so a zero character has to be refused
        // separately.
        if (allowed && (c == '\0' || !std::strchr(allowed, c))) break;
        // The old text is dropped only now that the character has been accepted; a refused first
        // key just moves the cursor home.
        if (keysSeen == 0) t.Resize(0);
        const std::string bytes =
            t.bytes ? names::CharacterBytes(static_cast<uint8_t>(c), p.lastKeyText, p.console.Utf8()) : "";
        if (insert) {
          if (length < maxLength) {
            t.Insert(cursor, c, bytes);
            ++cursor;
          }
        } else if (cursor < maxLength) {
          t.Put(cursor, c, bytes);
          ++cursor;
        }
        break;
      }
    }
    ++keysSeen;
  }
  s.HideCursor(true);
  show(doneAttr);
  return *accepted;
}

}  // namespace

bool StringEdit(ConsoleContext& p, int row, int col, std::string& text, int maxLength, const char* allowed,
               uint8_t editAttr, uint8_t doneAttr) {
  // Field width and maximum length are equal here, so the text never scrolls.
  return EditField(p, row, col, FieldText{text}, maxLength, maxLength, allowed, editAttr, doneAttr);
}

bool PromptString(ConsoleContext& p, const std::string& title, std::string& text) {
  Screen& s = p.screen;
  WindowImage img = BuildWindowImage(1, 62, title, 'C', "", 'C', {text.substr(0, 62)}, 'L');
  OpenWindow(p, img, s.Attr(Colour::dialog), 0);
  // The window adds 4 rows and 8 columns around its content, so centring 1 row by 62 columns lands
  // exactly on the content row.
  bool r = StringEdit(p, s.TopForHeight(1), s.LeftForWidth(62), text, 62, nullptr,
                     s.Attr(Colour::dialogInput), s.Attr(Colour::dialog));
  CloseWindow(p);
  return r;
}

bool StringEditName(ConsoleContext& p, int row, int col, std::string& name, int width, uint8_t editAttr,
                   uint8_t doneAttr) {
  names::NameText text = names::FromFileName(name, p.console.Utf8());
  bool r = EditField(p, row, col, FieldText{text.screen, &text.bytes}, MaxNameLength, width, nullptr, editAttr,
                    doneAttr);
  // Runs after Esc as well, so the edited name reaches the caller either way.
  name = names::ToFileName(text);
  return r;
}

bool PromptName(ConsoleContext& p, const std::string& title, std::string& name) {
  Screen& s = p.screen;
  WindowImage img = BuildWindowImage(1, 62, title, 'C', "", 'C', {""}, 'L');
  OpenWindow(p, img, s.Attr(Colour::dialog), 0);
  bool r = StringEditName(p, s.TopForHeight(1), s.LeftForWidth(62), name, 62, s.Attr(Colour::dialogInput),
                         s.Attr(Colour::dialog));
  CloseWindow(p);
  return r;
}

}  // namespace zarn
