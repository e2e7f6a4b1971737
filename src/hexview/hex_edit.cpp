/*
 * Runs an editing session on the bytes of one Hex screen. HexEdit opens the session, then draws,
 * reads a key and passes it to HexEditor until the result is no longer Running. Changes go into
 * p.edit.buffer, whose entry 0 is the byte at p.pos.screenTop, and reach the file only through
 * WriteBack. Typing past the end raises p.file.length at once, so the drawing code shows the
 * appended bytes before they are written.
 */
#include "hexview/hex_edit.h"

#include <algorithm>

#include "console/help.h"
#include "console/keyboard.h"
#include "console/text_util.h"
#include "console/window.h"
#include "crypt/crypt.h"
#include "file/edit_session.h"
#include "file/opened_file.h"
#include "hexview/bits_edit.h"
#include "hexview/hex_mouse.h"
#include "hexview/hex_view.h"
#include "program/program.h"
#include "program/status_line.h"
#include "views/edit_keys.h"

namespace zarn {

namespace {

struct HexEditor {
  Program& p;
  // Counts from the screen's top. HexEdit brings it back below the page size after each key, so
  // the next key finds it inside the screen.
  uint32_t index = 0;
  bool charColumn = false;
  bool lowNibble = false;
  // The bytes of this screen that exist, appended ones included; index == count is the position
  // where the next byte is appended.
  uint32_t count = 0;
  EditEnd result = EditEnd::Running;

  uint32_t page() const { return p.screen.geo.PageBytes; }
  uint32_t current() const { return p.pos.screenTop + index; }
  uint8_t& at(uint32_t i) { return p.edit.buffer[i]; }

  void RestoreByte(uint32_t i) { at(i) = *BufferPointer(p, p.pos.screenTop + i); }

  void RemoveLastAppended() {
    // The caller must have index on the last byte, count - 1. The zero clears what was typed,
    // since a first hex digit typed here later keeps the low half it finds.
    at(index) = 0;
    --count;
    --p.file.length;
    p.file.lastOffset = p.file.length ? p.file.length - 1 : 0;
  }

  void PlaceCursor() {
    int row = static_cast<int>(index / 16) + 1;
    // Index 18 is row 2, column 19 for its first digit, 20 for its second and 64 for its
    // character.
    int col = charColumn ? 62 + static_cast<int>(index % 16)
                         : 13 + 3 * static_cast<int>(index % 16) + (lowNibble ? 1 : 0);
    p.screen.SetCursor(row, col);
  }

  void Typed(uint32_t before) {
    // `before` is the offset of the byte just written, taken before the cursor moved on.
    if (before >= p.file.length) {
      p.file.length = before + 1;
      p.file.lastOffset = before;
    }
    // After a first digit the cursor is still on the byte, so it counts one more. With count 5, a
    // first digit at index 5 gives 6; the second moves index to 6 and count stays 6.
    count = std::max(count, index + (lowNibble ? 1u : 0u));
  }

  void Undo() {
    // Below savedLength there is a byte to bring back, and stepping on lets repeated presses
    // restore a run. Beyond it only the last appended byte can go, as removing an inner one would
    // leave a gap.
    if (current() < p.edit.savedLength) {
      RestoreByte(index);
      ++index;
    } else if (index + 1 == count) {
      RemoveLastAppended();
      lowNibble = false;
    }
  }

  // F4, F5, F6: the bits of the byte, word or dword at the cursor.
  void Bits(KeyCode key) {
    // F4, F5 and F6 become 0, 1 and 2, which needs their key codes to be consecutive. The return
    // value is how far the cursor moves on.
    index += static_cast<uint32_t>(BitsEdit(p, p.edit.buffer.data(), key - KeyF(4), index, count));
  }

  void Crypt() {
    int step = CryptRun(p, p.edit.buffer.data(), index, count);
    // The step is signed, so it can also move the cursor back: index 5 and step -2 give 3.
    index = static_cast<uint32_t>(static_cast<int64_t>(index) + step);
  }

  void SwitchColumn() {
    charColumn = !charColumn;
    lowNibble = false;
  }

  // Moves the cursor; false when `key` is not a movement key.
  bool Move(KeyCode key) {
    switch (key) {
      case KeyLeft:
        if (charColumn) {
          if (index > 0) --index;
        } else if (lowNibble) {
          lowNibble = false;
        } else if (index > 0) {
          --index;
          lowNibble = true;
        }
        return true;
      case KeyRight:
        // The end-of-file position has no second digit to go to, so the cursor stops there.
        if (current() >= p.file.length) return true;
        if (charColumn) {
          if (index + 1 < page()) ++index;
        } else if (!lowNibble) {
          lowNibble = true;
        } else if (index + 1 < page()) {
          ++index;
          lowNibble = false;
        }
        return true;
      case KeyUp:
        if (index >= 16) index -= 16;
        return true;
      case KeyDown:
        // Only an existing byte is a target: with count 20, index 3 goes to 19 but index 4 stays.
        if (index + 16 < count) index += 16;
        return true;
      case KeyHome:
        index &= ~15u;
        lowNibble = false;
        return true;
      case KeyEnd:
        // A short last row ends at the append position: with count 20, index 17 goes to 20, not
        // 31.
        index = std::min((index & ~15u) + 15, count);
        lowNibble = false;
        return true;
      case KeyCtrlHome:
        index = 0;
        lowNibble = false;
        return true;
      case KeyCtrlEnd:
        // On a full screen this equals the page size, and HexEdit's loop pulls it back to the last
        // byte.
        index = count;
        lowNibble = false;
        return true;
      default: return false;
    }
  }

