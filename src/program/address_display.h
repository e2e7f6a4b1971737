// File offsets shown as the virtual addresses of an ELF or PE image. With
// addresses on (Alt-A), a byte inside one of the image's mapped ranges is
// shown, typed and followed by its address; every other byte keeps its file
// offset, shown with the base offset added as before. Numbers are shown in 8
// digits: the low 32 bits of an address above 4 GB.
#pragma once

#include <cstdint>
#include <optional>

namespace zarn {

struct Program;

// True when addresses are on and the file's image maps `offset`.
bool ShowsAddress(const Program& p, uint32_t offset);
// What the offset column and the status field show for `offset`.
uint32_t ShownOffset(const Program& p, uint32_t offset);
// What to add (modulo 2^32) to a branch target decoded from the instruction
// at `from` (a target counted in file offsets) for the number shown: the
// instruction's address less its offset, or the base offset.
uint32_t TargetShift(const Program& p, uint32_t from);
// The file offset of a branch target decoded at `from` as file offset
// `target`: through the map when addresses are on (a target in another
// range of the image lies elsewhere in the file), else `target` itself.
// 0xFFFFFFFF when the target is not in the file.
uint32_t TargetOffset(const Program& p, uint32_t from, uint32_t target);
// The file offset that a typed absolute number names: a mapped address when
// addresses are on and one has these low 32 bits, else the number less the
// base offset (modulo 2^32).
uint32_t TypedOffset(const Program& p, uint32_t typed);
// Alt-A: addresses on or off. A file without a map keeps offsets (beep).
void ToggleAddresses(Program& p);

}  // namespace zarn
