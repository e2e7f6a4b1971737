// Keyboard state, key bar label sets, the window stack and the help text.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/keys.h"

namespace zarn {

constexpr int KeyStackSize = 64;

struct KeyStack {
  KeyCode codes[KeyStackSize] = {};
  int count = 0;
  void Clear() { count = 0; }
};

// Ten function-key labels of six characters and their lit flags.
struct LabelSet {
  char text[61] = {};
  uint8_t lit[10] = {};
  bool hasFlags = true;

  LabelSet() = default;
  // `labels`: 60 characters; `litMask`: bit i lights label F(i+1).
  LabelSet(const char* labels, unsigned litMask, bool flags = true) : hasFlags(flags) {
    std::memset(text, ' ', 60);
    size_t n = std::strlen(labels);
    std::memcpy(text, labels, n < 60 ? n : 60);
    for (int i = 0; i < 10; ++i) lit[i] = (litMask >> i) & 1;
  }
  void SetLabel(int key, const char* six) { std::memcpy(text + (key - 1) * 6, six, 6); }
  void SetLit(int key, bool on) { lit[key - 1] = on ? 1 : 0; }
};

// The last mouse event the program took, with the modifiers held.
struct MouseState {
  MouseReport last;
  uint16_t shift = 0;
};

constexpr unsigned AllLit = 0x3FF;
// A bar of 60 spaces without flags.
inline LabelSet EmptyLabels() { return LabelSet("", 0, false); }

struct WindowRecord {
  int top = 0, left = 0;  // screen position of the window's top-left cell
  int width = 0, height = 0;
  std::vector<Cell> saved;  // right shadow, bottom shadow, then the window cells
};

constexpr int MaxWindows = 4;

// Whether the help file was loaded, or why it could not be.
enum class HelpStatus : int8_t {
  NoEndMarker = -5,   // no "[End]" line
  Invalid = -4,       // no signature
  NotAvailable = -3,  // missing, not a regular file, or unreadable
  NoMemory = -2,
  TooLong = -1,       // larger than MaxHelpFileSize
  NotLoaded = 0,      // not tried yet
  Loaded = 1,
};

struct HelpState {
  HelpStatus status = HelpStatus::NotLoaded;
  std::string text;
  std::vector<size_t> lineStarts;  // start of every line before the end marker
};

}  // namespace zarn
