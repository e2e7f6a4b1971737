// sources: src/program/*.cpp src/views/*.cpp src/session/*.cpp src/file/*.cpp src/console/*.cpp src/textview/*.cpp src/hexview/*.cpp src/codeview/*.cpp src/codeview/disasm/*.cpp src/assembler/*.cpp src/assembler/encoder/*.cpp src/search/*.cpp src/crypt/*.cpp src/exeheader/*.cpp src/exeheader/image/*.cpp src/navigation/*.cpp src/platform/*.cpp src/platform/terminal/codepage.cpp
// flags: -max_len=256 -len_control=10
//
// The whole program over a small real file (an executable header, code,
// text and bytes), run by a key script: every view key, the editors
// (HexEdit, BitsEdit, CodeEdit with the assembler), Update and Trunc,
// search and replace, block marking with PutBlk and GetBlk, crypt programs,
// the header window and HeaderEdit, state saves, screen dumps, the Ctrl key
// bar and resizes. Before every key, and after the program ended, the files
// must hold exactly what the user's writes allow (write_model.h): no byte
// the user did not write, no byte at an offset where the user did not write
// it, no length but those the user made, no file under a name the user did
// not give. The program must end when the script does and give the
// terminal back.
//
// Input layout: see whole_program.h.
#include <cstddef>
#include <cstdint>

#include "whole_program.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zarn::fuzz::RunWholeProgram(data, size, false);
  return 0;
}
