/*
 * Decodes the indirect jump at the start of one x86 PLT entry, after stepping over an optional
 * endbr and bnd prefix, and works out which GOT slot it goes through.
 */
#include "exeheader/image/elf_plt.h"

#include "exeheader/image/byte_order.h"

namespace zarn {

std::optional<uint64_t> PltGotSlot(const uint8_t* entry, size_t size, uint64_t entryAddress, bool x86_64,
                                   uint64_t gotBase) {
  size_t at = 0;
  // endbr64 (f3 0f 1e fa) or endbr32 (f3 0f 1e fb)
  if (size >= 4 && entry[0] == 0xF3 && entry[1] == 0x0F && entry[2] == 0x1E && entry[3] == (x86_64 ? 0xFA : 0xFB))
    at = 4;
  if (at < size && entry[at] == 0xF2) ++at;  // bnd
  // The jump takes six bytes, two of opcode and ModRM and four of address field, so this check
  // also covers the reads below.
  if (size < at + 6 || entry[at] != 0xFF) return std::nullopt;
  const uint32_t field = Load32(entry + at + 2, false);
  const int64_t displacement = static_cast<int32_t>(field);
  if (entry[at + 1] == 0x25) {  // jmp *disp32
    // RIP-relative addresses count from the end of the jump: an entry at 0x1020 without prefixes
    // and a displacement of 0x2FE2 give 0x1026 + 0x2FE2 = 0x4008.
    if (x86_64) return entryAddress + at + 6 + static_cast<uint64_t>(displacement);
    return field;
  }
  if (entry[at + 1] == 0xA3 && !x86_64)  // jmp *disp32(%ebx)
    return static_cast<uint32_t>(gotBase + static_cast<uint64_t>(displacement));
  return std::nullopt;
}

}  // namespace zarn
