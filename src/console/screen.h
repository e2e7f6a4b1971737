// The program's picture of the screen (VideoBuf), its geometry and layout, the
// colour table, the cell writers and the cursor.
//
// Every writer changes cells in VideoBuf and then shows exactly the run of
// cells it changed; ShowAll shows the whole buffer (the console sends only
// what differs from what is already visible).
#pragma once

#include <cstdint>
#include <vector>

#include "console/colour_table.h"
#include "platform/console.h"

namespace zarn {

struct Geometry {
  int screenRows = 25;
  int screenCols = 80;
  int lastRow = 24;    // the key bar row
  int viewRows = 23;   // rows between the title line and the key bar
  uint32_t PageBytes = 16 * 23;      // bytes of one Hex screen
  uint32_t CodeScreenBytes = 15 * 23;  // code bytes per Code screen
  void Set(int rows, int cols);
};

// Supported screen sizes.
constexpr int MinScreenRows = 21, MaxScreenRows = 76;
constexpr int MinScreenCols = 80, MaxScreenCols = 132;

class Screen {
 public:
  explicit Screen(Console& console) : console_(console) {}

  // Sets the geometry and allocates VideoBuf (blank cells).
  void Allocate(int rows, int cols);

  Console& console() { return console_; }
  Geometry geo;
  ColourTable colours;
  // Layout from the position-bar style: the columns a view may paint.
  int viewLeft = 1;
  int viewWidth = 79;
  int keyNumberShift = 0;

  uint8_t Attr(Colour role) const { return colours[role]; }

  Cell* CellAddress(int row, int col);
  const Cell* CellAddress(int row, int col) const;
  Cell& At(int row, int col) { return *CellAddress(row, col); }
  const std::vector<Cell>& VideoBuf() const { return cells_; }

  void ShowCells(int row, int col, int count);
  void ShowAll();
  void FillCells(int row, int col, int count, uint8_t ch, uint8_t attr);
  void PutChars(int row, int col, const char* s, int count);
  void PutAttrs(int row, int col, int count, uint8_t attr);
  void PutField(int row, int col, const void* src, int count, uint8_t attr);
  void PutFieldColoured(int row, int col, const void* src, int count, const uint8_t* attrs);
  void PutText(int row, int col, const char* s, int count, uint8_t fill, uint8_t attr);
  void PutTextPadded(int row, int col, const char* s, int count1, int count2, uint8_t fill,
                     uint8_t attr);
  void ClearViewRows(int firstRow, int rows, uint8_t attr);

  int TopForHeight(int h) const { return (geo.lastRow - h) / 2 + 1; }
  int LeftForWidth(int w) const { return (geo.screenCols - w) / 2; }

  // Cursor.
  void SetCursor(int row, int col) { console_.SetCursor(row, col); }
  void CursorVisible(bool visible) { console_.SetCursorVisible(visible); }
  void HideCursor(bool thin) {
    console_.SetCursorVisible(false);
    if (thin) console_.SetCursorShape(false);
  }
  void CursorShape(bool big) { console_.SetCursorShape(big); }

 private:
  // Number of cells from (row, col) to the end of the buffer, clipped to count.
  int Clip(int row, int col, int count) const;
  Console& console_;
  std::vector<Cell> cells_;
};

}  // namespace zarn
