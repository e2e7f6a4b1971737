// xterm's mouse reports -> the program's mouse events.
//
// The terminal is asked for button reports (CSI ?1000h) in the SGR form
// (CSI ?1006h): CSI < b ; x ; y M for a press, the same with m for a release;
// x and y count cells from 1. Of b, bits 0-1 are the button (0 left, 1 middle,
// 2 right), 4 Shift, 8 Alt (Meta), 16 Ctrl, 32 motion, 64 the wheel (then bits
// 0-1: 0 up, 1 down, 2 and 3 left and right), 128 the extra buttons 8-11.
// A terminal that knows button reports but not the SGR form sends the old
// form CSI M followed by three bytes, each the value + 32 (button 3: a release).
#pragma once

#include <cstdint>

#include "platform/console.h"

namespace zarn::term {

// Sequences that switch mouse reporting on and off.
inline constexpr char MouseOnSequence[] = "\x1b[?1000h\x1b[?1006h";
inline constexpr char MouseOffSequence[] = "\x1b[?1006l\x1b[?1000l";

// The event of one report; false for a report that means nothing to the
// program (motion, a release of the wheel) or that cannot be one (a cell
// outside 1..32767).
bool MouseFromReport(int32_t b, int32_t x, int32_t y, bool release, MouseReport& report, uint16_t& shift);

}  // namespace zarn::term
