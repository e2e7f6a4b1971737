// The named exports of a PE image as symbols (at image base + RVA);
// forwarders, which name a function of another module, are left out.
#pragma once

#include <cstdint>

#include "exeheader/image/address_map.h"
#include "exeheader/image/image_reader.h"
#include "exeheader/image/pe_header.h"
#include "exeheader/image/symbol_table.h"

namespace zarn {

namespace pe {
constexpr uint32_t MaxExports = 65536;
constexpr uint64_t MaxExportNameBytes = 8u << 20;
}  // namespace pe

// The symbols, finished; what was wrong or over a limit is in the table's
// problems.
SymbolTable ReadPeSymbols(ImageReader& image, const PeHeader& header, const AddressMap& map);

}  // namespace zarn
