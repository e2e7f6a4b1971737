#include "platform/terminal/key_decoder.h"

#include <cstring>

#include "platform/keys.h"
#include "platform/terminal/codepage.h"
#include "platform/terminal/key_tables.h"
#include "platform/terminal/mouse_report.h"

namespace zarn::term {

namespace {

// kitty's private-use key codes (media keys, F13 and up, the lock keys, ...).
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
  e.mouse = MouseReport{};
  ++count_;
}

void KeyDecoder::EmitMouse(int32_t b, int32_t x, int32_t y, bool release) {
  MouseReport report;
  uint16_t shift = 0;
  if (!MouseFromReport(b, x, y, release, report, shift)) return;
  Push(KeyEvent::Kind::Mouse, 0, shift);
  queue_[(head_ + count_ - 1) % QueueCapacity].mouse = report;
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
    case State::MouseX10:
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
      if (b == 'M' && seqLen_ == 0 && private_ == 0 && intermediates_ == 0) {
        state_ = State::MouseX10;  // the old mouse report: three bytes follow
        x10Len_ = 0;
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
      if (const NamedKey named = LetterKey(Introducer::LinuxConsole, b); named.key != Key::None) {
        EmitNamed(named, alt_ ? ModAlt : 0, -1);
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

    case State::MouseX10:
      // Any byte counts, as the terminal sends each value + 32 as one byte.
      x10_[static_cast<size_t>(x10Len_++)] = b;
      if (x10Len_ < 3) return;
      state_ = State::Ground;
      {
        // Button 3 is a release of whichever button was down.
        const int32_t button = x10_[0] - 32;
        EmitMouse(button, x10_[1] - 32, x10_[2] - 32, (button & 67) == 3);
      }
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
  if (b == 0x03) {
    Push(KeyEvent::Kind::Break, 0, alt ? ShiftCtrl | ShiftAlt : ShiftCtrl);
    return;
  }
  const NamedKey named = ByteKey(b, alt);
  if (named.key != Key::None) {
    EmitNamed(named, 0, -1);
  } else if (b < 0x20) {
    if (alt) {
      EmitAltChar(static_cast<char32_t>(b | 0x60), ShiftCtrl);  // Ctrl-Alt-letter: Alt wins
    } else {
      PushKey(b, ShiftCtrl);
    }
  } else if (alt) {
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
  const KeyCode code = AltCharCode(base);
  if (code != KeyNone) {
    PushKey(code, shift);
  } else {
    EmitChar(cp, shift);  // Alt-Space and characters without an Alt code
  }
}

void KeyDecoder::EmitKey(Key key, int mods) {
  if (IsFunctionOrCursor(key)) mods |= ModsFromShift(polledShift_);
  const KeyCode code = KeyCodeOf(key, mods);
  if (code == KeyF12) {
    // Where a held Ctrl cannot be seen, F12 shows the Ctrl labels.
    Push(KeyEvent::Kind::ShiftChange, 0, ShiftCtrl);
  } else {
    PushKey(code, ShiftWord(mods));
  }
}

void KeyDecoder::EmitNamed(const NamedKey& named, int mods, int32_t text) {
  if (named.key == Key::Text) {
    EmitTextKey(static_cast<unsigned char>(named.text), -1, mods | named.mods, text);
  } else if (named.key != Key::None) {
    EmitKey(named.key, mods | named.mods);
  }
}

void KeyDecoder::EmitTextKey(int32_t cp, int32_t shifted, int mods, int32_t text) {
  const uint16_t shift = ShiftWord(mods);
  const bool alt = mods & ModAlt;
  const bool ctrl = mods & ModCtrl;
  const Key key = CodePointKey(cp);
  if (key != Key::None) {
    EmitKey(key, mods);
    return;
  }
  if (cp < 0x20) {
    EmitByte(static_cast<uint8_t>(cp), alt);
    return;
  }
  if (ctrl && !alt) {
    const int code = ControlByte(static_cast<char32_t>(cp));
    if (code == 3) {
      Push(KeyEvent::Kind::Break, 0, shift);
    } else if (code == 0) {
      PushKey(KeyCtrlSpace, shift);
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

bool KeyDecoder::ModifierKey(int32_t code, KittyEvent event) {
  if (code < KittyModifierFirst || code > KittyModifierLast) return false;
  const uint8_t bit = KittyModifierBit(code);
  if (bit == 0) return true;  // Super, Hyper, Meta, ISO shifts: not PC modifiers
  // Decide by key and event type: the modifier field of these events reports
  // the state before a press and with the key during a release.
  if (event == KittyEvent::release) {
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
  const KittyEvent event = EventOf(p);
  if (ModifierKey(key, event)) return;
  if (event == KittyEvent::release) return;  // releases of ordinary keys mean nothing here
  const int mods = ModBits(p.v[1][0]) | (alt_ ? ModAlt : 0);
  const int32_t text = p.v[2][0];
  if (key >= KittyKeypadFirst && key <= KittyKeypadLast) {
    EmitNamed(KittyKeypadKey(key), mods, text);
    return;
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
  if (private_ == '<' && (final == 'M' || final == 'm')) {
    // CSI < b ; x ; y M: exactly three plain numbers.
    const bool plain = p.count == 3 && !malformed_ && !seqOverflow_ && intermediates_ == 0 &&
                       p.v[0][1] < 0 && p.v[1][1] < 0 && p.v[2][1] < 0;
    if (plain && p.v[0][0] >= 0) EmitMouse(p.v[0][0], p.v[1][0], p.v[2][0], final == 'm');
    return;
  }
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
  const int altMod = alt_ ? ModAlt : 0;

  if (final == 'u') {
    EmitCsiU(p);
    return;
  }
  if (IsNumberFinal(final)) {
    if (n < 0) return;
    if (final == '~' && n == 27) {  // xterm modifyOtherKeys: CSI 27 ; mods ; char ~
      if (p.v[2][0] >= 0) EmitTextKey(p.v[2][0], -1, ModBits(p.v[1][0]) | altMod, -1);
      return;
    }
    if (EventOf(p) == KittyEvent::release) return;
    const int mods = (final == '~' ? ModBits(p.v[1][0]) : FinalByteMods(final)) | altMod;
    EmitNamed(NumberKey(n, options_.rxvtFunctionKeys), mods, -1);
    return;
  }
  if (EventOf(p) == KittyEvent::release) return;
  // CSI 1;m X, also the old CSI m X form. Keypad 5, focus reports and
  // anything unknown name no key.
  int32_t m = p.v[1][0];
  if (m < 0 && p.count == 1 && n > 1) m = n;
  EmitNamed(LetterKey(Introducer::Csi, final), ModBits(m) | altMod, -1);
}

void KeyDecoder::DispatchSs3(uint8_t final) {
  if (seqOverflow_) return;
  Params p;
  ParseParams(p);
  int32_t m = p.v[1][0];
  if (m < 0 && p.v[0][0] > 1) m = p.v[0][0];  // SS3 5 P
  EmitNamed(LetterKey(Introducer::Ss3, final), ModBits(m) | (alt_ ? ModAlt : 0), -1);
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
