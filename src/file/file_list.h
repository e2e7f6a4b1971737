// The list of files given on the command line and switching between them.
#pragma once

#include <string>
#include <vector>

namespace zarn {

struct Program;

// Patterns with '*' or '?' become the sorted names of the files they match;
// a pattern that matches nothing stays as written.
std::vector<std::string> ExpandArguments(const std::vector<std::string>& names);
// `names`: the file names (argument 1 on).
void BuildFileList(Program& p, const std::vector<std::string>& names);
void ChooseFile(Program& p);
void NextFile(Program& p);
void PreviousFile(Program& p);

}  // namespace zarn
