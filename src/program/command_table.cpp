/*
 * Turns command labels into the plain and Ctrl key bars, asking the program's state for texts and
 * lighting. Labels without a text, or on keys outside F1-F10 and Ctrl-F1 to Ctrl-F10, leave both
 * bars unchanged.
 */
#include "program/command_table.h"

#include <algorithm>
#include <cstring>

#include "program/program.h"

namespace zarn {

bool LabelLit(const Program& p, LitWhen when) {
  switch (when) {
    case LitWhen::Always: return true;
    case LitWhen::BlockMarked: return p.block.state == BlockState::Marked;
    case LitWhen::SeveralFiles: return p.fileList.names.size() > 1;
  }
  return true;
}

KeyBarBuilder::KeyBarBuilder(const Program& p, BlankSlots blanks)
    : p_(p), plain_("", blanks == BlankSlots::Lit ? AllLit : 0), ctrl_("", blanks == BlankSlots::Lit ? AllLit : 0) {}

KeyBarBuilder& KeyBarBuilder::Add(KeyCode key, const KeyLabel& label) {
  const char* text = label.textOf ? label.textOf(p_) : label.text;
  if (text == nullptr) return *this;
  LabelSet* bar = nullptr;
  int n = 0;
  for (int i = 1; i <= 10 && !bar; ++i) {
    if (key == KeyF(i)) bar = &plain_, n = i;
    if (key == KeyCtrlF(i)) bar = &ctrl_, n = i;
  }
  if (!bar) return *this;
  char six[6];
  // Shorter texts are padded with spaces and longer ones cut to six characters; no terminating NUL
  // is stored.
  std::memset(six, ' ', sizeof six);
  std::memcpy(six, text, std::min<size_t>(std::strlen(text), sizeof six));
  bar->SetLabel(n, six);
  bar->SetLit(n, LabelLit(p_, label.lit));
  return *this;
}

}  // namespace zarn
