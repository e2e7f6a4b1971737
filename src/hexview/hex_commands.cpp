/*
 * Maps the Hex view's own keys to handlers through one table, which serves both the key lookup and
 * the key bars. A handler works on the shared Program and returns HexStay or the mode to run next;
 * only the header key can return a mode. The search and replace handlers leave their result in
 * p.search.FoundPending, and HexView moves the cursor to a hit on its next pass.
 */
#include "hexview/hex_commands.h"

#include "exeheader/header_view.h"
#include "exeheader/image_place.h"
#include "hexview/block.h"
#include "hexview/hex_edit.h"
#include "hexview/hex_mouse.h"
#include "navigation/base_dialog.h"
#include "navigation/goto.h"
#include "program/address_display.h"
#include "program/program.h"
#include "search/replace.h"
#include "search/search.h"

namespace zarn {

namespace {

uint32_t Down16(uint32_t v) { return v & ~15u; }

constexpr KeyLabel BlockLabel(const char* text) { return {text, nullptr, LitWhen::BlockMarked}; }

// Runs `f` and goes on in the view.
template <auto f>
int Run(Program& p, KeyCode) {
  // The result of `f` is dropped, so a click on no byte, for example, simply goes on in the view.
  f(p);
  return HexStay;
}

int GotoKey(Program& p, KeyCode) {
  // The screen starts on a 16-byte row: offset 0x1237 puts 0x1230 at the top.
  if (GotoOffset(p)) p.pos.screenTop = Down16(p.pos.current);
  return HexStay;
}

int SearchKey(Program& p, KeyCode) {
  p.search.FoundPending = Search(p, p.pos.current, p.pos.current);
  return HexStay;
}

int HeaderKey(Program& p, KeyCode) {
  // 0xFFFFFFFF leaves the screen's top alone; the code request is taken in either case.
  if (HeaderView(p, p.pos.current) != 0xFFFFFFFF) p.pos.screenTop = Down16(p.pos.current);
  return TakeCodeRequest(p) ? ModeCode : HexStay;
}

int ReplaceKey(Program& p, KeyCode) {
  const uint32_t top = p.pos.screenTop;
  // The range handed over starts at the screen's first byte, not at the cursor.
  p.search.FoundPending = Replace(p, top, ScreenAreaEnd(top, p.screen.geo.PageBytes));
  return HexStay;
}

int NextSearchKey(Program& p, KeyCode) {
  p.search.FoundPending = NextSearch(p, true);
  return HexStay;
}

int BlockEnd(Program& p, KeyCode key) {
  if (GotoBlockEnd(p, key)) p.pos.screenTop = Down16(p.pos.current);
  return HexStay;
}

constexpr HexCommand HexCommands[] = {
    {KeyF(2), Run<PutBlock>, BlockLabel("PutBlk")},
    {KeyF(3), Run<HexEdit>, {"Edit"}},
    {KeyF(5), GotoKey, {"Goto"}},
    {KeyF(7), SearchKey, {"Search"}},
    {KeyF(8), HeaderKey, {"Header"}},
    {KeyCtrlF(2), Run<GetBlock>, BlockLabel("GetBlk")},
    {KeyCtrlF(3), ReplaceKey, {"Replac"}},
    {KeyCtrlF(5), Run<BaseDialog>, {"Base"}},
    {KeyCtrlF(7), NextSearchKey, {"NextSr"}},
    {KeyShiftF(7), NextSearchKey},
    {KeyCtrlEnter, NextSearchKey},
    {KeyAltLetter('A'), Run<ToggleAddresses>},
    {KEY_MOUSE, Run<HexViewClick>},
    {'*', Run<MarkStep>},
    {'[', BlockEnd},
    {']', BlockEnd},
};

}  // namespace

const HexCommand* FindHexCommand(KeyCode key) { return FindCommand(HexCommands, key); }

KeyBarBuilder HexKeyBars(const Program& p) { return ViewKeyBars(p, HexCommands); }

}  // namespace zarn
