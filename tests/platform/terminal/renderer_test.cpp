#include "platform/terminal/renderer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/terminal/codepage.h"

namespace zarn::term {
namespace {

const std::string kClear = "\x1b[0m\x1b[H\x1b[2J";

std::vector<Cell> Cells(const std::string& text, uint8_t attr) {
  std::vector<Cell> cells;
  for (unsigned char c : text) cells.push_back(Cell{c, attr});
  return cells;
}

std::string Render(Renderer& r) {
  std::string out;
  r.Render(out);
  return out;
}

// A renderer whose terminal already shows a blank picture, cursor hidden.
Renderer Fresh(int rows = 25, int cols = 80, bool utf8 = true) {
  Renderer r(rows, cols, utf8);
  r.SetCursorVisible(false);
  EXPECT_EQ(Render(r), kClear + "\x1b[?25l");
  return r;
}

std::string Utf8(uint8_t ch) {
  char buf[4];
  return std::string(buf, static_cast<size_t>(Cp437ToUtf8(ch, buf)));
}

TEST(Renderer, OneChangedCellCostsAMoveAnSgrAndTheGlyph) {
  Renderer r = Fresh();
  const Cell a{'A', 0x1B};
  r.Put(5, 10, &a, 1);
  EXPECT_EQ(Render(r), "\x1b[6;11H\x1b[0;96;44mA");
  // Unchanged cells cost nothing, even when shown again.
  r.Put(5, 10, &a, 1);
  EXPECT_EQ(Render(r), "");
  // The next cell on: no move, no SGR.
  const Cell b{'B', 0x1B};
  r.Put(5, 11, &b, 1);
  EXPECT_EQ(Render(r), "B");
  // Another attribute: only what differs.
  const Cell c{'C', 0x1E};
  r.Put(5, 12, &c, 1);
  EXPECT_EQ(Render(r), "\x1b[93mC");
  const Cell d{'D', 0x4E};
  r.Put(5, 13, &d, 1);
  EXPECT_EQ(Render(r), "\x1b[41mD");
  const Cell e{'E', 0xCE};
  r.Put(5, 14, &e, 1);
  EXPECT_EQ(Render(r), "\x1b[5mE");
  const Cell f{'F', 0x4E};
  r.Put(5, 15, &f, 1);
  EXPECT_EQ(Render(r), "\x1b[25mF");
}

TEST(Renderer, AttributesMapPcColoursToSgr) {
  struct Row {
    uint8_t attr;
    const char* sgr;
  };
  const Row rows[] = {
      {0x07, "\x1b[0;37;40m"},     {0x70, "\x1b[0;30;47m"},    {0x01, "\x1b[0;34;40m"},
      {0x02, "\x1b[0;32;40m"},     {0x03, "\x1b[0;36;40m"},    {0x04, "\x1b[0;31;40m"},
      {0x05, "\x1b[0;35;40m"},     {0x06, "\x1b[0;33;40m"},    {0x08, "\x1b[0;90;40m"},
      {0x0F, "\x1b[0;97;40m"},     {0x1B, "\x1b[0;96;44m"},    {0x4E, "\x1b[0;93;41m"},
      {0x5E, "\x1b[0;93;45m"},     {0x2E, "\x1b[0;93;42m"},    {0x30, "\x1b[0;30;46m"},
      {0x9F, "\x1b[0;97;44;5m"},   {0xE0, "\x1b[0;30;43;5m"},
  };
  for (const Row& row : rows) {
    std::string out;
    Renderer::AppendFullSgr(row.attr, out);
    EXPECT_EQ(out, row.sgr) << "attribute " << int(row.attr);
  }
}

TEST(Renderer, WholeScreenShowThatChangedOneRowCostsThatRow) {
  Renderer r = Fresh();
  std::vector<Cell> screen(25 * 80, Cell{'.', 0x1B});
  r.Put(0, 0, screen.data(), static_cast<int>(screen.size()));
  const std::string first = Render(r);
  EXPECT_GT(first.size(), 25u * 80u);
  for (int c = 0; c < 80; ++c) screen[7 * 80 + c].ch = static_cast<uint8_t>('a' + c % 26);
  r.Put(0, 0, screen.data(), static_cast<int>(screen.size()));
  const std::string second = Render(r);
  std::string row;
  for (int c = 0; c < 80; ++c) row += static_cast<char>('a' + c % 26);
  EXPECT_EQ(second, "\x1b[8H" + row);
  EXPECT_EQ(second.size(), 84u);
  r.Put(0, 0, screen.data(), static_cast<int>(screen.size()));
  EXPECT_EQ(Render(r), "");
}

TEST(Renderer, PicksTheCheapestWayToTheNextChange) {
  Renderer r = Fresh();
  std::vector<Cell> row = Cells(std::string(80, ' '), 0x07);
  r.Put(3, 0, row.data(), 80);
  Render(r);
  // Two unchanged ASCII cells between changes: re-sending them (2 bytes)
  // beats a cursor move (ESC [ 2 C, 4 bytes).
  row[10].ch = 'X';
  row[13].ch = 'Y';
  r.Put(3, 0, row.data(), 80);
  EXPECT_EQ(Render(r), "\r\x1b[10CX  Y");
  // A long gap: a relative move.
  row[20].ch = 'Z';
  row[50].ch = 'W';
  r.Put(3, 0, row.data(), 80);
  EXPECT_EQ(Render(r), "\x1b[6CZ\x1b[29CW");
  // A gap in another colour is never re-sent.
  row[60] = Cell{'Q', 0x07};
  row[61] = Cell{' ', 0x70};
  row[62] = Cell{'R', 0x07};
  r.Put(3, 0, row.data(), 80);
  Render(r);
  row[60].ch = 'q';
  row[62].ch = 'r';
  r.Put(3, 0, row.data(), 80);
  EXPECT_EQ(Render(r), "\x1b[3Dq\x1b[Cr");
  // Three-byte glyphs in the gap: the move is cheaper.
  for (int c = 0; c < 80; ++c) row[c] = Cell{0xC4, 0x07};
  r.Put(3, 0, row.data(), 80);
  Render(r);
  row[0].ch = 0xCD;
  row[3].ch = 0xCD;
  r.Put(3, 0, row.data(), 80);
  EXPECT_EQ(Render(r), "\r" + Utf8(0xCD) + "\x1b[2C" + Utf8(0xCD));
  // Down to the start of a near row: CR LF.
  r.Put(4, 0, row.data(), 1);
  EXPECT_EQ(Render(r), "\r\n" + Utf8(0xCD));
  const Cell x{'x', 0x07};
  r.Put(6, 0, &x, 1);
  EXPECT_EQ(Render(r), "\r\n\nx");
}

TEST(Renderer, RunsContinueRowMajorAtTheProgramWidth) {
  Renderer r = Fresh(30, 100);
  r.SetProgramSize(25, 80);
  EXPECT_EQ(Render(r), kClear);
  std::vector<Cell> cells = Cells("abcd", 0x07);
  r.Put(0, 78, cells.data(), 4);
  EXPECT_EQ(Render(r), "\x1b[78C\x1b[0;37;40mab\r\ncd");
}

TEST(Renderer, ClipsToTheTerminalAndRedrawsAfterAResize) {
  Renderer r = Fresh(10, 20);
  r.SetProgramSize(25, 80);
  Render(r);
  const Cell far{'F', 0x07};
  r.Put(15, 5, &far, 1);
  r.Put(2, 30, &far, 1);
  EXPECT_EQ(Render(r), "");
  const Cell near{'N', 0x07};
  r.Put(9, 19, &near, 1);
  EXPECT_EQ(Render(r), "\x1b[10;20H\x1b[0;37;40mN");
  // Bigger: everything the program drew appears.
  r.SetTerminalSize(30, 100);
  EXPECT_EQ(Render(r), kClear + "\x1b[3;31H\x1b[0;37;40mF\x1b[10;20HN\x1b[16;6HF");
  // Smaller again: cleared, only what fits is drawn.
  r.SetTerminalSize(5, 10);
  EXPECT_EQ(Render(r), kClear);
  // Invalidate repaints the whole picture.
  r.SetTerminalSize(16, 31);
  Render(r);
  r.Invalidate();
  EXPECT_EQ(Render(r), kClear + "\x1b[3;31H\x1b[0;37;40mF\x1b[10;20HN\x1b[16;6HF\x1b[?25l");
}

TEST(Renderer, CursorPositionVisibilityAndShape) {
  Renderer r = Fresh();
  r.SetCursor(3, 4);
  EXPECT_EQ(Render(r), "\x1b[3 q\x1b[4;5H\x1b[?25h");
  EXPECT_EQ(Render(r), "");
  r.SetCursorShape(true);
  EXPECT_EQ(Render(r), "\x1b[1 q");
  r.SetCursor(3, 6);
  EXPECT_EQ(Render(r), "  ");  // re-sending two blanks is cheaper than a move
  // Drawing elsewhere brings the cursor back afterwards.
  const Cell a{'a', 0x07};
  r.Put(0, 0, &a, 1);
  EXPECT_EQ(Render(r), "\x1b[H\x1b[0;37;40ma\x1b[4;7H");
  r.SetCursorVisible(false);
  EXPECT_EQ(Render(r), "\x1b[?25l");
  r.SetCursorShape(false);
  r.SetCursor(200, 300);  // clipped to the terminal
  EXPECT_EQ(Render(r), "\x1b[3 q\x1b[25;80H\x1b[?25h");
}

TEST(Renderer, Utf8GlyphsOfCodePage437) {
  EXPECT_EQ(Utf8(0x00), " ");
  EXPECT_EQ(Utf8('A'), "A");
  EXPECT_EQ(Utf8(0x01), "\u263A");
  EXPECT_EQ(Utf8(0x04), "\u2666");
  EXPECT_EQ(Utf8(0x10), "\u25BA");
  EXPECT_EQ(Utf8(0x7F), "\u2302");
  EXPECT_EQ(Utf8(0xB0), "\u2591");
  EXPECT_EQ(Utf8(0xB1), "\u2592");
  EXPECT_EQ(Utf8(0xB2), "\u2593");
  EXPECT_EQ(Utf8(0xBA), "\u2551");
  EXPECT_EQ(Utf8(0xC4), "\u2500");
  EXPECT_EQ(Utf8(0xC9), "\u2554");
  EXPECT_EQ(Utf8(0xDB), "\u2588");
  EXPECT_EQ(Utf8(0xE1), "\u00DF");
  EXPECT_EQ(Utf8(0xFA), "\u00B7");
  EXPECT_EQ(Utf8(0xFF), "\u00A0");
  for (int ch = 0; ch < 256; ++ch) {
    // Every glyph is one printable character: never a control code.
    const char32_t cp = Cp437ToUnicode(static_cast<uint8_t>(ch));
    EXPECT_GE(cp, 0x20u) << ch;
    EXPECT_FALSE(cp >= 0x7F && cp < 0xA0) << ch;
    // Text typed in the same glyph comes back as the same byte.
    if (ch >= 0x80) {
      EXPECT_EQ(UnicodeToScreenByte(cp), ch) << ch;
    }
  }
  EXPECT_EQ(UnicodeToScreenByte(U'й'), 0xA9);
  EXPECT_EQ(UnicodeToScreenByte(U'А'), 0x80);
  EXPECT_EQ(UnicodeToScreenByte(U'я'), 0xEF);
  EXPECT_EQ(UnicodeToScreenByte(U'ё'), 0xF1);
  EXPECT_EQ(UnicodeToScreenByte(U'€'), -1);

  Renderer r = Fresh();
  const Cell box[3] = {{0xC9, 0x1B}, {0xCD, 0x1B}, {0x00, 0x1B}};
  r.Put(0, 0, box, 3);
  EXPECT_EQ(Render(r), "\x1b[0;96;44m\u2554\u2550 ");
}

TEST(Renderer, AsciiStandInsWithoutUtf8) {
  Renderer r = Fresh(25, 80, false);
  const Cell cells[] = {{0xC9, 7}, {0xCD, 7}, {0xBB, 7}, {0xB3, 7}, {0xC4, 7}, {0xB0, 7}, {0xB1, 7}, {0xB2, 7},
                        {0x10, 7}, {0x04, 7}, {0xFA, 7}, {0x82, 7}, {0x00, 7}, {'z', 7}};
  r.Put(0, 0, cells, 14);
  EXPECT_EQ(Render(r), "\x1b[0;37;40m+=+|-.:#>*.e z");
  for (int ch = 0; ch < 256; ++ch) {
    const char a = Cp437ToAscii(static_cast<uint8_t>(ch));
    EXPECT_TRUE(a >= 0x20 && a < 0x7F) << ch;
  }
}

}  // namespace
}  // namespace zarn::term
