// x86 procedure linkage table entries: the GOT slot each one jumps through,
// which the dynamic relocations name. Known layouts: i386 and x86-64 lazy
// entries ("jmp *slot", then a push of the relocation's index), entries
// with an IBT "endbr" first (.plt.sec, .plt.got) and with a "bnd" prefix.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace zarn {

// The address of the GOT slot the entry at `entryAddress` jumps through, or
// none when it starts with no such jump. On x86-64 the jump is
// RIP-relative; on i386 it is absolute ("ff 25") or relative to the GOT's
// base in EBX ("ff a3"), which is `gotBase`.
std::optional<uint64_t> PltGotSlot(const uint8_t* entry, size_t size, uint64_t entryAddress, bool x86_64,
                                   uint64_t gotBase);

}  // namespace zarn
