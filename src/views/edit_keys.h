// The keys the Hex and Code view editors share: information, the crypt
// editor, Update, truncation at the cursor, Esc and help.
#pragma once

#include <cstdint>

#include "file/edit_session.h"
#include "platform/keys.h"
#include "program/command_table.h"

namespace zarn {

struct Program;

enum class EditKey : uint8_t {
  NotShared,  // a key of the editor's own
  Done,       // handled; the session goes on
  Update,     // the editor writes its changes back now
  Leave,      // Esc: the session ends without writing
};

// `current`: the file offset under the cursor; `helpSection`: the editor's help.
EditKey HandleSharedEditKey(Program& p, KeyCode key, uint32_t current, const char* helpSection);

// Adds the labels of the shared editor keys (Info, SetCry, Update, Trunc).
KeyBarBuilder& AddSharedEditLabels(KeyBarBuilder& bars);

// An editor's key bar: the shared editor keys' labels, then those of its own
// table; `blanks` says whether unlabelled slots are lit.
template <class Table>
KeyBarBuilder EditorKeyBars(const Program& p, BlankSlots blanks, const Table& table) {
  KeyBarBuilder bars(p, blanks);
  AddSharedEditLabels(bars).AddTable(table);
  return bars;
}

// Runs `key` on `editor` (with current(), Update() and result) when it is a
// shared key; false for a key of the editor's own.
template <class Editor>
bool RunSharedEditKey(Program& p, KeyCode key, Editor& editor, const char* helpSection) {
  switch (HandleSharedEditKey(p, key, editor.current(), helpSection)) {
    case EditKey::NotShared: return false;
    case EditKey::Update: editor.Update(); break;
    case EditKey::Leave: editor.result = EditEnd::Left; break;
    case EditKey::Done: break;
  }
  return true;
}

}  // namespace zarn
