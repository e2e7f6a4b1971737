/*
 * Answers the information options from the arguments and the file system alone, without a Program
 * or a console. FindInfoOption walks the raw arguments and stops at the first option that settles
 * the matter. HelpText then puts the fixed paragraphs around a list of file places, which it marks
 * by asking the same lookup functions that start-up uses for the configuration file, so the list
 * shows the file that would really be read.
 */
#include "session/command_help.h"

#include <cctype>

#include "platform/file_io.h"
#include "program/version.h"
#include "session/file_places.h"

namespace zarn {

namespace {

// The size test must come first, as it guards the reads of a[1] to a[3]; the caller has already
// checked a[0]. Both "-fs=X" and "-FS=" with nothing after it pass.
bool IsStateFileOption(const std::string& a) {
  return a.size() >= 4 && std::toupper(static_cast<unsigned char>(a[1])) == 'F' &&
         std::toupper(static_cast<unsigned char>(a[2])) == 'S' && a[3] == '=';
}

const char Usage[] =
    "Usage: zarn [-FS=NAME] [FILE|PATTERN]...\n"
    "View and patch files as text, as a hex dump or as x86 code.\n"
    "\n"
    "  FILE|PATTERN  the files to view; patterns with * and ? that the shell\n"
    "                left alone are expanded in sorted order. Without a file\n"
    "                Zarn continues where the saved state was saved.\n"
    "  -FS=NAME      the saved-state file, read when no file is given and\n"
    "                written by Ctrl-F10 (default ZARN.SAV in the current\n"
    "                directory)\n"
    "  -h, --help    print this text and exit\n"
    "  --version     print the version and exit\n";

const char ExitStatus[] =
    "\n"
    "Exit status: 0 after an orderly quit and for -h, --help and --version;\n"
    "1 after a fatal error (\"File not found\", \"Can't open savefile\",\n"
    "\"Unsupported videomode\", no terminal, a failed write); 2 for a wrong\n"
    "option or -FS= without a name; 130 after \"Ctrl-Break pressed\"; 128+N\n"
    "when signal N ended the program (the terminal is restored first).\n"
    "\n"
    "Alt-H shows help on the view at hand; the manual page is zarn(1).\n";

bool Present(const std::string& name) { return fileio::Stat(name).kind == FileKind::Regular; }

// One place of a file, and whether the program uses it.
std::string PlaceLine(const std::string& name, bool inUse) {
  // A configuration file that exists but cannot be opened is listed as present, not used.
  const char* state = inUse ? " (in use)" : Present(name) ? " (present, not used)" : " (not present)";
  return "  " + name + state + "\n";
}

}  // namespace

InfoOption FindInfoOption(const std::vector<std::string>& args) {
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a.empty() || a[0] != '-') continue;
    if (a == "-h" || a == "--help") return InfoOption::Help;
    if (a == "--version") return InfoOption::Version;
    // "-FS=A --help" gives Help, but "-X --help" gives None, as does a lone "-" before "--help".
    if (!IsStateFileOption(a)) return InfoOption::None;
  }
  return InfoOption::None;
}

std::string HelpText(const std::string& programPath, const std::string& userConfigFile) {
  std::string text = Usage;
  text += "\nHelp file (the first present is used):\n";
  const std::string help = FindHelpFile(programPath);
  // FindHelpFile falls back to the first place when neither holds a file, so equality alone would
  // mark an absent file as in use.
  for (const std::string& place : HelpFilePlaces(programPath))
    text += PlaceLine(place, place == help && Present(place));
  text += "Configuration file (the first readable is used, else built-in settings):\n";
  const std::vector<std::string> places = ConfigFilePlaces(programPath, userConfigFile);
  const std::string config = FindReadableFile(places);
  for (const std::string& place : places) text += PlaceLine(place, place == config);
  text += ExitStatus;
  return text;
}

std::string VersionText() { return std::string("zarn ") + Release + "\n"; }

}  // namespace zarn
