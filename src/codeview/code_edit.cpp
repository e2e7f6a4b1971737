#include "codeview/code_edit.h"

#include <algorithm>
#include <cstring>

#include "assembler/assemble.h"
#include "assembler/patch_fit.h"
#include "codeview/code_lines.h"
#include "codeview/code_view.h"
#include "console/help.h"
#include "console/keyboard.h"
#include "console/text_util.h"
#include "console/window.h"
#include "crypt/crypt.h"
#include "file/edit_session.h"
#include "file/opened_file.h"
#include "program/program.h"
#include "program/status_line.h"
#include "views/edit_keys.h"

namespace zarn {

namespace {

struct CodeEditor {
  Program& p;
  uint32_t size;  // bytes of the edit buffer: 15 per line
  uint32_t position = 0;
  bool lowNibble = false;
  EditEnd result = EditEnd::Running;
  int cursorLine = 0;

  uint32_t current() const { return p.pos.screenTop + position; }
  uint8_t& at(uint32_t i) { return p.edit.buffer[i]; }
  int rows() const { return p.screen.geo.viewRows; }

  void SetLength(uint32_t length) {
    p.file.length = length;
    p.file.lastOffset = length ? length - 1 : 0;
  }

  void RestoreByte(uint32_t i) { at(i) = *BufferPointer(p, p.pos.screenTop + i); }

  // Zeroes the appended byte at the cursor, the file's last one, and forgets it.
  void DropLastAppended() {
    at(position) = 0;
    SetLength(p.file.length - 1);
  }

  // Draws the screen from the edit buffer and puts the cursor on the digit
  // being edited; a cursor past the lines shown goes back to the last byte.
  void Draw() {
    p.pos.current = current();
    cursorLine = DrawCodeScreen(p, p.pos.screenTop, true);
    const CodeViewState& c = p.code;
    if (cursorLine >= rows()) {
      p.pos.current = p.pos.screenEnd - 1;
      position = p.pos.current - p.pos.screenTop;
      // The cursor moved: draw its highlight where it now stands.
      cursorLine = DrawCodeScreen(p, p.pos.screenTop, true);
      if (cursorLine >= rows()) cursorLine = std::max(0, InstructionRowAbove(c, std::min(rows(), c.lastLine + 1)));
    }
    uint32_t inLine = p.pos.current - c.LineOffsets[cursorLine];
    p.screen.SetCursor(cursorLine + 1, 2 * (static_cast<int>(inLine) + 6) + (lowNibble ? 1 : 0));
  }

  // Whether the cursor is on the last instruction of a full screen (below it
  // there may be only a name row).
  bool LastRowOfFullScreen() const {
    const CodeViewState& c = p.code;
    return cursorLine == rows() - 1 || (c.lastLine == rows() - 1 && InstructionRowBelow(c, cursorLine) < 0);
  }

  // The row shift of the input window that keeps the cursor's line in view:
  // none when the line is clear of the centred window, else up or down by the
  // smaller distance.
  int WindowShift() const {
    int centre = p.screen.TopForHeight(1);
    int lo = centre - 5, hi = centre + 4;
    if (cursorLine < lo || cursorLine > hi) return 0;
    int a = cursorLine - lo + 1, b = hi - cursorLine + 1;
    return b < a ? cursorLine - hi - 1 : a;
  }

  void Assemble() {
    lowNibble = false;
    const uint32_t start = p.code.LineOffsets[cursorLine];
    const uint32_t rel = start - p.pos.screenTop;
    const uint8_t* bytes = current() < p.file.length ? p.edit.buffer.data() + rel : nullptr;
    uint8_t out[FittedPatchRoom];
    int count = AssembleInstruction(p, out, start, bytes, WindowShift());
    if (count <= 0) return;
    // Keep the next instruction where it was (a nop fill, or a question
    // before overwriting it).
    if (bytes != nullptr && FitPatchActive(p)) {
      count = FitPatch(p, start, bytes, size - rel, out, count);
      if (count <= 0) return;
    }
    // No room left on this screen, or the bytes would make the file longer
    // than the 32-bit offsets reach.
    if (rel + static_cast<uint32_t>(count) > size || !WithinLargestFile(start, static_cast<uint32_t>(count))) {
      Beep(p);
      return;
    }
    std::memcpy(p.edit.buffer.data() + rel, out, static_cast<size_t>(count));
    position = rel + static_cast<uint32_t>(count);
    if (start + static_cast<uint32_t>(count) > p.file.length) SetLength(start + static_cast<uint32_t>(count));
    if (LastRowOfFullScreen())
      position = rel;  // the last line: stay on it
    else
      PushKey(p, KeyF(2));  // go on with the next instruction
  }

