// The key table of the whole-program fuzz targets: one input byte stands for
// one entry, a key or a short run of keys. Together the entries reach every
// view key, every editor key, the dialogs (with short file names, offsets,
// assembler and crypt lines, search and replacement bytes), the Ctrl key
// bar and resizes of the console, including one too small for the program.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/keys.h"

namespace zarn::fuzz {

// One event of the console's script.
struct ScriptEvent {
  enum Kind : uint8_t { Key, Shift, Resize } kind = Key;
  int16_t code = 0;  // the key, or the shift state
  int16_t rows = 0, cols = 0;
};

using ScriptEntry = std::vector<ScriptEvent>;

// The viewed file's name, relative to the private directory the targets
// work in.
inline constexpr const char ViewedName[] = "v";

inline const std::vector<ScriptEntry>& KeyTable() {
  static const std::vector<ScriptEntry> table = [] {
    std::vector<ScriptEntry> t;
    auto key = [&](KeyCode k) { t.push_back({ScriptEvent{ScriptEvent::Key, k}}); };
    auto text = [&](const std::string& s) {
      ScriptEntry e;
      for (unsigned char c : s) e.push_back(ScriptEvent{ScriptEvent::Key, static_cast<int16_t>(c == '\n' ? KeyEnter : c)});
      t.push_back(e);
    };
    // The views' keys, and the editors' and dialogs' keys among them.
    for (int n = 1; n <= 10; ++n) key(KeyF(n));
    for (int n = 1; n <= 10; ++n) key(KeyCtrlF(n));
    for (KeyCode k : {KeyEnter, KeyEsc, KeyShiftF(7), KeyCtrlEnter, KeyAltH, KeyAltP, KeyAltX, KeyUp, KeyDown,
                      KeyLeft, KeyRight, KeyPgUp, KeyPgDn, KeyHome, KeyEnd, KeyCtrlHome, KeyCtrlEnd, KeyCtrlPgUp,
                      KeyCtrlPgDn, KeyCtrlLeft, KeyCtrlRight, KeyIns, KeyDel, KeyTab, KeyShiftTab, KeyBackspace,
                      KeyAltDigit(1), KeyAltDigit(2), KeyAlt0, KeyAltMinus})
      key(k);
    // Characters: block marks, bookmarks, crypt lines, hex digits, answers
    // (Yes, No, All, Create), bits, and bytes for the character column.
    for (char c : {'*', '[', ']', '+', '-', '0', '1', '9', 'A', 'a', 'c', 'F', 'Y', 'N', 'y', 'C', 'j', 'Z', ' '})
      key(static_cast<KeyCode>(c));
    key(static_cast<KeyCode>(0xA5));
    key(static_cast<KeyCode>(0xB7));
    // The Ctrl key bar shown and hidden.
    t.push_back({ScriptEvent{ScriptEvent::Shift, static_cast<int16_t>(ShiftCtrl)}});
    t.push_back({ScriptEvent{ScriptEvent::Shift, 0}});
    // The console's size: the usual one, the smallest, a large one, one too
    // small for the program, and one in between.
    for (auto [r, c] : {std::pair{25, 80}, {21, 80}, {50, 132}, {20, 79}, {30, 100}})
      t.push_back({ScriptEvent{ScriptEvent::Resize, 0, static_cast<int16_t>(r), static_cast<int16_t>(c)}});
    // File names for the block, state, crypt and dump dialogs; the viewed
    // file's own name.
    for (const char* name : {"b\n", "s\n", "k\n", "d\n", "v\n"}) text(name);
    // Offsets for Goto and the block dialogs (FFFFFFFF: at the end).
    for (const char* offset : {"0\n", "1F\n", "100\n", "FFFFFFFF\n"}) text(offset);
    // Assembler lines (one a pattern search), crypt lines.
    for (const char* line : {"nop\n", "mov ax,1\n", "int 21\n", "jmp 20\n", "mov ?,1\n", "xor ax,0a5\n",
                             "add ax,1\n", "rol ax,3\n"})
      text(line);
    // Search and replacement text.
    text("ab");
    text("\xA5\xA6\xA7");
    return t;
  }();
  return table;
}

}  // namespace zarn::fuzz
