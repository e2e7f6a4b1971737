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
  SetTerminalSize(termRows, termCols);
  SetProgramSize(termRows, termCols);
}

void Renderer::SetProgramSize(int rows, int cols) {
  progRows_ = std::max(rows, 0);
  progCols_ = std::max(cols, 0);
  shadow_.assign(static_cast<size_t>(progRows_) * progCols_, Slot{' ', AttrDefault});
  dirtyLo_.assign(progRows_, INT16_MAX);
  dirtyHi_.assign(progRows_, -1);
  needClear_ = true;
}

void Renderer::SetTerminalSize(int rows, int cols) {
  termRows_ = std::max(rows, 0);
  termCols_ = std::max(cols, 0);
  screen_.assign(static_cast<size_t>(termRows_) * termCols_, Slot{' ', AttrUnknown});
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
  // Candidates: 0 absolute, 1 forward, 2 re-send, 3 back, 4 CR (+ forward),
  // 5 CR/LF down.
  int best = 0;
  int bestCost = CupCost(row, col);
  auto consider = [&](int kind, int cost) {
    if (cost >= 0 && cost < bestCost) {
      best = kind;
      bestCost = cost;
    }
  };
  if (termRow_ == row) {
    if (termCol_ >= 0 && termCol_ < col) {
      consider(1, CsiCost(col - termCol_));
      consider(2, ResendCost(row, termCol_, col));
    } else if (termCol_ > col) {
      consider(3, CsiCost(termCol_ - col));
    }
    consider(4, 1 + (col == 0 ? 0 : CsiCost(col)));
  } else if (termRow_ >= 0 && row > termRow_ && row - termRow_ <= 4 && col == 0) {
    consider(5, 1 + (row - termRow_));
  }
  switch (best) {
    case 0:
      AppendCup(row, col, out);
      break;
    case 1:
      AppendCsi(col - termCol_, 'C', out);
      break;
    case 2:
      for (int c = termCol_; c < col; ++c) PutGlyph(screen_[static_cast<size_t>(row) * termCols_ + c].ch, out);
      break;
    case 3:
      AppendCsi(termCol_ - col, 'D', out);
      break;
    case 4:
      out += '\r';
      if (col != 0) AppendCsi(col, 'C', out);
      break;
    case 5:
      out += '\r';
      out.append(static_cast<size_t>(row - termRow_), '\n');
      break;
  }
  termRow_ = row;
  termCol_ = col;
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
