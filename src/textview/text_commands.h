// The Text view's own keys: wrapping, the line terminator, tabs, search and
// replace, and clicks. Movement is apart (text_view.cpp).
#pragma once

#include <cstdint>

#include "views/shared_keys.h"

namespace zarn {

struct Program;

// What the Text view does before it reads the next key.
enum class TextRedraw : uint8_t {
  None,        // nothing: a window put the screen back as it was
  WindowOnly,  // moves the read window to the screen's top; a pushed key draws
  RowsOnly,    // draws the formatted rows again without formatting them (a sideways shift)
  Full,        // both
};

using TextCommand = Command<TextRedraw (*)(Program& p, KeyCode key)>;

// The entry for `key` among the Text view's own keys, or nullptr.
const TextCommand* FindTextCommand(KeyCode key);
// The view's plain and Ctrl key bars as the program's state has them now.
KeyBarBuilder TextKeyBars(const Program& p);

}  // namespace zarn
