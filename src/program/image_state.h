// What the program keeps of the viewed file's ELF or PE image: the headers
// and address map read when the file is opened, the symbols read the first
// time they are wanted, and whether offsets are shown as virtual addresses.
#pragma once

#include <cstdint>
#include <memory>

#include "exeheader/image/executable_image.h"
#include "exeheader/image/symbol_table.h"

namespace zarn {

struct ImageState {
  ExecutableImage exe;
  // Read on first use; null until then. Dropped with the headers.
  std::unique_ptr<SymbolTable> symbols;
  // Offsets inside the map's ranges are shown, typed and followed as virtual
  // addresses. Kept across files; without a map it has no effect.
  bool addresses = false;
  // Bytes the last reading of headers or symbols took from the file.
  uint64_t bytesRead = 0;
  // Set by the header window when its choice is to be shown in the Code view.
  bool showInCode = false;

  bool HasMap() const { return !exe.map.empty(); }
};

}  // namespace zarn
