#include "console/keyboard.h"

#include "console/console_context.h"

namespace zarn {

namespace {

// Reacts to the events that are not keys; returns true for a key event.
bool TakeEvent(ConsoleContext& p, const KeyEvent& ev) {
  switch (ev.kind) {
    case KeyEvent::Kind::Break:
      p.Break();  // ends the program; never returns
      return false;
    case KeyEvent::Kind::Terminate:
      p.Terminate(ev.code);  // ends the program; never returns
      return false;
    case KeyEvent::Kind::ShiftChange:
      p.lastShiftState = ev.shiftState;
      return false;
    case KeyEvent::Kind::Resize:
      p.resizePending = true;
      return false;
    case KeyEvent::Kind::Mouse:
      // The shift state stays: a click on the Ctrl labels shown after F12
      // must find them still up.
      p.mouse.last = ev.mouse;
      p.mouse.shift = ev.shiftState;
      return false;
    case KeyEvent::Kind::Key:
      p.lastShiftState = ev.shiftState;
      p.lastKeyText = ev.text;
      return true;
  }
  return false;
}

const char KeyNumberTemplate[] =
    " 1       2       3       4       5       6       7       8       9      10       ";

}  // namespace

KeyCode GetKey(ConsoleContext& p, bool allowNone, bool mouse) {
  if (p.keyStack.count > 0) {
    p.lastKeyText = 0;
    return p.keyStack.codes[--p.keyStack.count];
  }
  for (;;) {
    p.console.Flush();
    KeyEvent ev;
    if (!p.console.ReadKey(ev, -1)) continue;
    bool isKey = TakeEvent(p, ev);
    if (isKey && ev.code != 0) return ev.code;
    if (ev.kind == KeyEvent::Kind::Mouse && mouse && p.MouseWanted()) return KEY_MOUSE;
    if (allowNone) return 0;
  }
}

void PushKey(ConsoleContext& p, KeyCode code) {
  if (p.keyStack.count < KeyStackSize) p.keyStack.codes[p.keyStack.count++] = code;
}

void DrawLabels(ConsoleContext& p, const LabelSet& labels) {
  Screen& s = p.screen;
  int row = s.geo.lastRow;
  for (int i = 0; i < 10; ++i) {
    int col = s.viewLeft + 1 + 8 * i;
    bool lit = labels.hasFlags && labels.lit[i];
    uint8_t attr = s.Attr(lit ? Colour::keyLabelLit : Colour::keyLabel);
    for (int k = 0; k < 6 && col + k < s.geo.screenCols; ++k)
      s.At(row, col + k) = Cell{static_cast<uint8_t>(labels.text[i * 6 + k]), attr};
  }
  s.ShowCells(row, s.viewLeft + 1, s.geo.screenCols - s.viewLeft - 1);
}

void DrawKeyNumbers(ConsoleContext& p) {
  Screen& s = p.screen;
  s.PutText(s.geo.lastRow, 0, KeyNumberTemplate + s.keyNumberShift, s.geo.screenCols, 0xB1,
            s.Attr(Colour::keyNumber));
}

// A view may lay itself out again only when no window is open over it and
// no editor runs on it.
static bool ResizeNow(const ConsoleContext& p) { return p.resizePending && p.windows.empty() && !p.EditorRunning(); }

KeyCode KeyBarGetKey(ConsoleContext& p, const LabelSet& plain, const LabelSet& ctrl, HeldKeys held,
                     const MouseUse& mouse) {
  if (ResizeNow(p)) return KEY_RESIZE;
  DrawLabels(p, plain);
  if (held == HeldKeys::Drop) p.console.DropHeldRepeats();
  bool showingCtrl = false;
  for (;;) {
    KeyCode code = GetKey(p, true, true);
    if (ResizeNow(p)) return KEY_RESIZE;
    if (code == KEY_MOUSE) code = KeyBarMouse(p, mouse, showingCtrl ? ctrl : plain, showingCtrl);
    bool ctrlHeld = (p.lastShiftState & ShiftCtrl) != 0;
    if (ctrlHeld != showingCtrl) {
      DrawLabels(p, ctrlHeld ? ctrl : plain);
      showingCtrl = ctrlHeld;
    }
    if (code != 0) return code;
  }
}

bool EscPressed(ConsoleContext& p) {
  p.console.Flush();
  while (p.console.KeyWaiting()) {
    KeyEvent ev;
    if (!p.console.ReadKey(ev, 0)) break;
    if (TakeEvent(p, ev) && ev.code == KeyEsc) return true;
  }
  return false;
}

}  // namespace zarn
