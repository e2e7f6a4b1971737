// Terminal input bytes -> the program's key events.
//
// Pure logic: no tty, no clock. The caller feeds whatever read() returned; the
// decoder is a byte-by-byte state machine, so the same bytes split at any point
// between feeds give the same events. Only a pending Esc (or an unfinished
// sequence) depends on time: the caller waits EscTimeoutMs for more bytes and
// then calls ResolveTimeout().
//
// The state machine reads the bytes and the modifier parameters; which key a
// sequence names and which code a key with modifiers gives are the tables of
// key_tables.h.
//
// What the terminals deliver (measured with tmux 3.3a, xterm 379, urxvt 9.30,
// kitty 0.26.5; Linux console from its keymap):
//
//  * tmux (any TERM): every key the program needs in xterm's form (SS3 P..S,
//    CSI n;m ~, CSI 1;m X). Ctrl-Enter only with `set -s extended-keys always`
//    (or `on`, since we send CSI >4;1m): it comes as CSI 13;5u. Alt-x as ESC x.
//    Home/End as CSI 1~ / CSI 4~, keypad Enter as 0x0A (taken as Enter: no
//    terminal sends 0x0A for Ctrl-Enter). No lone modifiers.
//  * xterm: we send CSI ?1036h so Alt-x comes as ESC x (Debian's default would
//    give 8-bit characters indistinguishable from text), and CSI >4;1m so that
//    Ctrl-Enter comes as CSI 27;5;13~ (modifyOtherKeys). No lone modifiers.
//  * urxvt (TERM=rxvt*): F1-F4 as CSI 11~..14~, Shift-Fn as CSI 23~..34~
//    (Shift-F1/F2 share the bytes of F11/F12, so CSI 23~/24~ mean Shift-F1/F2
//    there), Ctrl-/Shift-/Ctrl-Shift-keys with ^ $ @ instead of ~, Ctrl-arrows
//    SS3 a..d, Shift-arrows CSI a..d, Alt-keys ESC-prefixed. No Ctrl-Enter.
//  * kitty (and other terminals with its keyboard protocol): detected at
//    start-up; we push flags 31, so every key, and the modifier keys
//    themselves, come as CSI ... u with press/repeat/release events. A lone
//    Ctrl press gives a ShiftChange event with ShiftCtrl, its release one
//    without: the key bar follows a held Ctrl live.
//  * Linux console (TERM=linux): F1-F5 as CSI [A..[E, Shift-Fn as on urxvt,
//    Ctrl-Fn and Ctrl-cursor keys send the plain bytes; the terminal polls the
//    kernel's shift state (TIOCLINUX 6) and hands it in with SetPolledShift,
//    which both reports a held Ctrl and turns plain F-keys into Ctrl-F-keys.
//
// Where a held Ctrl cannot be seen (xterm, urxvt, tmux, ssh), F12 produces a
// ShiftChange event with ShiftCtrl set: the program shows its Ctrl labels
// until the next key, whose own event carries the real shift state. (On urxvt
// and the Linux console F12 is Shift-F2, so this does not apply there.)
//
// Ctrl-C (0x03, CSI 99;5u, CSI 27;5;99~) becomes a Break event. Ctrl-Z comes
// out as the key 0x1A; the terminal layer suspends the program on it.
// Mouse reports (CSI < b ; x ; y M/m, and the old CSI M b x y) become Mouse
// events (see mouse_report.h); an unfinished or malformed one gives nothing.
// Terminal replies (the kitty flags report CSI ? n u, the DA1 reply CSI ? ... c)
// are recorded in Replies() and produce no event. Every other CSI sequence is
// swallowed whole by the ECMA-48 grammar.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/console.h"

namespace zarn::term {

// How long a lone Esc (or an unfinished sequence) waits for the rest of its
// sequence before it counts as the Esc key. Terminals and tmux write a whole
// key sequence at once, so a short wait is safe.
constexpr int EscTimeoutMs = 30;

struct KeyDecoderOptions {
  // Input text is UTF-8; otherwise bytes 0x80..0xFF are taken as they come.
  bool utf8 = true;
  // CSI 23~ / CSI 24~ are Shift-F1 / Shift-F2 (urxvt and the Linux console)
  // instead of F11 / F12.
  bool rxvtFunctionKeys = false;
};

enum class Key : uint8_t;
struct NamedKey;

// Replies of the terminal to our start-up queries.
struct TerminalReplies {
  int kittyFlags = -1;            // flags from CSI ? n u, -1 when none came
  bool kittyBeforeDa = false;     // that reply came before the first DA1 reply
  int primaryDaCount = 0;         // DA1 replies (CSI ? ... c) seen
};

class KeyDecoder {
 public:
  // Room for a long paste. The caller reads no more bytes than there is room
  // for (Room), so that no key is ever dropped: the rest waits in the tty.
  static constexpr size_t QueueCapacity = 4096;

  explicit KeyDecoder(KeyDecoderOptions options = {});

  // Decode bytes; complete events are queued.
  void Feed(const uint8_t* data, size_t size);

  // True while an Esc or an unfinished sequence waits for more bytes.
  bool Pending() const { return state_ != State::Ground; }

  // The wait for more bytes is over: a lone Esc becomes the Esc key, ESC [ and
  // ESC O become Alt-[ and Alt-O, any other unfinished sequence is dropped.
  void ResolveTimeout();

