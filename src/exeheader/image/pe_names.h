// Names of PE header values for the header window.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zarn {

// Null for values without a name (the window shows them as numbers).
const char* PeMachineName(uint16_t machine);
const char* PeSubsystemName(uint16_t subsystem);
// The 16 data directories by index ("Export", "Import", ...).
const char* PeDirectoryName(uint32_t index);

// The flags set in the COFF characteristics and the DLL characteristics, by
// name, lowest bit first; a bit without a name is shown as "bit N".
std::vector<std::string> PeCharacteristicNames(uint16_t characteristics);
std::vector<std::string> PeDllCharacteristicNames(uint16_t characteristics);
// Section characteristics as letters: C code, I initialised data,
// U uninitialised data, D discardable, S shared, R read, W write, X execute.
std::string PeSectionFlagLetters(uint32_t characteristics);

}  // namespace zarn
