// The status field of the title line, the position indicator and the
// information screen.
#pragma once

#include <cstdint>
#include <string>

namespace zarn {

struct Program;

void ShowStatus(Program& p, const char* indicator);
void ShowPosition(Program& p, uint32_t offset);
void ShowInfo(Program& p);
std::string FullName(const std::string& name);

// The text the status field shows (without writing it).
std::string StatusText(const Program& p, const char* indicator);
// The screen column of the current offset's 8 digits in the status field.
int StatusOffsetColumn(const Program& p);

}  // namespace zarn
