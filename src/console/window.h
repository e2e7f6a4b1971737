// Framed windows with a drop shadow, message boxes, questions, the
// Processing notice, the rate-limited beep and pick lists.
#pragma once

#include <string>
#include <vector>

#include "console/colour_table.h"
#include "platform/keys.h"

namespace zarn {

struct ConsoleContext;

// A window image: H = h + 4 rows by W = w + 8 columns of characters.
struct WindowImage {
  int h = 0, w = 0;
  std::vector<uint8_t> chars;  // H * W
  int H() const { return h + 4; }
  int W() const { return w + 8; }
};

WindowImage BuildWindowImage(int h, int w, const std::string& title, char titleAlign,
                             const std::string& bottom, char bottomAlign,
                             const std::vector<std::string>& lines, char lineAlign);
void OpenWindow(ConsoleContext& p, const WindowImage& image, uint8_t attr, int verticalOffset = 0);
void CloseWindow(ConsoleContext& p);
void DropWindow(ConsoleContext& p);

// The title of every error box: the short product name between middle dots.
extern const char BoxTitle[];

// Shows one line and waits for a key; returns the key masked with 0x5F.
int MessageBox(ConsoleContext& p, const std::string& text, const std::string& title,
               const std::string& bottom, int verticalOffset = 0);
int ErrorBox(ConsoleContext& p, const std::string& text);
int ErrorBox2(ConsoleContext& p, const std::string& text1, const std::string& text2);
int AskYesNo(ConsoleContext& p, const std::string& text);
void ShowProcessing(ConsoleContext& p, const char* text = nullptr);
void HideProcessing(ConsoleContext& p);
void Beep(ConsoleContext& p);

// Returns the item index for Enter, the function-key index 0-9 for F1-F10 when
// enabled, -1 for Esc. `top` and `current` are kept by the caller.
int PickList(ConsoleContext& p, const std::vector<std::string>& items, int h, int w, int& top,
             int& current, const std::string& title, const std::string& bottom, bool functionKeys,
             Colour window, Colour item, Colour selected);
int SimplePickList(ConsoleContext& p, const std::vector<std::string>& items, int& current,
                   const std::string& title, const std::string& bottom);
int PickNavigate(KeyCode key, int& top, int current, int count, int h);

}  // namespace zarn
