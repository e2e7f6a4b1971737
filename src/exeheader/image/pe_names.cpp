/*
 * Turns numeric PE header fields into text for display. Single values go through a switch or an
 * indexed table and give null when they have no name, while flag words are expanded bit by bit
 * into a list of names or a string of letters. The functions keep no state, and the pointers they
 * return are to string literals, so callers need not free or copy them.
 */
#include "exeheader/image/pe_names.h"

#include "exeheader/image/pe_header.h"

namespace zarn {

namespace {

// The index in `names` is the bit number, and a null entry marks a bit without a name. With the
// COFF table, 0042h has bits 1 and 6 set and gives "Executable" and "bit 6".
std::vector<std::string> FlagNames(uint16_t flags, const char* const (&names)[16]) {
  std::vector<std::string> out;
  for (int bit = 0; bit < 16; ++bit)
    if (flags & (1u << bit)) out.push_back(names[bit] ? names[bit] : "bit " + std::to_string(bit));
  return out;
}

}  // namespace

const char* PeMachineName(uint16_t machine) {
  switch (machine) {
    case pe::MachineI386: return "i386";
    case pe::MachineX86_64: return "x86-64";
    default: return nullptr;
  }
}

const char* PeSubsystemName(uint16_t subsystem) {
  // Numbers missing from the sequence, such as 4 and 15, fall through to null like those past the
  // end.
  switch (subsystem) {
    case 1: return "Native";
    case 2: return "Windows GUI";
    case 3: return "Windows console";
    case 5: return "OS/2 console";
    case 7: return "POSIX console";
    case 9: return "Windows CE GUI";
    case 10: return "EFI application";
    case 11: return "EFI boot service driver";
    case 12: return "EFI runtime driver";
    case 13: return "EFI ROM";
    case 14: return "Xbox";
    case 16: return "Windows boot application";
    default: return nullptr;
  }
}

const char* PeDirectoryName(uint32_t index) {
  // The order is the directory number, so an entry can't be moved or left out without misnaming
  // those after it.
  static const char* const Names[pe::StandardDirectories] = {
      "Export",       "Import",      "Resource",   "Exception",       "Certificate",        "Base relocation",
      "Debug",        "Architecture", "Global pointer", "TLS",        "Load configuration", "Bound import",
      "Import address table", "Delay import", "CLR runtime", "Reserved"};
  return index < pe::StandardDirectories ? Names[index] : nullptr;
}

std::vector<std::string> PeCharacteristicNames(uint16_t characteristics) {
  // The null at bit 6 holds its place: without it, "DLL" would move from bit 13 (2000h) to bit 12.
  static const char* const Names[16] = {"Relocations stripped",
                                        "Executable",
                                        "Line numbers stripped",
                                        "Local symbols stripped",
                                        "Aggressive trim",
                                        "Large address aware",
                                        nullptr,
                                        "Bytes reversed low",
                                        "32-bit machine",
                                        "Debug stripped",
                                        "Run from swap (removable)",
                                        "Run from swap (network)",
                                        "System file",
                                        "DLL",
                                        "Uniprocessor only",
                                        "Bytes reversed high"};
  return FlagNames(characteristics, Names);
}

std::vector<std::string> PeDllCharacteristicNames(uint16_t characteristics) {
  // Bits 0 to 4 have no name here. 8160h has bits 5, 6, 8 and 15 set, giving "High entropy
  // addresses", "Dynamic base", "NX compatible" and "Terminal server aware".
  static const char* const Names[16] = {nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        "High entropy addresses",
                                        "Dynamic base",
                                        "Force integrity",
                                        "NX compatible",
                                        "No isolation",
                                        "No SEH",
                                        "No bind",
                                        "App container",
                                        "WDM driver",
                                        "Control flow guard",
                                        "Terminal server aware"};
  return FlagNames(characteristics, Names);
}

std::string PeSectionFlagLetters(uint32_t characteristics) {
  // The letters come out in the order of this table, not of the bits: 60000020h gives "CRX",
  // although the execute bit is lower than the read bit.
  static constexpr struct {
    uint32_t bit;
    char letter;
  } Letters[] = {{pe::SectionCode, 'C'},    {0x40, 'I'},          {pe::SectionUninitialized, 'U'},
                 {0x02000000, 'D'},         {0x10000000, 'S'},    {pe::SectionRead, 'R'},
                 {pe::SectionWrite, 'W'},   {pe::SectionExecute, 'X'}};
  std::string out;
  // Bits that are not in the table, such as alignment, add nothing to the result, unlike in
  // FlagNames.
  for (const auto& l : Letters)
    if (characteristics & l.bit) out += l.letter;
  return out;
}

}  // namespace zarn
