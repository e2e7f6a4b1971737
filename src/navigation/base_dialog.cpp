/*
 * Shows eight editable base values and makes the chosen one the offset base. Typing changes only
 * the copies in texts; Enter parses all eight back into BaseTable and sets baseOffset, while Esc
 * discards them. Mouse clicks and finished edits push an Enter key for a later pass of the loop
 * instead of accepting directly.
 */
#include "navigation/base_dialog.h"

#include <cstdio>
#include <string>
#include <vector>

#include "console/help.h"
#include "console/keyboard.h"
#include "console/string_edit.h"
#include "console/window.h"
#include "navigation/number_text.h"
#include "program/program.h"

namespace zarn {

namespace {

// Gives a sign and eight digits, nine characters in all, which is the field width of the dialog.
// Negating in unsigned arithmetic keeps the lowest value defined: INT32_MIN becomes -80000000.
std::string FormatBase(int32_t v) {
  char buf[16];
  uint32_t magnitude = v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v);
  std::snprintf(buf, sizeof buf, "%c%.8X", v < 0 ? '-' : '+', magnitude);
  return buf;
}

// A leading '*' asks for the base at which the cursor position shows as the typed number: with the
// cursor at 150 hex, *400 gives 2B0, since 150 + 2B0 = 400. A target below the cursor wraps to a
// negative base.
int32_t ReadBase(Program& p, const std::string& text) {
  if (!text.empty() && text[0] == '*')
    return static_cast<int32_t>(static_cast<uint32_t>(ReadSignedHex(text.substr(1))) - p.pos.current);
  return ReadSignedHex(text);
}

}  // namespace

void BaseDialog(Program& p) {
  Screen& s = p.screen;
  NavigationState& n = p.nav;
  std::vector<std::string> texts;
  for (int32_t v : n.BaseTable) texts.push_back(FormatBase(v));
  WindowImage img = BuildWindowImage(8, 9, " Base ", 'C', "", 'C', {}, 'C');
  OpenWindow(p, img, s.Attr(Colour::menu), 0);
  DrawLabels(p, EmptyLabels());
  const int top = s.TopForHeight(8), left = s.LeftForWidth(9);
  for (;;) {
    for (int i = 0; i < 8; ++i)
      s.PutText(top + i, left, texts[static_cast<size_t>(i)].c_str(), 9, ' ',
                s.Attr(i == n.BaseIndex ? Colour::menuSelected : Colour::menuItem));
    KeyCode key = GetKey(p, false, true);
    if (key == KEY_MOUSE) {
      // A click on a value takes it, as Enter does.
      int scroll = 0, clicked = n.BaseIndex;
      if (PickListMouse(p, 8, 9, 8, scroll, clicked)) {
        n.BaseIndex = static_cast<int16_t>(clicked);
        PushKey(p, KeyEnter);
      }
    } else if (key == KeyHome || key == KeyUp || key == KeyPgUp || key == KeyEnd || key == KeyDown ||
        key == KeyPgDn) {
      int scroll = 0;
      n.BaseIndex = static_cast<int16_t>(PickNavigate(key, scroll, n.BaseIndex, 8, 8));
    } else if (key == KeyEnter) {
      for (int i = 0; i < 8; ++i) n.BaseTable[i] = ReadBase(p, texts[static_cast<size_t>(i)]);
      n.baseOffset = static_cast<uint32_t>(n.BaseTable[n.BaseIndex]);
      break;
    } else if (key == KeyEsc) {
      break;
    } else if (key == KeyAltH) {
      ShowHelp(p, "[Base]");
    } else {
      // The key goes back in the queue so that StringEdit receives it as input.
      PushKey(p, key);
      std::string& t = texts[static_cast<size_t>(n.BaseIndex)];
      if (StringEdit(p, top + n.BaseIndex, left, t, 9, "*+-abcdef0123456789ABCDEF",
                     s.Attr(Colour::menuSelected), s.Attr(Colour::menuItem)))
        PushKey(p, KeyEnter);
    }
  }
  CloseWindow(p);
}

}  // namespace zarn
