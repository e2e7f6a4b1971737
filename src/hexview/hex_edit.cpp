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
  uint32_t index = 0;
  bool charColumn = false;
  bool lowNibble = false;
  uint32_t count = 0;
  EditEnd result = EditEnd::Running;

  uint32_t page() const { return p.screen.geo.PageBytes; }
  uint32_t current() const { return p.pos.screenTop + index; }
  uint8_t& at(uint32_t i) { return p.edit.buffer[i]; }

  void RestoreByte(uint32_t i) { at(i) = *BufferPointer(p, p.pos.screenTop + i); }

  void RemoveLastAppended() {
    at(index) = 0;
    --count;
    --p.file.length;
    p.file.lastOffset = p.file.length ? p.file.length - 1 : 0;
  }

  void PlaceCursor() {
    int row = static_cast<int>(index / 16) + 1;
    int col = charColumn ? 62 + static_cast<int>(index % 16)
                         : 13 + 3 * static_cast<int>(index % 16) + (lowNibble ? 1 : 0);
    p.screen.SetCursor(row, col);
  }

  void Typed(uint32_t before) {
    if (before >= p.file.length) {
      p.file.length = before + 1;
      p.file.lastOffset = before;
    }
    count = std::max(count, index + (lowNibble ? 1u : 0u));
  }

  void Key(KeyCode key) {
    if (RunSharedEditKey(p, key, *this, "[HexEdit]")) return;
    switch (key) {
      case KeyF(3):
        if (current() < p.edit.savedLength) {
          RestoreByte(index);
          ++index;
        } else if (index + 1 == count) {
          RemoveLastAppended();
          lowNibble = false;
        }
        return;
      case KeyF(4):
      case KeyF(5):
      case KeyF(6):
        index += static_cast<uint32_t>(
            BitsEdit(p, p.edit.buffer.data(), key - KeyF(4), index, count));
        return;
      case KeyF(7): {
        int step = CryptRun(p, p.edit.buffer.data(), index, count);
        index = static_cast<uint32_t>(static_cast<int64_t>(index) + step);
        return;
      }
      case KeyTab:
        charColumn = !charColumn;
        lowNibble = false;
        return;
      case KeyLeft:
        if (charColumn) {
          if (index > 0) --index;
        } else if (lowNibble) {
          lowNibble = false;
        } else if (index > 0) {
          --index;
          lowNibble = true;
        }
        return;
      case KeyRight:
        if (current() >= p.file.length) return;
        if (charColumn) {
          if (index + 1 < page()) ++index;
        } else if (!lowNibble) {
          lowNibble = true;
        } else if (index + 1 < page()) {
          ++index;
          lowNibble = false;
        }
        return;
      case KeyUp:
        if (index >= 16) index -= 16;
        return;
      case KeyDown:
        if (index + 16 < count) index += 16;
        return;
      case KeyHome:
        index &= ~15u;
        lowNibble = false;
        return;
      case KeyEnd:
        index = std::min((index & ~15u) + 15, count);
        lowNibble = false;
        return;
      case KeyCtrlHome:
        index = 0;
        lowNibble = false;
        return;
      case KeyCtrlEnd:
        index = count;
        lowNibble = false;
        return;
      case KeyBackspace: Backspace(); return;
      case KEY_MOUSE: HexEditClick(p, count, index, charColumn, lowNibble); return;
      default: break;
    }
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

}  // namespace

EditEnd HexEdit(Program& p) {
  if (EnterWriteMode(p) == FileAccess::ReadOnly) return EditEnd::NotStarted;
  RereadIfChanged(p);
  static const LabelSet Labels("Info        Undo  Byte  Word  Dword Crypt SetCryUpdateTrunc ", AllLit);
  HexEditor e{p};
  uint32_t page = p.screen.geo.PageBytes;
  e.index = std::min(p.pos.current - p.pos.screenTop, page - 1);
  e.count = BeginEdit(p, page);
  while (e.result == EditEnd::Running) {
    p.pos.current = e.current();
    DrawHexScreen(p);
    e.PlaceCursor();
    KeyCode key = KeyBarGetKey(p, Labels, EmptyLabels(), HeldKeys::Keep, EditorMouse);
    e.Key(key);
    if (e.index >= page) e.index = page - 1;
  }
  p.pos.current = e.current();
  EndEdit(p, e.result);
  return e.result;
}

}  // namespace zarn
