// Mouse reports through the key decoder: the SGR form, the old form, and
// what must never turn into keys.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/keys.h"
#include "platform/terminal/key_decoder.h"

namespace zarn::term {
namespace {

using Kind = KeyEvent::Kind;
using B = MouseButton;

struct Ev {
  Kind kind;
  int code;          // key code (keys)
  B button;          // mouse
  bool press;
  int row, col;
  uint16_t shift;
  bool operator==(const Ev&) const = default;
};

Ev M(B button, int row, int col, bool press = true, uint16_t shift = 0) {
  return {Kind::Mouse, 0, button, press, row, col, shift};
}
Ev K(int code, uint16_t shift = 0) { return {Kind::Key, code, B::Other, true, 0, 0, shift}; }

std::vector<Ev> Decode(const std::vector<std::string>& pieces) {
  KeyDecoder d;
  std::vector<Ev> out;
  auto drain = [&] {
    KeyEvent e;
    while (d.Next(e)) {
      if (e.kind == Kind::Mouse)
        out.push_back(M(e.mouse.button, e.mouse.row, e.mouse.col, e.mouse.press, e.shiftState));
      else
        out.push_back({e.kind, e.code, B::Other, true, 0, 0, e.shiftState});
    }
  };
  for (const std::string& p : pieces) {
    d.Feed(reinterpret_cast<const uint8_t*>(p.data()), p.size());
    drain();
  }
  d.ResolveTimeout();
  drain();
  return out;
}

std::string Show(const std::vector<Ev>& evs) {
  std::string s;
  for (const Ev& e : evs) {
    if (e.kind == Kind::Mouse)
      s += "mouse b" + std::to_string(static_cast<int>(e.button)) + (e.press ? " down " : " up ") +
           std::to_string(e.row) + "," + std::to_string(e.col) + " s" + std::to_string(e.shift) + "; ";
    else
      s += "kind" + std::to_string(static_cast<int>(e.kind)) + " " + std::to_string(e.code) + "; ";
  }
  return s.empty() ? "(none)" : s;
}

struct Case {
  std::string bytes;
  std::vector<Ev> expected;
};

TEST(MouseDecoder, Reports) {
  const std::vector<Case> cases = {
      // SGR form: press and release, x and y from 1.
      {"\x1b[<0;1;1M", {M(B::Left, 0, 0)}},
      {"\x1b[<0;10;5m", {M(B::Left, 4, 9, false)}},
      {"\x1b[<1;80;25M", {M(B::Middle, 24, 79)}},
      {"\x1b[<2;3;4M", {M(B::Right, 3, 2)}},
      {"\x1b[<0;300;200M", {M(B::Left, 199, 299)}},  // wider than the old form reaches
      // Wheel: a press per notch; sideways wheels and extra buttons are Other.
      {"\x1b[<64;7;8M", {M(B::WheelUp, 7, 6)}},
      {"\x1b[<65;7;8M", {M(B::WheelDown, 7, 6)}},
      {"\x1b[<66;7;8M", {M(B::Other, 7, 6)}},
      {"\x1b[<128;7;8M", {M(B::Other, 7, 6)}},
      {"\x1b[<65;7;8m", {}},  // no wheel release
      // Modifiers: 4 Shift, 8 Alt, 16 Ctrl.
      {"\x1b[<4;2;2M", {M(B::Left, 1, 1, true, ShiftLeft)}},
      {"\x1b[<8;2;2M", {M(B::Left, 1, 1, true, ShiftAlt)}},
      {"\x1b[<16;2;2M", {M(B::Left, 1, 1, true, ShiftCtrl)}},
      {"\x1b[<81;2;2M", {M(B::WheelDown, 1, 1, true, ShiftCtrl)}},
      // Motion (not asked for) gives nothing.
      {"\x1b[<32;2;2M", {}},
      {"\x1b[<35;2;2M", {}},
      // The old form: CSI M and three bytes of value + 32, any byte value.
      {"\x1b[M !!", {M(B::Left, 0, 0)}},
      {"\x1b[M#**", {M(B::Other, 9, 9, false)}},
      {"\x1b[M`0(", {M(B::WheelUp, 7, 15)}},
      {"\x1b[M \xff\xff", {M(B::Left, 222, 222)}},
      {"\x1b[M !!x", {M(B::Left, 0, 0), K('x')}},
      // Malformed reports are swallowed whole, never keys.
      {"\x1b[<0;1M", {}},
      {"\x1b[<0;1;1;1M", {}},
      {"\x1b[<0;0;1M", {}},
      {"\x1b[<0;1;0M", {}},
      {"\x1b[<;1;1M", {}},
      {"\x1b[<0:1;1;1M", {}},
      {"\x1b[<0;1;1X", {}},
      {"\x1b[<0;99999999;1M", {}},
      {"\x1b[<999;1;1M", {}},
      {"\x1b[<0;1;1 M", {}},
      // Partial: cut off by the timeout, or by the next key.
      {"\x1b[<0;1", {}},
      {"\x1b[<", {}},
      {"\x1b[M !", {}},
      {"\x1b[<0;1\x1b[A", {K(KeyUp)}},
      {"\x1b[<0;5;5\r", {K(KeyEnter)}},
      // Keys around a report stay keys.
      {"a\x1b[<0;2;3Mb", {K('a'), M(B::Left, 2, 1), K('b')}},
  };
  for (const Case& c : cases) {
    const std::vector<Ev> got = Decode({c.bytes});
    EXPECT_EQ(got, c.expected) << "bytes " << testing::PrintToString(c.bytes) << ": got " << Show(got)
                               << ", expected " << Show(c.expected);
  }
}

// Reads end where the tty buffer happened to be: a report split at any byte
// gives the same event.
TEST(MouseDecoder, ReportSplitAcrossReads) {
  for (const std::string& bytes : {std::string("\x1b[<65;12;34M\x1b[<0;5;6m"), std::string("\x1b[M !!\x1b[M#!!")}) {
    const std::vector<Ev> whole = Decode({bytes});
    ASSERT_EQ(whole.size(), 2u) << Show(whole);
    for (size_t cut = 1; cut < bytes.size(); ++cut)
      EXPECT_EQ(Decode({bytes.substr(0, cut), bytes.substr(cut)}), whole) << "cut at " << cut;
  }
}

}  // namespace
}  // namespace zarn::term