  bool HasEvent() const { return count_ > 0; }
  size_t EventCount() const { return count_; }
  // How many bytes may be fed without any event being lost: every byte gives
  // at most one event, and the bytes of an unfinished sequence held from
  // before give at most three (an unfinished UTF-8 character taken raw).
  size_t Room() const { return count_ + PendingReserve < QueueCapacity ? QueueCapacity - count_ - PendingReserve : 0; }
  bool Next(KeyEvent& event);

  // Events decoded from now on carry this number (the terminal passes the
  // count of keys delivered so far, so that it can tell the keys that came
  // in while the program was busy from those that came with the key before).
  void SetStamp(uint32_t stamp) { stamp_ = stamp; }

  // Drop queued keys (typed ahead); Break and Terminate events stay, and when
  // modifier keys are known to be held a ShiftChange with their state stays.
  void DiscardKeys();

  // Drop the run of queued repeats of `repeatOf` (an extended key held down,
  // such as Down or PgDn) at the front of the queue that carry a stamp of at
  // least `since`; keys after the run stay, and so do character keys, so
  // typing and pasted text are never lost while auto-repeat cannot run ahead
  // of the screen.
  void DiscardRepeats(int16_t repeatOf, uint32_t since);

  // Drop everything: queued events and any unfinished sequence.
  void Reset();

  // Modifier state polled from outside (Linux console), as ShiftCtrl etc.
  // Applied to function and cursor keys that arrive without modifiers.
  void SetPolledShift(uint16_t shift) { polledShift_ = shift; }

  // Shift state of the modifier keys that kitty reported as held.
  uint16_t HeldShift() const;

  const TerminalReplies& Replies() const { return replies_; }

 private:
  enum class State : uint8_t { Ground, Esc, EscEsc, Csi, LinuxFn, Ss3, Utf8, MouseX10 };
  // kitty's event types, in the second part of the modifier parameter.
  enum class KittyEvent : int32_t { press = 1, repeat = 2, release = 3 };

  static constexpr size_t PendingReserve = 3;
  static constexpr int MaxParams = 6;
  static constexpr int MaxSub = 4;
  static constexpr size_t MaxSeq = 64;

  struct Params {
    int32_t v[MaxParams][MaxSub];  // -1 = absent
    int count;
  };
  static KittyEvent EventOf(const Params& p) { return static_cast<KittyEvent>(p.v[1][1]); }

  void Step(uint8_t b);
  void StepGround(uint8_t b);
  void Push(KeyEvent::Kind kind, int16_t code, uint16_t shift, char32_t text = 0);
  void PushKey(int16_t code, uint16_t shift) { Push(KeyEvent::Kind::Key, code, shift); }
  void EmitByte(uint8_t b, bool alt);
  void EmitChar(char32_t cp, uint16_t shift);
  void EmitAltChar(char32_t cp, uint16_t shift);
  // A key from the tables with modifiers; function and cursor keys take the
  // polled shift state as well.
  void EmitKey(Key key, int mods);
  void EmitNamed(const NamedKey& named, int mods, int32_t text);
  void EmitTextKey(int32_t cp, int32_t shifted, int mods, int32_t text);
  void EmitCsiU(const Params& p);
  void EmitMouse(int32_t b, int32_t x, int32_t y, bool release);
  void DispatchCsi(uint8_t final);
  void DispatchSs3(uint8_t final);
  void ParseParams(Params& p) const;
  bool ModifierKey(int32_t code, KittyEvent event);
  void StartSequence(State state, bool alt);
  void FlushUtf8Raw();

  KeyDecoderOptions options_;
  State state_ = State::Ground;
  bool alt_ = false;           // ESC before ESC [ / ESC O
  uint8_t private_ = 0;        // '?', '>', '<', '=' after CSI
  uint8_t intermediates_ = 0;  // count of 0x20-0x2F bytes
  bool malformed_ = false;     // parameter byte after an intermediate
  size_t seqLen_ = 0;
  bool seqOverflow_ = false;
  std::array<uint8_t, MaxSeq> seq_{};  // parameter bytes of CSI / SS3

  std::array<uint8_t, 3> x10_{};  // bytes of an old-form mouse report
  int x10Len_ = 0;

  uint32_t utf8Cp_ = 0;
  int utf8Need_ = 0;
  int utf8Len_ = 0;
  std::array<uint8_t, 4> utf8Bytes_{};

  std::array<KeyEvent, QueueCapacity> queue_{};
  std::array<uint32_t, QueueCapacity> stamps_{};
  size_t head_ = 0;
  size_t count_ = 0;
  uint32_t stamp_ = 0;

  uint8_t held_ = 0;  // kitty modifier keys held (bits of HeldBit)
  uint16_t polledShift_ = 0;
  TerminalReplies replies_;
};

// The key bar's shift word from the Linux console's shift state byte
// (TIOCLINUX subcode 6: bit 0 shift, 2 ctrl, 3 alt, 4 left shift, 5 right shift).
uint16_t ShiftFromLinuxState(uint8_t state);

// True when TERM names a terminal whose Shift-F1/F2 share F11/F12's bytes.
bool RxvtFunctionKeys(const char* term);

}  // namespace zarn::term
