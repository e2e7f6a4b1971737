// The one-line input field.
#pragma once

#include <string>

namespace zarn {

struct Program;

// Edits `text` in place in a field of `maxLength` cells at (row, col).
// `allowed`: the characters that may be typed, or nullptr for any.
// Returns 1 after Enter, 0 after Esc; the text holds the edit in both cases.
int StringEdit(Program& p, int row, int col, std::string& text, int maxLength, const char* allowed,
               uint8_t editAttr, uint8_t doneAttr);

// A one-row window with a title around a 62-cell field.
int PromptString(Program& p, const std::string& title, std::string& text);

}  // namespace zarn
