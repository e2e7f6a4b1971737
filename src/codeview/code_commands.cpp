#include "codeview/code_commands.h"

#include <algorithm>

#include "codeview/code_edit.h"
#include "codeview/code_mode.h"
#include "codeview/code_mouse.h"
#include "codeview/code_view.h"
#include "console/keyboard.h"
#include "console/window.h"
#include "exeheader/header_view.h"
#include "exeheader/image_place.h"
#include "exeheader/symbol_view.h"
#include "file/opened_file.h"
#include "hexview/block.h"
#include "navigation/base_dialog.h"
#include "navigation/goto.h"
#include "program/address_display.h"
#include "program/program.h"
#include "search/replace.h"
#include "search/search.h"

namespace zarn {

namespace {

constexpr KeyLabel BlockLabel(const char* text) { return {text, nullptr, LitWhen::BlockMarked}; }

template <auto f>
void Run(Program& p, KeyCode) {
  f(p);
}

void Edit(Program& p, KeyCode) {
  CodeEdit(p);
  RefreshCode(p);
}

void GotoKey(Program& p, KeyCode) {
  if (GotoOffset(p)) p.pos.screenTop = p.pos.current;
}

// Refer: the instructions that reach the cursor's offset, from the code's start.
void Refer(Program& p, KeyCode) {
  p.code.ReferenceTarget = p.pos.current;
  p.search.FoundPending = ScanInstructions(p, p.headerParagraphs * 16u, nullptr);
}

void NextReference(Program& p, KeyCode) {
  const CodeViewState& c = p.code;
  if (c.ReferenceTarget == 0xFFFFFFFF) {
    ErrorBox(p, "Target not selected");
    p.search.FoundPending = SearchResult::NoHit;
  } else {
    p.search.FoundPending = ScanInstructions(p, c.ReferenceFound + 1, nullptr);
  }
}

void SearchKey(Program& p, KeyCode) {
  p.search.FoundPending = Search(p, p.pos.current, p.pos.current);
  p.code.PatternSearchLast = false;
}

void PatternSearch(Program& p, KeyCode) {
  CodeViewState& c = p.code;
  p.search.FoundPending = ScanInstructions(p, p.pos.current, c.InstructionPattern);
  c.PatternSearchLast = true;
}

// The next hit of the last search: the byte search or the instruction pattern.
void NextHit(Program& p, KeyCode) {
  CodeViewState& c = p.code;
  SearchResult& found = p.search.FoundPending;
  if (!c.PatternSearchLast) {
    found = NextSearch(p, true);
  } else if (c.PatternFound == 0xFFFFFFFF) {
    found = SearchResult::NothingDone;
  } else {
    // After a match that reaches past the last 32-bit offset there is nothing
    // more to scan, rather than the file again from its start.
    const uint64_t after = uint64_t{c.PatternFound} + c.PatternFoundLength;
    found = ScanInstructions(p, static_cast<uint32_t>(std::min<uint64_t>(after, MaxFileSize)), c.InstructionPattern);
  }
}

void Header(Program& p, KeyCode) {
  if (HeaderView(p, p.pos.current) != 0xFFFFFFFF) p.pos.screenTop = p.pos.current;
  TakeCodeRequest(p);
}

// Ctrl-F1 swaps 16- and 32-bit code, Alt-F1 enters or leaves 64-bit code.
void CodeWidth(Program& p, KeyCode key) {
  if (key == KeyAltF(1))
    ToggleLongMode(p.decoder);
  else
    SwapCodeWidth(p.decoder);
  RefreshCode(p);
  p.decoder.firstByte = 0;
}

void ReplaceKey(Program& p, KeyCode) {
  // Replace ends a run that replaced or was stopped with Found or
  // ReplaceEnded, both meaning "show FoundOffset"; here ReplaceEnded
  // would name the last pattern match instead, so any hit goes to FoundOffset.
  const uint32_t top = p.pos.screenTop;
  SearchResult replaced = Replace(p, top, ScreenAreaEnd(top, p.screen.geo.CodeScreenBytes));
  p.search.FoundPending = IsHit(replaced) ? SearchResult::Found : replaced;
}

void Symbols(Program& p, KeyCode) {
  if (SymbolPickList(p) != NoPlace) p.pos.screenTop = p.pos.current;
}

void BlockEnd(Program& p, KeyCode key) {
  if (GotoBlockEnd(p, key)) p.pos.screenTop = p.pos.current;
}

void Click(Program& p, KeyCode) {
  if (KeyCode label = CodeViewClick(p)) PushKey(p, label);
}

constexpr CodeCommand CodeCommands[] = {
    {KeyF(2), Run<PutBlock>, BlockLabel("PutBlk")},
    {KeyF(3), Edit, {"Edit"}},
    {KeyF(5), GotoKey, {"Goto"}},
    {KeyF(6), Refer, {"Refer"}},
    {KeyF(7), SearchKey, {"Search"}},
    {KeyF(8), Header, {"Header"}},
    {KeyCtrlF(1), CodeWidth, {"16/32"}},
    {KeyAltF(1), CodeWidth},
    {KeyCtrlF(2), Run<GetBlock>, BlockLabel("GetBlk")},
    {KeyCtrlF(3), ReplaceKey, {"Replac"}},
    {KeyCtrlF(5), Run<BaseDialog>, {"Base"}},
    {KeyCtrlF(6), NextReference, {"NextRf"}},
    {KeyCtrlF(7), NextHit, {"NextSr"}},
    {KeyShiftF(7), NextHit},
    {KeyCtrlEnter, NextHit},
    {KeyAltLetter('A'), Run<ToggleAddresses>},
    {KeyAltLetter('S'), Symbols},
    {KEY_MOUSE, Click},
    {KEY_FIND_PATTERN, PatternSearch},
    {'*', Run<MarkStep>},
    {'[', BlockEnd},
    {']', BlockEnd},
};

}  // namespace

const CodeCommand* FindCodeCommand(KeyCode key) { return FindCommand(CodeCommands, key); }

KeyBarBuilder CodeKeyBars(const Program& p) { return ViewKeyBars(p, CodeCommands); }

}  // namespace zarn
