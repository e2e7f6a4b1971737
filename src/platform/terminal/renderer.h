// The program's cell picture -> the bytes that bring a terminal up to date.
//
// Pure logic: the renderer keeps the program's picture (the shadow) and a copy
// of what the terminal shows, and Render() appends only the difference:
// cursor moves (the cheapest mix of absolute, relative and row/column moves,
// line feeds, or re-sending a few unchanged cells), SGR only where the
// attribute changes, and the glyphs of code page 437 as UTF-8 (or ASCII
// stand-ins when the terminal's locale is not UTF-8). Cells the program places
// outside the terminal are kept and clipped; a size change clears the
// terminal and redraws everything.
//
// Scrolling: when a band of rows of the picture is what the terminal shows
// moved up or down by a few rows (a view scrolled by a line), the renderer
// lets the terminal move that band (a scroll region and delete or insert
// line) and then sends the difference from the moved copy. It does so only
// when that costs fewer bytes than the plain difference.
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
  // The cursor and colours the terminal is known to have.
  struct TermState {
    int row, col;
    uint16_t attr;
  };

  void MarkDirty(int row, int lo, int hi);
  void MoveTo(int row, int col, std::string& out);
  void SetAttr(uint16_t attr, std::string& out);
  void PutGlyph(uint8_t ch, std::string& out);
  int ResendCost(int row, int from, int to) const;
  void DiffRows(int rows, int cols, std::string& out);
  bool FindScroll(int rows, int cols, Scroll& scroll);
  void ApplyScroll(const Scroll& scroll, int cols, std::string& out);
  uint64_t WantHash(int row, int cols) const;
  uint64_t HaveHash(int row, int cols) const;
  int DifferentCells(int wantRow, int haveRow, int cols) const;
  TermState SaveState() const { return {termRow_, termCol_, termAttr_}; }
  void RestoreState(const TermState& s) {
    termRow_ = s.row;
    termCol_ = s.col;
    termAttr_ = s.attr;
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

  // What the terminal is known to have (-1 = unknown).
  int termRow_ = -1;
  int termCol_ = -1;
  uint16_t termAttr_ = AttrUnknown;
  int termVisible_ = -1;
  int termShape_ = -1;

  // What the program wants.
  int wantRow_ = 0;
  int wantCol_ = 0;
  bool wantVisible_ = true;
  bool wantBig_ = false;
};

}  // namespace zarn::term
