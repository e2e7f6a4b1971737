// The one-line input field.
#pragma once

#include <string>

namespace zarn {

struct ConsoleContext;

// Edits `text` in place in a field of `maxLength` cells at (row, col).
// `allowed`: the characters that may be typed, or nullptr for any.
// True after Enter, false after Esc; the text holds the edit in both cases.
bool StringEdit(ConsoleContext& p, int row, int col, std::string& text, int maxLength, const char* allowed,
               uint8_t editAttr, uint8_t doneAttr);

// A one-row window with a title around a 62-cell field.
bool PromptString(ConsoleContext& p, const std::string& title, std::string& text);

// The same for a file name, held as the file system knows it: the field
// shows it in the screen's code page and scrolls over a name longer than its
// `width` cells; the name comes back byte for byte where it was not edited,
// and typed characters in the terminal's encoding (platform/file_name.h).
bool StringEditName(ConsoleContext& p, int row, int col, std::string& name, int width, uint8_t editAttr,
                   uint8_t doneAttr);
bool PromptName(ConsoleContext& p, const std::string& title, std::string& name);

}  // namespace zarn
