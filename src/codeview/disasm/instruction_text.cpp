// The formatter: a DecodedInstruction as the text of a Code view line, in
// the notation of line_text.h.
#include <cstring>

#include "codeview/disasm/disasm64.h"
#include "codeview/disasm/line_text.h"

namespace zarn {

using namespace line_text;

int line_text::PutOtherMnemonic(Writer& w, const DecodedInstruction& insn) {
  const char* text = insn.mnemonicText != nullptr ? insn.mnemonicText : MnemonicText(insn.mnemonic);
  if (insn.unpadded) {
    w.Unpadded(text);
    return -1;
  }
  if (insn.repeat != RepeatPrefix::None) {
    // The prefix in the mnemonic field, the instruction's mnemonic after it.
    PutListedMnemonic(w, insn.repeat == RepeatPrefix::Repe ? MnRepe : MnRepne);
    w.column = DisasmOperandColumn;
    w.Unpadded(text);
    return w.column;
  }
  std::memset(w.text + DisasmMnemonicColumn, ' ', MnemonicFieldWidth);
  w.PutCut(text, DisasmLineSize);
  return w.column;
}

void FormatInstruction(const DecodedInstruction& insn, const TextOptions& options, DisasmLine& line) {
  if (insn.longMode) [[unlikely]] return FormatInstruction64(insn, options, line);
  Writer w{line.text, DisasmMnemonicColumn};
  const int end = PutMnemonic(w, insn);
  if (end < 0 || insn.operandCount == 0) return;
  // Operands start in their column, or one blank after a text that reaches it.
  if (end < DisasmOperandColumn) {
    w.column = DisasmOperandColumn;
  } else {
    w.column = end;
    w << " ";
  }
  for (int i = 0; i < insn.operandCount; ++i) {
    if (i > 0) w << ",";
    PutOperand(w, insn.operands[i], options);
  }
}

}  // namespace zarn
