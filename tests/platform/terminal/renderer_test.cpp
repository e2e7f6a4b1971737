#include "platform/terminal/renderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "platform/terminal/codepage.h"

namespace zarn::term {
namespace {

// A clear: colours reset, the scroll region reset when it is not known to
// cover the whole screen, home, erase.
const std::string kClear = "\x1b[m\x1b[r\x1b[H\x1b[2J";
const std::string kClearInRegion = "\x1b[m\x1b[H\x1b[2J";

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
  EXPECT_EQ(Render(r), "\x1b[6;11H\x1b[96;44mA");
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
  // Blink off with both colours changing: a reset and the colours is
  // shorter than naming all three.
  const Cell g{'G', 0xCE};
  r.Put(5, 16, &g, 1);
  EXPECT_EQ(Render(r), "\x1b[5mG");
  const Cell h{'H', 0x1B};
  r.Put(5, 17, &h, 1);
  EXPECT_EQ(Render(r), "\x1b[0;96;44mH");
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
  // beats a cursor move (ESC [ 2 C, 4 bytes). The first change is reached
  // by the column (ESC [ 11 G) rather than CR and ESC [ 10 C.
  row[10].ch = 'X';
  row[13].ch = 'Y';
  r.Put(3, 0, row.data(), 80);
  EXPECT_EQ(Render(r), "\x1b[11GX  Y");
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
  // From the blank just drawn (attribute 0x70, column 62): the colour
  // once, then right to left with backspaces.
  EXPECT_EQ(Render(r), "\x1b[37;40mr\b\b\bq");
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
  EXPECT_EQ(Render(r), "\n\n\bx");
}

TEST(Renderer, RunsContinueRowMajorAtTheProgramWidth) {
  Renderer r = Fresh(30, 100);
  r.SetProgramSize(25, 80);
  EXPECT_EQ(Render(r), kClearInRegion);
  std::vector<Cell> cells = Cells("abcd", 0x07);
  r.Put(0, 78, cells.data(), 4);
  EXPECT_EQ(Render(r), "\x1b[78C\x1b[37;40mab\r\ncd");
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
  EXPECT_EQ(Render(r), "\x1b[10;20H\x1b[37;40mN");
  // Bigger: everything the program drew appears.
  r.SetTerminalSize(30, 100);
  EXPECT_EQ(Render(r), kClear + "\x1b[3;31H\x1b[37;40mF\x1b[10;20HN\x1b[16;6HF");
  // Smaller again: cleared, only what fits is drawn.
  r.SetTerminalSize(5, 10);
  EXPECT_EQ(Render(r), kClear);
  // Invalidate repaints the whole picture.
  r.SetTerminalSize(16, 31);
  Render(r);
  r.Invalidate();
  EXPECT_EQ(Render(r), kClear + "\x1b[3;31H\x1b[37;40mF\x1b[10;20HN\x1b[16;6HF\x1b[?25l");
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
  EXPECT_EQ(Render(r), "\x1b[H\x1b[37;40ma\x1b[4;7H");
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
  EXPECT_EQ(Render(r), "\x1b[96;44m\u2554\u2550 ");
}

TEST(Renderer, AsciiStandInsWithoutUtf8) {
  Renderer r = Fresh(25, 80, false);
  const Cell cells[] = {{0xC9, 7}, {0xCD, 7}, {0xBB, 7}, {0xB3, 7}, {0xC4, 7}, {0xB0, 7}, {0xB1, 7}, {0xB2, 7},
                        {0x10, 7}, {0x04, 7}, {0xFA, 7}, {0x82, 7}, {0x00, 7}, {'z', 7}};
  r.Put(0, 0, cells, 14);
  EXPECT_EQ(Render(r), "\x1b[37;40m+=+|-.:#>*.e z");
  for (int ch = 0; ch < 256; ++ch) {
    const char a = Cp437ToAscii(static_cast<uint8_t>(ch));
    EXPECT_TRUE(a >= 0x20 && a < 0x7F) << ch;
  }
}

// A small terminal model for exactly what the renderer sends: cursor moves
// (CUP, CUU/CUD/CUF/CUB, CHA, VPA, CR, LF, BS, reverse index), SGR colours
// and blink, erase display, scroll regions with insert and delete line,
// cursor visibility and shape, UTF-8 glyphs, no autowrap. It is strict where
// terminals differ, so that the renderer never relies on any one of them:
// the cursor is unknown after a scroll region is set (most terminals home
// it), its column after insert or delete line and after a glyph in the last
// column (no autowrap: it stays there or waits to wrap); a relative move or
// a glyph from an unknown place fails. Lines that scroll in or are erased are
// blank in the current background on some terminals and in the default one
// on others: unless the background is the default, their cells are unknown.
// CUU/CUD stop at the region's margins and LF at the bottom margin scrolls
// the region, as on xterm.
class Vt {
 public:
  struct VtCell {
    std::string glyph = "?";  // unknown until the screen is cleared
    int fg = -1, bg = -1;     // -1: the default colour
    bool blink = false;
    bool operator==(const VtCell&) const = default;
  };

