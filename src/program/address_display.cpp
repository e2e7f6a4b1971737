/*
 * Converts between file offsets and the numbers shown for them. AddressOf decides offset by offset
 * whether the image's map applies; where it gives nothing, the base offset is used, so one file
 * can show both kinds of number. TypedOffset is the way back from a typed number, trying the map
 * before the base offset.
 */
#include "program/address_display.h"

#include "console/window.h"
#include "program/program.h"

namespace zarn {

namespace {

std::optional<uint64_t> AddressOf(const Program& p, uint32_t offset) {
  if (!p.image.addresses || !p.image.HasMap()) return std::nullopt;
  return p.image.exe.map.ToAddress(offset);
}

}  // namespace

bool ShowsAddress(const Program& p, uint32_t offset) { return AddressOf(p, offset).has_value(); }

uint32_t ShownOffset(const Program& p, uint32_t offset) {
  const std::optional<uint64_t> address = AddressOf(p, offset);
  return address ? static_cast<uint32_t>(*address) : offset + p.nav.baseOffset;
}

uint32_t TargetShift(const Program& p, uint32_t from) {
  const std::optional<uint64_t> address = AddressOf(p, from);
  // For offset 0x400 mapped to address 0x401000 the shift is 0x400C00.
  return address ? static_cast<uint32_t>(*address - from) : p.nav.baseOffset;
}

uint32_t TargetOffset(const Program& p, uint32_t from, uint32_t target) {
  const std::optional<uint64_t> address = AddressOf(p, from);
  if (!address) return target;
  // The branch's distance, as the decoder counted it in 32 bits.
  const int64_t distance = static_cast<int32_t>(target - from);
  // The signed distance keeps backward branches right: a difference of 0xFFFFFFF0 moves the
  // address back by 16, even above 4 GB.
  const std::optional<uint64_t> offset = p.image.exe.map.ToOffsetNear(*address + static_cast<uint64_t>(distance), from);
  return offset && *offset < p.file.length ? static_cast<uint32_t>(*offset) : 0xFFFFFFFF;
}

uint32_t TypedOffset(const Program& p, uint32_t typed) {
  if (p.image.addresses && p.image.HasMap()) {
    // The address with these low 32 bits inside a range: ranges above 4 GB
    // are shown by their low 32 bits.
    for (const MappedRange& r : p.image.exe.map.ranges()) {
      // The second candidate serves a range that crosses a 4 GB boundary: from 0x1FFFFF000, a
      // typed 0x800 can only mean 0x200000800.
      for (uint64_t high : {r.address & ~0xFFFFFFFFull, (r.address & ~0xFFFFFFFFull) + 0x100000000ull}) {
        const uint64_t address = high | typed;
        if (address < r.address || address - r.address >= r.fileSize) continue;
        if (const std::optional<uint64_t> offset = p.image.exe.map.ToOffset(address)) return static_cast<uint32_t>(*offset);
      }
    }
  }
  return typed - p.nav.baseOffset;
}

void ToggleAddresses(Program& p) {
  if (!p.image.HasMap()) {
    Beep(p);
    return;
  }
  p.image.addresses = !p.image.addresses;
}

}  // namespace zarn