  void Key(KeyCode key);

  // Types a hexadecimal digit or, in the character column, a character.
  void Type(KeyCode key) {
    if (key < 0) return;  // extended keys type nothing
    if (!charColumn && HexDigitValue(key) < 0) return;
    uint32_t before = current();
    // The file cannot grow past the last offset 32 bits reach.
    if (!WithinLargestFile(before, 1)) {
      Beep(p);
      return;
    }
    if (charColumn) {
      at(index) = static_cast<uint8_t>(key);
      ++index;
      Typed(before);
      return;
    }
    int digit = HexDigitValue(key);
    if (!lowNibble) {
      // Each digit replaces its own half: A typed on 3C gives AC, then 5 gives A5.
      at(index) = static_cast<uint8_t>((at(index) & 0x0F) | (digit << 4));
      lowNibble = true;
    } else {
      at(index) = static_cast<uint8_t>((at(index) & 0xF0) | digit);
      ++index;
      lowNibble = false;
    }
    Typed(before);
  }

  void Backspace() {
    if (index == 0) return;
    // At exactly savedLength the byte before the cursor is still a saved one, hence <= and not <.
    if (current() <= p.edit.savedLength) {
      --index;
      RestoreByte(index);
    } else if (index == count) {
      --index;
      RemoveLastAppended();
    } else if (index + 1 == count && lowNibble) {
      RemoveLastAppended();
      lowNibble = false;
    }
  }

  // A failed or refused write keeps the session and its changes: the user
  // may retry or leave with Esc, but nothing is reported as written that was
  // not.
  void Update() {
    WriteOutcome r = WriteBack(p, page());
    if (r == WriteOutcome::Written)
      result = EditEnd::Written;
    else if (r == WriteOutcome::Failed)
      ErrorBox(p, "Write error");
  }
};

using HexEditCommand = Command<void (*)(HexEditor& e, KeyCode key)>;

// The mouse entry passes the cursor fields by reference, so a click can move the cursor and change
// column in one step.
constexpr HexEditCommand HexEditCommands[] = {
    {KeyF(3), [](HexEditor& e, KeyCode) { e.Undo(); }, {"Undo"}},
    {KeyF(4), [](HexEditor& e, KeyCode key) { e.Bits(key); }, {"Byte"}},
    {KeyF(5), [](HexEditor& e, KeyCode key) { e.Bits(key); }, {"Word"}},
    {KeyF(6), [](HexEditor& e, KeyCode key) { e.Bits(key); }, {"Dword"}},
    {KeyF(7), [](HexEditor& e, KeyCode) { e.Crypt(); }, {"Crypt"}},
    {KeyTab, [](HexEditor& e, KeyCode) { e.SwitchColumn(); }},
    {KeyBackspace, [](HexEditor& e, KeyCode) { e.Backspace(); }},
    {KEY_MOUSE, [](HexEditor& e, KeyCode) { HexEditClick(e.p, e.count, e.index, e.charColumn, e.lowNibble); }},
};

// The shared editor keys, the editor's own, movement, then typing.
void HexEditor::Key(KeyCode key) {
  if (RunSharedEditKey(p, key, *this, "[HexEdit]")) return;
  if (const HexEditCommand* command = FindCommand(HexEditCommands, key))
    command->run(*this, key);
  else if (!Move(key))
    Type(key);
}


}  // namespace

EditEnd HexEdit(Program& p) {
  // Leaves before BeginEdit, so there is no session to end.
  if (EnterWriteMode(p) == FileAccess::ReadOnly) return EditEnd::NotStarted;
  RereadIfChanged(p);
  const KeyBarBuilder bars = EditorKeyBars(p, BlankSlots::Lit, HexEditCommands);
  HexEditor e{p};
  uint32_t page = p.screen.geo.PageBytes;
  // The cursor may lie past the screen; it then starts on the last byte shown.
  e.index = std::min(p.pos.current - p.pos.screenTop, page - 1);
  e.count = BeginEdit(p, page);
  while (e.result == EditEnd::Running) {
    // Must precede the drawing, which highlights the byte at p.pos.current and shows an empty
    // end-of-file row only when the cursor is on it.
    p.pos.current = e.current();
    DrawHexScreen(p);
    e.PlaceCursor();
    KeyCode key = KeyBarGetKey(p, bars.plain(), EmptyLabels(), HeldKeys::Keep, EditorMouse);
    e.Key(key);
    if (e.index >= page) e.index = page - 1;
  }
  // The last key may have moved the cursor after the loop stored it.
  p.pos.current = e.current();
  EndEdit(p, e.result);
  return e.result;
}

}  // namespace zarn
