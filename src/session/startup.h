// Start-up, the view-mode loop and the way out.
#pragma once

#include <string>
#include <vector>

namespace zarn {

struct Program;

// Handles options in place: "-FS=<file>" (letter case ignored) sets the saved
// state file name; any other argument starting with '-', and "-FS=" without
// a name, asks for the usage text. Returns the flag word (bit 0: a state file was named and no file name
// given); `usage` is set when the program must only print it.
int ParseOptions(std::vector<std::string>& args, std::string& saveFileName, bool& usage);
extern const char UsageText[];

// The program path with its extension replaced (".INI", ".HLP").
std::string ProgramFilePath(const std::string& programPath, const std::string& extension);

// Runs the whole program: `args` are the command-line arguments with argument
// 0 first. Returns the text to print on standard output (empty for none);
// the status to end with is left in p.exitStatus, or the signal to die by in
// p.exitSignal.
std::string RunProgram(Program& p, std::vector<std::string> args, const std::string& programPath);

// Allocates the buffers and sets the key bars: what start-up does once the
// screen is saved, before the configuration is read.
void PrepareBuffers(Program& p);

void ShowTitle(Program& p);
// Lays the screen out again for the console's new size (between 21 x 80 and
// 76 x 132; a smaller console shows the top left of the screen).
void ResizeScreen(Program& p);
int SelectMode(Program& p, int current);
// Runs the views until one returns 0.
void ViewModeLoop(Program& p);

}  // namespace zarn
