/*
 * Keeps the screen as one row-major run of cells and sends changed stretches of it to the console.
 * The basic writers cut their count with Clip, edit the cells through one pointer and pass the
 * same stretch to ShowCells. The cut is made at the end of the buffer and not of the row, so a
 * count that is too long runs on into the next row. Allocate has to come first: until then the
 * buffer is empty and the writers do nothing.
 */
#include "console/screen.h"

#include <cstddef>

namespace zarn {

// For 25 rows and 80 columns this gives lastRow 24, viewRows 23, PageBytes 368 and CodeScreenBytes
// 345. Fewer than two rows would make viewRows negative and the unsigned byte counts huge.
void Geometry::Set(int rows, int cols) {
  screenRows = rows;
  screenCols = cols;
  lastRow = rows - 1;
  viewRows = rows - 2;
  PageBytes = 16u * static_cast<uint32_t>(viewRows);
  CodeScreenBytes = 15u * static_cast<uint32_t>(viewRows);
}

void Screen::Allocate(int rows, int cols) {
  geo.Set(rows, cols);
  cells_.assign(static_cast<std::size_t>(rows * cols), Cell{' ', 0x07});
  viewWidth = cols - 1;
}

Cell* Screen::CellAddress(int row, int col) {
  return &cells_[static_cast<std::size_t>(row * geo.screenCols + col)];
}

const Cell* Screen::CellAddress(int row, int col) const {
  return &cells_[static_cast<std::size_t>(row * geo.screenCols + col)];
}

int Screen::Clip(int row, int col, int count) const {
  if (row < 0 || col < 0 || row >= geo.screenRows || col >= geo.screenCols || count <= 0) return 0;
  // On 25 by 80 cells, row 24, column 70 and count 20 start at cell 1990, so room is 10 and 10 is
  // returned.
  long start = static_cast<long>(row) * geo.screenCols + col;
  long room = static_cast<long>(cells_.size()) - start;
  return count < room ? count : static_cast<int>(room);
}

void Screen::ShowCells(int row, int col, int count) {
  int n = Clip(row, col, count);
  if (n > 0) console_.Show(row, col, CellAddress(row, col), n);
}

void Screen::ShowAll() { console_.Show(0, 0, cells_.data(), static_cast<int>(cells_.size())); }

void Screen::FillCells(int row, int col, int count, uint8_t ch, uint8_t attr) {
  int n = Clip(row, col, count);
  Cell* c = n > 0 ? CellAddress(row, col) : nullptr;
  for (int i = 0; i < n; ++i) c[i] = Cell{ch, attr};
  ShowCells(row, col, n);
}

void Screen::PutChars(int row, int col, const char* s, int count) {
  int n = Clip(row, col, count);
  Cell* c = n > 0 ? CellAddress(row, col) : nullptr;
  for (int i = 0; i < n && s[i]; ++i) c[i].ch = static_cast<uint8_t>(s[i]);
  ShowCells(row, col, n);
}

void Screen::PutAttrs(int row, int col, int count, uint8_t attr) {
  int n = Clip(row, col, count);
  Cell* c = n > 0 ? CellAddress(row, col) : nullptr;
  for (int i = 0; i < n; ++i) c[i].attr = attr;
  ShowCells(row, col, n);
}

void Screen::PutField(int row, int col, const void* src, int count, uint8_t attr) {
  int n = Clip(row, col, count);
  Cell* c = n > 0 ? CellAddress(row, col) : nullptr;
  const auto* b = static_cast<const uint8_t*>(src);
  // Takes exactly n bytes from src and does not stop at a zero, which shows as a blank.
  for (int i = 0; i < n; ++i) c[i] = Cell{b[i] ? b[i] : static_cast<uint8_t>(' '), attr};
  ShowCells(row, col, n);
}

void Screen::PutFieldColoured(int row, int col, const void* src, int count, const uint8_t* attrs) {
  int n = Clip(row, col, count);
  Cell* c = n > 0 ? CellAddress(row, col) : nullptr;
  const auto* b = static_cast<const uint8_t*>(src);
  for (int i = 0; i < n; ++i) c[i] = Cell{b[i] ? b[i] : static_cast<uint8_t>(' '), attrs[i]};
  ShowCells(row, col, n);
}

void Screen::PutText(int row, int col, const char* s, int count, uint8_t fill, uint8_t attr) {
  int n = Clip(row, col, count);
  Cell* c = n > 0 ? CellAddress(row, col) : nullptr;
  bool ended = false;
  for (int i = 0; i < n; ++i) {
    // Past the terminator s is not read again, so count may exceed the text.
    if (!ended && !s[i]) ended = true;
    c[i] = Cell{ended ? fill : static_cast<uint8_t>(s[i]), attr};
  }
  ShowCells(row, col, n);
}

void Screen::PutTextPadded(int row, int col, const char* s, int count1, int count2, uint8_t fill,
                           uint8_t attr) {
  PutField(row, col, s, count1, attr);
  // The filler is clipped separately; if it would start beyond the right edge it is dropped, not
  // wrapped.
  if (count2 > count1) FillCells(row, col + count1, count2 - count1, fill, attr);
}

void Screen::ClearViewRows(int firstRow, int rows, uint8_t attr) {
  for (int r = 0; r < rows; ++r) FillCells(firstRow + r, viewLeft, viewWidth, ' ', attr);
}

}  // namespace zarn
