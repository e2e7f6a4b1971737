// The texts printed for -h, --help and --version: they need no terminal and
// end the program at once.
#pragma once

#include <string>
#include <vector>

namespace zarn {

enum class InfoOption { None, Help, Version };

// Walks the options in order (argument 0 is the program): "-h" or "--help"
// asks for the help text and "--version" for the version, unless another
// option that is not "-FS=" comes first, which is a usage error left to the
// option parser. Arguments not starting with '-' are file names.
InfoOption FindInfoOption(const std::vector<std::string>& args);

// The usage line, the options, where the help file and the configuration
// file are looked for (and which of them are there), the exit statuses.
std::string HelpText(const std::string& programPath, const std::string& userConfigFile);

// "zarn <release>" and a line feed.
std::string VersionText();

}  // namespace zarn
