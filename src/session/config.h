// The configuration file beside the program.
#pragma once

#include <string>

namespace zarn {

struct Program;

void ReadConfig(Program& p, const std::string& programPath);

}  // namespace zarn
