/*
 * Moves the file position to a place chosen by offset or entry address, and formats values as
 * hexadecimal text. EntryPlace leaves a request in image.showInCode, which TakeCodeRequest later
 * picks up and clears.
 */
#include "exeheader/image_place.h"

#include <cstdio>
#include <optional>
#include <utility>

#include "console/window.h"
#include "program/program.h"

namespace zarn {

uint32_t PlaceInFile(Program& p, uint64_t offset, uint64_t size, const char* why) {
  if (size == 0 || offset >= p.file.length) {
    ErrorBox(p, why);
    return NoPlace;
  }
  p.pos.current = static_cast<uint32_t>(offset);
  return p.pos.current;
}

uint32_t EntryPlace(Program& p, uint64_t address) {
  const std::optional<uint64_t> offset = p.image.exe.map.ToOffset(address);
  // An unmapped address becomes the largest offset, which fails the length test in PlaceInFile and
  // so shows the message.
  const uint32_t place = PlaceInFile(p, offset.value_or(~0ull), 1, EntryNotInFileMessage);
  if (place == NoPlace) return place;
  // Swapping keeps 16-bit mode available as the other mode.
  if (p.decoder.codeMode == 16 && p.decoder.otherMode == 32) std::swap(p.decoder.codeMode, p.decoder.otherMode);
  p.image.showInCode = true;
  return place;
}

bool TakeCodeRequest(Program& p) {
  if (!p.image.showInCode) return false;
  p.image.showInCode = false;
  // The first line shown becomes the position set by PlaceInFile.
  p.pos.screenTop = p.pos.current;
  return true;
}

std::string Hex(uint64_t v, int digits) {
  char text[24];
  std::snprintf(text, sizeof text, "%0*llX", digits, static_cast<unsigned long long>(v));
  return text;
}

std::string Named(const char* name, uint64_t value, int digits) {
  return name ? std::string(name) + " (" + Hex(value, digits) + ")" : Hex(value, digits);
}

}  // namespace zarn
