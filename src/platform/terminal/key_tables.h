// The key decoder's tables: which key a terminal's sequence names, with the
// modifiers the sequence carries, and which key code the program gets for a
// key with its modifiers. The state machine (key_decoder.h) reads the bytes
// and the modifier parameters; everything it then looks up is here.
#pragma once

#include <cstdint>

#include "platform/keys.h"

namespace zarn::term {

// Modifier bits as the xterm/kitty parameter carries them (parameter - 1).
constexpr int ModShift = 1;
constexpr int ModAlt = 2;
constexpr int ModCtrl = 4;

// The keys the sequences name, before their modifiers are applied.
enum class Key : uint8_t {
  None,  // the sequence names no key the program knows
  Text,  // a character key (keypad digits and signs): see NamedKey::text
  Esc, Enter, Tab, Backspace,
  F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
  Home, End, PgUp, PgDn, Ins, Del, Up, Down, Left, Right,
};

// Function and cursor keys: the ones the Linux console's polled shift state
// modifies.
constexpr bool IsFunctionOrCursor(Key key) { return key >= Key::F1; }

// A key a sequence names, and the modifiers the form itself carries (urxvt's
// Shift-arrows, Shift-Tab as CSI Z, ...) on top of any in its parameters.
struct NamedKey {
  Key key = Key::None;
  char text = 0;  // the character of a Key::Text
  int mods = 0;
};

// How a sequence that ends in a letter begins.
enum class Introducer : uint8_t {
  Csi,           // ESC [
  Ss3,           // ESC O
  LinuxConsole,  // ESC [ [ (the Linux console's F1..F5)
};

// ESC [ ... letter, ESC O ... letter, ESC [ [ letter.
NamedKey LetterKey(Introducer introducer, uint8_t final);

// CSI n ~ (urxvt also CSI n ^, CSI n $, CSI n @): the key numbered n.
// `rxvtFunctionKeys`: 23 and 24 are Shift-F1 and Shift-F2, not F11 and F12.
NamedKey NumberKey(int32_t number, bool rxvtFunctionKeys);
// Whether CSI n followed by `final` is such a key: ~, and urxvt's ^ $ @.
bool IsNumberFinal(uint8_t final);
// The modifiers urxvt's final bytes carry: ^ Ctrl, $ Shift, @ Ctrl-Shift.
int FinalByteMods(uint8_t final);

// A byte that is a key of its own (Backspace, Tab, Enter, Ctrl-Enter,
// Ctrl-Space), alone or after an Esc; Key::None for any other byte.
NamedKey ByteKey(uint8_t byte, bool afterEsc);

// kitty's code of a keypad key, KittyKeypadFirst .. KittyKeypadLast.
constexpr int32_t KittyKeypadFirst = 57399;  // KP_0
constexpr int32_t KittyKeypadLast = 57427;   // KP_BEGIN
NamedKey KittyKeypadKey(int32_t code);

// kitty's codes of the modifier keys themselves, KittyModifierFirst ..
// KittyModifierLast, and the bit each sets among the held modifiers (0 for
// Super, Hyper, Meta and the ISO shifts, which are not PC modifiers).
constexpr int32_t KittyModifierFirst = 57441;  // LEFT_SHIFT
constexpr int32_t KittyModifierLast = 57454;   // ISO_LEVEL5_SHIFT
constexpr uint8_t HeldLeftShift = 0x01;
constexpr uint8_t HeldRightShift = 0x02;
constexpr uint8_t HeldLeftCtrl = 0x04;
constexpr uint8_t HeldRightCtrl = 0x08;
constexpr uint8_t HeldLeftAlt = 0x10;
constexpr uint8_t HeldRightAlt = 0x20;
uint8_t KittyModifierBit(int32_t code);

// The key a character's code point is in the kitty and modifyOtherKeys
// forms: Esc 27, Enter 13, Tab 9, Backspace 8 and 127; Key::None for text.
Key CodePointKey(int32_t cp);

// The program's code for a key with modifiers. The PC keyboard ranks the
// modifiers Alt, then Ctrl, then Shift: a key with several gives the code of
// the first. A plain F12 gives KeyF12, which the decoder turns into showing
// the Ctrl labels.
KeyCode KeyCodeOf(Key key, int mods);

// Alt with a digit or a punctuation key of the main block (its unshifted
// character): the PC code, or KeyNone.
KeyCode AltCharCode(char32_t base);
// The unshifted key of a shifted US-layout punctuation character ('!' is on
// the '1' key), or the character itself.
char32_t UnshiftedKey(char32_t cp);
// Ctrl with a character: the control byte it types (Ctrl-A 1 .. Ctrl-Z 26,
// Ctrl-@ 0, ...), or -1 when it types none.
int ControlByte(char32_t cp);

}  // namespace zarn::term