  Vt(int rows, int cols) : rows_(rows), cols_(cols), cells_(static_cast<size_t>(rows * cols)), bottom_(rows - 1) {}

  void Feed(const std::string& bytes) {
    size_t i = 0;
    while (i < bytes.size()) {
      const auto b = static_cast<unsigned char>(bytes[i]);
      if (b == 0x1b) {
        ASSERT_LT(i + 1, bytes.size());
        if (bytes[i + 1] == 'M') {
          ReverseIndex();
          i += 2;
          continue;
        }
        ASSERT_EQ(bytes[i + 1], '[') << "only CSI sequences and reverse index are expected";
        size_t j = i + 2;
        std::string params;
        while (j < bytes.size() && (bytes[j] < 0x40 || bytes[j] > 0x7E)) params += bytes[j++];
        ASSERT_LT(j, bytes.size());
        Csi(params, bytes[j]);
        i = j + 1;
      } else if (b == '\r') {
        col_ = 0;
        ++i;
      } else if (b == '\n') {
        ASSERT_GE(row_, 0) << "line feed from an unknown row";
        if (row_ == bottom_) {
          DeleteLines(top_, 1);
          ++scrolls_;
        } else if (row_ < rows_ - 1) {
          ++row_;
        }
        ++i;
      } else if (b == '\b') {
        ASSERT_GE(col_, 0) << "backspace from an unknown column";
        if (col_ > 0) --col_;
        ++i;
      } else if (b == '\a') {
        ++i;
      } else {
        ASSERT_GE(b, 0x20) << "control byte " << int(b);
        ASSERT_TRUE(row_ >= 0 && col_ >= 0) << "a glyph at an unknown place";
        const size_t len = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
        ASSERT_LE(i + len, bytes.size());
        VtCell& c = At(row_, col_);
        c.glyph = bytes.substr(i, len);
        c.fg = fg_;
        c.bg = bg_;
        c.blink = blink_;
        col_ = col_ < cols_ - 1 ? col_ + 1 : -1;
        i += len;
      }
    }
  }

  // A new size: the content and the cursor's place unknown; the scroll
  // region, colours and cursor visibility as they were (some terminals keep
  // them), the region cut to the screen.
  void Resize(int rows, int cols) {
    rows_ = rows;
    cols_ = cols;
    cells_.assign(static_cast<size_t>(rows * cols), VtCell{});
    row_ = col_ = -1;
    top_ = std::min(top_, rows - 2);
    bottom_ = std::min(bottom_, rows - 1);
  }

  VtCell& At(int r, int c) { return cells_[static_cast<size_t>(r * cols_ + c)]; }
  int row() const { return row_; }
  int col() const { return col_; }
  bool visible() const { return visible_; }
  int scrolls() const { return scrolls_; }  // lines moved by the terminal, counted per command

