// Symbols of the viewed ELF or PE image in the Code view: names beside branch
// targets, and a pick list of all names (Alt-S) that goes to one.
#pragma once

#include <cstdint>
#include <string>

namespace zarn {

struct Program;
struct DisasmLine;

// Writes " <name>" (or " <name+offset>") after the operand of a branch
// decoded at file offset `from` whose target lies at file offset `target`,
// when a symbol holds the target and it is not the one that holds `from`. A
// label mark the Code view wrote for the target moves behind the name.
void AddTargetName(Program& p, uint32_t from, uint32_t target, DisasmLine& line);
// The name of the symbol that starts at file offset `offset`, or empty.
std::string SymbolStartingAt(Program& p, uint32_t offset);
// The pick list of symbols in name order; typing moves to the first name
// that starts with what was typed. Returns the symbol's file offset (also in
// `current`) or 0xFFFFFFFF.
uint32_t SymbolPickList(Program& p);

inline constexpr char NoSymbolsMessage[] = "No symbols";

}  // namespace zarn
