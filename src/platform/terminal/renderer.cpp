#include "platform/terminal/renderer.h"

#include <algorithm>

#include "platform/terminal/codepage.h"

namespace zarn::term {
namespace {

// PC colour number -> ANSI colour number.
constexpr int kAnsiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// Longest run of unchanged cells worth re-sending instead of a cursor move.
constexpr int MaxResend = 8;

int Digits(int n) {
  int d = 1;
  while (n >= 10) {
    n /= 10;
    ++d;
  }
  return d;
}

void AppendNumber(int n, std::string& out) {
  char buf[12];
  int len = 0;
  do {
    buf[len++] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n > 0);
  while (len > 0) out += buf[--len];
}

// ESC [ n X, with n left out when it is 1.
void AppendCsi(int n, char final, std::string& out) {
  out += "\x1b[";
  if (n != 1) AppendNumber(n, out);
  out += final;
}

int CsiCost(int n) { return 3 + (n == 1 ? 0 : Digits(n)); }

int CupCost(int row, int col) {
  if (col == 0) return row == 0 ? 3 : 3 + Digits(row + 1);
  return 4 + Digits(row + 1) + Digits(col + 1);
}

void AppendCup(int row, int col, std::string& out) {
  out += "\x1b[";
  if (row != 0 || col != 0) AppendNumber(row + 1, out);
  if (col != 0) {
    out += ';';
    AppendNumber(col + 1, out);
  }
  out += 'H';
}

void AppendSgrParts(uint8_t attr, uint8_t changed, bool full, std::string& out) {
  bool first = true;
  auto sep = [&] {
    if (!first) out += ';';
    first = false;
  };
  out += "\x1b[";
  if (full) {
    out += '0';
    first = false;
  }
  if (full || (changed & 0x0F)) {
    sep();
    AppendNumber(((attr & 0x08) ? 90 : 30) + kAnsiColour[attr & 7], out);
  }
  if (full || (changed & 0x70)) {
    sep();
    AppendNumber(40 + kAnsiColour[(attr >> 4) & 7], out);
  }
  if ((full && (attr & 0x80)) || (!full && (changed & 0x80))) {
    sep();
    out += (attr & 0x80) ? "5" : "25";
  }
  out += 'm';
}

}  // namespace

Renderer::Renderer(int termRows, int termCols, bool utf8) {
  for (int i = 0; i < 256; ++i) {
    Glyph& g = glyphs_[i];
    const auto ch = static_cast<uint8_t>(i);
    if (utf8) {
      char buf[4];
      g.len = static_cast<uint8_t>(Cp437ToUtf8(ch, buf));
      for (int k = 0; k < g.len; ++k) g.bytes[k] = buf[k];
    } else {
      g.len = 1;
      g.bytes[0] = Cp437ToAscii(ch);
    }
  }
  trial_.reserve(1 << 16);
  SetTerminalSize(termRows, termCols);
  SetProgramSize(termRows, termCols);
}

void Renderer::SetProgramSize(int rows, int cols) {
  progRows_ = std::max(rows, 0);
  progCols_ = std::max(cols, 0);
  shadow_.assign(static_cast<size_t>(progRows_) * progCols_, Slot{' ', AttrDefault});
  dirtyLo_.assign(progRows_, INT16_MAX);
  dirtyHi_.assign(progRows_, -1);
  wantHash_.assign(progRows_, 0);
  votes_.assign(2 * static_cast<size_t>(std::max(progRows_, termRows_)) + 1, 0);
  needClear_ = true;
}

void Renderer::SetTerminalSize(int rows, int cols) {
  termRows_ = std::max(rows, 0);
  termCols_ = std::max(cols, 0);
  screen_.assign(static_cast<size_t>(termRows_) * termCols_, Slot{' ', AttrUnknown});
  screenTrial_.assign(screen_.size(), Slot{' ', AttrUnknown});
  haveHash_.assign(termRows_, 0);
  votes_.assign(2 * static_cast<size_t>(std::max(progRows_, termRows_)) + 1, 0);
  needClear_ = true;
  termRow_ = -1;
  termCol_ = -1;
}

void Renderer::Invalidate() {
  needClear_ = true;
  termRow_ = -1;
  termCol_ = -1;
  termAttr_ = AttrUnknown;
  termVisible_ = -1;
  termShape_ = -1;
}

void Renderer::MarkDirty(int row, int lo, int hi) {
  if (lo < dirtyLo_[row]) dirtyLo_[row] = static_cast<int16_t>(lo);
  if (hi > dirtyHi_[row]) dirtyHi_[row] = static_cast<int16_t>(hi);
}

void Renderer::Put(int row, int col, const Cell* cells, int count) {
  if (row < 0 || col < 0 || count <= 0 || progCols_ == 0) return;
  while (count > 0 && row < progRows_) {
    if (col >= progCols_) {
      ++row;
      col = 0;
      continue;
    }
    const int n = std::min(count, progCols_ - col);
    Slot* dst = &shadow_[static_cast<size_t>(row) * progCols_ + col];
    for (int i = 0; i < n; ++i) dst[i] = Slot{cells[i].ch, cells[i].attr};
    MarkDirty(row, col, col + n - 1);
    cells += n;
    count -= n;
    col += n;
  }
}

void Renderer::SetCursor(int row, int col) {
  wantRow_ = row;
  wantCol_ = col;
  wantVisible_ = true;
}

void Renderer::SetCursorVisible(bool visible) { wantVisible_ = visible; }

void Renderer::SetCursorShape(bool big) { wantBig_ = big; }

void Renderer::AppendFullSgr(uint8_t attr, std::string& out) { AppendSgrParts(attr, 0xFF, true, out); }

void Renderer::SetAttr(uint16_t attr, std::string& out) {
  if (attr == termAttr_) return;
  if (attr >= AttrDefault) {
    out += "\x1b[0m";
  } else if (termAttr_ >= AttrDefault) {
    AppendSgrParts(static_cast<uint8_t>(attr), 0xFF, true, out);
  } else {
    AppendSgrParts(static_cast<uint8_t>(attr), static_cast<uint8_t>(attr ^ termAttr_), false, out);
  }
  termAttr_ = attr;
}

void Renderer::PutGlyph(uint8_t ch, std::string& out) {
  const Glyph& g = glyphs_[ch];
  out.append(g.bytes, g.len);
}

// Bytes needed to re-send the unchanged cells [from, to) of a row in the
// current attribute, or -1 when that is not possible.
int Renderer::ResendCost(int row, int from, int to) const {
  if (to - from > MaxResend) return -1;
  int cost = 0;
  for (int c = from; c < to; ++c) {
    const Slot& s = screen_[static_cast<size_t>(row) * termCols_ + c];
    if (s.attr != termAttr_ || s.attr == AttrUnknown) return -1;
    cost += glyphs_[s.ch].len;
  }
  return cost;
}

void Renderer::MoveTo(int row, int col, std::string& out) {
  if (row == termRow_ && col == termCol_) return;
  // A move is a vertical part that keeps the column followed by a horizontal
  // part that keeps the row, or one absolute move; the cheapest wins.
  enum Vertical { VNone, VLineFeed, VDown, VUp, VRow };
  enum Horizontal { HNone, HForward, HResend, HBack, HReturn, HColumn };
  int bestCost = CupCost(row, col);
  int bestV = -1;  // -1: absolute
  int bestH = -1;
  int vCost[5] = {-1, -1, -1, -1, 3 + (row == 0 ? 0 : Digits(row + 1))};
  if (termRow_ == row) {
    vCost[VNone] = 0;
  } else if (termRow_ >= 0 && row > termRow_) {
    vCost[VLineFeed] = row - termRow_;
    vCost[VDown] = CsiCost(row - termRow_);
  } else if (termRow_ >= 0) {
    vCost[VUp] = CsiCost(termRow_ - row);
  }
  int hCost[6] = {-1, -1, -1, -1, 1 + (col == 0 ? 0 : CsiCost(col)), 3 + (col == 0 ? 0 : Digits(col + 1))};
  if (termCol_ == col) {
    hCost[HNone] = 0;
  } else if (termCol_ >= 0 && termCol_ < col) {
    hCost[HForward] = CsiCost(col - termCol_);
    hCost[HResend] = ResendCost(row, termCol_, col);
  } else if (termCol_ > col) {
    hCost[HBack] = CsiCost(termCol_ - col);
  }
  for (int v = 0; v < 5; ++v) {
    if (vCost[v] < 0) continue;
    for (int h = 0; h < 6; ++h) {
      if (hCost[h] < 0 || vCost[v] + hCost[h] >= bestCost) continue;
      bestCost = vCost[v] + hCost[h];
      bestV = v;
      bestH = h;
    }
  }
  if (bestV < 0) {
    AppendCup(row, col, out);
  } else {
    if (bestH == HReturn) out += '\r';  // the column does not depend on the row
    switch (bestV) {
      case VLineFeed: out.append(static_cast<size_t>(row - termRow_), '\n'); break;
      case VDown: AppendCsi(row - termRow_, 'B', out); break;
      case VUp: AppendCsi(termRow_ - row, 'A', out); break;
      case VRow:
        out += "\x1b[";
        if (row != 0) AppendNumber(row + 1, out);
        out += 'd';
        break;
      default: break;
    }
    switch (bestH) {
      case HForward: AppendCsi(col - termCol_, 'C', out); break;
      case HResend:
        for (int c = termCol_; c < col; ++c) PutGlyph(screen_[static_cast<size_t>(row) * termCols_ + c].ch, out);
        break;
      case HBack: AppendCsi(termCol_ - col, 'D', out); break;
      case HReturn:
        if (col != 0) AppendCsi(col, 'C', out);
        break;
      case HColumn:
        out += "\x1b[";
        if (col != 0) AppendNumber(col + 1, out);
        out += 'G';
        break;
      default: break;
    }
  }
  termRow_ = row;
  termCol_ = col;
}

void Renderer::DiffRows(int rows, int cols, std::string& out) {
  for (int r = 0; r < rows; ++r) {
    const int hi = std::min<int>(dirtyHi_[r], cols - 1);
    for (int c = dirtyLo_[r]; c <= hi; ++c) {
      const Slot& want = shadow_[static_cast<size_t>(r) * progCols_ + c];
      Slot& have = screen_[static_cast<size_t>(r) * termCols_ + c];
      if (want == have) continue;
      MoveTo(r, c, out);
      SetAttr(want.attr, out);
      PutGlyph(want.ch, out);
      have = want;
      // After the last column the cursor stays there (no autowrap) or waits
      // to wrap: its column is unknown, its row is not.
      termCol_ = c + 1 < termCols_ ? c + 1 : -1;
    }
  }
}

namespace {

uint64_t HashStep(uint64_t h, uint8_t ch, uint16_t attr) {
  return (h ^ (ch | static_cast<uint64_t>(attr) << 8)) * 0x100000001B3ull;
}

}  // namespace

uint64_t Renderer::WantHash(int row, int cols) const {
  uint64_t h = 0xCBF29CE484222325ull;
  const Slot* s = &shadow_[static_cast<size_t>(row) * progCols_];
  for (int c = 0; c < cols; ++c) h = HashStep(h, s[c].ch, s[c].attr);
  return h;
}

uint64_t Renderer::HaveHash(int row, int cols) const {
  uint64_t h = 0xCBF29CE484222325ull;
  const Slot* s = &screen_[static_cast<size_t>(row) * termCols_];
  for (int c = 0; c < cols; ++c) h = HashStep(h, s[c].ch, s[c].attr);
  return h;
}

int Renderer::DifferentCells(int wantRow, int haveRow, int cols) const {
  const Slot* w = &shadow_[static_cast<size_t>(wantRow) * progCols_];
  const Slot* h = &screen_[static_cast<size_t>(haveRow) * termCols_];
  int n = 0;
  for (int c = 0; c < cols; ++c) n += w[c] == h[c] ? 0 : 1;
  return n;
}

// Looks for the one shift that explains most changed rows (a changed row of
// the picture that the terminal shows elsewhere votes for that distance), then
// for the band of rows that gains most from it: the run of rows whose
// difference from the moved copy is smaller than from the copy in place.
bool Renderer::FindScroll(int rows, int cols, Scroll& scroll) {
  if (rows < 3 || cols <= 0) return false;
  int dirtyRows = 0;
  for (int r = 0; r < rows; ++r) dirtyRows += dirtyLo_[r] <= dirtyHi_[r] && dirtyLo_[r] < cols ? 1 : 0;
  if (dirtyRows < 2) return false;
  for (int r = 0; r < rows; ++r) {
    wantHash_[static_cast<size_t>(r)] = WantHash(r, cols);
    haveHash_[static_cast<size_t>(r)] = HaveHash(r, cols);
  }
  std::fill(votes_.begin(), votes_.begin() + 2 * rows + 1, 0);
  int changed = 0;
  for (int r = 0; r < rows; ++r) {
    const uint64_t want = wantHash_[static_cast<size_t>(r)];
    if (want == haveHash_[static_cast<size_t>(r)]) continue;
    ++changed;
    for (int j = 0; j < rows; ++j) {
      if (j != r && haveHash_[static_cast<size_t>(j)] == want) ++votes_[static_cast<size_t>(j - r + rows)];
    }
  }
  if (changed < 2) return false;
  int shift = 0;
  int bestVotes = 0;
  for (int d = 1; d < rows; ++d) {
    for (int k : {d, -d}) {
      const int v = votes_[static_cast<size_t>(k + rows)];
      if (v > bestVotes) {
        bestVotes = v;
        shift = k;
      }
    }
  }
  if (shift == 0) return false;
  // Largest sum of gains over a run of destination rows (Kadane).
  int bestSum = 0, bestFirst = -1, bestLast = -1;
  int sum = 0, first = 0;
  for (int r = 0; r < rows; ++r) {
    const int from = r + shift;
    if (from < 0 || from >= rows) {
      sum = 0;
      continue;
    }
    const int gain = DifferentCells(r, r, cols) - DifferentCells(r, from, cols);
    if (sum <= 0) {
      sum = 0;
      first = r;
    }
    sum += gain;
    if (sum > bestSum) {
      bestSum = sum;
      bestFirst = first;
      bestLast = r;
    }
  }
  if (bestFirst < 0) return false;
  scroll.shift = shift;
  scroll.top = shift > 0 ? bestFirst : bestFirst + shift;
  scroll.bottom = shift > 0 ? bestLast + shift : bestLast;
  return true;
}

// Moves the band on the terminal and in the copy of it: a scroll region
// around the band, delete (up) or insert (down) lines at its top, the region
// back to the whole screen. Setting the region homes the cursor on most
// terminals; its position is taken as unknown afterwards. Lines come in blank
// in the current background on some terminals and in the default one on
// others: when the picture covers the terminal's width, the new cells are
// drawn over anyway and taken as unknown; otherwise the colours are reset
// first, so that the terminal's margin stays blank in the default colours.
void Renderer::ApplyScroll(const Scroll& scroll, int cols, std::string& out) {
  const int n = scroll.shift > 0 ? scroll.shift : -scroll.shift;
  const bool fullWidth = cols == termCols_;
  if (!fullWidth) SetAttr(AttrDefault, out);
  out += "\x1b[";
  AppendNumber(scroll.top + 1, out);
  out += ';';
  AppendNumber(scroll.bottom + 1, out);
  out += 'r';
  AppendCup(scroll.top, 0, out);
  AppendCsi(n, scroll.shift > 0 ? 'M' : 'L', out);
  out += "\x1b[r";
  termRow_ = -1;
  termCol_ = -1;

  const size_t width = static_cast<size_t>(termCols_);
  auto row = [&](int r) { return screen_.begin() + static_cast<std::ptrdiff_t>(static_cast<size_t>(r) * width); };
  const Slot blank{' ', fullWidth ? AttrUnknown : AttrDefault};
  if (scroll.shift > 0) {
    for (int r = scroll.top; r + n <= scroll.bottom; ++r) std::copy(row(r + n), row(r + n + 1), row(r));
    for (int r = std::max(scroll.top, scroll.bottom - n + 1); r <= scroll.bottom; ++r) std::fill(row(r), row(r + 1), blank);
  } else {
    for (int r = scroll.bottom; r - n >= scroll.top; --r) std::copy(row(r - n), row(r - n + 1), row(r));
    for (int r = scroll.top; r <= std::min(scroll.bottom, scroll.top + n - 1); ++r) std::fill(row(r), row(r + 1), blank);
  }
  for (int r = scroll.top; r <= scroll.bottom; ++r) MarkDirty(r, 0, cols - 1);
}

void Renderer::Render(std::string& out) {
  if (needClear_) {
    out += "\x1b[0m\x1b[H\x1b[2J";
    termAttr_ = AttrDefault;
    termRow_ = 0;
    termCol_ = 0;
    std::fill(screen_.begin(), screen_.end(), Slot{' ', AttrDefault});
    for (int r = 0; r < progRows_; ++r) MarkDirty(r, 0, progCols_ - 1);
    needClear_ = false;
  }
  const int rows = std::min(progRows_, termRows_);
  const int cols = std::min(progCols_, termCols_);

  // The plain difference, and when the picture looks scrolled, the scroll
  // followed by the difference from the moved copy: the shorter is sent.
  Scroll scroll;
  const bool tryScroll = FindScroll(rows, cols, scroll);
  TermState before{};
  if (tryScroll) {
    screenTrial_ = screen_;
    before = SaveState();
  }
  const size_t start = out.size();
  DiffRows(rows, cols, out);
  if (tryScroll) {
    const TermState plain = SaveState();
    screen_.swap(screenTrial_);
    RestoreState(before);
    trial_.clear();
    ApplyScroll(scroll, cols, trial_);
    DiffRows(rows, cols, trial_);
    if (trial_.size() < out.size() - start) {
      out.resize(start);
      out += trial_;
    } else {
      screen_.swap(screenTrial_);
      RestoreState(plain);
    }
  }
  std::fill(dirtyLo_.begin(), dirtyLo_.end(), INT16_MAX);
  std::fill(dirtyHi_.begin(), dirtyHi_.end(), -1);
  if (wantVisible_) {
    if (termShape_ != static_cast<int>(wantBig_)) {
      // DECSCUSR: blinking block for insert, blinking underline otherwise.
      out += wantBig_ ? "\x1b[1 q" : "\x1b[3 q";
      termShape_ = wantBig_;
    }
    if (termRows_ > 0 && termCols_ > 0) {
      MoveTo(std::clamp(wantRow_, 0, termRows_ - 1), std::clamp(wantCol_, 0, termCols_ - 1), out);
    }
    if (termVisible_ != 1) {
      out += "\x1b[?25h";
      termVisible_ = 1;
    }
  } else if (termVisible_ != 0) {
    out += "\x1b[?25l";
    termVisible_ = 0;
  }
}

}  // namespace zarn::term
