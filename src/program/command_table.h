// Command tables: one entry per key a view or editor handles, holding the
// key, what it runs and, for a function key, its key-bar label and when the
// label is lit. The key bars are built from the tables and the program's
// state each time they are drawn, so adding a key is one table entry.
#pragma once

#include <cstdint>

#include "console/console_state.h"
#include "platform/keys.h"

namespace zarn {

struct Program;

// When a label is lit.
enum class LitWhen : uint8_t {
  Always,
  BlockMarked,   // a block is marked (both ends set)
  SeveralFiles,  // more than one file was named: the file-list keys
};

// The key-bar label of a function key (F1-F10 in the plain bar, Ctrl-F1 to
// Ctrl-F10 in the Ctrl bar); any other key has none.
struct KeyLabel {
  const char* text = nullptr;                       // six characters; nullptr: no label
  const char* (*textOf)(const Program&) = nullptr;  // a text that follows the program's state
  LitWhen lit = LitWhen::Always;
};

template <class Run>
struct Command {
  KeyCode key;
  Run run;
  KeyLabel label = {};
};

// The entry for `key`, or nullptr.
template <class Run, size_t N>
const Command<Run>* FindCommand(const Command<Run> (&table)[N], KeyCode key) {
  for (const Command<Run>& c : table)
    if (c.key == key) return &c;
  return nullptr;
}

// Whether a function-key slot without a label is drawn lit.
enum class BlankSlots : uint8_t { Lit, Dark };

// Builds the plain and Ctrl bars from labels added one by one; a later label
// for the same slot replaces an earlier one.
class KeyBarBuilder {
 public:
  KeyBarBuilder(const Program& p, BlankSlots blanks);
  KeyBarBuilder& Add(KeyCode key, const KeyLabel& label);
  template <class Table>
  KeyBarBuilder& AddTable(const Table& table) {
    for (const auto& c : table) Add(c.key, c.label);
    return *this;
  }
  const LabelSet& plain() const { return plain_; }
  const LabelSet& ctrl() const { return ctrl_; }

 private:
  const Program& p_;
  LabelSet plain_, ctrl_;
};

// Whether a label with this rule is lit now.
bool LabelLit(const Program& p, LitWhen when);

}  // namespace zarn
