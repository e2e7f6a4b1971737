/*
 * Checks how terminal bytes become key, modifier and break events. Most tests are tables of byte
 * sequences with the events wanted: Decode feeds the bytes to a new decoder, drains it, lets the
 * Esc timeout expire, and Describe turns both lists into text for the comparison. The main table
 * is used again to show that the result does not depend on where the input is cut. The remaining
 * tests drive a decoder step by step, because they look at state between calls: pending bytes,
 * probe replies, discarded keys, polled modifiers and free room.
 */
#include "platform/terminal/key_decoder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/keys.h"

namespace zarn::term {
namespace {

using Kind = KeyEvent::Kind;

// Short names keep the table rows on one line. S is the left Shift, which is what the tables
// expect wherever a sequence says Shift without naming a side.
constexpr uint16_t S = ShiftLeft;
constexpr uint16_t C = ShiftCtrl;
constexpr uint16_t A = ShiftAlt;

// The cast is needed because braces refuse to narrow an int to the int16_t code.
KeyEvent K(int code, uint16_t shift = 0) { return KeyEvent{Kind::Key, static_cast<int16_t>(code), shift}; }
// The argument is the whole modifier state after the change, not the key that changed, so 0 means
// that all are released.
KeyEvent ShiftEv(uint16_t shift) { return KeyEvent{Kind::ShiftChange, 0, shift}; }
KeyEvent BreakEv(uint16_t shift = C) { return KeyEvent{Kind::Break, 0, shift}; }

// Turns events into text so that a mismatch can be read in the test output. The code goes through
// uint16_t because a negative one would print as eight digits. The text member is left out, so the
// tables do not check it; CharacterKeysCarryTheirCharacter does.
std::string Describe(const std::vector<KeyEvent>& events) {
  std::string s;
  for (const KeyEvent& e : events) {
    char buf[48];
    const char* kind = e.kind == Kind::Key ? "Key" : e.kind == Kind::ShiftChange ? "Shift" : e.kind == Kind::Break ? "Break" : "Term";
    std::snprintf(buf, sizeof buf, "%s %04X %04X; ", kind, static_cast<uint16_t>(e.code), e.shiftState);
    s += buf;
  }
  return s.empty() ? "(none)" : s;
}

std::string Printable(const std::string& bytes) {
  std::string s;
  // Taken as unsigned char because a plain char may be negative above 0x7F and would then print
  // with extra digits.
  for (unsigned char c : bytes) {
    char buf[8];
    if (c == 0x1B) {
      s += "\\e";
    } else if (c < 0x20 || c >= 0x7F) {
      std::snprintf(buf, sizeof buf, "\\x%02x", c);
      s += buf;
    } else {
      s += static_cast<char>(c);
    }
  }
  return s;
}

// Appends to what is already in the list, so a test that drains twice clears the list in between.
void Drain(KeyDecoder& d, std::vector<KeyEvent>& out) {
  KeyEvent e;
  while (d.Next(e)) out.push_back(e);
}

// Feeds the bytes in the given pieces, then lets the Esc timeout expire.
std::vector<KeyEvent> Decode(const std::vector<std::string>& pieces, KeyDecoderOptions options = {}) {
  KeyDecoder d(options);
  std::vector<KeyEvent> out;
  for (const std::string& p : pieces) {
    d.Feed(reinterpret_cast<const uint8_t*>(p.data()), p.size());
    Drain(d, out);
  }
  // Called once, after the last piece, so an Esc at a cut between two pieces can still join what
  // follows. An Esc left at the very end becomes a key here, and nothing may stay pending after
  // it.
  d.ResolveTimeout();
  Drain(d, out);
  EXPECT_FALSE(d.Pending());
  return out;
}

std::vector<KeyEvent> Decode(const std::string& bytes, KeyDecoderOptions options = {}) {
  return Decode(std::vector<std::string>{bytes}, options);
}

struct Case {
  // A \x escape in a literal takes in all hex digits that follow, so rows such as Esc with 1 are
  // written as two adjacent literals. A zero byte needs the string constructor with a count.
  std::string bytes;
  // Empty when the bytes must be swallowed without any event.
  std::vector<KeyEvent> expected;
};

// Sequences measured from tmux, xterm, urxvt, kitty and the Linux console.
const std::vector<Case>& Cases() {
  // Where a sequence has a modifier parameter, it is one more than a sum of bits: 1 Shift, 2 Alt,
  // 4 Ctrl, 64 Caps Lock, 128 Num Lock. So 5 is Ctrl, 4 is Alt with Shift, and 133 is 1 + 4 + 128,
  // Ctrl with Num Lock on, which must give the same key as 5. A :3 after the parameter marks a
  // release. It yields no key, and for a modifier key it clears the held state even though the
  // parameter still names that modifier, as in 57442;5:3.
  static const std::vector<Case> cases = {
      // Plain bytes.
      {"\x7f", {K(KeyBackspace)}},
      {"\x08", {K(KeyBackspace)}},
      {"\t", {K(KeyTab)}},
      {"\r", {K(KeyEnter)}},
      {"\n", {K(KeyEnter)}},  // tmux's keypad Enter
      {"\x1b", {K(KeyEsc)}},
      {"\x03", {BreakEv()}},
      {"\x01", {K(0x01, C)}},
      {"\x1a", {K(0x1A, C)}},
      {std::string(1, '\0'), {K(ExtendedKey(0x03), C)}},
      {"a", {K('a')}},
      {"Zx", {K('Z'), K('x')}},
      // UTF-8 text: code page 437, Cyrillic from 866, unknown dropped.
      {"\xd0\xb9", {K(0xA9)}},
      {"\xd1\x8f", {K(0xEF)}},
      {"\xd0\x99", {K(0x89)}},
      {"\xd0\x81", {K(0xF0)}},
      {"\xc3\xa9", {K(0x82)}},
      {"\xc2\xb1", {K(0xF1)}},
      {"\xe2\x94\x80", {K(0xC4)}},
      {"\xe2\x82\xac", {}},
      {"\xf0\x9f\x98\x80x", {K('x')}},
      {"\xa9", {K(0xA9)}},               // a raw byte (tmux send-keys -H)
      {"\xd0" "a", {K(0xD0), K('a')}},  // broken UTF-8 passes through
      // Alt as an Esc prefix.
      {"\x1b" "1", {K(KeyAltDigit(1), A)}},
      {"\x1b" "8", {K(KeyAltDigit(8), A)}},
      {"\x1b" "9", {K(KeyAltDigit(9), A)}},
      {"\x1b" "0", {K(KeyAlt0, A)}},
      {"\x1b-", {K(KeyAltMinus, A)}},
      {"\x1bh", {K(KeyAltH, A)}},
      {"\x1bH", {K(KeyAltH, A | S)}},
      {"\x1bp", {K(KeyAltP, A)}},
      {"\x1bx", {K(KeyAltX, A)}},
      {"\x1b!", {K(KeyAltDigit(1), A | S)}},
      {"\x1b\r", {K(ExtendedKey(0x1C), A)}},
      {"\x1b\x7f", {K(ExtendedKey(0x0E), A)}},
      {"\x1b\x1b", {K(KeyEsc), K(KeyEsc)}},
      {"\x1b\x1bx", {K(KeyEsc), K(KeyAltX, A)}},
      {"\x1b\x1b\x1b", {K(KeyEsc), K(KeyEsc), K(KeyEsc)}},
      {"\x1b[", {K(ExtendedKey(0x1A), A)}},
      {"\x1bO", {K(ExtendedKey(0x18), A | S)}},
      {"\x1b\xd0\xb9", {K(KeyEsc), K(0xA9)}},
      // Shift-Tab.
      {"\x1b[Z", {K(KeyShiftTab, S)}},
      {"\x1b\t", {K(KeyShiftTab, S)}},
      {"\x1b[9;2u", {K(KeyShiftTab, S)}},
      // Cursor keys, all forms.
      {"\x1b[A", {K(KeyUp)}},
      {"\x1b[B", {K(KeyDown)}},
      {"\x1b[C", {K(KeyRight)}},
      {"\x1b[D", {K(KeyLeft)}},
      {"\x1bOA", {K(KeyUp)}},
      {"\x1bOD", {K(KeyLeft)}},
      {"\x1b[1;5D", {K(KeyCtrlLeft, C)}},
      {"\x1b[1;5C", {K(KeyCtrlRight, C)}},
      {"\x1b[1;5A", {K(KeyCtrlUp, C)}},
      {"\x1b[1;5B", {K(KeyCtrlDown, C)}},
      {"\x1b[1;2A", {K(KeyUp, S)}},
      {"\x1b[1;3A", {K(ExtendedKey(0x98), A)}},
      {"\x1bOd", {K(KeyCtrlLeft, C)}},
      {"\x1bOc", {K(KeyCtrlRight, C)}},
      {"\x1b[a", {K(KeyUp, S)}},
      {"\x1b[d", {K(KeyLeft, S)}},
      {"\x1b[H", {K(KeyHome)}},
      {"\x1bOH", {K(KeyHome)}},
      {"\x1b[1~", {K(KeyHome)}},
      {"\x1b[7~", {K(KeyHome)}},
      {"\x1b[F", {K(KeyEnd)}},
      {"\x1bOF", {K(KeyEnd)}},
      {"\x1b[4~", {K(KeyEnd)}},
      {"\x1b[8~", {K(KeyEnd)}},
      {"\x1b[1;5H", {K(KeyCtrlHome, C)}},
      {"\x1b[1;5F", {K(KeyCtrlEnd, C)}},
      {"\x1b[1;2H", {K(KeyHome, S)}},
      {"\x1b[7^", {K(KeyCtrlHome, C)}},
      {"\x1b[8^", {K(KeyCtrlEnd, C)}},
      {"\x1b[7$", {K(KeyHome, S)}},
      {"\x1b[8@", {K(KeyCtrlEnd, C | S)}},
      {"\x1b[2~", {K(KeyIns)}},
      {"\x1b[3~", {K(KeyDel)}},
      {"\x1b[5~", {K(KeyPgUp)}},
      {"\x1b[6~", {K(KeyPgDn)}},
      {"\x1b[5;5~", {K(KeyCtrlPgUp, C)}},
      {"\x1b[6;5~", {K(KeyCtrlPgDn, C)}},
      {"\x1b[5^", {K(KeyCtrlPgUp, C)}},
      {"\x1b[6^", {K(KeyCtrlPgDn, C)}},
      {"\x1b[2;5~", {K(KeyCtrlIns, C)}},
      {"\x1b[3;5~", {K(KeyCtrlDel, C)}},
      {"\x1b\x1b[A", {K(ExtendedKey(0x98), A)}},
      // Function keys.
      {"\x1bOP", {K(KeyF(1))}},
      {"\x1bOQ", {K(KeyF(2))}},
      {"\x1bOR", {K(KeyF(3))}},
      {"\x1bOS", {K(KeyF(4))}},
      {"\x1b[P", {K(KeyF(1))}},
      {"\x1b[R", {K(KeyF(3))}},
      {"\x1b[[A", {K(KeyF(1))}},
      {"\x1b[[E", {K(KeyF(5))}},
      {"\x1b[11~", {K(KeyF(1))}},
      {"\x1b[14~", {K(KeyF(4))}},
      {"\x1b[15~", {K(KeyF(5))}},
      {"\x1b[17~", {K(KeyF(6))}},
      {"\x1b[18~", {K(KeyF(7))}},
      {"\x1b[19~", {K(KeyF(8))}},
      {"\x1b[20~", {K(KeyF(9))}},
      {"\x1b[21~", {K(KeyF(10))}},
      {"\x1b[23~", {K(KeyF11)}},
      {"\x1b[24~", {ShiftEv(C)}},  // F12 shows the Ctrl labels
      {"\x1b[1;2P", {K(KeyShiftF(1), S)}},
      {"\x1b[1;2S", {K(KeyShiftF(4), S)}},
      {"\x1b[18;2~", {K(KeyShiftF(7), S)}},
      {"\x1b[21;2~", {K(KeyShiftF(10), S)}},
      {"\x1b[1;5P", {K(KeyCtrlF(1), C)}},
      {"\x1b[1;5R", {K(KeyCtrlF(3), C)}},
      {"\x1b[15;5~", {K(KeyCtrlF(5), C)}},
      {"\x1b[21;5~", {K(KeyCtrlF(10), C)}},
      {"\x1b[1;3P", {K(KeyAltF(1), A)}},
      {"\x1b[21;3~", {K(KeyAltF(10), A)}},
      {"\x1b[1;6P", {K(KeyCtrlF(1), C | S)}},
      {"\x1b[11^", {K(KeyCtrlF(1), C)}},
      {"\x1b[21^", {K(KeyCtrlF(10), C)}},
      {"\x1b[18$", {K(KeyShiftF(7), S)}},
      {"\x1b\x1b[11~", {K(KeyAltF(1), A)}},
      {"\x1b\x1b[21~", {K(KeyAltF(10), A)}},
      {"\x1b[24;5~", {K(ExtendedKey(0x8A), C)}},
      {"\x1bO5P", {K(KeyCtrlF(1), C)}},
      // Terminals that cannot send Shift-F3..F10 otherwise.
      {"\x1b[25~", {K(KeyShiftF(3), S)}},
      {"\x1b[31~", {K(KeyShiftF(7), S)}},
      {"\x1b[34~", {K(KeyShiftF(10), S)}},
      // xterm modifyOtherKeys.
      {"\x1b[27;5;13~", {K(KeyCtrlEnter, C)}},
      {"\x1b[27;2;13~", {K(KeyEnter, S)}},
      {"\x1b[27;5;9~", {K(ExtendedKey(0x94), C)}},
      {"\x1b[27;5;99~", {BreakEv(C)}},
      {"\x1b[27;3;120~", {K(KeyAltX, A)}},
      {"\x1b[27;3;49~", {K(KeyAltDigit(1), A)}},
      {"\x1b[27;3;45~", {K(KeyAltMinus, A)}},
      {"\x1b[27;4;72~", {K(KeyAltH, A | S)}},
      // CSI u: tmux extended keys and kitty.
      {"\x1b[13;5u", {K(KeyCtrlEnter, C)}},
      {"\x1b[13;133u", {K(KeyCtrlEnter, C)}},  // Num Lock on
      {"\x1b[13;69u", {K(KeyCtrlEnter, C)}},   // Caps Lock on
      {"\x1b[27u", {K(KeyEsc)}},
      {"\x1b[99;5u", {BreakEv(C)}},
      {"\x1b[122;5u", {K(0x1A, C)}},
      {"\x1b[120;3u", {K(KeyAltX, A)}},
      {"\x1b[104;4u", {K(KeyAltH, A | S)}},
      {"\x1b[104:72;4u", {K(KeyAltH, A | S)}},
      {"\x1b[49;3u", {K(KeyAltDigit(1), A)}},
      {"\x1b[48;3u", {K(KeyAlt0, A)}},
      {"\x1b[45;3u", {K(KeyAltMinus, A)}},
      {"\x1b[57414u", {K(KeyEnter)}},
      {"\x1b[57414;5u", {K(KeyCtrlEnter, C)}},
      {"\x1b[57399;129;48u", {K('0')}},
      {"\x1b[57417u", {K(KeyLeft)}},
      {"\x1b[127;5u", {K(KeyBackspace, C)}},
      {"\x1b[9;5u", {K(ExtendedKey(0x94), C)}},
      {"\x1b[97;;97u", {K('a')}},
      {"\x1b[97:65;2;65u", {K('A', S)}},
      {"\x1b[97;2u", {K('A', S)}},
      {"\x1b[1081u", {K(0xA9)}},
      {"\x1b[1103;u", {K(0xEF)}},
      {"\x1b[1081;2u", {K(0x89, S)}},
      {"\x1b[13u\x1b[13;1:3u", {K(KeyEnter)}},
      {"\x1b[1;5:2P", {K(KeyCtrlF(1), C)}},
      {"\x1b[1;1:3P", {}},
      {"\x1b[57358u", {}},  // Caps Lock key
      // kitty modifier keys: a held Ctrl is seen.
      {"\x1b[57442u", {ShiftEv(C)}},
      {"\x1b[57442u\x1b[57442;5:3u", {ShiftEv(C), ShiftEv(0)}},
      {"\x1b[57448;5u\x1b[57448;5:3u", {ShiftEv(C), ShiftEv(0)}},
      {"\x1b[57441u", {ShiftEv(S)}},
      {"\x1b[57447u", {ShiftEv(ShiftRight)}},
      {"\x1b[57443u\x1b[57443;3:3u", {ShiftEv(A), ShiftEv(0)}},
      {"\x1b[57442u\x1b[1;5P\x1b[57442;5:3u\x1b[1;1:3P", {ShiftEv(C), K(KeyCtrlF(1), C), ShiftEv(0)}},
      {"\x1b[57444u", {}},  // Super
      // Keypad.
      {"\x1bOM", {K(KeyEnter)}},
      {"\x1bOp", {K('0')}},
      {"\x1bOj", {K('*')}},
      // Terminal replies and unknown sequences vanish whole.
      {"\x1b[?31u", {}},
      {"\x1b[?62;c", {}},
      {"\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c", {}},
      {"\x1b[>1;10;0c", {}},
      {"\x1b[200~x", {K('x')}},
      {"\x1b[12;34$yx", {K('x')}},
      {"\x1b[?1049;2$yx", {K('x')}},
      {"\x1b[1;2;3;4;5;6;7;8;9xy", {K('y')}},
      {"\x1b[Ix", {K('x')}},
      {"\x1b[Ex", {K('x')}},
      {"\x1b[u", {}},
      {"\x1b[" + std::string(100, '1') + "~x", {K('x')}},
      {"\x1b[[Zx", {K('x')}},
      {"\x1bOzx", {K('x')}},
      // A sequence broken off by a control byte or a new Esc.
      {"\x1b[1\r", {K(KeyEnter)}},
      {"\x1b[\r", {K(ExtendedKey(0x1A), A), K(KeyEnter)}},
      {"\x1b[1;5\x1b[A", {K(KeyUp)}},
  };
  return cases;
}

TEST(KeyDecoder, MeasuredSequences) {
  for (const Case& c : Cases()) {
    EXPECT_EQ(Describe(Decode(c.bytes)), Describe(c.expected)) << "bytes " << Printable(c.bytes);
  }
}

// Rows of the decoder's tables that the measured sequences leave out.
TEST(KeyDecoder, KeysTheMeasuredSequencesLeaveOut) {
  // These rows are local to the test, so the split test below does not run them. A sequence that
  // should also be tried at each cut belongs in Cases.
  const std::vector<Case> cases = {
      {"\x1b=", {K(KeyAltEquals, A)}},
      {"\x1b;", {K(KeyAltSemicolon, A)}},
      {"\x1b?", {K(KeyAltSlash, A | S)}},
      {"\x1b`", {K(KeyAltBackquote, A)}},
      {"\x1b[23;2~", {K(KeyShiftF11, S)}},
      {"\x1b[24;2~", {K(KeyShiftF12, S)}},
      {"\x1b[23;3~", {K(KeyAltF11, A)}},
      {"\x1b[3;3~", {K(KeyAltDel, A)}},
      {"\x1b[1;3F", {K(KeyAltEnd, A)}},
      {"\x1b[27;3;27~", {K(KeyAltEsc, A)}},
      {"\x1b[9;3u", {K(KeyAltTab, A)}},
      {"\x1b[32;5u", {K(KeyCtrlSpace, C)}},
      {"\x1bOy", {K('9')}},
      {"\x1bOX", {K('=')}},
      {"\x1b[57426;5u", {K(KeyCtrlDel, C)}},
      {"\x1b[57427u", {}},  // KP_BEGIN
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Describe(Decode(c.bytes)), Describe(c.expected)) << "bytes " << Printable(c.bytes);
  }
}

TEST(KeyDecoder, RxvtAndLinuxFunctionKeys) {
  // The first option turns on UTF-8 decoding and the second the rxvt numbering of function keys.
  // With it 23~ is Shift-F1, while the main table has the same bytes as F11, so the two tables
  // cannot be merged.
  const KeyDecoderOptions rxvt{true, true};
  const std::vector<Case> cases = {
      {"\x1b[23~", {K(KeyShiftF(1), S)}},
      {"\x1b[24~", {K(KeyShiftF(2), S)}},
      {"\x1b[25~", {K(KeyShiftF(3), S)}},
      {"\x1b[26~", {K(KeyShiftF(4), S)}},
      {"\x1b[28~", {K(KeyShiftF(5), S)}},
      {"\x1b[29~", {K(KeyShiftF(6), S)}},
      {"\x1b[31~", {K(KeyShiftF(7), S)}},
      {"\x1b[32~", {K(KeyShiftF(8), S)}},
      {"\x1b[33~", {K(KeyShiftF(9), S)}},
      {"\x1b[34~", {K(KeyShiftF(10), S)}},
      {"\x1b[23^", {K(KeyCtrlF(1), C | S)}},
      {"\x1b[11~", {K(KeyF(1))}},
      {"\x1b[21~", {K(KeyF(10))}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Describe(Decode(c.bytes, rxvt)), Describe(c.expected)) << "bytes " << Printable(c.bytes);
  }
  EXPECT_TRUE(RxvtFunctionKeys("rxvt-unicode-256color"));
  EXPECT_TRUE(RxvtFunctionKeys("linux"));
  EXPECT_FALSE(RxvtFunctionKeys("xterm-256color"));
  EXPECT_FALSE(RxvtFunctionKeys("tmux-256color"));
  // A null name must be accepted, as getenv returns one when the variable is not set.
  EXPECT_FALSE(RxvtFunctionKeys(nullptr));
}

TEST(KeyDecoder, EverySplitPointGivesTheSameEvents) {
  for (const Case& c : Cases()) {
    // The reference is the uncut decoding, not the expected list, so this test is about the cut
    // alone. Cuts run from 1 to size - 1, which leaves both pieces with at least one byte.
    const std::string whole = Describe(Decode(c.bytes));
    for (size_t i = 1; i < c.bytes.size(); ++i) {
      EXPECT_EQ(Describe(Decode({c.bytes.substr(0, i), c.bytes.substr(i)})), whole)
          << "bytes " << Printable(c.bytes) << " split at " << i;
    }
  }
  // All cases back to back, fed one byte at a time and in two halves.
  std::string all;
  // Joined cases influence each other: the lone Esc case, for one, is now followed at once by the
  // next case's byte instead of a timeout. The expected lists therefore cannot simply be strung
  // together, and the text decoded in one piece serves as the reference.
  for (const Case& c : Cases()) all += c.bytes;
  const std::string whole = Describe(Decode(all));
  std::vector<std::string> bytes;
  for (char ch : all) bytes.emplace_back(1, ch);
  EXPECT_EQ(Describe(Decode(bytes)), whole);
  // Each pass decodes the whole text again, so the cuts go in steps of 7.
  for (size_t i = 1; i < all.size(); i += 7) {
    EXPECT_EQ(Describe(Decode({all.substr(0, i), all.substr(i)})), whole) << "split at " << i;
  }
}

TEST(KeyDecoder, LoneEscWaitsForTheTimeout) {
  KeyDecoder d;
  const uint8_t esc = 0x1B;
  d.Feed(&esc, 1);
  // The byte is held back because it may be the Esc key or the start of a sequence. Pending tells
  // the caller to start the timeout.
  EXPECT_TRUE(d.Pending());
  EXPECT_FALSE(d.HasEvent());
  const uint8_t one = '1';
  d.Feed(&one, 1);  // the rest of Alt-1 arrived in time
  KeyEvent e;
  ASSERT_TRUE(d.Next(e));
  EXPECT_EQ(e.code, KeyAltDigit(1));
  EXPECT_FALSE(d.Pending());

  d.Feed(&esc, 1);
  d.ResolveTimeout();
  ASSERT_TRUE(d.Next(e));
  EXPECT_EQ(e.code, KeyEsc);
  EXPECT_FALSE(d.Pending());
  // Too short a wait would tear apart sequences that arrive in pieces; too long a wait would make
  // the Esc key feel slow.
  EXPECT_GE(EscTimeoutMs, 25);
  EXPECT_LE(EscTimeoutMs, 50);
}

TEST(KeyDecoder, KittyProbeReplies) {
  KeyDecoder kitty;
  // The flags report comes first, then the primary device attributes reply. A terminal answers in
  // the order it was asked, so flags ahead of that reply show that the keyboard protocol is
  // supported. Flags of 0 are a valid answer; the -1 further down means that none came.
  const std::string a = "\x1b[?0u\x1b[?62;c";
  kitty.Feed(reinterpret_cast<const uint8_t*>(a.data()), a.size());
  EXPECT_EQ(kitty.Replies().kittyFlags, 0);
  EXPECT_TRUE(kitty.Replies().kittyBeforeDa);
  EXPECT_EQ(kitty.Replies().primaryDaCount, 1);
  EXPECT_FALSE(kitty.HasEvent());

  KeyDecoder xterm;
  const std::string b = "x\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c";
  xterm.Feed(reinterpret_cast<const uint8_t*>(b.data()), b.size());
  EXPECT_EQ(xterm.Replies().kittyFlags, -1);
  EXPECT_FALSE(xterm.Replies().kittyBeforeDa);
  EXPECT_EQ(xterm.Replies().primaryDaCount, 1);
  KeyEvent e;
  ASSERT_TRUE(xterm.Next(e));  // a key typed during the probe is kept
  EXPECT_EQ(e.code, 'x');

  KeyDecoder late;  // a flags report after the fence does not count
  // The same two kinds of reply in the opposite order: device attributes first, flags second.
  const std::string c = "\x1b[?1;2c\x1b[?1u";
  late.Feed(reinterpret_cast<const uint8_t*>(c.data()), c.size());
  EXPECT_FALSE(late.Replies().kittyBeforeDa);
}

TEST(KeyDecoder, DiscardKeysKeepsBreakAndTheHeldModifiers) {
  KeyDecoder d;
  const std::string s = "ab\x1b[57442u\x1b[15;5~\x03x\x1b[1";
  d.Feed(reinterpret_cast<const uint8_t*>(s.data()), s.size());
  d.DiscardKeys();
  std::vector<KeyEvent> out;
  Drain(d, out);
  // The keys a, b, F5 and x are gone. Ctrl-C is kept as a break and comes out first, although Ctrl
  // was pressed before it; the modifier state follows as a single event.
  EXPECT_EQ(Describe(out), Describe({BreakEv(), ShiftEv(C)}));
  EXPECT_TRUE(d.Pending());  // the unfinished sequence survives
  const std::string rest = "5~";
  d.Feed(reinterpret_cast<const uint8_t*>(rest.data()), rest.size());
  out.clear();
  Drain(d, out);
  // The held bytes and the new ones join to 15~, which is F5. It has no modifier parameter, so it
  // counts as plain F5 although Ctrl was reported as held.
  EXPECT_EQ(Describe(out), Describe({K(KeyF(5))}));

  // A discarded Ctrl release must still reach the key bar.
  KeyDecoder r;
  const std::string t = "\x1b[57442u\x1b[57442;5:3u";
  r.Feed(reinterpret_cast<const uint8_t*>(t.data()), t.size());
  r.DiscardKeys();
  out.clear();
  Drain(r, out);
  // Press and release shrink to one event with the final state, here no modifier at all.
  EXPECT_EQ(Describe(out), Describe({ShiftEv(0)}));

  KeyDecoder quiet;
  const std::string u = "abc";
  quiet.Feed(reinterpret_cast<const uint8_t*>(u.data()), u.size());
  quiet.DiscardKeys();
  // With no modifier change among the discarded keys there is nothing to report.
  EXPECT_FALSE(quiet.HasEvent());
}

TEST(KeyDecoder, DiscardRepeatsDropsOnlyTheHeldKeysLaterRun) {
  // Downs that came with the key before them (stamp 0) stay; the run that
  // came later (stamp 1) goes, up to the first other key.
  KeyDecoder d;
  const std::string early = "\x1b[B\x1b[B";
  const std::string late = "\x1b[B\x1b[B\x1b[Bx\x1b[B";
  d.Feed(reinterpret_cast<const uint8_t*>(early.data()), early.size());
  // Events from bytes fed after this call carry stamp 1; those already queued keep 0.
  d.SetStamp(1);
  d.Feed(reinterpret_cast<const uint8_t*>(late.data()), late.size());
  // The queue starts with a Down of stamp 0, and that stops the discarding at once. All seven
  // events stay, including the three Downs of stamp 1 that stand behind the early ones.
  d.DiscardRepeats(KeyDown, 1);
  std::vector<KeyEvent> out;
  Drain(d, out);
  EXPECT_EQ(Describe(out), Describe({K(KeyDown), K(KeyDown), K(KeyDown), K(KeyDown), K(KeyDown), K('x'),
                                     K(KeyDown)}));
  d.SetStamp(2);
  d.Feed(reinterpret_cast<const uint8_t*>(late.data()), late.size());
  // Now the queue starts with Downs of the stamp asked for, so those three go. The x ends the run,
  // and the Down after it stays although its code and stamp match.
  d.DiscardRepeats(KeyDown, 2);
  out.clear();
  Drain(d, out);
  EXPECT_EQ(Describe(out), Describe({K('x'), K(KeyDown)}));

  KeyDecoder text;  // characters are never dropped
  const std::string t = "00";
  text.Feed(reinterpret_cast<const uint8_t*>(t.data()), t.size());
  // Code and stamp both match here, so being a character is all that keeps these two in the queue.
  text.DiscardRepeats('0', 0);
  out.clear();
  Drain(text, out);
  EXPECT_EQ(Describe(out), Describe({K('0'), K('0')}));
}

TEST(KeyDecoder, PolledShiftStateModifiesPlainKeys) {
  KeyDecoder d(KeyDecoderOptions{true, true});
  // The sequences below carry no modifier of their own, as on the Linux console, so Ctrl has to
  // come from the polled state. It is set before the bytes are fed, and F1, PgUp and Left become
  // their Ctrl forms.
  d.SetPolledShift(ShiftCtrl);
  const std::string s = "\x1b[[A\x1b[5~\x1b[D";
  d.Feed(reinterpret_cast<const uint8_t*>(s.data()), s.size());
  std::vector<KeyEvent> out;
  Drain(d, out);
  EXPECT_EQ(Describe(out), Describe({K(KeyCtrlF(1), C), K(KeyCtrlPgUp, C), K(KeyCtrlLeft, C)}));
  // Replaces the earlier state instead of adding to it: the key below has Alt without Ctrl.
  d.SetPolledShift(ShiftAlt);
  const std::string f = "\x1b[[B";
  d.Feed(reinterpret_cast<const uint8_t*>(f.data()), f.size());
  out.clear();
  Drain(d, out);
  EXPECT_EQ(Describe(out), Describe({K(KeyAltF(2), A)}));
}

// The console reports a general bit for each modifier and further bits for the side: 0x01 is
// Shift, 0x10 left Shift, 0x20 right Shift, 0x04 Ctrl, 0x40 left Ctrl. So 0x21 is the right Shift,
// and 0x01 with no side given counts as the left one.
TEST(KeyDecoder, LinuxShiftStateBits) {
  EXPECT_EQ(ShiftFromLinuxState(0x00), 0);
  EXPECT_EQ(ShiftFromLinuxState(0x04), ShiftCtrl);
  EXPECT_EQ(ShiftFromLinuxState(0x44), ShiftCtrl);
  EXPECT_EQ(ShiftFromLinuxState(0x08), ShiftAlt);
  EXPECT_EQ(ShiftFromLinuxState(0x11), ShiftLeft);
  EXPECT_EQ(ShiftFromLinuxState(0x21), ShiftRight);
  EXPECT_EQ(ShiftFromLinuxState(0x01), ShiftLeft);
}

// Characters that share a code page byte stay apart: each key carries the
// character the terminal sent.
TEST(KeyDecoder, CharacterKeysCarryTheirCharacter) {
  // Two different letters that both map to 0x82, a plain a, and a letter sent as a CSI u number:
  // 1081 is 0x439. The code alone could not tell the first two apart.
  const std::vector<KeyEvent> out = Decode("\xc3\xa9\xd0\x92" "a\x1b[1081u");
  ASSERT_EQ(out.size(), 4u);
  EXPECT_EQ(out[0].code, 0x82);
  EXPECT_EQ(out[0].text, U'\u00e9');
  EXPECT_EQ(out[1].code, 0x82);
  EXPECT_EQ(out[1].text, U'\u0412');
  EXPECT_EQ(out[2].text, U'a');
  EXPECT_EQ(out[3].code, 0xA9);
  EXPECT_EQ(out[3].text, U'\u0439');
  EXPECT_EQ(Decode("\xd0\xb9", KeyDecoderOptions{false, false})[0].text, 0u);  // raw bytes: unknown
}

TEST(KeyDecoder, NonUtf8TerminalPassesBytes) {
  // With UTF-8 decoding off the two bytes are two keys, where the main table has the one key 0xA9.
  EXPECT_EQ(Describe(Decode("\xd0\xb9", KeyDecoderOptions{false, false})), Describe({K(0xD0), K(0xB9)}));
}

TEST(KeyDecoder, RoomIsWhatCanBeFedWithoutLoss) {
  // Three bytes of a character held back, then as many keys as there is
  // room for: the character's bytes come out raw, and nothing is lost.
  KeyDecoder d;
  const std::string held = "\xf0\x90\x80";
  d.Feed(reinterpret_cast<const uint8_t*>(held.data()), held.size());
  // Room has to leave places for the three held bytes as well. The first x is no continuation
  // byte, so the character breaks off and its bytes become three keys ahead of the x keys. If Room
  // counted the free places alone, three keys too many would be fed.
  const std::string keys(d.Room(), 'x');
  d.Feed(reinterpret_cast<const uint8_t*>(keys.data()), keys.size());
  EXPECT_EQ(d.EventCount(), held.size() + keys.size());
  EXPECT_EQ(d.Room(), 0u);
}

}  // namespace
}  // namespace zarn::term
