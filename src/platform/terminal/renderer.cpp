#include "platform/terminal/renderer.h"

#include <algorithm>

#include "platform/terminal/codepage.h"

namespace zarn::term {
namespace {

// PC colour number -> ANSI colour number.
constexpr int kAnsiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// Longest run of unchanged cells worth re-sending instead of a cursor move.
constexpr int MaxResend = 8;

// Above this many runs of changed cells (a new screen more than a key's
// change) they go out row by row: the order gains little there and the
// search would cost more than it saves.
constexpr size_t MaxGreedySpans = 400;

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

// Which SGR parameters to send: 0 (reset), the foreground, the background,
// blink on or off.
struct SgrParts {
  bool reset, fg, bg, blink;
};

// What takes the terminal from `from` (a PC attribute, or nothing known) to
// the PC attribute `to`: only the parts that differ, or a reset and the
// parts that the reset does not give, whichever is shorter.
SgrParts SgrPartsFor(int from, uint8_t to) {
  const SgrParts fresh{true, true, true, (to & 0x80) != 0};
  if (from < 0) return fresh;
  const auto changed = static_cast<uint8_t>(from ^ to);
  const SgrParts diff{false, (changed & 0x0F) != 0, (changed & 0x70) != 0, (changed & 0x80) != 0};
  // Only blink going off with both colours changing is shorter as a reset
  // ("0;c;c" against "c;c;25").
  return diff.fg && diff.bg && diff.blink && !(to & 0x80) ? fresh : diff;
}

// Bytes of ESC [ ... m with those parts.
int SgrLength(const SgrParts& p, uint8_t to) {
  int len = 0;
  int count = 0;
  auto add = [&](bool on, int n) {
    if (!on) return;
    len += n;
    ++count;
  };
  add(p.reset, 1);
  add(p.fg, 2);
  add(p.bg, 2);
  add(p.blink, (to & 0x80) ? 1 : 2);
  return 3 + len + (count > 0 ? count - 1 : 0);
}

void AppendSgr(const SgrParts& p, uint8_t attr, std::string& out) {
  bool first = true;
  auto sep = [&] {
    if (!first) out += ';';
    first = false;
  };
  out += "\x1b[";
  if (p.reset) {
    sep();
    out += '0';
  }
  if (p.fg) {
    sep();
    AppendNumber(((attr & 0x08) ? 90 : 30) + kAnsiColour[attr & 7], out);
  }
  if (p.bg) {
    sep();
    AppendNumber(40 + kAnsiColour[(attr >> 4) & 7], out);
  }
  if (p.blink) {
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
  best_.reserve(1 << 16);
  order_.reserve(1 << 16);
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
  screenOrder_.assign(screen_.size(), Slot{' ', AttrUnknown});
  screenBest_.assign(screen_.size(), Slot{' ', AttrUnknown});
  // At most one run a cell: the send order allocates nothing per render.
  spans_.reserve(screen_.size());
  sent_.reserve(screen_.size());
  rowFirst_.reserve(static_cast<size_t>(termRows_) + 1);
  rowPending_.reserve(static_cast<size_t>(termRows_) + 1);
  haveHash_.assign(termRows_, 0);
  votes_.assign(2 * static_cast<size_t>(std::max(progRows_, termRows_)) + 1, 0);
  needClear_ = true;
  termRow_ = -1;
  termCol_ = -1;
  regionTop_ = -1;
  regionBottom_ = -1;
}

void Renderer::Invalidate() {
  needClear_ = true;
  termRow_ = -1;
  termCol_ = -1;
  termAttr_ = AttrUnknown;
  termVisible_ = -1;
  termShape_ = -1;
  regionTop_ = -1;
  regionBottom_ = -1;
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

void Renderer::AppendFullSgr(uint8_t attr, std::string& out) {
  AppendSgr(SgrParts{true, true, true, (attr & 0x80) != 0}, attr, out);
}

namespace {

// From the default colours: both colours, and blink when it is on.
SgrParts FromDefault(uint8_t to) { return SgrParts{false, true, true, (to & 0x80) != 0}; }

}  // namespace

int Renderer::SgrCost(uint16_t attr) const {
  if (attr == termAttr_) return 0;
  if (attr >= AttrDefault) return 3;  // ESC [ m
  const auto to = static_cast<uint8_t>(attr);
  if (termAttr_ == AttrDefault) return SgrLength(FromDefault(to), to);
  return SgrLength(SgrPartsFor(termAttr_ == AttrUnknown ? -1 : termAttr_, to), to);
}

void Renderer::SetAttr(uint16_t attr, std::string& out) {
  if (attr == termAttr_) return;
  if (attr >= AttrDefault) {
    out += "\x1b[m";
  } else {
    const auto to = static_cast<uint8_t>(attr);
    AppendSgr(termAttr_ == AttrDefault ? FromDefault(to) : SgrPartsFor(termAttr_ == AttrUnknown ? -1 : termAttr_, to),
              to, out);
  }
  termAttr_ = attr;
}

void Renderer::PutGlyph(uint8_t ch, std::string& out) {
  const Glyph& g = glyphs_[ch];
  out.append(g.bytes, g.len);
}

// Bytes needed to re-send the cells [from, to) of a row as the terminal
// shows them, in the current attribute, or -1 when that is not possible.
int Renderer::ResendCost(int row, int from, int to) const {
  if (to - from > MaxResend || termAttr_ == AttrUnknown) return -1;
  int cost = 0;
  const Slot* s = &screen_[static_cast<size_t>(row) * termCols_];
  for (int c = from; c < to; ++c) {
    if (s[c].attr != termAttr_) return -1;
    cost += glyphs_[s[c].ch].len;
  }
  return cost;
}

namespace {

enum Vertical : int8_t { VNone, VLineFeed, VDown, VUp, VReverseIndex, VRow, VCount };
enum Horizontal : int8_t { HNone, HForward, HResend, HBack, HBackspace, HReturn, HReturnResend, HColumn, HCount };

}  // namespace

// The cheapest way from where the terminal's cursor stands to (row, col).
// Relative vertical moves are used only where the scroll region's margins
// cannot stop them (CUD and LF from inside the region do not pass its
// bottom, LF there scrolls; CUU and RI do not pass its top).
Renderer::Move Renderer::PlanMove(int row, int col) const {
  Move best{CupCost(row, col), -1, -1};
  if (row == termRow_ && col == termCol_) return Move{0, VNone, HNone};
  int vCost[VCount] = {-1, -1, -1, -1, -1, 3 + (row == 0 ? 0 : Digits(row + 1))};
  const int from = termRow_;
  if (from == row) {
    vCost[VNone] = 0;
  } else if (from >= 0 && row > from) {
    if (!(from <= regionBottom_ && row > regionBottom_)) {
      vCost[VLineFeed] = row - from;
      vCost[VDown] = CsiCost(row - from);
    }
  } else if (from >= 0) {
    if (!(from >= regionTop_ && row < regionTop_)) {
      vCost[VUp] = CsiCost(from - row);
      if (from - row == 1 && from != regionTop_) vCost[VReverseIndex] = 2;
    }
  }
  int hCost[HCount] = {-1, -1, -1, -1, -1, 1 + (col == 0 ? 0 : CsiCost(col)), -1, 3 + (col == 0 ? 0 : Digits(col + 1))};
  if (col > 0 && col <= MaxResend) {
    const int resend = ResendCost(row, 0, col);
    hCost[HReturnResend] = resend < 0 ? -1 : 1 + resend;
  }
  if (termCol_ == col) {
    hCost[HNone] = 0;
  } else if (termCol_ >= 0 && termCol_ < col) {
    hCost[HForward] = CsiCost(col - termCol_);
    hCost[HResend] = ResendCost(row, termCol_, col);
  } else if (termCol_ > col) {
    hCost[HBack] = CsiCost(termCol_ - col);
    hCost[HBackspace] = termCol_ - col;
  }
  for (int v = 0; v < VCount; ++v) {
    if (vCost[v] < 0) continue;
    for (int h = 0; h < HCount; ++h) {
      if (hCost[h] < 0 || vCost[v] + hCost[h] >= best.cost) continue;
      best = Move{vCost[v] + hCost[h], static_cast<int8_t>(v), static_cast<int8_t>(h)};
    }
  }
  return best;
}

void Renderer::EmitMove(const Move& move, int row, int col, std::string& out) {
  if (move.v < 0) {
    AppendCup(row, col, out);
  } else {
    // A carriage return first: the column it gives does not depend on the row.
    if (move.h == HReturn || move.h == HReturnResend) out += '\r';
    const int from = termCol_;
    switch (move.v) {
      case VLineFeed: out.append(static_cast<size_t>(row - termRow_), '\n'); break;
      case VDown: AppendCsi(row - termRow_, 'B', out); break;
      case VUp: AppendCsi(termRow_ - row, 'A', out); break;
      case VReverseIndex: out += "\x1bM"; break;
      case VRow:
        out += "\x1b[";
        if (row != 0) AppendNumber(row + 1, out);
        out += 'd';
        break;
      default: break;
    }
    const Slot* line = &screen_[static_cast<size_t>(row) * termCols_];
    switch (move.h) {
      case HForward: AppendCsi(col - from, 'C', out); break;
      case HResend:
        for (int c = from; c < col; ++c) PutGlyph(line[c].ch, out);
        break;
      case HBack: AppendCsi(from - col, 'D', out); break;
      case HBackspace: out.append(static_cast<size_t>(from - col), '\b'); break;
      case HReturn:
        if (col != 0) AppendCsi(col, 'C', out);
        break;
      case HReturnResend:
        for (int c = 0; c < col; ++c) PutGlyph(line[c].ch, out);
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

void Renderer::MoveTo(int row, int col, std::string& out) {
  if (row == termRow_ && col == termCol_) return;
  EmitMove(PlanMove(row, col), row, col, out);
}

// Onto a row, the column left as it is when that is cheaper (for a line feed
// or reverse index at a margin, where the column does not matter).
void Renderer::MoveToRow(int row, std::string& out) {
  if (row == termRow_) return;
  const Move home = PlanMove(row, 0);
  if (termCol_ >= 0) {
    const Move keep = PlanMove(row, termCol_);
    if (keep.cost < home.cost) {
      EmitMove(keep, row, termCol_, out);
      return;
    }
  }
  EmitMove(home, row, 0, out);
}

void Renderer::SetRegion(int top, int bottom, std::string& out) {
  if (top == regionTop_ && bottom == regionBottom_) return;
  out += "\x1b[";
  if (top != 0 || bottom != termRows_ - 1) {
    AppendNumber(top + 1, out);
    out += ';';
    AppendNumber(bottom + 1, out);
  }
  out += 'r';
  regionTop_ = top;
  regionBottom_ = bottom;
  // Setting the region homes the cursor on most terminals; take it as unknown.
  termRow_ = -1;
  termCol_ = -1;
}

// The changed cells of the dirty ranges as runs of one attribute, row-major;
// the rows [skipTop, skipBottom] are left out.
void Renderer::CollectSpans(int rows, int cols, int skipTop, int skipBottom) {
  spans_.clear();
  rowFirst_.assign(static_cast<size_t>(rows) + 1, 0);
  for (int r = 0; r < rows; ++r) {
    rowFirst_[static_cast<size_t>(r)] = static_cast<int>(spans_.size());
    if (r >= skipTop && r <= skipBottom) continue;
    const int hi = std::min<int>(dirtyHi_[r], cols - 1);
    const Slot* want = &shadow_[static_cast<size_t>(r) * progCols_];
    const Slot* have = &screen_[static_cast<size_t>(r) * termCols_];
    for (int c = dirtyLo_[r]; c <= hi; ++c) {
      if (want[c] == have[c]) continue;
      if (!spans_.empty()) {
        Span& last = spans_.back();
        if (last.row == r && last.hi == c - 1 && last.attr == want[c].attr) {
          last.hi = static_cast<int16_t>(c);
          continue;
        }
      }
      spans_.push_back(Span{static_cast<int16_t>(r), static_cast<int16_t>(c), static_cast<int16_t>(c), want[c].attr});
    }
  }
  rowFirst_[static_cast<size_t>(rows)] = static_cast<int>(spans_.size());
}

void Renderer::SendSpan(const Span& span, std::string& out) {
  MoveTo(span.row, span.lo, out);
  SetAttr(span.attr, out);
  const Slot* want = &shadow_[static_cast<size_t>(span.row) * progCols_];
  Slot* have = &screen_[static_cast<size_t>(span.row) * termCols_];
  for (int c = span.lo; c <= span.hi; ++c) {
    PutGlyph(want[c].ch, out);
    have[c] = want[c];
  }
  // After the last column the cursor stays there (no autowrap) or waits to
  // wrap: its column is unknown, its row is not.
  termCol_ = span.hi + 1 < termCols_ ? span.hi + 1 : -1;
}

// Sends the collected runs in row-major order, or (greedy) each time the one
// that costs least to reach (colour change and cursor move) from where the
// terminal stands; among equals the first in row-major order. The runs looked
// at are the nearest on either side of the cursor on its row and the rows
// beside it, the first run not yet sent, and the first of each attribute,
// which keeps a step short on a busy screen. Gives up (false) as soon as
// `out` grows past `limit`: a trial that cannot win need not finish.
bool Renderer::SendSpans(int rows, bool greedy, std::string& out, size_t limit) {
  const int n = static_cast<int>(spans_.size());
  sent_.assign(static_cast<size_t>(n), 0);
  constexpr int MaxAttrs = 16;
  uint16_t attrs[MaxAttrs];
  int attrNext[MaxAttrs];
  int attrCount = 0;
  for (const Span& s : spans_) {
    if (attrCount == MaxAttrs) break;
    if (std::find(attrs, attrs + attrCount, s.attr) == attrs + attrCount) {
      attrs[attrCount] = s.attr;
      attrNext[attrCount++] = 0;
    }
  }
  rowPending_.assign(rowFirst_.begin(), rowFirst_.end());
  int first = 0;
  for (int step = 0; step < n; ++step) {
    int best = -1;
    int bestCost = 0;
    auto consider = [&](int i) {
      if (i < 0 || i >= n || sent_[static_cast<size_t>(i)]) return;
      const Span& s = spans_[static_cast<size_t>(i)];
      if (best >= 0 && bestCost <= 0) return;
      const int sgr = SgrCost(s.attr);
      if (best >= 0 && sgr > bestCost) return;
      const int cost = sgr + PlanMove(s.row, s.lo).cost;
      if (best < 0 || cost < bestCost || (cost == bestCost && i < best)) {
        best = i;
        bestCost = cost;
      }
    };
    while (first < n && sent_[static_cast<size_t>(first)]) ++first;
    consider(first);
    if (!greedy) {
      sent_[static_cast<size_t>(first)] = 1;
      SendSpan(spans_[static_cast<size_t>(first)], out);
      if (out.size() > limit) return false;
      continue;
    }
    if (termRow_ >= 0) {
      // On each of the rows, the nearest runs on either side of the cursor's
      // column: of any attribute and of the current one.
      const int col = std::max(termCol_, 0);
      for (int r = std::max(termRow_ - 1, 0); r <= std::min(termRow_ + 1, rows - 1); ++r) {
        const Span* rowBegin = spans_.data() + rowFirst_[static_cast<size_t>(r)];
        const Span* rowEnd = spans_.data() + rowFirst_[static_cast<size_t>(r) + 1];
        const int split = static_cast<int>(
            std::partition_point(rowBegin, rowEnd, [col](const Span& s) { return s.lo < col; }) - spans_.data());
        // A few runs each way: a nearer one of the current attribute is what
        // saves bytes; a far one is found as the first of its attribute.
        constexpr int Look = 12;
        for (int i = split, any = 0; i < std::min(split + Look, rowFirst_[static_cast<size_t>(r) + 1]); ++i) {
          if (sent_[static_cast<size_t>(i)]) continue;
          if (!any++) consider(i);
          if (spans_[static_cast<size_t>(i)].attr == termAttr_) {
            consider(i);
            break;
          }
        }
        int& low = rowPending_[static_cast<size_t>(r)];  // below it, every run is sent
        while (low < split && sent_[static_cast<size_t>(low)]) ++low;
        for (int i = split - 1, any = 0; i >= std::max(low, split - Look); --i) {
          if (sent_[static_cast<size_t>(i)]) continue;
          if (!any++) consider(i);
          if (spans_[static_cast<size_t>(i)].attr == termAttr_) {
            consider(i);
            break;
          }
        }
      }
    }
    for (int a = 0; a < attrCount; ++a) {
      int& i = attrNext[a];
      while (i < n && (sent_[static_cast<size_t>(i)] || spans_[static_cast<size_t>(i)].attr != attrs[a])) ++i;
      consider(i);
    }
    sent_[static_cast<size_t>(best)] = 1;
    SendSpan(spans_[static_cast<size_t>(best)], out);
    if (out.size() > limit) return false;
  }
  return true;
}

// The changed cells of the dirty ranges, in the greedy order or row-major,
// whichever is shorter: a walk that follows the cheapest next step can cost
// more than going row by row (a far jump back at the end). Many runs go out
// row by row.
bool Renderer::SendDifference(int rows, int cols, std::string& out, int skipTop, int skipBottom, size_t limit) {
  CollectSpans(rows, cols, skipTop, skipBottom);
  if (spans_.size() < 2 || spans_.size() > MaxGreedySpans) return SendSpans(rows, false, out, limit);
  const TermState before = SaveState();
  screenOrder_ = screen_;
  const size_t start = out.size();
  const bool greedyDone = SendSpans(rows, true, out, limit);
  const TermState greedy = SaveState();
  screen_.swap(screenOrder_);
  RestoreState(before);
  order_.assign(out, 0, start);
  const size_t orderLimit = greedyDone ? out.size() - 1 : limit;
  if (SendSpans(rows, false, order_, orderLimit)) {
    out.swap(order_);
    return true;
  }
  screen_.swap(screenOrder_);
  RestoreState(greedy);
  return greedyDone;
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

// Moves the band on the terminal and in the copy of it: the scroll region
// set to the band (it stays set), then line feeds at its bottom or reverse
// indexes at its top, or (byLines) delete or insert line at its top. Lines
// come in blank in the current background on some terminals and in the
// default one on others: when the picture covers the terminal's width, the
// new cells are drawn over anyway and taken as unknown; otherwise the
// colours are reset first, so that the terminal's margin stays blank in the
// default colours.
void Renderer::ApplyScroll(const Scroll& scroll, int cols, bool byLines, std::string& out) {
  const int n = scroll.shift > 0 ? scroll.shift : -scroll.shift;
  const bool up = scroll.shift > 0;
  const bool fullWidth = cols == termCols_;
  if (!fullWidth) SetAttr(AttrDefault, out);
  SetRegion(scroll.top, scroll.bottom, out);
  // Line feeds at the bottom (reverse indexes at the top) keep the column;
  // delete (insert) line at the top leaves it unknown.
  if (!byLines) {
    MoveToRow(up ? scroll.bottom : scroll.top, out);
    for (int i = 0; i < n; ++i) out += up ? "\n" : "\x1bM";
  } else {
    MoveToRow(scroll.top, out);
    AppendCsi(n, up ? 'M' : 'L', out);
    termCol_ = -1;
  }

  const size_t width = static_cast<size_t>(termCols_);
  auto row = [&](int r) { return screen_.begin() + static_cast<std::ptrdiff_t>(static_cast<size_t>(r) * width); };
  const Slot blank{' ', fullWidth ? AttrUnknown : AttrDefault};
  if (up) {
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
    out += "\x1b[m";
    if (regionTop_ != 0 || regionBottom_ != termRows_ - 1) out += "\x1b[r";
    out += "\x1b[H\x1b[2J";
    termAttr_ = AttrDefault;
    termRow_ = 0;
    termCol_ = 0;
    regionTop_ = 0;
    regionBottom_ = termRows_ - 1;
    std::fill(screen_.begin(), screen_.end(), Slot{' ', AttrDefault});
    for (int r = 0; r < progRows_; ++r) MarkDirty(r, 0, progCols_ - 1);
    needClear_ = false;
  }
  const int rows = std::min(progRows_, termRows_);
  const int cols = std::min(progCols_, termCols_);

  // The plain difference, and when the picture looks scrolled, the scroll
  // (by index or by lines) followed by the difference from the moved copy,
  // or the changes outside the band first (they do not move: near the
  // cursor they are cheaper before the scroll takes it away), then the
  // scroll and the band's: the shortest is sent.
  Scroll scroll;
  const bool tryScroll = FindScroll(rows, cols, scroll);
  if (!tryScroll) {
    SendDifference(rows, cols, out);
  } else {
    // The scroll first (it finishes: no limit), then the others only as far
    // as they stay shorter than the best so far.
    screenTrial_ = screen_;
    const TermState before = SaveState();
    TermState best{};
    size_t bestSize = SIZE_MAX;
    for (const int variant : {0, 1, 2, 3, 4}) {
      if (variant > 0) {
        screen_ = screenTrial_;
        RestoreState(before);
      }
      trial_.clear();
      const size_t limit = bestSize == SIZE_MAX ? SIZE_MAX : bestSize - 1;
      bool done = true;
      if (variant == 4) {
        done = SendDifference(rows, cols, trial_, -1, -2, limit);
      } else {
        if (variant & 2) done = SendDifference(rows, cols, trial_, scroll.top, scroll.bottom, limit);
        if (done) {
          ApplyScroll(scroll, cols, (variant & 1) != 0, trial_);
          done = SendDifference(rows, cols, trial_, -1, -2, limit);
        }
      }
      if (done && trial_.size() < bestSize) {
        bestSize = trial_.size();
        best = SaveState();
        screen_.swap(screenBest_);
        best_.swap(trial_);
      }
    }
    screen_.swap(screenBest_);
    RestoreState(best);
    out += best_;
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
