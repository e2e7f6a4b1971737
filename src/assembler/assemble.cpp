#include "assembler/assemble.h"

#include "console/keyboard.h"
#include "console/string_edit.h"
#include "console/text_util.h"
#include "console/window.h"
#include "session/program.h"

namespace zarn {

bool AsmInputWindow(Program& p, std::string& line, int row) {
  Screen& s = p.screen;
  DrawLabels(p, EmptyLabels());
  WindowImage img = BuildWindowImage(1, 62, " Assembler386 ", 'L', "", 'C', {}, 'C');
  OpenWindow(p, img, s.Attr(Colour::dialog), row);
  int r = StringEdit(p, s.TopForHeight(1) + row, s.LeftForWidth(62), line, 62, nullptr,
                     s.Attr(Colour::dialogInput), s.Attr(Colour::dialogInput));
  CloseWindow(p);
  std::string collapsed = line;
  collapsed.push_back('\0');
  CollapseSpaces(collapsed.data());
  line = collapsed.c_str();
  return r == 1;
}

// Not built yet: the instruction assembler.
int AssembleInstruction(Program& p, uint8_t*, uint32_t, const uint8_t*, int) {
  Beep(p);
  return 0;
}

}  // namespace zarn
