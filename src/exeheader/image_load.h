// Reading the viewed file's ELF or PE image into the program's ImageState.
#pragma once

namespace zarn {

struct Program;
class SymbolTable;

// Reads the headers and builds the address map (only the header ranges of
// the file are read); drops what was known of the previous file.
void LoadImageInfo(Program& p);
// The image's symbols, read on the first call; an empty table for a file
// without an ELF or PE image.
const SymbolTable& ImageSymbols(Program& p);

}  // namespace zarn
