// Names of ELF header values for the header window.
#pragma once

#include <cstdint>
#include <string>

namespace zarn {

// Null for values without a name (the window shows them as numbers).
const char* ElfTypeName(uint16_t type);
const char* ElfMachineName(uint16_t machine);
const char* ElfSegmentTypeName(uint32_t type);
const char* ElfSectionTypeName(uint32_t type);

// Section flags as letters ("WAX"), segment flags as "RWE" with '-' for a
// permission not given.
std::string ElfSectionFlagLetters(uint64_t flags);
std::string ElfSegmentFlagLetters(uint32_t flags);

}  // namespace zarn