 private:
  static std::vector<int> Params(const std::string& p) {
    std::vector<int> v;
    int n = -1;
    for (char ch : p) {
      if (ch >= '0' && ch <= '9') {
        n = (n < 0 ? 0 : n * 10) + (ch - '0');
      } else if (ch == ';') {
        v.push_back(n);
        n = -1;
      }
    }
    v.push_back(n);
    return v;
  }

  VtCell Blank() const { return bg_ < 0 ? VtCell{" ", -1, -1, false} : VtCell{"?", -2, -2, false}; }

  void DeleteLines(int at, int n) {
    for (int r = at; r <= bottom_; ++r) {
      for (int c = 0; c < cols_; ++c) At(r, c) = r + n <= bottom_ ? At(r + n, c) : Blank();
    }
  }

  void InsertLines(int at, int n) {
    for (int r = bottom_; r >= at; --r) {
      for (int c = 0; c < cols_; ++c) At(r, c) = r - n >= at ? At(r - n, c) : Blank();
    }
  }

  void ReverseIndex() {
    ASSERT_GE(row_, 0) << "reverse index from an unknown row";
    if (row_ == top_) {
      InsertLines(top_, 1);
      ++scrolls_;
    } else if (row_ > 0) {
      --row_;
    }
  }

  void Csi(const std::string& params, char final) {
    if (!params.empty() && params[0] == '?') {
      if (params == "?25") visible_ = final == 'h';
      return;  // other private modes do not change the picture
    }
    if (!params.empty() && params.back() == ' ') return;  // cursor shape
    const std::vector<int> p = Params(params);
    const int n = p[0] < 1 ? 1 : p[0];
    const bool relative = final == 'A' || final == 'B' || final == 'C' || final == 'D';
    if (relative) {
      ASSERT_TRUE(row_ >= 0 && col_ >= 0) << "relative move " << final << " from an unknown place";
    }
    switch (final) {
      case 'H':
        row_ = std::clamp(n - 1, 0, rows_ - 1);
        col_ = std::clamp((p.size() > 1 && p[1] > 0 ? p[1] : 1) - 1, 0, cols_ - 1);
        break;
      case 'A': row_ = std::max(row_ - n, row_ >= top_ ? top_ : 0); break;
      case 'B': row_ = std::min(row_ + n, row_ <= bottom_ ? bottom_ : rows_ - 1); break;
      case 'C': col_ = std::min(col_ + n, cols_ - 1); break;
      case 'D': col_ = std::max(col_ - n, 0); break;
      case 'G': col_ = std::clamp(n - 1, 0, cols_ - 1); break;
      case 'd': row_ = std::clamp(n - 1, 0, rows_ - 1); break;
      case 'J':
        ASSERT_EQ(p[0], 2);
        for (VtCell& c : cells_) c = Blank();
        break;
      case 'r':
        top_ = p[0] < 1 ? 0 : p[0] - 1;
        bottom_ = p.size() > 1 && p[1] > 0 ? p[1] - 1 : rows_ - 1;
        ASSERT_LT(top_, bottom_);
        ASSERT_LT(bottom_, rows_);
        row_ = col_ = -1;
        break;
      case 'L':
      case 'M':
        ASSERT_TRUE(row_ >= top_ && row_ <= bottom_) << "insert/delete line outside the scroll region";
        if (final == 'L') {
          InsertLines(row_, n);
        } else {
          DeleteLines(row_, n);
        }
        ++scrolls_;
        col_ = -1;
        break;
      case 'm':
        for (int v : p) {
          if (v <= 0) {
            fg_ = bg_ = -1;
            blink_ = false;
          } else if ((v >= 30 && v <= 37) || (v >= 90 && v <= 97)) {
            fg_ = v;
          } else if (v >= 40 && v <= 47) {
            bg_ = v;
          } else if (v == 5 || v == 25) {
            blink_ = v == 5;
          } else {
            FAIL() << "unexpected SGR " << v;
          }
        }
        break;
      default: FAIL() << "unexpected CSI final " << final;
    }
  }

