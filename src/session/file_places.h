// Where the program looks for its help file and its configuration file.
//
// The help file: beside the program (its path with ".HLP"), then where an
// installation puts it, "../share/zarn/zarn.HLP" from the program's directory.
// The configuration file: the per-user file "$XDG_CONFIG_HOME/zarn/zarn.INI"
// (default "$HOME/.config/zarn/zarn.INI"), then the file beside the program
// (its path with ".INI"); the first that can be read is the one in use.
#pragma once

#include <string>
#include <vector>

namespace zarn {

inline constexpr char HelpFileName[] = "zarn.HLP";
inline constexpr char ConfigFileName[] = "zarn.INI";
// From the program's directory to the installed data files.
inline constexpr char InstalledDataDir[] = "../share/zarn";

// The help file to use: the first of the two places that holds a regular
// file, else the one beside the program (whose absence help then reports).
std::string FindHelpFile(const std::string& programPath);
// Both places, beside the program first.
std::vector<std::string> HelpFilePlaces(const std::string& programPath);

// The per-user configuration file from the values of XDG_CONFIG_HOME and
// HOME (null when unset). A relative or empty XDG_CONFIG_HOME is ignored;
// empty when neither gives an absolute directory.
std::string UserConfigFile(const char* xdgConfigHome, const char* home);

// The configuration places in the order they are tried: the per-user file
// (when there is one), then the file beside the program.
std::vector<std::string> ConfigFilePlaces(const std::string& programPath, const std::string& userConfigFile);

// The first of the places that is a regular file and can be opened for
// reading; empty for none.
std::string FindReadableFile(const std::vector<std::string>& places);

}  // namespace zarn
