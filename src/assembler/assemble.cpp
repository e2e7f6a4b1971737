#include "assembler/assemble.h"

#include <cstring>

#include "assembler/encoder/asm64.h"
#include "assembler/encoder/assembler.h"
#include "codeview/disasm/disasm.h"
#include "console/keyboard.h"
#include "console/string_edit.h"
#include "console/text_util.h"
#include "console/window.h"
#include "program/program.h"

namespace zarn {

namespace {

// The text of the instruction at `bytes` as the assembler reads it back: the
// decoder's line from the mnemonic on, without character comments. The
// decoder's state is left as it was, so the Code view's next line decodes as
// before.
std::string DecodedText(Program& p, const uint8_t* bytes, uint32_t offset, int& length) {
  DecoderState kept = p.decoder;
  ResetOperandSizes(p.decoder);
  DisasmEnv env;
  env.base = bytes;
  env.baseFileOffset = offset;
  env.end = bytes + 16;
  env.fileLength = 0xFFFFFFFF;
  env.baseOffset = p.nav.baseOffset;
  env.headerParagraphs = p.headerParagraphs;
  env.asmInputForm = true;
  DisasmLine line;
  line.Clear();
  length = DecodeInstruction(p.decoder, env, line, bytes, false);
  p.decoder = kept;
  return line.InstructionText();
}

std::string Collapsed(std::string s) {
  s.push_back('\0');
  CollapseSpaces(s.data());
  return s.c_str();
}

// Keeps a line holding "?" as the instruction pattern, lower-cased.
void KeepPattern(Program& p, const std::string& line) {
  char* pattern = p.code.InstructionPattern;
  const size_t room = sizeof p.code.InstructionPattern - 1;
  size_t n = 0;
  for (; n < line.size() && n < room; ++n) {
    char c = line[n];
    pattern[n] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 0x20) : c;
  }
  pattern[n] = '\0';
}

// One line assembled for the current code mode: 64-bit code by its own
// assembler at the address the Code view shows (file offset plus base, as
// its targets are written), 16/32-bit code by the line parser and encoders.
int Encode(const Program& p, const std::string& line, uint8_t bytes[16], uint32_t offset, const AsmEnv& env) {
  if (p.decoder.codeMode == 64) return Assemble64(line.c_str(), static_cast<uint32_t>(offset + p.nav.baseOffset), bytes);
  // The parser lower-cases its copy; the window reopens on the line as typed.
  std::string text = line;
  AsmOperand operands[3];
  int r = ParseAsmLine(text.data(), operands);
  if (r == 0) r = EncodeInstruction(text.c_str(), operands, bytes, offset, env);
  return r;
}

}  // namespace

bool AsmInputWindow(Program& p, std::string& line, int row) {
  Screen& s = p.screen;
  DrawLabels(p, EmptyLabels());
  WindowImage img = BuildWindowImage(1, AsmLineWidth, " Assembler386 ", 'L', "", 'C', {}, 'C');
  OpenWindow(p, img, s.Attr(Colour::dialog), row);
  bool r = StringEdit(p, s.TopForHeight(1) + row, s.LeftForWidth(AsmLineWidth), line, AsmLineWidth, nullptr,
                      s.Attr(Colour::dialogInput), s.Attr(Colour::dialogInput));
  CloseWindow(p);
  std::string collapsed = line;
  collapsed.push_back('\0');
  CollapseSpaces(collapsed.data());
  line = collapsed.c_str();
  return r;
}

int AssembleLine(Program& p, std::string& line, uint8_t output[16], uint32_t offset, int row) {
  const AsmEnv env{p.decoder.codeMode, p.decoder.otherMode, p.nav.baseOffset};
  for (;;) {
    if (!AsmInputWindow(p, line, row)) return 0;
    if (line.find('?') != std::string::npos && !p.edit.active && p.ViewMode == ModeCode) {
      // The Code view searches for it once the editor that called us is
      // closed by the Esc (keys come back last pushed first).
      KeepPattern(p, line);
      PushKey(p, KEY_FIND_PATTERN);
      PushKey(p, KeyEsc);
      return 0;
    }
    if (line.empty()) {
      PushKey(p, KeyEnter);
      return 0;
    }
    uint8_t bytes[16] = {};
    const int r = Encode(p, line, bytes, offset, env);
    if (r > 0) {
      std::memcpy(output, bytes, 16);
      return r;
    }
    ErrorBox(p, AsmErrorMessage(r < 0 ? r : AsmIllegalInstruction));
  }
}

int AssembleInstruction(Program& p, uint8_t output[16], uint32_t offset, const uint8_t* currentBytes,
                        int row) {
  std::string line;
  int length = 0;
  if (currentBytes)
    line = DecodedText(p, currentBytes, offset, length);
  else if (!p.edit.active && p.ViewMode == ModeCode && !p.search.assembledInFindEdit)
    line = p.code.InstructionPattern;
  const std::string offered = Collapsed(line);
  int n = AssembleLine(p, line, output, offset, row);
  // A line accepted as it was offered keeps the bytes it was decoded from:
  // the text does not show everything the bytes hold (an operand-size prefix
  // on a return, a sign-extended byte, a 32-bit address that fits 16 bits),
  // so encoding it again could change the code without the user asking.
  if (n > 0 && currentBytes && length > 0 && line == offered) {
    std::memcpy(output, currentBytes, static_cast<size_t>(length));
    return length;
  }
  return n;
}

}  // namespace zarn
