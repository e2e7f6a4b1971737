// The keys every view handles the same way: information, mode menu, the file
// list, quitting, re-reading, saved state, help, screen dump, resize and Enter
// for the next view. The views try them before their own keys.
#pragma once

#include <cstdint>

#include "platform/keys.h"
#include "program/command_table.h"

namespace zarn {

struct Program;

enum class SharedKey : uint8_t {
  NotShared,   // a key of the view's own: the view handles it
  Redraw,      // done; the view draws its screen again
  ScreenKept,  // done in a window that put the screen back as it was
  Leave,       // the view ends; `leaveFor` is the mode that runs next (ModeQuit: none)
};

struct SharedKeyResult {
  SharedKey outcome = SharedKey::NotShared;
  int leaveFor = 0;
};

// Runs `key` when it is one of the shared keys of the view running in `mode`.
SharedKeyResult HandleSharedViewKey(Program& p, KeyCode key, uint8_t mode);

// Adds the labels of the shared keys (Info, Mode, Files, Quit, ReRead,
// PrvFil, NxtFil, SavSta).
KeyBarBuilder& AddSharedLabels(KeyBarBuilder& bars);

// A view's key bars: the shared keys' labels, then those of the view's own
// table; unlabelled slots are lit.
template <class Table>
KeyBarBuilder ViewKeyBars(const Program& p, const Table& table) {
  KeyBarBuilder bars(p, BlankSlots::Lit);
  AddSharedLabels(bars).AddTable(table);
  return bars;
}

}  // namespace zarn
