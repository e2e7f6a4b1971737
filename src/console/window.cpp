/*
 * Paints framed windows straight into the screen buffer and keeps the covered cells on a stack in
 * the context. OpenWindow saves and overwrites, and CloseWindow takes the newest record and puts
 * its cells back, so windows have to be closed in the reverse order of opening. The message boxes,
 * the Processing notice and the pick lists are all an image from BuildWindowImage between such a
 * pair of calls. Content starts two rows and four columns inside the image, which is the cell that
 * TopForHeight(h) and LeftForWidth(w) give for the content size.
 */
#include "console/window.h"

#include <algorithm>

#include "console/console_context.h"
#include "console/keyboard.h"

namespace zarn {

const char BoxTitle[] = "\xFA" "Zarn" "\xFA";

namespace {

// Returns the start column of n characters in an image W wide. For W 70 and n 10, 'C' gives 30,
// 'R' gives 56, so that the text ends on the last content column, and 'L' gives 4. A text wider
// than the image can get a negative column, which CopyInto copes with.
int AlignColumn(char align, int W, int n) {
  switch (align) {
    case 'C': return (W - n) / 2;
    case 'R': return W - n - 4;
    case 'L': return 4;
    default: return 0;
  }
}

void CopyInto(WindowImage& img, int row, int col, const std::string& text) {
  int W = img.W();
  for (size_t i = 0; i < text.size(); ++i) {
    int c = col + static_cast<int>(i);
    // Cells are addressed as row * W + c, so without this test a long text would spill into the
    // neighbouring rows. The row itself is not checked.
    if (c < 0 || c >= W) continue;
    img.chars[static_cast<size_t>(row * W + c)] = static_cast<uint8_t>(text[i]);
  }
}

}  // namespace

WindowImage BuildWindowImage(int h, int w, const std::string& title, char titleAlign,
                             const std::string& bottom, char bottomAlign,
                             const std::vector<std::string>& lines, char lineAlign) {
  WindowImage img;
  img.h = h;
  img.w = w;
  int H = img.H(), W = img.W();
  img.chars.assign(static_cast<size_t>(H * W), ' ');
  auto at = [&](int r, int c) -> uint8_t& { return img.chars[static_cast<size_t>(r * W + c)]; };
  // The frame stands inside a blank margin of one row and two columns. With h 1 and w 62 the image
  // is 5 by 70: the borders are rows 1 and 3 and columns 2 and 67.
  for (int c = 3; c <= W - 4; ++c) at(1, c) = at(H - 2, c) = 0xCD;
  for (int r = 2; r <= H - 3; ++r) at(r, 2) = at(r, W - 3) = 0xBA;
  at(1, 2) = 0xC9;
  at(1, W - 3) = 0xBB;
  at(H - 2, 2) = 0xC8;
  at(H - 2, W - 3) = 0xBC;
  // Written after the frame, so that the title replaces part of the border line.
  if (!title.empty())
    CopyInto(img, 1, AlignColumn(titleAlign, W, static_cast<int>(title.size())), title);
  if (!bottom.empty())
    CopyInto(img, H - 2, AlignColumn(bottomAlign, W, static_cast<int>(bottom.size())), bottom);
  for (size_t i = 0; i < lines.size() && static_cast<int>(i) < h; ++i)
    CopyInto(img, static_cast<int>(i) + 2,
             AlignColumn(lineAlign, W, static_cast<int>(lines[i].size())), lines[i]);
  return img;
}

void OpenWindow(ConsoleContext& p, const WindowImage& image, uint8_t attr, int verticalOffset) {
  // A refused window is not reported; a caller that needs to know compares the number of windows
  // before and after.
  if (static_cast<int>(p.windows.size()) >= MaxWindows) return;
  Screen& s = p.screen;
  int W = image.W(), H = image.H();
  WindowRecord rec;
  rec.width = W;
  rec.height = H;
  rec.left = s.LeftForWidth(W);
  rec.top = s.TopForHeight(H) + verticalOffset;
  auto inside = [&](int r, int c) {
    return r >= 0 && c >= 0 && r < s.geo.screenRows && c < s.geo.screenCols;
  };
  // Cells are saved in the order right shadow, bottom shadow, body. CloseWindow reads them back by
  // a running index, so its loops must match these exactly. The three areas do not overlap, so
  // each cell is saved before it is changed.
  rec.saved.reserve(static_cast<size_t>(2 * H + W + H * W));
  // Right shadow: two columns beside the window, rows 1..H below its top.
  for (int r = 1; r <= H; ++r)
    for (int c = W; c <= W + 1; ++c) {
      int sr = rec.top + r, sc = rec.left + c;
      if (!inside(sr, sc)) {
        // A cell off the screen still takes a place in the record, or the later ones would be
        // restored to the wrong positions.
        rec.saved.push_back(Cell{});
        continue;
      }
      Cell& cell = s.At(sr, sc);
      rec.saved.push_back(cell);
      // Clears bits 3 to 6, the bright bit and the background: 0x1F becomes 0x07. The character
      // stays readable under the shadow.
      cell.attr &= 0x87;
    }
  // Bottom shadow: the row below the window, columns 2..W-1.
  for (int c = 2; c <= W - 1; ++c) {
    int sr = rec.top + H, sc = rec.left + c;
    if (!inside(sr, sc)) {
      rec.saved.push_back(Cell{});
      continue;
    }
    Cell& cell = s.At(sr, sc);
    rec.saved.push_back(cell);
    cell.attr &= 0x87;
  }
  for (int r = 0; r < H; ++r)
    for (int c = 0; c < W; ++c) {
      int sr = rec.top + r, sc = rec.left + c;
      if (!inside(sr, sc)) {
        rec.saved.push_back(Cell{});
        continue;
      }
      Cell& cell = s.At(sr, sc);
      rec.saved.push_back(cell);
      cell = Cell{image.chars[static_cast<size_t>(r * W + c)], attr};
    }
  p.windows.push_back(std::move(rec));
  s.ShowAll();
}

void CloseWindow(ConsoleContext& p) {
  if (p.windows.empty()) return;
  Screen& s = p.screen;
  WindowRecord rec = std::move(p.windows.back());
  p.windows.pop_back();
  int W = rec.width, H = rec.height;
  size_t k = 0;
  auto restore = [&](int sr, int sc, bool attrOnly) {
    // The index advances before the bounds test, to pass over the placeholders of cells off the
    // screen.
    const Cell& saved = rec.saved[k++];
    if (sr < 0 || sc < 0 || sr >= s.geo.screenRows || sc >= s.geo.screenCols) return;
    // Under the shadow only the colour was changed, so only the colour is put back and a character
    // written there meanwhile survives.
    if (attrOnly)
      s.At(sr, sc).attr = saved.attr;
    else
      s.At(sr, sc) = saved;
  };
  for (int r = 1; r <= H; ++r)
    for (int c = W; c <= W + 1; ++c) restore(rec.top + r, rec.left + c, true);
  for (int c = 2; c <= W - 1; ++c) restore(rec.top + H, rec.left + c, true);
  for (int r = 0; r < H; ++r)
    for (int c = 0; c < W; ++c) restore(rec.top + r, rec.left + c, false);
  s.ShowAll();
}

void DropWindow(ConsoleContext& p) {
  // Forgets the saved cells without restoring them, so the window's picture stays until something
  // else paints over it.
  if (!p.windows.empty()) p.windows.pop_back();
}

int MessageBox(ConsoleContext& p, const std::string& text, const std::string& title,
               const std::string& bottom, int verticalOffset) {
  // A text wider than the screen is cut so that the box still fits.
  std::string shown = text.substr(0, static_cast<size_t>(std::max(0, p.screen.geo.screenCols - 10)));
  // On 80 columns the text is cut to 70 characters, which makes a window 78 wide; short texts get
  // a content width of 40.
  int w = std::max(40, static_cast<int>(shown.size()));
  WindowImage img = BuildWindowImage(1, w, title, 'C', bottom, 'C', {shown}, 'C');
  OpenWindow(p, img, p.screen.Attr(Colour::message), verticalOffset);
  int key = GetKey(p, false);
  CloseWindow(p);
  // Clearing bit 5 makes 'y' (0x79) and 'Y' (0x59) the same answer, so callers compare with the
  // capital only.
  return key & 0x5F;
}

int ErrorBox(ConsoleContext& p, const std::string& text) {
  Beep(p);
  return MessageBox(p, text, BoxTitle, "", 0);
}

int ErrorBox2(ConsoleContext& p, const std::string& text1, const std::string& text2) {
  return ErrorBox(p, (text1 + text2).substr(0, 255));
}

int AskYesNo(ConsoleContext& p, const std::string& text) {
  // Any key closes the question, so the caller has to test for the answer it wants.
  return MessageBox(p, text, "", " (Y)es or (N)o ? ", 0);
}

void ShowProcessing(ConsoleContext& p, const char* text) {
  std::string t = text ? text : "Processing...";
  WindowImage img =
      BuildWindowImage(1, static_cast<int>(t.size()) + 8, "", 'C', "", 'C', {t}, 'C');
  OpenWindow(p, img, p.screen.Attr(Colour::processing), -3);
  // No key is read here, so the notice is pushed out before the caller starts its work.
  p.console.Flush();
}

// Closes the newest window, so anything opened over the notice has to be closed first.
void HideProcessing(ConsoleContext& p) { CloseWindow(p); }

void Beep(ConsoleContext& p) {
  int64_t now = p.console.MonotonicSeconds();
  // With whole seconds, a beep at 100 silences the following ones until 110. A silenced beep does
  // not move lastBeepTime, so steady errors still sound now and then.
  if ((!p.beepedOnce || now - p.lastBeepTime > 9) && p.BeepWanted()) {
    p.console.Beep();
    p.lastBeepTime = now;
    p.beepedOnce = true;
  }
}

// Returns the new selection and moves top only as far as needed to show it. Up and Down shift top
// by one row, which is enough only while the old selection was visible.
int PickNavigate(KeyCode key, int& top, int current, int n, int h) {
  switch (key) {
    case KeyHome:
      current = 0;
      top = 0;
      break;
    case KeyUp:
      if (current > 0) {
        --current;
        if (top > current) --top;
      }
      break;
    case KeyPgUp:
      if (n > 0) {
        top = std::max(0, top - h);
        current = top;
      }
      break;
    case KeyEnd:
      if (n > 0) {
        current = n - 1;
        top = current >= h ? current - h + 1 : 0;
      }
      break;
    case KeyDown:
      if (n > 0 && current + 1 < n) {
        ++current;
        if (top + h <= current) ++top;
      }
      break;
    case KeyPgDn:
      if (n > 0) {
        if (n > h) {
          top += h;
          // The last page stays full: with n 20, h 5 and top 13, top becomes 18, is pulled back to
          // 15, and item 19 is selected.
          if (top + h > n) top = n - h;
          current = top + h - 1;
        } else {
          current = n - 1;
        }
      }
      break;
    default:
      break;
  }
  return current;
}

int PickList(ConsoleContext& p, const std::vector<std::string>& items, int h, int w, int& top,
             int& current, const std::string& title, const std::string& bottom, bool functionKeys,
             Colour window, Colour item, Colour selected) {
  Screen& s = p.screen;
  DrawLabels(p, EmptyLabels());
  WindowImage img = BuildWindowImage(h, w, title, 'C', bottom, 'C', {}, 'C');
  OpenWindow(p, img, s.Attr(window), 0);
  int n = static_cast<int>(items.size());
  // A value that is neither an item index, a function-key index nor the -1 of Esc, so it can mean
  // that nothing is decided yet.
  int result = -10;
  while (result == -10) {
    for (int r = 0; r < h && top + r < n; ++r) {
      int i = top + r;
      int row = s.TopForHeight(h) + r, col = s.LeftForWidth(w);
      uint8_t attr = s.Attr(i == current ? selected : item);
      s.PutText(row, col, items[static_cast<size_t>(i)].c_str(), w, ' ', attr);
      // An item too long for the row gets a mark over its last visible character.
      if (static_cast<int>(items[static_cast<size_t>(i)].size()) > w)
        s.PutChars(row, col + w - 1, "\x10", 1);
    }
    KeyCode key = GetKey(p, false, true);
    if (key == KEY_MOUSE) {
      if (PickListMouse(p, h, w, n, top, current)) result = current;
    } else if (key == KeyEnter)
      result = current;
    else if (key == KeyEsc)
      result = -1;
    else if (key >= KeyF(1) && key <= KeyF(10)) {
      // F3 gives 2 whatever the number of items, so a caller that enables these keys must expect
      // an index past the list.
      if (functionKeys) result = key - KeyF(1);
    } else if (key == KeyHome || key == KeyUp || key == KeyPgUp || key == KeyEnd ||
               key == KeyDown || key == KeyPgDn)
      current = PickNavigate(key, top, current, n, h);
  }
  CloseWindow(p);
  return result;
}

int SimplePickList(ConsoleContext& p, const std::vector<std::string>& items, int& current,
                   const std::string& title, const std::string& bottom) {
  int top = 0;
  // The list is as high as it has items, so it never scrolls and top need not outlive the call.
  return PickList(p, items, static_cast<int>(items.size()), 25, top, current, title, bottom, true,
                  Colour::menu, Colour::menuItem, Colour::menuSelected);
}

}  // namespace zarn