  int rows_, cols_;
  std::vector<VtCell> cells_;
  int row_ = -1, col_ = -1;  // -1: unknown
  int top_ = 0, bottom_;
  int fg_ = -1, bg_ = -1;
  bool blink_ = false;
  bool visible_ = true;
  int scrolls_ = 0;
};

Vt::VtCell Expected(const Cell& cell) {
  constexpr int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  Vt::VtCell v;
  v.glyph = Utf8(cell.ch);
  v.fg = ((cell.attr & 0x08) ? 90 : 30) + kAnsi[cell.attr & 7];
  v.bg = 40 + kAnsi[(cell.attr >> 4) & 7];
  v.blink = (cell.attr & 0x80) != 0;
  return v;
}

// Compares the emulated terminal with the picture: the picture's cells where
// the terminal has room for them, blank in the default colours elsewhere.
void ExpectShows(Vt& vt, const std::vector<Cell>& picture, int progRows, int progCols, int termRows, int termCols,
                 const std::string& where) {
  for (int r = 0; r < termRows; ++r) {
    for (int c = 0; c < termCols; ++c) {
      const Vt::VtCell want = r < progRows && c < progCols
                                  ? Expected(picture[static_cast<size_t>(r * progCols + c)])
                                  : Vt::VtCell{" ", -1, -1, false};
      const Vt::VtCell& got = vt.At(r, c);
      if (!(got == want)) {
        ADD_FAILURE() << where << ": cell " << r << "," << c << " shows '" << got.glyph << "' " << got.fg << "/"
                      << got.bg << " instead of '" << want.glyph << "' " << want.fg << "/" << want.bg;
        return;
      }
    }
  }
}

// Random pictures, many of them the previous one with a band of rows moved
// up or down, with a highlight that walks like a view's cursor, at equal and
// different program and terminal sizes, with resizes and lost screens:
// whatever the renderer sends leaves the model terminal showing exactly the
// picture, with the cursor where the program put it, and the renderer's copy
// agrees (the same picture again sends nothing).
TEST(Renderer, RandomFramesReachTheTerminalModel) {
  struct Size {
    int termRows, termCols, progRows, progCols;
  };
  const Size sizes[] = {{25, 80, 25, 80}, {30, 100, 25, 80}, {20, 60, 25, 80}, {8, 12, 8, 12}, {60, 132, 60, 132}};
  const uint8_t glyphs[] = {' ', 'a', 'b', '0', '1', 0xC4, 0xB0, 0xDB};
  const uint8_t attrs[] = {0x1B, 0x1E, 0x30, 0x07, 0x70, 0x9F};
  int scrolledFrames = 0;
  int terminalScrolls = 0;
  for (const Size& size : sizes) {
    for (uint32_t seed = 1; seed <= 4; ++seed) {
      std::mt19937 rng(seed * 7919 + static_cast<uint32_t>(size.termCols));
      auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<uint32_t>(n)); };
      auto randomCell = [&] { return Cell{glyphs[pick(8)], attrs[pick(6)]}; };
      const int R = size.progRows, C = size.progCols;
      int termRows = size.termRows, termCols = size.termCols;
      Renderer r(termRows, termCols, true);
      r.SetProgramSize(R, C);
      Vt vt(termRows, termCols);
      std::vector<Cell> pic(static_cast<size_t>(R * C));
      // Rows of a few kinds, so that equal rows occur.
      for (int row = 0; row < R; ++row) {
        const Cell fill = randomCell();
        for (int c = 0; c < C; ++c) pic[static_cast<size_t>(row * C + c)] = pick(3) ? fill : randomCell();
      }
      // The highlight: two short runs on one row (as a hex byte and its
      // character), drawn over what the picture has there.
      int hlRow = 1, hlCol = 1;
      int wantRow = 0, wantCol = 0;
      bool wantVisible = true;
      std::vector<Cell> under;
      auto hlCells = [&](int row, int col, auto&& each) {
        for (int c : {col, col + 1, col + 2 * C / 3}) {
          if (row < R && c < C) each(pic[static_cast<size_t>(row * C + c)]);
        }
      };
      for (int frame = 0; frame < 120; ++frame) {
        size_t k = 0;
        if (!under.empty()) hlCells(hlRow, hlCol, [&](Cell& cell) { cell = under[k++]; });  // the highlight off
        const int op = pick(12);
        if (op < 5) {
          // A band moves by 1 to 3 rows; rows coming in are new.
          const int top = pick(R - 1), bottom = top + 1 + pick(R - 1 - top);
          const int k2 = (1 + pick(std::min(3, bottom - top))) * (pick(2) ? 1 : -1);
          std::vector<Cell> next = pic;
          for (int row = top; row <= bottom; ++row) {
            const int from = row + k2;
            for (int c = 0; c < C; ++c) {
              next[static_cast<size_t>(row * C + c)] =
                  from >= top && from <= bottom ? pic[static_cast<size_t>(from * C + c)] : randomCell();
            }
          }
          pic = next;
          ++scrolledFrames;
        }
        if (op >= 3 && op < 8) {
          for (int n = pick(6); n > 0; --n) pic[static_cast<size_t>(pick(R * C))] = randomCell();
        }
        if (op == 8) {
          const Cell fill = randomCell();
          const int row = pick(R);
          for (int c = 0; c < C; ++c) pic[static_cast<size_t>(row * C + c)] = fill;
        }
        if (op == 9 && pick(4) == 0) r.Invalidate();
        if (op == 10 && pick(3) == 0) {
          // The terminal changes size; a new one keeps its scroll region.
          termRows = std::max(3, size.termRows + pick(5) - 2);
          termCols = std::max(3, size.termCols + pick(5) - 2);
          r.SetTerminalSize(termRows, termCols);
          vt.Resize(termRows, termCols);
        }
        // The highlight walks down or right, now and then jumps.
        hlRow = std::min(R - 1, hlRow + pick(2));
        hlCol = pick(8) ? std::min(C - 3, hlCol + pick(2)) : pick(C / 3);
        if (pick(10) == 0) hlRow = pick(R);
        under.clear();
        hlCells(hlRow, hlCol, [&](Cell& cell) {
          under.push_back(cell);
          cell.attr = 0x71;
        });
        if (pick(3) == 0) {
          wantRow = pick(R + 2);
          wantCol = pick(C + 2);
          wantVisible = true;
          r.SetCursor(wantRow, wantCol);
        } else if (pick(5) == 0) {
          wantVisible = false;
          r.SetCursorVisible(false);
        }
        // Whole-screen shows and single rows, as the program does.
        if (pick(2)) {
          r.Put(0, 0, pic.data(), R * C);
        } else {
          for (int row = 0; row < R; ++row) r.Put(row, 0, &pic[static_cast<size_t>(row * C)], C);
        }
        const int scrollsBefore = vt.scrolls();
        const std::string out = Render(r);
        vt.Feed(out);
        terminalScrolls += vt.scrolls() > scrollsBefore ? 1 : 0;
        const std::string where = "size " + std::to_string(termRows) + "x" + std::to_string(termCols) + " seed " +
                                  std::to_string(seed) + " frame " + std::to_string(frame);
        if (HasFailure()) {
          ADD_FAILURE() << where;
          return;
        }
        ExpectShows(vt, pic, R, C, termRows, termCols, where);
        EXPECT_EQ(vt.visible(), wantVisible) << where;
        if (wantVisible) {
          EXPECT_EQ(vt.row(), std::clamp(wantRow, 0, termRows - 1)) << where;
          EXPECT_EQ(vt.col(), std::clamp(wantCol, 0, termCols - 1)) << where;
        }
        if (HasFailure()) return;
        // Nothing is left to send for the same picture.
        r.Put(0, 0, pic.data(), R * C);
        EXPECT_EQ(Render(r), "") << where;
      }
    }
  }
  EXPECT_GT(scrolledFrames, 500);
  EXPECT_GT(terminalScrolls, scrolledFrames / 4);
}