  void Undo() {
    if (current() < p.edit.savedLength) {
      RestoreByte(position);
      ++position;
    } else if (p.file.length - current() == 1) {
      DropLastAppended();
      lowNibble = false;
    }
  }

  void Backspace() {
    if (position == 0) return;
    if (current() <= p.edit.savedLength) {
      --position;
      RestoreByte(position);
    } else if (current() == p.file.length) {
      --position;
      DropLastAppended();
    } else if (p.file.length - current() == 1 && lowNibble) {
      DropLastAppended();
      lowNibble = false;
    }
  }

  void Digit(int digit) {
    const uint32_t before = current();
    // The file cannot grow past the last offset 32 bits reach.
    if (!WithinLargestFile(before, 1)) {
      Beep(p);
      return;
    }
    uint8_t& b = at(position);
    if (!lowNibble) {
      b = static_cast<uint8_t>((b & 0x0F) | (digit << 4));
      lowNibble = true;
    } else {
      b = static_cast<uint8_t>((b & 0xF0) | digit);
      ++position;
      lowNibble = false;
    }
    if (before >= p.file.length) SetLength(before + 1);  // typing at the end appends
  }

  // A failed or refused write keeps the session and its changes: the user
  // may retry or leave with Esc, but nothing is reported as written that was
  // not.
  void Update() {
    WriteOutcome r = WriteBack(p, size);
    if (r == WriteOutcome::Written)
      result = EditEnd::Written;
    else if (r == WriteOutcome::Failed)
      ErrorBox(p, "Write error");
  }

  void Crypt() {
    int64_t moved = static_cast<int64_t>(position) + CryptRun(p, p.edit.buffer.data(), position, EditableCount(p));
    position = static_cast<uint32_t>(std::clamp<int64_t>(moved, 0, size - 1));
  }

  // Moves the cursor; false when `key` is not a movement key.
  bool Move(KeyCode key) {
    const CodeViewState& c = p.code;
    switch (key) {
      case KeyRight:
        if (current() < p.file.length) {
          if (lowNibble) ++position;
          lowNibble = !lowNibble;
        }
        return true;
      case KeyLeft:
        if (!lowNibble && position > 0) --position;
        lowNibble = !lowNibble;
        return true;
      case KeyUp:
        if (const int above = InstructionRowAbove(c, cursorLine); above >= 0)
          position = c.LineOffsets[above] - p.pos.screenTop;
        return true;
      case KeyDown:
        if (const int below = InstructionRowBelow(c, cursorLine); below >= 0 && c.LineOffsets[below] < p.file.length)
          position = c.LineOffsets[below] - p.pos.screenTop;
        return true;
      case KeyCtrlHome:
        position = 0;
        lowNibble = false;
        return true;
      case KeyCtrlEnd:
        position = EditableCount(p);
        lowNibble = false;
        return true;
      default: return false;
    }
  }

  void Key(KeyCode key);
};

using CodeEditCommand = Command<void (*)(CodeEditor& e)>;

constexpr CodeEditCommand CodeEditCommands[] = {
    {KeyF(2), [](CodeEditor& e) { e.Assemble(); }, {"Asm"}},
    {KeyTab, [](CodeEditor& e) { e.Assemble(); }},
    {KeyEnter, [](CodeEditor& e) { e.Assemble(); }},
    {KeyF(3), [](CodeEditor& e) { e.Undo(); }, {"Undo"}},
    {KeyF(7), [](CodeEditor& e) { e.Crypt(); }, {"Crypt"}},
    {KeyBackspace, [](CodeEditor& e) { e.Backspace(); }},
};

// The shared editor keys, the editor's own, movement, then hexadecimal digits.
void CodeEditor::Key(KeyCode key) {
  if (RunSharedEditKey(p, key, *this, "[CodeEdit]")) return;
  if (const CodeEditCommand* command = FindCommand(CodeEditCommands, key)) {
    command->run(*this);
    return;
  }
  if (Move(key)) return;
  int digit = HexDigitValue(key);
  if (digit >= 0)
    Digit(digit);
  else
    Beep(p);
}


}  // namespace

EditEnd CodeEdit(Program& p) {
  if (EnterWriteMode(p) == FileAccess::ReadOnly) return EditEnd::NotStarted;
  RereadIfChanged(p);
  const KeyBarBuilder bars = EditorKeyBars(p, BlankSlots::Dark, CodeEditCommands);
  CodeEditor e{p, p.screen.geo.CodeScreenBytes};
  BeginEdit(p, e.size);
  e.position = p.pos.current - p.pos.screenTop;
  while (e.result == EditEnd::Running) {
    e.Draw();
    e.Key(KeyBarGetKey(p, bars.plain(), EmptyLabels()));
  }
  p.pos.current = e.current();
  EndEdit(p, e.result);
  return e.result;
}

}  // namespace zarn
