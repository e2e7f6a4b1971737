/*
 * Recognises an image as ELF or PE, parses its headers, builds the address map from them, and
 * later picks the symbol reader for the format found. The format field steers everything: only the
 * header it names is filled in, and an image of neither kind keeps None, an empty map and no
 * symbols. Symbols need the result of OpenExecutableImage for the same image.
 */
#include "exeheader/image/executable_image.h"

#include "exeheader/image/elf_symbols.h"
#include "exeheader/image/pe_exports.h"

namespace zarn {

ExecutableImage OpenExecutableImage(ImageReader& image) {
  ExecutableImage exe;
  if (HasElfMagic(image)) {
    exe.format = ImageFormat::Elf;
    exe.elf = ParseElfHeader(image);
    // The map is derived from the parsed header, so parsing comes first.
    exe.map = ElfAddressMap(exe.elf, image.Length());
  } else if (std::optional<uint64_t> at = FindPeHeader(image)) {
    exe.format = ImageFormat::Pe;
    exe.pe = ParsePeHeader(image, *at);
    exe.map = PeAddressMap(exe.pe, image.Length());
  }
  return exe;
}

SymbolTable ReadImageSymbols(ImageReader& image, const ExecutableImage& exe) {
  switch (exe.format) {
    case ImageFormat::Elf: return ReadElfSymbols(image, exe.elf, exe.map);
    case ImageFormat::Pe: return ReadPeSymbols(image, exe.pe, exe.map);
    case ImageFormat::None: break;
  }
  return SymbolTable();
}

bool IsX64Image(const ExecutableImage& exe) {
  constexpr uint16_t ElfMachineX64 = 62, PeMachineX64 = 0x8664;
  // The machine number alone is not enough, because a 32-bit class ELF file can also carry 62.
  if (exe.format == ImageFormat::Elf)
    return exe.elf.bits == 64 && !exe.elf.bigEndian && exe.elf.machine == ElfMachineX64;
  return exe.format == ImageFormat::Pe && exe.pe.plus && exe.pe.machine == PeMachineX64;
}

}  // namespace zarn
