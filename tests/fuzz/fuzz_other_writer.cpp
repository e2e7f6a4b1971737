// sources: src/program/*.cpp src/views/*.cpp src/session/*.cpp src/file/*.cpp src/console/*.cpp src/textview/*.cpp src/hexview/*.cpp src/codeview/*.cpp src/codeview/disasm/*.cpp src/assembler/*.cpp src/assembler/encoder/*.cpp src/search/*.cpp src/crypt/*.cpp src/exeheader/*.cpp src/exeheader/image/*.cpp src/navigation/*.cpp src/platform/*.cpp src/platform/terminal/codepage.cpp
// flags: -max_len=256 -len_control=10
//
// The whole program as in fuzz_program, while another writer acts on the
// viewed file between keys: it cuts the file short, makes it longer with
// bytes of its own, overwrites ranges in place, and saves a new file and
// renames it over the name (the program keeps the old one open). The program
// may refuse a write, ask, or write to the file the user picks; the check
// is the same model (write_model.h), which applies each of the other
// writer's actions to what it expects: whatever the program writes, in any
// file that was ever under the name, must be the user's bytes at the
// user's places, and nothing the other writer wrote may be overwritten by
// bytes the user did not write.
//
// Input layout: see whole_program.h.
#include <cstddef>
#include <cstdint>

#include "whole_program.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zarn::fuzz::RunWholeProgram(data, size, true);
  return 0;
}
