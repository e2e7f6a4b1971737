// Context help from the help file beside the program.
#pragma once

#include <string>
#include <vector>

#include "console/console_state.h"

namespace zarn {

struct ConsoleContext;

constexpr size_t MaxHelpFileSize = 32767;
constexpr int MaxHelpSectionLines = 63;

// Loads the help text from `contents` (the whole file, already read) into
// `help`; returns Loaded, Invalid (no signature) or NoEndMarker.
HelpStatus LoadHelpText(HelpState& help, std::string contents);
// Reads and loads the named file; returns the status.
HelpStatus LoadHelpFile(HelpState& help, const std::string& fileName);

// The lines of the section whose heading starts with `name` (letter case
// ignored); false when there is none before the end marker. `tooMany` is set
// when the section has more lines than can be shown (the first 63 are kept).
bool FindHelpSection(const HelpState& help, const std::string& name,
                     std::vector<std::string>& lines, bool& tooMany);

const char* HelpStatusMessage(HelpStatus status);

// Shows the section `name` (for example "[Hex]") or the reason it cannot.
void ShowHelp(ConsoleContext& p, const std::string& name);

}  // namespace zarn
