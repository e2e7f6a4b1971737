// The symbols of an ELF image: function and object symbols of .symtab and
// .dynsym (names as stored, versioned ones included), and "name@plt" for the
// x86 PLT entries that the dynamic relocations name. Reads are positioned and
// in large chunks, within budgets of bytes.
#pragma once

#include <cstdint>

#include "exeheader/image/address_map.h"
#include "exeheader/image/elf_header.h"
#include "exeheader/image/image_reader.h"
#include "exeheader/image/symbol_table.h"

namespace zarn {

namespace elf {
constexpr uint64_t MaxTableBytes = 16u << 20;   // symbol and relocation entries read
constexpr uint64_t MaxStringBytes = 16u << 20;  // string table bytes read
constexpr uint64_t MaxPltBytes = 1u << 20;      // bytes of each PLT section looked at
}  // namespace elf

// The symbols, finished (sorted, sized, name order built); what was wrong or
// over a limit is in the table's problems.
SymbolTable ReadElfSymbols(ImageReader& image, const ElfHeader& header, const AddressMap& map);

}  // namespace zarn
