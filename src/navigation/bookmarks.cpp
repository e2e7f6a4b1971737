/*
 * Keeps eight bookmark slots for each of three views and a current slot per view, -1 when there is
 * none. BookmarkKey changes the slots of the view shown, then calls RefreshBookmarkMarks, which
 * rebuilds the mark strings from the table. Code that changes the table elsewhere must make that
 * call too.
 */
#include "navigation/bookmarks.h"

#include "console/keyboard.h"
#include "console/window.h"
#include "program/program.h"

namespace zarn {

void RefreshBookmarkMarks(Program& p) {
  NavigationState& n = p.nav;
  for (int v = 0; v < 3; ++v) {
    for (int k = 0; k < 8; ++k) {
      char c;
      // The current slot's mark replaces its digit: with slots 0 and 2 filled and 2 current, the
      // marks read '1', '-', '\x04' and then five dashes.
      if (k == n.currentBookmark[v])
        c = '\x04';
      else if (n.BookmarkTable[v][k].Empty())
        c = '-';
      else
        c = static_cast<char>('1' + k);
      n.BookmarkMarks[v][k] = c;
    }
    n.BookmarkMarks[v][8] = '\0';
  }
}

bool IsBookmarkKey(KeyCode key) {
  return key == '+' || key == '-' || (key >= KeyAltDigit(1) && key <= KeyAltDigit(8)) ||
         key == KeyAlt0 || key == KeyAltMinus;
}

int BookmarkKey(Program& p, KeyCode key, int extra) {
  NavigationState& n = p.nav;
  int v = p.ViewMode - 1;
  if (v < 0 || v > 2) return extra;
  auto visit = [&](int k) {
    if (k < 0 || k > 7 || n.BookmarkTable[v][k].Empty() || p.file.length == 0) {
      Beep(p);
      return;
    }
    const Bookmark& b = n.BookmarkTable[v][k];
    // The saved extra value is taken over only while TextWrap is 'N'; otherwise the caller gets
    // back the one it passed.
    if (p.text.TextWrap == 'N') extra = b.extra;
    p.pos.screenTop = b.screenTop;
    p.pos.current = b.current;
    n.currentBookmark[v] = static_cast<int16_t>(k);
    if (p.pos.current > p.file.length) PushKey(p, KeyCtrlEnd);
  };
  if (key == '+') {
    int k = 0;
    while (k < 8 && !n.BookmarkTable[v][k].Empty()) ++k;
    // With all eight slots filled the key only beeps; no bookmark is overwritten.
    if (k == 8) {
      Beep(p);
    } else {
      n.BookmarkTable[v][k] = Bookmark{p.pos.screenTop, p.pos.current, static_cast<uint16_t>(extra)};
      n.currentBookmark[v] = static_cast<int16_t>(k);
    }
  } else if (key == '-') {
    // With no current slot the index is -1, which visit answers with a beep.
    visit(n.currentBookmark[v]);
  } else if (key >= KeyAltDigit(1) && key <= KeyAltDigit(8)) {
    visit(key - KeyAltDigit(1));
  } else if (key == KeyAlt0) {
    for (auto& b : n.BookmarkTable[v]) b = Bookmark{};
    n.currentBookmark[v] = -1;
  } else if (key == KeyAltMinus) {
    if (n.currentBookmark[v] >= 0) {
      n.BookmarkTable[v][n.currentBookmark[v]] = Bookmark{};
      n.currentBookmark[v] = -1;
    }
  }
  RefreshBookmarkMarks(p);
  return extra;
}

}  // namespace zarn
