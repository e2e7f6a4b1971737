// Key codes: a signed 16-bit value. Ordinary keys give their character code
// (1..255); extended keys give their PC keyboard scan code minus 256
// (0xFF00 + scan code as an unsigned 16-bit value); 0 means no key.
#pragma once

#include <cstdint>

namespace zarn {

using KeyCode = int16_t;

constexpr KeyCode ExtendedKey(int scan) { return static_cast<KeyCode>(scan - 256); }

constexpr KeyCode KeyNone = 0;
constexpr KeyCode KeyBackspace = 0x08;
constexpr KeyCode KeyTab = 0x09;
constexpr KeyCode KeyCtrlEnter = 0x0A;
constexpr KeyCode KeyEnter = 0x0D;
constexpr KeyCode KeyEsc = 0x1B;

constexpr KeyCode KeyShiftTab = ExtendedKey(0x0F);
constexpr KeyCode KeyF(int n) { return ExtendedKey(0x3B + n - 1); }          // F1..F10
constexpr KeyCode KeyShiftF(int n) { return ExtendedKey(0x54 + n - 1); }     // Shift-F1..F10
constexpr KeyCode KeyCtrlF(int n) { return ExtendedKey(0x5E + n - 1); }      // Ctrl-F1..F10
constexpr KeyCode KeyAltF(int n) { return ExtendedKey(0x68 + n - 1); }       // Alt-F1..F10
constexpr KeyCode KeyF11 = ExtendedKey(0x85);
constexpr KeyCode KeyF12 = ExtendedKey(0x86);
constexpr KeyCode KeyShiftF11 = ExtendedKey(0x87);
constexpr KeyCode KeyShiftF12 = ExtendedKey(0x88);
constexpr KeyCode KeyCtrlF11 = ExtendedKey(0x89);
constexpr KeyCode KeyCtrlF12 = ExtendedKey(0x8A);
constexpr KeyCode KeyAltF11 = ExtendedKey(0x8B);
constexpr KeyCode KeyAltF12 = ExtendedKey(0x8C);

constexpr KeyCode KeyHome = ExtendedKey(0x47);
constexpr KeyCode KeyUp = ExtendedKey(0x48);
constexpr KeyCode KeyPgUp = ExtendedKey(0x49);
constexpr KeyCode KeyLeft = ExtendedKey(0x4B);
constexpr KeyCode KeyRight = ExtendedKey(0x4D);
constexpr KeyCode KeyEnd = ExtendedKey(0x4F);
constexpr KeyCode KeyDown = ExtendedKey(0x50);
constexpr KeyCode KeyPgDn = ExtendedKey(0x51);
constexpr KeyCode KeyIns = ExtendedKey(0x52);
constexpr KeyCode KeyDel = ExtendedKey(0x53);

constexpr KeyCode KeyCtrlLeft = ExtendedKey(0x73);
constexpr KeyCode KeyCtrlRight = ExtendedKey(0x74);
constexpr KeyCode KeyCtrlEnd = ExtendedKey(0x75);
constexpr KeyCode KeyCtrlPgDn = ExtendedKey(0x76);
constexpr KeyCode KeyCtrlHome = ExtendedKey(0x77);
constexpr KeyCode KeyCtrlPgUp = ExtendedKey(0x84);
constexpr KeyCode KeyCtrlUp = ExtendedKey(0x8D);
constexpr KeyCode KeyCtrlDown = ExtendedKey(0x91);
constexpr KeyCode KeyCtrlIns = ExtendedKey(0x92);
constexpr KeyCode KeyCtrlDel = ExtendedKey(0x93);

constexpr KeyCode KeyAltHome = ExtendedKey(0x97);
constexpr KeyCode KeyAltUp = ExtendedKey(0x98);
constexpr KeyCode KeyAltPgUp = ExtendedKey(0x99);
constexpr KeyCode KeyAltLeft = ExtendedKey(0x9B);
constexpr KeyCode KeyAltRight = ExtendedKey(0x9D);
constexpr KeyCode KeyAltEnd = ExtendedKey(0x9F);
constexpr KeyCode KeyAltDown = ExtendedKey(0xA0);
constexpr KeyCode KeyAltPgDn = ExtendedKey(0xA1);
constexpr KeyCode KeyAltIns = ExtendedKey(0xA2);
constexpr KeyCode KeyAltDel = ExtendedKey(0xA3);

constexpr KeyCode KeyAltEsc = ExtendedKey(0x01);
constexpr KeyCode KeyAltBackspace = ExtendedKey(0x0E);
constexpr KeyCode KeyAltEnter = ExtendedKey(0x1C);
constexpr KeyCode KeyCtrlTab = ExtendedKey(0x94);
constexpr KeyCode KeyAltTab = ExtendedKey(0xA5);
constexpr KeyCode KeyCtrlSpace = ExtendedKey(0x03);  // also Ctrl-@ and Ctrl-2

// Alt-1 .. Alt-9, Alt-0 (n = 1..10), Alt-minus, Alt-equals.
constexpr KeyCode KeyAltDigit(int n) { return ExtendedKey(0x78 + n - 1); }
constexpr KeyCode KeyAlt0 = ExtendedKey(0x81);
constexpr KeyCode KeyAltMinus = ExtendedKey(0x82);
constexpr KeyCode KeyAltEquals = ExtendedKey(0x83);
// Alt with the other punctuation keys of the main block.
constexpr KeyCode KeyAltLeftBracket = ExtendedKey(0x1A);
constexpr KeyCode KeyAltRightBracket = ExtendedKey(0x1B);
constexpr KeyCode KeyAltSemicolon = ExtendedKey(0x27);
constexpr KeyCode KeyAltQuote = ExtendedKey(0x28);
constexpr KeyCode KeyAltBackquote = ExtendedKey(0x29);
constexpr KeyCode KeyAltBackslash = ExtendedKey(0x2B);
constexpr KeyCode KeyAltComma = ExtendedKey(0x33);
constexpr KeyCode KeyAltPeriod = ExtendedKey(0x34);
constexpr KeyCode KeyAltSlash = ExtendedKey(0x35);

// PC scan codes of the letter keys, for Alt-letter (0xFF00 + scan code).
constexpr uint8_t LetterScanCodes[26] = {
    0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,  // A..M
    0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C,  // N..Z
};
constexpr KeyCode KeyAltLetter(char upper) { return ExtendedKey(LetterScanCodes[upper - 'A']); }
constexpr KeyCode KeyAltH = KeyAltLetter('H');
constexpr KeyCode KeyAltP = KeyAltLetter('P');
constexpr KeyCode KeyAltX = KeyAltLetter('X');

// The one private code, pushed by the assembler to ask the Code view to search
// for an instruction pattern. No keyboard event produces it.
constexpr KeyCode KEY_FIND_PATTERN = 0x0E01;

// Returned by the key bar to a view when the screen's size changed, so that
// the view lays itself out again. No keyboard event produces it either.
constexpr KeyCode KEY_RESIZE = 0x0E02;

// Returned to a key loop that takes clicks when the mouse clicked in it; the
// click is in Program::mouse. No keyboard event produces it.
constexpr KeyCode KEY_MOUSE = 0x0E03;

}  // namespace zarn
