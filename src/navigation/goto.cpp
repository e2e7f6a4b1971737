#include "navigation/goto.h"

#include "console/string_edit.h"
#include "navigation/number_text.h"
#include "session/program.h"

namespace zarn {

int GotoOffset(Program& p) {
  Screen& s = p.screen;
  std::string text;
  if (StringEdit(p, 1, 1, text, 9, "+-abcdef0123456789ABCDEF", s.Attr(Colour::edited),
                 s.Attr(Colour::normal)) != 1)
    return 0;
  bool relative = !text.empty() && (text[0] == '+' || text[0] == '-');
  uint32_t origin = relative ? p.pos.current : 0u - p.nav.baseOffset;
  uint32_t target = origin + static_cast<uint32_t>(ReadSignedHex(text));
  if (target > p.file.length) target = p.file.lastOffset;
  p.pos.current = target;
  return 1;
}

}  // namespace zarn
