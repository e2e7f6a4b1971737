// What the viewer knows of an executable image beyond the DOS header: its
// ELF or PE header, the address map built from it, and (read on demand) its
// symbols.
#pragma once

#include "exeheader/image/address_map.h"
#include "exeheader/image/elf_header.h"
#include "exeheader/image/image_reader.h"
#include "exeheader/image/pe_header.h"
#include "exeheader/image/symbol_table.h"

namespace zarn {

enum class ImageFormat { None, Elf, Pe };

struct ExecutableImage {
  ImageFormat format = ImageFormat::None;
  ElfHeader elf;  // when format is Elf
  PeHeader pe;    // when format is Pe
  AddressMap map;
};

// Reads the headers (only they are read, not the file): an ELF image by its
// magic, a PE image through the DOS header's e_lfanew.
ExecutableImage OpenExecutableImage(ImageReader& image);

// An x86-64 image: ELF of class 64 (little-endian) for the x86-64 machine, or
// PE32+ for it. The Code view opens such a file in 64-bit code.
bool IsX64Image(const ExecutableImage& exe);
// The image's symbols: ELF symbol tables and PLT entries, PE exports.
SymbolTable ReadImageSymbols(ImageReader& image, const ExecutableImage& exe);

}  // namespace zarn
