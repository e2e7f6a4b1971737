#include "platform/terminal/key_tables.h"

namespace zarn::term {

namespace {

// Which introducers a letter row is for.
constexpr uint8_t Csi = 1 << static_cast<int>(Introducer::Csi);
constexpr uint8_t Ss3 = 1 << static_cast<int>(Introducer::Ss3);
constexpr uint8_t LinuxConsole = 1 << static_cast<int>(Introducer::LinuxConsole);

struct LetterRow {
  uint8_t introducers;
  uint8_t final;
  NamedKey key;
};

constexpr NamedKey Named(Key key, int mods = 0) { return {key, 0, mods}; }
constexpr NamedKey Character(char text) { return {Key::Text, text, 0}; }

// Sequences that end in a letter. The modifiers of CSI 1;m X (also the old
// CSI m X and SS3 m X) come on top.
constexpr LetterRow LetterRows[] = {
    // The arrows, Home and End: CSI in all terminals, SS3 in application mode.
    {Csi | Ss3, 'A', Named(Key::Up)},
    {Csi | Ss3, 'B', Named(Key::Down)},
    {Csi | Ss3, 'C', Named(Key::Right)},
    {Csi | Ss3, 'D', Named(Key::Left)},
    {Csi | Ss3, 'H', Named(Key::Home)},
    {Csi | Ss3, 'F', Named(Key::End)},
    // F1..F4: SS3 from xterm and tmux, CSI 1;m from all with modifiers, CSI
    // alone from kitty. CSI R is never a position report: we ask for none.
    {Csi | Ss3, 'P', Named(Key::F1)},
    {Csi | Ss3, 'Q', Named(Key::F2)},
    {Csi | Ss3, 'R', Named(Key::F3)},
    {Csi | Ss3, 'S', Named(Key::F4)},
    // Shift-Tab.
    {Csi, 'Z', Named(Key::Tab, ModShift)},
    // urxvt: Shift-arrows as CSI a..d, Ctrl-arrows as SS3 a..d.
    {Csi, 'a', Named(Key::Up, ModShift)},
    {Csi, 'b', Named(Key::Down, ModShift)},
    {Csi, 'c', Named(Key::Right, ModShift)},
    {Csi, 'd', Named(Key::Left, ModShift)},
    {Ss3, 'a', Named(Key::Up, ModCtrl)},
    {Ss3, 'b', Named(Key::Down, ModCtrl)},
    {Ss3, 'c', Named(Key::Right, ModCtrl)},
    {Ss3, 'd', Named(Key::Left, ModCtrl)},
    // The keypad in application mode (tmux after smkx).
    {Ss3, 'M', Named(Key::Enter)},
    {Ss3, 'X', Character('=')},
    {Ss3, 'j', Character('*')},
    {Ss3, 'k', Character('+')},
    {Ss3, 'l', Character(',')},
    {Ss3, 'm', Character('-')},
    {Ss3, 'n', Character('.')},
    {Ss3, 'o', Character('/')},
    {Ss3, 'p', Character('0')},
    {Ss3, 'q', Character('1')},
    {Ss3, 'r', Character('2')},
    {Ss3, 's', Character('3')},
    {Ss3, 't', Character('4')},
    {Ss3, 'u', Character('5')},
    {Ss3, 'v', Character('6')},
    {Ss3, 'w', Character('7')},
    {Ss3, 'x', Character('8')},
    {Ss3, 'y', Character('9')},
    // The Linux console's F1..F5.
    {LinuxConsole, 'A', Named(Key::F1)},
    {LinuxConsole, 'B', Named(Key::F2)},
    {LinuxConsole, 'C', Named(Key::F3)},
    {LinuxConsole, 'D', Named(Key::F4)},
    {LinuxConsole, 'E', Named(Key::F5)},
};

struct NumberRow {
  int32_t number;
  NamedKey key;
};

// CSI n ~ and urxvt's CSI n ^ / $ / @. The modifiers of CSI n;m ~ come on top.
constexpr NumberRow NumberRows[] = {
    // Home, End (tmux, the Linux console; 7 and 8 urxvt), Ins, Del, PgUp, PgDn.
    {1, Named(Key::Home)},
    {2, Named(Key::Ins)},
    {3, Named(Key::Del)},
    {4, Named(Key::End)},
    {5, Named(Key::PgUp)},
    {6, Named(Key::PgDn)},
    {7, Named(Key::Home)},
    {8, Named(Key::End)},
    // F1..F4 (urxvt, kitty), F5..F12 (all).
    {11, Named(Key::F1)},
    {12, Named(Key::F2)},
    {13, Named(Key::F3)},
    {14, Named(Key::F4)},
    {15, Named(Key::F5)},
    {17, Named(Key::F6)},
    {18, Named(Key::F7)},
    {19, Named(Key::F8)},
    {20, Named(Key::F9)},
    {21, Named(Key::F10)},
    {23, Named(Key::F11)},
    {24, Named(Key::F12)},
    // Shift-F3..F10 of urxvt and the Linux console (F13.. elsewhere).
    {25, Named(Key::F3, ModShift)},
    {26, Named(Key::F4, ModShift)},
    {28, Named(Key::F5, ModShift)},
    {29, Named(Key::F6, ModShift)},
    {31, Named(Key::F7, ModShift)},
    {32, Named(Key::F8, ModShift)},
    {33, Named(Key::F9, ModShift)},
    {34, Named(Key::F10, ModShift)},
};

// Where urxvt and the Linux console differ: Shift-F1 and Shift-F2 send the
// bytes of F11 and F12.
constexpr NumberRow RxvtNumberRows[] = {
    {23, Named(Key::F1, ModShift)},
    {24, Named(Key::F2, ModShift)},
};

struct FinalRow {
  uint8_t final;
  int mods;
};

// The final bytes of CSI n ~: xterm's ~ (any modifiers in a parameter) and
// urxvt's, which carry them.
constexpr FinalRow FinalRows[] = {
    {'~', 0},
    {'^', ModCtrl},
    {'$', ModShift},
    {'@', ModCtrl | ModShift},
};

struct ByteRow {
  uint8_t byte;
  NamedKey alone;
  NamedKey afterEsc;
};

// Bytes that are keys of their own. Ctrl-C (0x03) is Break, and the other
// control bytes are Ctrl-letters, alone or after an Esc.
constexpr ByteRow ByteRows[] = {
    // byte  alone                           after ESC
    {0x7F, Named(Key::Backspace),        Named(Key::Backspace, ModAlt)},
    {0x08, Named(Key::Backspace),        Named(Key::Backspace, ModAlt)},  // also Ctrl-Backspace
    {0x09, Named(Key::Tab),              Named(Key::Tab, ModShift)},      // Linux console Shift-Tab
    {0x0D, Named(Key::Enter),            Named(Key::Enter, ModAlt)},
    // A line feed is the keypad's Enter under tmux (and Ctrl-J); no terminal
    // sends it for Ctrl-Enter, which comes as CSI 13;5u or CSI 27;5;13~
    // where it can be told from Enter at all.
    {0x0A, Named(Key::Enter),            Named(Key::Enter, ModAlt)},
    {0x00, {Key::Text, '@', ModCtrl},    {Key::Text, '@', ModCtrl}},      // Ctrl-Space, Ctrl-@
};

struct KittyRow {
  int32_t code;
  NamedKey key;
};

// kitty's keypad, KP_0 .. KP_DELETE (KP_BEGIN names no key).
constexpr KittyRow KittyKeypadRows[] = {
    {57399, Character('0')},      {57400, Character('1')},     {57401, Character('2')},
    {57402, Character('3')},      {57403, Character('4')},     {57404, Character('5')},
    {57405, Character('6')},      {57406, Character('7')},     {57407, Character('8')},
    {57408, Character('9')},      {57409, Character('.')},     {57410, Character('/')},
    {57411, Character('*')},      {57412, Character('-')},     {57413, Character('+')},
    {57414, Named(Key::Enter)},   {57415, Character('=')},     {57416, Character(',')},
    {57417, Named(Key::Left)},    {57418, Named(Key::Right)},  {57419, Named(Key::Up)},
    {57420, Named(Key::Down)},    {57421, Named(Key::PgUp)},   {57422, Named(Key::PgDn)},
    {57423, Named(Key::Home)},    {57424, Named(Key::End)},    {57425, Named(Key::Ins)},
    {57426, Named(Key::Del)},
};

struct ModifierRow {
  int32_t code;
  uint8_t held;
};

constexpr ModifierRow KittyModifierRows[] = {
    {57441, HeldLeftShift}, {57442, HeldLeftCtrl},  {57443, HeldLeftAlt},
    {57447, HeldRightShift}, {57448, HeldRightCtrl}, {57449, HeldRightAlt},
};

struct CodePointRow {
  int32_t cp;
  Key key;
};

constexpr CodePointRow CodePointRows[] = {
    {27, Key::Esc}, {13, Key::Enter}, {9, Key::Tab}, {8, Key::Backspace}, {127, Key::Backspace},
};

struct CodeRow {
  Key key;
  KeyCode plain, shift, ctrl, alt;
};

// The program's codes (the PC keyboard's), by modifier.
constexpr CodeRow CodeRows[] = {
    // key          plain          Shift           Ctrl           Alt
    {Key::Esc,       KeyEsc,       KeyEsc,         KeyEsc,        KeyAltEsc},
    {Key::Enter,     KeyEnter,     KeyEnter,       KeyCtrlEnter,  KeyAltEnter},
    {Key::Tab,       KeyTab,       KeyShiftTab,    KeyCtrlTab,    KeyAltTab},
    {Key::Backspace, KeyBackspace, KeyBackspace,   KeyBackspace,  KeyAltBackspace},
    {Key::F1,        KeyF(1),      KeyShiftF(1),   KeyCtrlF(1),   KeyAltF(1)},
    {Key::F2,        KeyF(2),      KeyShiftF(2),   KeyCtrlF(2),   KeyAltF(2)},
    {Key::F3,        KeyF(3),      KeyShiftF(3),   KeyCtrlF(3),   KeyAltF(3)},
    {Key::F4,        KeyF(4),      KeyShiftF(4),   KeyCtrlF(4),   KeyAltF(4)},
    {Key::F5,        KeyF(5),      KeyShiftF(5),   KeyCtrlF(5),   KeyAltF(5)},
    {Key::F6,        KeyF(6),      KeyShiftF(6),   KeyCtrlF(6),   KeyAltF(6)},
    {Key::F7,        KeyF(7),      KeyShiftF(7),   KeyCtrlF(7),   KeyAltF(7)},
    {Key::F8,        KeyF(8),      KeyShiftF(8),   KeyCtrlF(8),   KeyAltF(8)},
    {Key::F9,        KeyF(9),      KeyShiftF(9),   KeyCtrlF(9),   KeyAltF(9)},
    {Key::F10,       KeyF(10),     KeyShiftF(10),  KeyCtrlF(10),  KeyAltF(10)},
    {Key::F11,       KeyF11,       KeyShiftF11,    KeyCtrlF11,    KeyAltF11},
    {Key::F12,       KeyF12,       KeyShiftF12,    KeyCtrlF12,    KeyAltF12},
    {Key::Home,      KeyHome,      KeyHome,        KeyCtrlHome,   KeyAltHome},
    {Key::End,       KeyEnd,       KeyEnd,         KeyCtrlEnd,    KeyAltEnd},
    {Key::PgUp,      KeyPgUp,      KeyPgUp,        KeyCtrlPgUp,   KeyAltPgUp},
    {Key::PgDn,      KeyPgDn,      KeyPgDn,        KeyCtrlPgDn,   KeyAltPgDn},
    {Key::Ins,       KeyIns,       KeyIns,         KeyCtrlIns,    KeyAltIns},
    {Key::Del,       KeyDel,       KeyDel,         KeyCtrlDel,    KeyAltDel},
    {Key::Up,        KeyUp,        KeyUp,          KeyCtrlUp,     KeyAltUp},
    {Key::Down,      KeyDown,      KeyDown,        KeyCtrlDown,   KeyAltDown},
    {Key::Left,      KeyLeft,      KeyLeft,        KeyCtrlLeft,   KeyAltLeft},
    {Key::Right,     KeyRight,     KeyRight,       KeyCtrlRight,  KeyAltRight},
};

struct CharRow {
  char32_t ch;
  KeyCode code;
};

// Alt with the digits and punctuation keys (Alt-letters: KeyAltLetter).
constexpr CharRow AltCharRows[] = {
    {'1', KeyAltDigit(1)}, {'2', KeyAltDigit(2)}, {'3', KeyAltDigit(3)}, {'4', KeyAltDigit(4)},
    {'5', KeyAltDigit(5)}, {'6', KeyAltDigit(6)}, {'7', KeyAltDigit(7)}, {'8', KeyAltDigit(8)},
    {'9', KeyAltDigit(9)}, {'0', KeyAlt0},        {'-', KeyAltMinus},    {'=', KeyAltEquals},
    {'[', KeyAltLeftBracket}, {']', KeyAltRightBracket}, {';', KeyAltSemicolon}, {'\'', KeyAltQuote},
    {'`', KeyAltBackquote},   {'\\', KeyAltBackslash},   {',', KeyAltComma},     {'.', KeyAltPeriod},
    {'/', KeyAltSlash},
};

struct ShiftedRow {
  char shifted, base;
};

// The US layout's shifted punctuation and the key it is on.
constexpr ShiftedRow ShiftedRows[] = {
    {'!', '1'}, {'@', '2'}, {'#', '3'}, {'$', '4'}, {'%', '5'},  {'^', '6'}, {'&', '7'},
    {'*', '8'}, {'(', '9'}, {')', '0'}, {'_', '-'}, {'+', '='},  {'{', '['}, {'}', ']'},
    {':', ';'}, {'"', '\''}, {'~', '`'}, {'|', '\\'}, {'<', ','}, {'>', '.'}, {'?', '/'},
};

struct ControlRow {
  char ch;
  uint8_t byte;
};

// Ctrl with the characters that type a control byte other than a letter's.
constexpr ControlRow ControlRows[] = {
    {'@', 0x00}, {'2', 0x00}, {' ', 0x00}, {'[', 0x1B}, {'\\', 0x1C},
    {']', 0x1D}, {'^', 0x1E}, {'6', 0x1E}, {'_', 0x1F}, {'-', 0x1F},
};

}  // namespace

NamedKey LetterKey(Introducer introducer, uint8_t final) {
  const uint8_t bit = static_cast<uint8_t>(1 << static_cast<int>(introducer));
  for (const LetterRow& row : LetterRows)
    if ((row.introducers & bit) != 0 && row.final == final) return row.key;
  return {};
}

NamedKey NumberKey(int32_t number, bool rxvtFunctionKeys) {
  if (rxvtFunctionKeys) {
    for (const NumberRow& row : RxvtNumberRows)
      if (row.number == number) return row.key;
  }
  for (const NumberRow& row : NumberRows)
    if (row.number == number) return row.key;
  return {};
}

bool IsNumberFinal(uint8_t final) {
  for (const FinalRow& row : FinalRows)
    if (row.final == final) return true;
  return false;
}

int FinalByteMods(uint8_t final) {
  for (const FinalRow& row : FinalRows)
    if (row.final == final) return row.mods;
  return 0;
}

NamedKey ByteKey(uint8_t byte, bool afterEsc) {
  for (const ByteRow& row : ByteRows)
    if (row.byte == byte) return afterEsc ? row.afterEsc : row.alone;
  return {};
}

NamedKey KittyKeypadKey(int32_t code) {
  for (const KittyRow& row : KittyKeypadRows)
    if (row.code == code) return row.key;
  return {};
}

uint8_t KittyModifierBit(int32_t code) {
  for (const ModifierRow& row : KittyModifierRows)
    if (row.code == code) return row.held;
  return 0;
}

Key CodePointKey(int32_t cp) {
  for (const CodePointRow& row : CodePointRows)
    if (row.cp == cp) return row.key;
  return Key::None;
}

KeyCode KeyCodeOf(Key key, int mods) {
  for (const CodeRow& row : CodeRows) {
    if (row.key != key) continue;
    if (mods & ModAlt) return row.alt;
    if (mods & ModCtrl) return row.ctrl;
    if (mods & ModShift) return row.shift;
    return row.plain;
  }
  return KeyNone;
}

KeyCode AltCharCode(char32_t base) {
  for (const CharRow& row : AltCharRows)
    if (row.ch == base) return row.code;
  return KeyNone;
}

char32_t UnshiftedKey(char32_t cp) {
  for (const ShiftedRow& row : ShiftedRows)
    if (cp == static_cast<unsigned char>(row.shifted)) return static_cast<unsigned char>(row.base);
  return cp;
}

int ControlByte(char32_t cp) {
  if ((cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z')) return static_cast<int>((cp | 0x20) - 'a' + 1);
  for (const ControlRow& row : ControlRows)
    if (cp == static_cast<unsigned char>(row.ch)) return row.byte;
  return -1;
}

}  // namespace zarn::term
