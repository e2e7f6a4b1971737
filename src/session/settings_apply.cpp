/*
 * Turns the settings into the working fields that the screen and the views read. The global pass
 * sets view mode, layout, code labels and mouse; opening a file then sets wrap, tabs and line
 * terminator, judging by the buffered bytes where a setting leaves the choice open. The layout
 * must be set first, because the wrapped line width is taken from it.
 */
#include "session/settings_apply.h"

#include <algorithm>
#include <cstring>

#include "navigation/bookmarks.h"
#include "program/program.h"
#include "textview/text_view.h"

namespace zarn {

void ApplyGlobalSettings(Program& p) {
  const Settings& s = p.settings;
  p.ViewMode = s.StartMode == 'C' ? ModeCode : s.StartMode == 'H' ? ModeHex : ModeText;
  ApplyScreenLayout(p);
  char* labels = p.settings.LabelChars;
  for (char* c = labels; *c; ++c)
    if (*c >= 'a' && *c <= 'z') *c = static_cast<char>(*c - 0x20);
  // The last index, not the count: "abc" becomes "ABC" and gives 2.
  p.code.labelLimit = static_cast<int>(std::strlen(labels)) - 1;
  p.console.SetMouseReporting(s.Mouse != 'N');
}

void ApplyScreenLayout(Program& p) {
  const Settings& s = p.settings;
  Screen& sc = p.screen;
  sc.keyNumberShift = s.PositionBar == 'L' ? 0 : 1;
  // On 80 columns 'L' leaves the view columns 1 to 79, 'P' 0 to 79, other styles 0 to 78.
  sc.viewWidth = s.PositionBar == 'P' ? sc.geo.screenCols : sc.geo.screenCols - 1;
  sc.viewLeft = s.PositionBar == 'L' ? 1 : 0;
}

void SettingsOnFileEvent(Program& p, FileEvent event) {
  if (event == FileEvent::Opened) ApplyFileSettings(p);
}

void ApplyFileSettings(Program& p) {
  const Settings& s = p.settings;
  uint32_t count = p.rb.count;
  const uint8_t* d = p.rb.data.data();
  // An empty buffer does not count as text, and a single byte below 8 rules it out.
  bool textLike = count > 0;
  for (uint32_t i = 0; textLike && i < std::min<uint32_t>(5120, count); ++i)
    if (d[i] < 8) textLike = false;
  TextViewState& t = p.text;
  int viewWidth = p.screen.viewWidth;
  if (s.Wrap == 'N')
    t.TextLineWidth = MaxTextLineWidth;
  else if (s.Wrap == 'Y')
    t.TextLineWidth = viewWidth;
  else
    t.TextLineWidth = textLike ? MaxTextLineWidth : viewWidth;
  if (s.Tabs == 'A')
    t.TextTabs = textLike ? 'Y' : 'N';
  else
    t.TextTabs = s.Tabs;
  t.TextWrap = t.TextLineWidth == MaxTextLineWidth ? 'N' : 'Y';
  RefreshBookmarkMarks(p);
  int index = 0;
  if (s.LineFeed == 'A') {
    // A CR needs the byte after it to tell CR from CR/LF; an LF does not, so
    // an LF that is the last byte looked at still counts (a one-line file).
    uint32_t n = std::min<uint32_t>(296, count);
    // The first terminator met decides: 0 for CR/LF, 1 for CR, 2 for LF; with none found the index
    // stays 0.
    for (uint32_t i = 0; i < n; ++i) {
      if (d[i] == 0x0D) {
        if (i + 1 == n) break;
        index = d[i + 1] == 0x0A ? 0 : 1;
        break;
      }
      if (d[i] == 0x0A) {
        index = 2;
        break;
      }
    }
  } else {
    index = s.LineFeed;
  }
  SetLineTerminator(p, index);
}

}  // namespace zarn
