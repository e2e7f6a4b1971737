/*
 * Binds the Text view's command keys to their actions. One table holds key, handler and key bar
 * label, and both the key lookup and the key bars read it, so an entry changes both together.
 * Handlers update the text state or move the top of the screen, then return how much the view must
 * redraw.
 */
#include "textview/text_commands.h"

#include "file/opened_file.h"
#include "program/program.h"
#include "search/replace.h"
#include "search/search.h"
#include "textview/text_mouse.h"
#include "textview/text_view.h"

namespace zarn {

namespace {

// The label names what the key will do next, not the present state.
const char* WrapLabel(const Program& p) { return p.text.TextWrap == 'Y' ? "Unwrap" : "Wrap"; }
const char* TabLabel(const Program& p) { return p.text.TextTabs == 'N' ? "Tab On" : "TabOff"; }

// Flag and line width must change together, since ResizeScreen relies on the flag to know when the
// width follows the screen. The shift goes back to 0 because a wrapped line has no columns beyond
// the view.
TextRedraw ToggleWrap(Program& p, KeyCode) {
  TextViewState& t = p.text;
  t.HorizontalShift = 0;
  if (t.TextWrap == 'Y') {
    t.TextWrap = 'N';
    t.TextLineWidth = MaxTextLineWidth;
  } else {
    t.TextWrap = 'Y';
    t.TextLineWidth = p.screen.viewWidth;
  }
  return TextRedraw::Full;
}

TextRedraw ToggleTabs(Program& p, KeyCode) {
  p.text.TextTabs = p.text.TextTabs == 'Y' ? 'N' : 'Y';
  return TextRedraw::Full;
}

TextRedraw ChooseTerminator(Program& p, KeyCode) {
  PickTerminator(p);
  return TextRedraw::Full;
}

// The last byte shown: the end of the area Search and Replace start in.
uint32_t ScreenLast(const Program& p) { return p.pos.screenEnd ? p.pos.screenEnd - 1 : 0; }

TextRedraw SearchKey(Program& p, KeyCode) {
  p.search.FoundPending = Search(p, p.pos.screenTop, ScreenLast(p));
  if (!IsHit(p.search.FoundPending)) return TextRedraw::None;
  p.pos.screenTop = TextLineStart(p, p.search.FoundOffset);
  return TextRedraw::Full;
}

// Redraws in full even without a hit, unlike SearchKey, but moves the top only for a hit.
TextRedraw ReplaceKey(Program& p, KeyCode) {
  p.search.FoundPending = Replace(p, p.pos.screenTop, ScreenLast(p));
  if (IsHit(p.search.FoundPending)) p.pos.screenTop = TextLineStart(p, p.search.FoundOffset);
  return TextRedraw::Full;
}

TextRedraw NextSearchKey(Program& p, KeyCode) {
  p.search.FoundPending = NextSearch(p, true);
  if (!IsHit(p.search.FoundPending)) return TextRedraw::None;
  // The hit can lie far from the bytes now held, so it is brought into the buffer before its line
  // start is looked for.
  EnsureInBuffer(p, p.search.FoundOffset, TextSpan(p));
  p.pos.screenTop = TextLineStart(p, p.search.FoundOffset);
  return TextRedraw::Full;
}

TextRedraw Click(Program& p, KeyCode) {
  TextViewClick(p);
  return TextRedraw::None;
}

// An entry with a null text takes its label from the function, so it follows the state.
// NextSearchKey has three keys, but only the first carries a label.
constexpr TextCommand TextCommands[] = {
    {KeyF(2), ToggleWrap, {nullptr, WrapLabel}},
    {KeyF(6), ChooseTerminator, {"LnFeed"}},
    {KeyF(7), SearchKey, {"Search"}},
    {KeyCtrlF(3), ReplaceKey, {"Replac"}},
    {KeyCtrlF(6), ToggleTabs, {nullptr, TabLabel}},
    {KeyCtrlF(7), NextSearchKey, {"NextSr"}},
    {KeyShiftF(7), NextSearchKey},
    {KeyCtrlEnter, NextSearchKey},
    {KEY_MOUSE, Click},
};

}  // namespace

const TextCommand* FindTextCommand(KeyCode key) { return FindCommand(TextCommands, key); }

KeyBarBuilder TextKeyBars(const Program& p) { return ViewKeyBars(p, TextCommands); }

}  // namespace zarn
