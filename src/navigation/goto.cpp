#include "navigation/goto.h"

#include "console/string_edit.h"
#include "program/address_display.h"
#include "navigation/number_text.h"
#include "program/program.h"

namespace zarn {

bool GotoOffset(Program& p) {
  Screen& s = p.screen;
  std::string text;
  if (!StringEdit(p, 1, 1, text, 9, "+-abcdef0123456789ABCDEF", s.Attr(Colour::edited),
                  s.Attr(Colour::normal)))
    return false;
  const OffsetText typed = ReadOffsetText(text);
  // An absolute offset is in the displayed numbering (modulo 2^32); a
  // relative move before the start or past the end of the file, like any
  // target beyond the end, ends at the last byte.
  int64_t target = typed.sign == 0 ? int64_t{TypedOffset(p, typed.magnitude)}
                                   : int64_t{p.pos.current} + typed.sign * int64_t{typed.magnitude};
  if (target < 0 || target > int64_t{p.file.length}) target = p.file.lastOffset;
  p.pos.current = static_cast<uint32_t>(target);
  return true;
}

}  // namespace zarn
