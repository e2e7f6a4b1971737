// The program's cell picture -> the bytes that bring a terminal up to date.
//
// Pure logic: the renderer keeps the program's picture (the shadow) and a copy
// of what the terminal shows, and Render() appends only the difference. The
// changed cells are gathered into runs of one attribute and sent in the order
// that costs least from where the terminal stands (a greedy walk: the run
// whose colour change and cursor move together are shortest comes next, so
// that runs of one colour on nearby rows go out together); cursor moves are
// the cheapest of absolute, row or column, relative moves, CR, LF, BS,
// reverse index, or re-sending a few unchanged cells; SGR sends only the
// attributes that change; glyphs of code page 437 go out as UTF-8 (or ASCII
// stand-ins when the terminal's locale is not UTF-8). Cells the program
// places outside the terminal are kept and clipped; a size change clears the
// terminal and redraws everything.
//
// Scrolling: when a band of rows of the picture is what the terminal shows
// moved up or down by a few rows (a view scrolled by a line), the renderer
// lets the terminal move that band (a scroll region, then line feeds at its
// bottom or reverse indexes at its top, or delete or insert line) and then
// sends the difference from the moved copy. It does so only when that costs
// fewer bytes than the plain difference. The scroll region stays set between
// renders (the next scroll of the same band needs only the line feed); the
// cursor moves that could be stopped by its margins, or scroll it, are not
// used across them. A clear resets it; so must whoever leaves the screen.
//
// PC attributes map to 16-colour SGR: bits 0-2 the foreground in PC order
// (black, blue, green, cyan, red, magenta, brown, white), bit 3 the bright
// foreground (90-97), bits 4-6 the background, bit 7 blink.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/console.h"

namespace zarn::term {

class Renderer {
 public:
  Renderer(int termRows, int termCols, bool utf8);

  // Size of the program's picture; Put continues a run row-major at this
  // width. Resets the picture to blank.
  void SetProgramSize(int rows, int cols);
  int ProgramRows() const { return progRows_; }
  int ProgramCols() const { return progCols_; }

  // The terminal now has this size: the next Render clears it and redraws
  // the picture, clipped.
  void SetTerminalSize(int rows, int cols);
  int TerminalRows() const { return termRows_; }
  int TerminalCols() const { return termCols_; }

  // Cells of the program's picture from (row, col) on.
  void Put(int row, int col, const Cell* cells, int count);

  void SetCursor(int row, int col);  // also makes it visible
  void SetCursorVisible(bool visible);
  void SetCursorShape(bool big);

  // Nothing is known about the terminal's content, colours or cursor (after
  // start, resume, or a redraw request): the next Render clears and redraws.
  void Invalidate();

  // Append the bytes that make the terminal show the picture and the cursor.
  void Render(std::string& out);

  // Escape sequences of an attribute from scratch (for tests and tools).
  static void AppendFullSgr(uint8_t attr, std::string& out);

 private:
  struct Slot {
    uint8_t ch;
    uint16_t attr;  // a PC attribute, or Default / Unknown
    bool operator==(const Slot&) const = default;
  };
  struct Glyph {
    uint8_t len;
    char bytes[3];
  };

  static constexpr uint16_t AttrDefault = 0x100;  // the terminal's default colours
  static constexpr uint16_t AttrUnknown = 0x200;  // nothing known about the cell

  // A band [top, bottom] of terminal rows whose content moves by `shift`
  // rows: up when positive (row r shows what row r + shift showed), down
  // when negative. Rows left uncovered become blank.
  struct Scroll {
    int top = 0;
    int bottom = 0;
    int shift = 0;
  };
  // What the terminal is known to have: cursor, colours, scroll region.
  struct TermState {
    int row, col;
    uint16_t attr;
    int top, bottom;
  };
  // Changed cells of one row and one attribute, [lo, hi], not yet sent.
  struct Span {
    int16_t row;
    int16_t lo;
    int16_t hi;
    uint16_t attr;
  };
  // How to get the cursor somewhere: a vertical part that keeps the column
  // and a horizontal part that keeps the row, or (v < 0) one absolute move.
  struct Move {
    int cost;
    int8_t v;
    int8_t h;
  };

  void MarkDirty(int row, int lo, int hi);
  Move PlanMove(int row, int col) const;
  void EmitMove(const Move& move, int row, int col, std::string& out);
  void MoveTo(int row, int col, std::string& out);
  void MoveToRow(int row, std::string& out);
  int SgrCost(uint16_t attr) const;
  void SetAttr(uint16_t attr, std::string& out);
  void PutGlyph(uint8_t ch, std::string& out);
  int ResendCost(int row, int from, int to) const;
  void SetRegion(int top, int bottom, std::string& out);
  void CollectSpans(int rows, int cols, int skipTop, int skipBottom);
  void SendSpan(const Span& span, std::string& out);
  bool SendSpans(int rows, bool greedy, std::string& out, size_t limit);
  bool SendDifference(int rows, int cols, std::string& out, int skipTop = -1, int skipBottom = -2,
                      size_t limit = SIZE_MAX);
  bool FindScroll(int rows, int cols, Scroll& scroll);
  void ApplyScroll(const Scroll& scroll, int cols, bool byLines, std::string& out);
  uint64_t WantHash(int row, int cols) const;
  uint64_t HaveHash(int row, int cols) const;
  int DifferentCells(int wantRow, int haveRow, int cols) const;
  TermState SaveState() const { return {termRow_, termCol_, termAttr_, regionTop_, regionBottom_}; }
  void RestoreState(const TermState& s) {
    termRow_ = s.row;
    termCol_ = s.col;
    termAttr_ = s.attr;
    regionTop_ = s.top;
    regionBottom_ = s.bottom;
  }

  std::array<Glyph, 256> glyphs_{};
  int progRows_ = 0;
  int progCols_ = 0;
  int termRows_ = 0;
  int termCols_ = 0;
  std::vector<Slot> shadow_;  // progRows_ x progCols_
  std::vector<Slot> screen_;  // termRows_ x termCols_
  std::vector<int16_t> dirtyLo_;
  std::vector<int16_t> dirtyHi_;
  bool needClear_ = true;

  // Scratch of the scroll search and trial, sized with the picture and the
  // terminal so that a key press allocates nothing.
  std::vector<Slot> screenTrial_;
  std::vector<uint64_t> wantHash_;
  std::vector<uint64_t> haveHash_;
  std::vector<int> votes_;
  std::string trial_;
  std::string best_;
  // Scratch of the send order: the runs, row-major, and where each row's
  // runs start (rows + 1 entries); which runs are sent.
  std::vector<Span> spans_;
  std::vector<int> rowFirst_;
  std::vector<int> rowPending_;
  std::vector<uint8_t> sent_;
  std::vector<Slot> screenOrder_;
  std::vector<Slot> screenBest_;
  std::string order_;

  // What the terminal is known to have (-1 = unknown).
  int termRow_ = -1;
  int termCol_ = -1;
  uint16_t termAttr_ = AttrUnknown;
  int regionTop_ = -1;  // the scroll region, -1 = unknown
  int regionBottom_ = -1;
  int termVisible_ = -1;
  int termShape_ = -1;

  // What the program wants.
  int wantRow_ = 0;
  int wantCol_ = 0;
  bool wantVisible_ = true;
  bool wantBig_ = false;
};

}  // namespace zarn::term
