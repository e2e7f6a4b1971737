// Going from the ELF and PE header windows to a place in the file.
#pragma once

#include <cstdint>
#include <string>

namespace zarn {

struct Program;

constexpr uint32_t NoPlace = 0xFFFFFFFF;

// The place the views go to when `offset` (and `size` bytes after it, at
// least one) lies in the file: `current` := offset, and the offset is
// returned. Otherwise the user is told (`why`) and NoPlace is returned.
uint32_t PlaceInFile(Program& p, uint64_t offset, uint64_t size, const char* why);
// The same for an entry point at virtual `address`, to be shown in the Code
// view: 16-bit code is switched to 32-bit, as x86 images hold no other.
uint32_t EntryPlace(Program& p, uint64_t address);

// After the header window: true when its choice is to be shown in the Code
// view, with the cursor's instruction at the top (the request is then taken).
bool TakeCodeRequest(Program& p);

// Upper-case hexadecimal of `v`, at least `digits` digits.
std::string Hex(uint64_t v, int digits);
// "name (value)" or the value alone when there is no name.
std::string Named(const char* name, uint64_t value, int digits);

// Messages of the header windows.
inline constexpr char NotInFileMessage[] = "Not in the file";
inline constexpr char EntryNotInFileMessage[] = "Entry point not in the file";

}  // namespace zarn