// A hex-dump-like screen: a title row, 22 rows of distinct content, two key
// bar rows.
std::vector<Cell> DumpScreen(uint32_t firstRow) {
  std::vector<Cell> screen(25 * 80, Cell{' ', 0x30});
  for (int c = 0; c < 80; ++c) screen[static_cast<size_t>(c)] = Cell{static_cast<uint8_t>('T'), 0x70};
  for (int row = 1; row <= 22; ++row) {
    uint32_t x = (firstRow + static_cast<uint32_t>(row)) * 2654435761u;
    for (int c = 0; c < 80; ++c) {
      x = x * 1103515245u + 12345u;
      screen[static_cast<size_t>(row * 80 + c)] = Cell{static_cast<uint8_t>('0' + (x >> 16) % 40), c < 10 ? uint8_t{0x1E} : uint8_t{0x1B}};
    }
  }
  for (int c = 0; c < 160; ++c) screen[static_cast<size_t>(23 * 80 + c)] = Cell{static_cast<uint8_t>('K'), 0x30};
  return screen;
}

TEST(Renderer, AOneRowScrollMovesTheBandAndDrawsOnlyTheNewRow) {
  Renderer r(25, 80, true);
  r.SetCursorVisible(false);
  Vt vt(25, 80);
  std::vector<Cell> screen = DumpScreen(100);
  auto show = [&] {
    r.Put(0, 0, screen.data(), 25 * 80);
    const std::string out = Render(r);
    vt.Feed(out);
    ExpectShows(vt, screen, 25, 80, 25, 80, "scroll");
    return out;
  };
  auto row = [&](int n) {
    std::string text;
    for (int c = 0; c < 80; ++c) text += static_cast<char>(screen[static_cast<size_t>(n * 80 + c)].ch);
    return text;
  };
  show();
  // Down at the bottom of the view: rows 1-22 move up by one. The region is
  // set, a line feed at its bottom moves them, the new row follows.
  screen = DumpScreen(101);
  EXPECT_EQ(show(), "\x1b[2;23r\x1b[23H\n\x1b[93;44m" + row(22).substr(0, 10) + "\x1b[96m" + row(22).substr(10));
  EXPECT_EQ(vt.scrolls(), 1);
  // Down again: the region is still set and the cursor on its bottom row;
  // the row's cells in the colour in force go first.
  screen = DumpScreen(102);
  EXPECT_EQ(show(), "\n\x1b[11G" + row(22).substr(10) + "\r\x1b[93m" + row(22).substr(0, 10));
  EXPECT_EQ(vt.scrolls(), 2);
  // Up at the top: rows 1-22 move down by one (reverse index at the top).
  screen = DumpScreen(101);
  EXPECT_EQ(show(), "\x1b[2H\x1bM" + row(1).substr(0, 10) + "\x1b[96m" + row(1).substr(10));
  EXPECT_EQ(vt.scrolls(), 3);
  // A page: nothing to move, every row of the band is drawn in place.
  screen = DumpScreen(130);
  show();
  EXPECT_EQ(vt.scrolls(), 3);
}

// Relative moves never cross a margin of the region left set: the margins
// would stop them, and a line feed at the bottom one would scroll.
TEST(Renderer, MovesAroundTheScrollRegionLeftSet) {
  Renderer r = Fresh();
  std::vector<Cell> screen = DumpScreen(100);
  r.Put(0, 0, screen.data(), 25 * 80);
  Render(r);
  screen = DumpScreen(101);
  r.Put(0, 0, screen.data(), 25 * 80);
  Render(r);  // region rows 2-23 set
  auto put = [&](int row, int col, char ch) {
    const Cell cell{static_cast<uint8_t>(ch), 0x1B};
    r.Put(row, col, &cell, 1);
    return Render(r);
  };
  put(22, 5, 'x');  // on the bottom margin
  EXPECT_EQ(put(23, 6, 'y'), "\x1b[24dy");  // not a line feed: it would scroll
  EXPECT_EQ(put(1, 7, 'z'), "\x1b[2dz");
  EXPECT_EQ(put(0, 8, 'w'), "\x1b[dw");  // not a reverse index nor CUU from the top margin
  EXPECT_EQ(put(2, 9, 'v'), "\n\nv");  // from above the region into it
}

}  // namespace
}  // namespace zarn::term
