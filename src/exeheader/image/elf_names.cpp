/*
 * Turns numeric ELF header fields into display text. The name lookups are plain switches that
 * return string literals, so a result needs no freeing and stays valid for the whole run, but a
 * caller has to check for null before using it as text. The two flag functions build a new string
 * instead: one appends a letter for each known bit, the other fills fixed positions.
 */
#include "exeheader/image/elf_names.h"

#include "exeheader/image/elf_header.h"

namespace zarn {

const char* ElfTypeName(uint16_t type) {
  switch (type) {
    case 0: return "none";
    case elf::TypeRelocatable: return "relocatable";
    case elf::TypeExecutable: return "executable";
    case elf::TypeShared: return "shared object";
    case elf::TypeCore: return "core";
    default: return nullptr;
  }
}

const char* ElfMachineName(uint16_t machine) {
  switch (machine) {
    case elf::MachineI386: return "i386";
    case elf::MachineX86_64: return "x86-64";
    default: return nullptr;
  }
}

const char* ElfSegmentTypeName(uint32_t type) {
  switch (type) {
    case 0: return "NULL";
    case elf::SegmentLoad: return "LOAD";
    case elf::SegmentDynamic: return "DYNAMIC";
    case elf::SegmentInterp: return "INTERP";
    case elf::SegmentNote: return "NOTE";
    case 5: return "SHLIB";
    case elf::SegmentPhdr: return "PHDR";
    case elf::SegmentTls: return "TLS";
    case 0x6474E550: return "GNU_EH_FRAME";
    case 0x6474E551: return "GNU_STACK";
    case 0x6474E552: return "GNU_RELRO";
    case 0x6474E553: return "GNU_PROPERTY";
    default: return nullptr;
  }
}

// Section types are numbered apart from segment types: 2 is SYMTAB here but DYNAMIC for a segment,
// so the two lookups are not interchangeable.
const char* ElfSectionTypeName(uint32_t type) {
  switch (type) {
    case elf::SectionNull: return "NULL";
    case elf::SectionProgbits: return "PROGBITS";
    case elf::SectionSymtab: return "SYMTAB";
    case elf::SectionStrtab: return "STRTAB";
    case elf::SectionRela: return "RELA";
    case 5: return "HASH";
    case 6: return "DYNAMIC";
    case 7: return "NOTE";
    case elf::SectionNobits: return "NOBITS";
    case elf::SectionRel: return "REL";
    case elf::SectionDynsym: return "DYNSYM";
    case 14: return "INIT_ARRAY";
    case 15: return "FINI_ARRAY";
    case 16: return "PREINIT_ARRAY";
    case 17: return "GROUP";
    case 18: return "SYMTAB_SHNDX";
    case 0x6FFFFFF6: return "GNU_HASH";
    case 0x6FFFFFFD: return "VERDEF";
    case 0x6FFFFFFE: return "VERNEED";
    case 0x6FFFFFFF: return "VERSYM";
    default: return nullptr;
  }
}

std::string ElfSectionFlagLetters(uint64_t flags) {
  // Letters come out in table order, lowest bit first: 0x6 gives "AX" and 0x30 gives "MS". Bits
  // that are not in the table are dropped silently, and zero gives an empty string.
  static constexpr struct {
    uint64_t bit;
    char letter;
  } Letters[] = {{0x1, 'W'},  {0x2, 'A'},   {0x4, 'X'},   {0x10, 'M'},  {0x20, 'S'},
                 {0x40, 'I'}, {0x80, 'L'},  {0x100, 'O'}, {0x200, 'G'}, {0x400, 'T'},
                 {0x800, 'C'}};
  std::string out;
  for (const auto& l : Letters)
    if (flags & l.bit) out += l.letter;
  return out;
}

std::string ElfSegmentFlagLetters(uint32_t flags) {
  // Each permission keeps its own column, with the highest bit first: 5 gives "R-E" and 6 gives
  // "RW-".
  std::string out = "---";
  if (flags & 4) out[0] = 'R';
  if (flags & 2) out[1] = 'W';
  if (flags & 1) out[2] = 'E';
  return out;
}

}  // namespace zarn
