/*
 * Finds a mnemonic's number by linear scan, so duplicate texts yield the earliest.
 */
#include "codeview/disasm/mnemonic_list.h"

namespace zarn {

int FindMnemonic(std::string_view text) {
  if (text.empty()) return 0;
  for (int n = MnemonicFirst; n < MnemonicLast; ++n) {
    if (text == MnemonicText(n)) return n;
  }
  return 0;
}

}  // namespace zarn
