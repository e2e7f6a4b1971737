#include "platform/terminal/key_decoder.h"

#include <cstring>

#include "platform/keys.h"
#include "platform/terminal/codepage.h"

namespace zarn::term {

// Function and cursor keys, before the modifiers are applied.
enum class KeyDecoder::Fk : uint8_t {
  F1 = 1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
  Home, End, PgUp, PgDn, Ins, Del, Up, Down, Left, Right,
};

namespace {

// Modifier bits as the xterm/kitty parameter carries them (parameter - 1).
constexpr int ModShift = 1;
constexpr int ModAlt = 2;
constexpr int ModCtrl = 4;

// Bits of the kitty modifier keys that are held.
constexpr uint8_t HeldLeftShift = 0x01;
constexpr uint8_t HeldRightShift = 0x02;
constexpr uint8_t HeldLeftCtrl = 0x04;
constexpr uint8_t HeldRightCtrl = 0x08;
constexpr uint8_t HeldLeftAlt = 0x10;
constexpr uint8_t HeldRightAlt = 0x20;

// kitty's private-use key codes.
constexpr int32_t KittyKeypadFirst = 57399;   // KP_0
constexpr int32_t KittyKeypadLast = 57427;    // KP_BEGIN
constexpr int32_t KittyModifierFirst = 57441; // LEFT_SHIFT
constexpr int32_t KittyModifierLast = 57454;  // ISO_LEVEL5_SHIFT
constexpr int32_t PrivateUseFirst = 57344;
constexpr int32_t PrivateUseLast = 63743;

// Modifier parameter (1 + bits; absent = none) -> Shift/Alt/Ctrl bits. Super,
// Hyper, Meta, Caps Lock and Num Lock are ignored.
int ModBits(int32_t param) { return param < 1 ? 0 : (param - 1) & (ModShift | ModAlt | ModCtrl); }

uint16_t ShiftWord(int mods) {
  uint16_t s = 0;
  if (mods & ModShift) s |= ShiftLeft;
  if (mods & ModCtrl) s |= ShiftCtrl;
  if (mods & ModAlt) s |= ShiftAlt;
  return s;
}

int ModsFromShift(uint16_t shift) {
  int m = 0;
  if (shift & (ShiftLeft | ShiftRight)) m |= ModShift;
  if (shift & ShiftCtrl) m |= ModCtrl;
  if (shift & ShiftAlt) m |= ModAlt;
  return m;
}

char32_t UpperCase(char32_t cp) {
  if (cp >= 'a' && cp <= 'z') return cp - 0x20;
  if (cp >= 0x430 && cp <= 0x44F) return cp - 0x20;  // Cyrillic а..я
  if (cp >= 0x450 && cp <= 0x45F) return cp - 0x50;  // ѐ..џ
  return cp;
}

// The unshifted key of a shifted US-layout punctuation character, so that
// Alt-Shift-1 is Alt-1 as on the PC keyboard.
char32_t UnshiftedKey(char32_t cp) {
  static constexpr char kShifted[] = "!@#$%^&*()_+{}:\"~|<>?";
  static constexpr char kBase[] = "1234567890-=[];'`\\,./";
  for (size_t i = 0; kShifted[i] != 0; ++i) {
    if (cp == static_cast<unsigned char>(kShifted[i])) return static_cast<unsigned char>(kBase[i]);
  }
  return cp;
}

struct CursorScan {
  uint8_t plain, ctrl, alt;
};

// PC scan codes of the cursor block: plain, with Ctrl, with Alt.
constexpr CursorScan kCursorScan[] = {
    {0x47, 0x77, 0x97},  // Home
    {0x4F, 0x75, 0x9F},  // End
    {0x49, 0x84, 0x99},  // PgUp
    {0x51, 0x76, 0xA1},  // PgDn
    {0x52, 0x92, 0xA2},  // Ins
    {0x53, 0x93, 0xA3},  // Del
    {0x48, 0x8D, 0x98},  // Up
    {0x50, 0x91, 0xA0},  // Down
    {0x4B, 0x73, 0x9B},  // Left
    {0x4D, 0x74, 0x9D},  // Right
};

}  // namespace

KeyDecoder::KeyDecoder(KeyDecoderOptions options) : options_(options) {}

void KeyDecoder::Feed(const uint8_t* data, size_t size) {
  for (size_t i = 0; i < size; ++i) Step(data[i]);
}

bool KeyDecoder::Next(KeyEvent& event) {
  if (count_ == 0) return false;
  event = queue_[head_];
  head_ = (head_ + 1) % QueueCapacity;
  --count_;
  return true;
}

void KeyDecoder::Push(KeyEvent::Kind kind, int16_t code, uint16_t shift, char32_t text) {
  if (count_ == QueueCapacity) return;  // only when fed beyond Room()
  const size_t at = (head_ + count_) % QueueCapacity;
  stamps_[at] = stamp_;
  KeyEvent& e = queue_[at];
  e.kind = kind;
  e.code = code;
  e.shiftState = shift;
  e.text = text;
  ++count_;
}

void KeyDecoder::DiscardKeys() {
  size_t kept = 0;
  bool shiftDropped = false;
  for (size_t i = 0; i < count_; ++i) {
    const size_t from = (head_ + i) % QueueCapacity;
    const KeyEvent e = queue_[from];
    if (e.kind == KeyEvent::Kind::Break || e.kind == KeyEvent::Kind::Terminate) {
      const size_t to = (head_ + kept) % QueueCapacity;
      queue_[to] = e;
      stamps_[to] = stamps_[from];
      ++kept;
    } else if (e.kind == KeyEvent::Kind::ShiftChange) {
      shiftDropped = true;
    }
  }
  count_ = kept;
  // The key bar must end up showing the modifiers as they are now.
  if (shiftDropped || held_ != 0) Push(KeyEvent::Kind::ShiftChange, 0, HeldShift());
}

void KeyDecoder::DiscardRepeats(int16_t repeatOf, uint32_t since) {
  // Only movement and function keys run ahead of the screen when held; a
  // character typed twice ("00" in a hex field) is text and always stays.
  if (repeatOf >= 0) return;
  while (count_ > 0) {
    const KeyEvent& e = queue_[head_];
    if (e.kind != KeyEvent::Kind::Key || e.code != repeatOf || stamps_[head_] < since) break;
    head_ = (head_ + 1) % QueueCapacity;
    --count_;
  }
}

void KeyDecoder::Reset() {
  count_ = 0;
  head_ = 0;
  state_ = State::Ground;
}

uint16_t KeyDecoder::HeldShift() const {
  uint16_t s = 0;
  if (held_ & HeldLeftShift) s |= ShiftLeft;
  if (held_ & HeldRightShift) s |= ShiftRight;
  if (held_ & (HeldLeftCtrl | HeldRightCtrl)) s |= ShiftCtrl;
  if (held_ & (HeldLeftAlt | HeldRightAlt)) s |= ShiftAlt;
  return s;
}

void KeyDecoder::StartSequence(State state, bool alt) {
  state_ = state;
  alt_ = alt;
  private_ = 0;
  intermediates_ = 0;
  malformed_ = false;
  seqLen_ = 0;
  seqOverflow_ = false;
}

void KeyDecoder::ResolveTimeout() {
  const bool fresh = seqLen_ == 0 && private_ == 0 && intermediates_ == 0;
  switch (state_) {
    case State::Ground:
      break;
    case State::Esc:
      PushKey(KeyEsc, 0);
      break;
    case State::EscEsc:
      PushKey(KeyEsc, 0);
      PushKey(KeyEsc, 0);
      break;
    case State::Csi:
    case State::Ss3:
      // ESC [ or ESC O and nothing more: the user typed Alt-[ or Alt-O.
      if (fresh) {
        if (alt_) PushKey(KeyEsc, 0);
        EmitAltChar(state_ == State::Csi ? '[' : 'O', 0);
      }
      break;
    case State::LinuxFn:
      break;
    case State::Utf8:
      FlushUtf8Raw();
      break;
  }
  state_ = State::Ground;
}

void KeyDecoder::FlushUtf8Raw() {
  for (int i = 0; i < utf8Len_; ++i) PushKey(utf8Bytes_[i], 0);
  utf8Len_ = 0;
}

void KeyDecoder::Step(uint8_t b) {
  switch (state_) {
    case State::Ground:
      StepGround(b);
      return;

    case State::Esc:
      if (b == '[') {
        StartSequence(State::Csi, false);
      } else if (b == 'O') {
        StartSequence(State::Ss3, false);
      } else if (b == 0x1B) {
        state_ = State::EscEsc;
      } else if (b >= 0x80) {
        // Alt with a non-ASCII character has no PC code: Esc, then the text.
        PushKey(KeyEsc, 0);
        state_ = State::Ground;
        StepGround(b);
      } else {
        state_ = State::Ground;
        EmitByte(b, true);
      }
      return;

    case State::EscEsc:
      // ESC ESC [ ... is a key with Alt (urxvt); otherwise the first ESC was Esc.
      if (b == '[') {
        StartSequence(State::Csi, true);
      } else if (b == 'O') {
        StartSequence(State::Ss3, true);
      } else {
        PushKey(KeyEsc, 0);
        state_ = State::Esc;
        Step(b);
      }
      return;

    case State::Csi:
      if (b >= 0x30 && b <= 0x3F) {
        if (b >= 0x3C && seqLen_ == 0 && private_ == 0 && intermediates_ == 0) {
          private_ = b;
          return;
        }
        if (intermediates_ != 0) malformed_ = true;
        if (seqLen_ < MaxSeq) {
          seq_[seqLen_++] = b;
        } else {
          seqOverflow_ = true;
        }
        return;
      }
      if (b == '[' && seqLen_ == 0 && private_ == 0 && intermediates_ == 0) {
        state_ = State::LinuxFn;
        return;
      }
      if (b >= 0x20 && b <= 0x2F) {
        // urxvt ends Shift-keys with '$' (CSI 7$), which the grammar would
        // read as an intermediate byte; it is final after plain digits.
        bool digits = b == '$' && private_ == 0 && intermediates_ == 0 && seqLen_ > 0 && !seqOverflow_;
        for (size_t i = 0; digits && i < seqLen_; ++i) digits = seq_[i] >= '0' && seq_[i] <= '9';
        if (digits) {
          DispatchCsi(b);
          state_ = State::Ground;
        } else {
          ++intermediates_;
        }
        return;
      }
      if (b >= 0x40 && b <= 0x7E) {
        DispatchCsi(b);
        state_ = State::Ground;
        return;
      }
      // A control byte or non-ASCII byte breaks the sequence off.
      if (seqLen_ == 0 && private_ == 0 && intermediates_ == 0) ResolveTimeout();
      state_ = State::Ground;
      Step(b);
      return;

    case State::LinuxFn:
      state_ = State::Ground;
      if (b >= 'A' && b <= 'E') {
        EmitFunction(static_cast<Fk>(static_cast<int>(Fk::F1) + (b - 'A')), alt_ ? ModAlt : 0);
      } else if (b < 0x20 || b > 0x7E) {
        Step(b);
      }
      return;

    case State::Ss3:
      if (b >= 0x30 && b <= 0x3F) {
        if (seqLen_ < MaxSeq) {
          seq_[seqLen_++] = b;
        } else {
          seqOverflow_ = true;
        }
        return;
      }
      if (b >= 0x40 && b <= 0x7E) {
        DispatchSs3(b);
        state_ = State::Ground;
        return;
      }
      if (seqLen_ == 0) ResolveTimeout();
      state_ = State::Ground;
      Step(b);
      return;

    case State::Utf8:
      if ((b & 0xC0) == 0x80) {
        utf8Cp_ = (utf8Cp_ << 6) | (b & 0x3F);
        utf8Bytes_[utf8Len_++] = b;
        if (--utf8Need_ > 0) return;
        state_ = State::Ground;
        const uint32_t cp = utf8Cp_;
        const bool valid = (utf8Len_ == 2 && cp >= 0x80) ||
                           (utf8Len_ == 3 && cp >= 0x800 && (cp < 0xD800 || cp > 0xDFFF)) ||
                           (utf8Len_ == 4 && cp >= 0x10000 && cp <= 0x10FFFF);
        if (valid) {
          utf8Len_ = 0;
          EmitChar(cp, 0);
        } else {
          FlushUtf8Raw();
        }
        return;
      }
      FlushUtf8Raw();
      state_ = State::Ground;
      Step(b);
      return;
  }
}

void KeyDecoder::StepGround(uint8_t b) {
  if (b == 0x1B) {
    state_ = State::Esc;
    return;
  }
  if (b < 0x80) {
    EmitByte(b, false);
    return;
  }
  if (options_.utf8 && b >= 0xC2 && b <= 0xF4) {
    state_ = State::Utf8;
    utf8Len_ = 1;
    utf8Bytes_[0] = b;
    utf8Need_ = b < 0xE0 ? 1 : (b < 0xF0 ? 2 : 3);
    utf8Cp_ = b & (b < 0xE0 ? 0x1F : (b < 0xF0 ? 0x0F : 0x07));
    return;
  }
  // A byte that is not UTF-8 (or a non-UTF-8 terminal): take it as it is.
  PushKey(b, 0);
}

void KeyDecoder::EmitByte(uint8_t b, bool alt) {
  const uint16_t altShift = alt ? ShiftAlt : 0;
  switch (b) {
    case 0x03:
      Push(KeyEvent::Kind::Break, 0, ShiftCtrl | altShift);
      return;
    case 0x7F:
    case 0x08:
      if (alt) {
        PushKey(ExtendedKey(0x0E), ShiftAlt);  // Alt-Backspace
      } else {
        PushKey(KeyBackspace, 0);
      }
      return;
    case 0x0D:
    case 0x0A:
      // A line feed is the keypad's Enter under tmux (and Ctrl-J); no
      // terminal sends it for Ctrl-Enter, which comes as CSI 13;5u or
      // CSI 27;5;13~ where it can be told from Enter at all.
      if (alt) {
        PushKey(ExtendedKey(0x1C), ShiftAlt);  // Alt-Enter
      } else {
        PushKey(KeyEnter, 0);
      }
      return;
    case 0x09:
      // ESC TAB is Shift-Tab on the Linux console (Alt-Tab never reaches us).
      PushKey(alt ? KeyShiftTab : KeyTab, alt ? ShiftLeft : 0);
      return;
    case 0x00:
      PushKey(ExtendedKey(0x03), ShiftCtrl);  // Ctrl-Space / Ctrl-@
      return;
    default:
      break;
  }
  if (b < 0x20) {
    if (alt) {
      EmitAltChar(static_cast<char32_t>(b | 0x60), ShiftCtrl);  // Ctrl-Alt-letter: Alt wins
    } else {
      PushKey(b, ShiftCtrl);
    }
    return;
  }
  if (alt) {
    EmitAltChar(b, 0);
  } else {
    Push(KeyEvent::Kind::Key, b, 0, b);
  }
}

void KeyDecoder::EmitChar(char32_t cp, uint16_t shift) {
  if (cp < 0x20 || cp == 0x7F) {
    EmitByte(static_cast<uint8_t>(cp), false);
    return;
  }
  const int b = UnicodeToScreenByte(cp);
  if (b > 0) Push(KeyEvent::Kind::Key, static_cast<int16_t>(b), shift, cp);  // with the character itself
}

void KeyDecoder::EmitAltChar(char32_t cp, uint16_t shift) {
  shift |= ShiftAlt;
  if ((cp >= 'A' && cp <= 'Z') || (cp >= 'a' && cp <= 'z')) {
    if (cp <= 'Z') shift |= ShiftLeft;
    PushKey(KeyAltLetter(static_cast<char>(cp & ~0x20)), shift);
    return;
  }
  const char32_t base = UnshiftedKey(cp);
  if (base != cp) shift |= ShiftLeft;
  int scan = 0;
  switch (base) {
    case '1': case '2': case '3': case '4': case '5': case '6': case '7': case '8': case '9':
      scan = 0x78 + static_cast<int>(base - '1');
      break;
    case '0': scan = 0x81; break;
    case '-': scan = 0x82; break;
    case '=': scan = 0x83; break;
    case '[': scan = 0x1A; break;
    case ']': scan = 0x1B; break;
    case ';': scan = 0x27; break;
    case '\'': scan = 0x28; break;
    case '`': scan = 0x29; break;
    case '\\': scan = 0x2B; break;
    case ',': scan = 0x33; break;
    case '.': scan = 0x34; break;
    case '/': scan = 0x35; break;
    default: break;
  }
  if (scan != 0) {
    PushKey(ExtendedKey(scan), shift);
  } else {
    EmitChar(cp, shift);  // Alt-Space and characters without an Alt code
  }
}

void KeyDecoder::EmitFunction(Fk key, int mods) {
  mods |= ModsFromShift(polledShift_);
  const uint16_t shift = ShiftWord(mods);
  const int k = static_cast<int>(key);
  // The PC keyboard ranks the modifiers Alt, then Ctrl, then Shift.
  if (k <= 10) {
    if (mods & ModAlt) {
      PushKey(KeyAltF(k), shift);
    } else if (mods & ModCtrl) {
      PushKey(KeyCtrlF(k), shift);
    } else if (mods & ModShift) {
      PushKey(KeyShiftF(k), shift);
    } else {
      PushKey(KeyF(k), shift);
    }
    return;
  }
  if (k <= 12) {
    const int plus = k - 11;  // F11 0x85, Shift 0x87, Ctrl 0x89, Alt 0x8B; F12 one more
    if (mods & ModAlt) {
      PushKey(ExtendedKey(0x8B + plus), shift);
    } else if (mods & ModCtrl) {
      PushKey(ExtendedKey(0x89 + plus), shift);
    } else if (mods & ModShift) {
      PushKey(ExtendedKey(0x87 + plus), shift);
    } else if (key == Fk::F12) {
      // Where a held Ctrl cannot be seen, F12 shows the Ctrl labels.
      Push(KeyEvent::Kind::ShiftChange, 0, ShiftCtrl);
    } else {
      PushKey(KeyF11, shift);
    }
    return;
  }
  const CursorScan& s = kCursorScan[k - static_cast<int>(Fk::Home)];
  if (mods & ModAlt) {
    PushKey(ExtendedKey(s.alt), shift);
  } else if (mods & ModCtrl) {
    PushKey(ExtendedKey(s.ctrl), shift);
  } else {
    PushKey(ExtendedKey(s.plain), shift);
  }
}

void KeyDecoder::EmitTextKey(int32_t cp, int32_t shifted, int mods, int32_t text) {
  const uint16_t shift = ShiftWord(mods);
  const bool alt = mods & ModAlt;
  const bool ctrl = mods & ModCtrl;
  switch (cp) {
    case 27:
      PushKey(alt ? ExtendedKey(0x01) : KeyEsc, shift);
      return;
    case 13:
      PushKey(alt ? ExtendedKey(0x1C) : (ctrl ? KeyCtrlEnter : KeyEnter), shift);
      return;
    case 9:
      if (alt) {
        PushKey(ExtendedKey(0xA5), shift);
      } else if (ctrl) {
        PushKey(ExtendedKey(0x94), shift);
      } else {
        PushKey((mods & ModShift) ? KeyShiftTab : KeyTab, shift);
      }
      return;
    case 8:
    case 127:
      PushKey(alt ? ExtendedKey(0x0E) : KeyBackspace, shift);
      return;
    default:
      break;
  }
  if (cp < 0x20) {
    EmitByte(static_cast<uint8_t>(cp), alt);
    return;
  }
  if (ctrl && !alt) {
    int code = -1;
    if ((cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z')) {
      code = (cp | 0x20) - 'a' + 1;
    } else {
      switch (cp) {
        case '@': case '2': case ' ': code = 0; break;
        case '[': code = 0x1B; break;
        case '\\': code = 0x1C; break;
        case ']': code = 0x1D; break;
        case '^': case '6': code = 0x1E; break;
        case '_': case '-': code = 0x1F; break;
        default: break;
      }
    }
    if (code == 3) {
      Push(KeyEvent::Kind::Break, 0, shift);
    } else if (code == 0) {
      PushKey(ExtendedKey(0x03), shift);
    } else if (code > 0) {
      PushKey(static_cast<int16_t>(code), shift);
    }
    return;
  }
  if (alt) {
    EmitAltChar(static_cast<char32_t>(((mods & ModShift) && shifted > 0) ? shifted : cp),
                static_cast<uint16_t>(shift & ~ShiftAlt));
    return;
  }
  char32_t ch = static_cast<char32_t>(cp);
  if (text > 0) {
    ch = static_cast<char32_t>(text);
  } else if (mods & ModShift) {
    ch = shifted > 0 ? static_cast<char32_t>(shifted) : UpperCase(ch);
  }
  EmitChar(ch, shift);
}

bool KeyDecoder::ModifierKey(int32_t code, int event) {
  if (code < KittyModifierFirst || code > KittyModifierLast) return false;
  uint8_t bit = 0;
  switch (code - KittyModifierFirst) {
    case 0: bit = HeldLeftShift; break;
    case 1: bit = HeldLeftCtrl; break;
    case 2: bit = HeldLeftAlt; break;
    case 6: bit = HeldRightShift; break;
    case 7: bit = HeldRightCtrl; break;
    case 8: bit = HeldRightAlt; break;
    default: return true;  // Super, Hyper, Meta, ISO shifts: not PC modifiers
  }
  // Decide by key and event type: the modifier field of these events reports
  // the state before a press and with the key during a release.
  if (event == 3) {
    held_ &= static_cast<uint8_t>(~bit);
  } else {
    held_ |= bit;
  }
  Push(KeyEvent::Kind::ShiftChange, 0, HeldShift());
  return true;
}

void KeyDecoder::EmitCsiU(const Params& p) {
  const int32_t key = p.v[0][0];
  if (key < 0) return;
  const int event = p.v[1][1];
  if (ModifierKey(key, event)) return;
  if (event == 3) return;  // releases of ordinary keys mean nothing here
  int mods = ModBits(p.v[1][0]) | (alt_ ? ModAlt : 0);
  const int32_t text = p.v[2][0];
  if (key >= KittyKeypadFirst && key <= KittyKeypadLast) {
    static constexpr char kKeypadChars[] = "0123456789./*-+\r=,";
    const int i = key - KittyKeypadFirst;
    if (i < 18) {
      EmitTextKey(static_cast<unsigned char>(kKeypadChars[i]), -1, mods, text);
      return;
    }
    static constexpr Fk kKeypadNav[] = {Fk::Left, Fk::Right, Fk::Up, Fk::Down, Fk::PgUp,
                                       Fk::PgDn, Fk::Home, Fk::End, Fk::Ins, Fk::Del};
    if (i - 18 < 10) EmitFunction(kKeypadNav[i - 18], mods);
    return;  // KP_BEGIN
  }
  if (key >= PrivateUseFirst && key <= PrivateUseLast) return;  // media keys, F13+, locks
  EmitTextKey(key, p.v[0][1], mods, text);
}

void KeyDecoder::ParseParams(Params& p) const {
  for (auto& param : p.v) {
    for (auto& sub : param) sub = -1;
  }
  p.count = seqLen_ > 0 ? 1 : 0;
  int param = 0;
  int sub = 0;
  for (size_t i = 0; i < seqLen_; ++i) {
    const uint8_t b = seq_[i];
    if (b >= '0' && b <= '9') {
      if (param < MaxParams && sub < MaxSub) {
        int32_t& v = p.v[param][sub];
        if (v < 0) v = 0;
        if (v < 1000000) v = v * 10 + (b - '0');
      }
    } else if (b == ':') {
      ++sub;
    } else if (b == ';') {
      ++param;
      sub = 0;
      if (param < MaxParams) p.count = param + 1;
    }
  }
}

void KeyDecoder::DispatchCsi(uint8_t final) {
  Params p;
  ParseParams(p);
  if (private_ != 0) {
    if (private_ == '?' && final == 'u') {
      replies_.kittyFlags = p.v[0][0] < 0 ? 0 : p.v[0][0];
      if (replies_.primaryDaCount == 0) replies_.kittyBeforeDa = true;
    } else if (private_ == '?' && final == 'c') {
      ++replies_.primaryDaCount;
    }
    return;  // other replies and private sequences: nothing to do
  }
  if (malformed_ || seqOverflow_ || (intermediates_ != 0 && final != '$')) return;
  const int32_t n = p.v[0][0];
  const int event = p.v[1][1];
  const int altMod = alt_ ? ModAlt : 0;

  switch (final) {
    case '~':
    case '^':
    case '$':
    case '@': {
      if (n < 0) return;
      if (final == '~' && n == 27) {  // xterm modifyOtherKeys: CSI 27 ; mods ; char ~
        if (p.v[2][0] >= 0) EmitTextKey(p.v[2][0], -1, ModBits(p.v[1][0]) | altMod, -1);
        return;
      }
      if (event == 3) return;
      int mods = (final == '~' ? ModBits(p.v[1][0]) : 0) | altMod;
      if (final == '^') mods |= ModCtrl;
      if (final == '$') mods |= ModShift;
      if (final == '@') mods |= ModCtrl | ModShift;
      Fk key;
      switch (n) {
        case 1: case 7: key = Fk::Home; break;
        case 2: key = Fk::Ins; break;
        case 3: key = Fk::Del; break;
        case 4: case 8: key = Fk::End; break;
        case 5: key = Fk::PgUp; break;
        case 6: key = Fk::PgDn; break;
        case 11: case 12: case 13: case 14: case 15:
          key = static_cast<Fk>(static_cast<int>(Fk::F1) + n - 11);
          break;
        case 17: case 18: case 19: case 20: case 21:
          key = static_cast<Fk>(static_cast<int>(Fk::F6) + n - 17);
          break;
        case 23: case 24:
          if (options_.rxvtFunctionKeys) {
            key = n == 23 ? Fk::F1 : Fk::F2;
            mods |= ModShift;
          } else {
            key = n == 23 ? Fk::F11 : Fk::F12;
          }
          break;
        // Shift-F3..F10 of urxvt and the Linux console (F13..F20 elsewhere).
        case 25: key = Fk::F3; mods |= ModShift; break;
        case 26: key = Fk::F4; mods |= ModShift; break;
        case 28: key = Fk::F5; mods |= ModShift; break;
        case 29: key = Fk::F6; mods |= ModShift; break;
        case 31: key = Fk::F7; mods |= ModShift; break;
        case 32: key = Fk::F8; mods |= ModShift; break;
        case 33: key = Fk::F9; mods |= ModShift; break;
        case 34: key = Fk::F10; mods |= ModShift; break;
        default: return;
      }
      EmitFunction(key, mods);
      return;
    }
    case 'u':
      EmitCsiU(p);
      return;
    default:
      break;
  }

  if (event == 3) return;
  // CSI 1;m X, also the old CSI m X form.
  int32_t m = p.v[1][0];
  if (m < 0 && p.count == 1 && n > 1) m = n;
  const int mods = ModBits(m) | altMod;
  switch (final) {
    case 'A': EmitFunction(Fk::Up, mods); return;
    case 'B': EmitFunction(Fk::Down, mods); return;
    case 'C': EmitFunction(Fk::Right, mods); return;
    case 'D': EmitFunction(Fk::Left, mods); return;
    case 'H': EmitFunction(Fk::Home, mods); return;
    case 'F': EmitFunction(Fk::End, mods); return;
    case 'P': EmitFunction(Fk::F1, mods); return;
    case 'Q': EmitFunction(Fk::F2, mods); return;
    case 'R': EmitFunction(Fk::F3, mods); return;  // never a position report: we do not ask
    case 'S': EmitFunction(Fk::F4, mods); return;
    case 'Z': EmitTextKey(9, -1, mods | ModShift, -1); return;
    case 'a': EmitFunction(Fk::Up, mods | ModShift); return;  // urxvt Shift-arrows
    case 'b': EmitFunction(Fk::Down, mods | ModShift); return;
    case 'c': EmitFunction(Fk::Right, mods | ModShift); return;
    case 'd': EmitFunction(Fk::Left, mods | ModShift); return;
    default: return;  // keypad 5, focus reports, anything unknown
  }
}

void KeyDecoder::DispatchSs3(uint8_t final) {
  if (seqOverflow_) return;
  Params p;
  ParseParams(p);
  int32_t m = p.v[1][0];
  if (m < 0 && p.v[0][0] > 1) m = p.v[0][0];  // SS3 5 P
  const int mods = ModBits(m) | (alt_ ? ModAlt : 0);
  switch (final) {
    case 'P': EmitFunction(Fk::F1, mods); return;
    case 'Q': EmitFunction(Fk::F2, mods); return;
    case 'R': EmitFunction(Fk::F3, mods); return;
    case 'S': EmitFunction(Fk::F4, mods); return;
    case 'A': EmitFunction(Fk::Up, mods); return;
    case 'B': EmitFunction(Fk::Down, mods); return;
    case 'C': EmitFunction(Fk::Right, mods); return;
    case 'D': EmitFunction(Fk::Left, mods); return;
    case 'H': EmitFunction(Fk::Home, mods); return;
    case 'F': EmitFunction(Fk::End, mods); return;
    case 'a': EmitFunction(Fk::Up, mods | ModCtrl); return;  // urxvt Ctrl-arrows
    case 'b': EmitFunction(Fk::Down, mods | ModCtrl); return;
    case 'c': EmitFunction(Fk::Right, mods | ModCtrl); return;
    case 'd': EmitFunction(Fk::Left, mods | ModCtrl); return;
    case 'M': EmitTextKey(13, -1, mods, -1); return;  // keypad Enter
    case 'X': EmitTextKey('=', -1, mods, -1); return;
    default: break;
  }
  if (final >= 'j' && final <= 'y') {  // keypad in application mode: * + , - . / 0..9
    static constexpr char kKeypad[] = "*+,-./0123456789";
    EmitTextKey(static_cast<unsigned char>(kKeypad[final - 'j']), -1, mods, -1);
  }
}

uint16_t ShiftFromLinuxState(uint8_t state) {
  uint16_t s = 0;
  if (state & 0x20) s |= ShiftRight;
  if (state & 0x10) s |= ShiftLeft;
  if ((state & 0x01) && !(state & 0x30)) s |= ShiftLeft;
  if (state & 0x04) s |= ShiftCtrl;
  if (state & 0x08) s |= ShiftAlt;
  return s;
}

bool RxvtFunctionKeys(const char* term) {
  if (term == nullptr) return false;
  return std::strncmp(term, "rxvt", 4) == 0 || std::strcmp(term, "linux") == 0 ||
         std::strncmp(term, "linux-", 6) == 0;
}

}  // namespace zarn::term
