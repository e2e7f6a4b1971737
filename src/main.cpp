// Zarn: a full-screen viewer and patcher for executable and data files.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/system_info.h"
#include "platform/terminal/signals.h"
#include "platform/terminal/terminal.h"
#include "program/program.h"
#include "program/shutdown.h"
#include "session/command_help.h"
#include "session/file_places.h"
#include "session/startup.h"

// Answers help, version and usage requests before touching the terminal; otherwise opens the
// terminal, runs the program and returns its exit status.
int main(int argc, char** argv) {
  std::vector<std::string> args(argv, argv + argc);
  std::string output;
  const std::string programPath = zarn::sysinfo::ExecutablePath();
  const std::string userConfig = zarn::UserConfigFile(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"));
  // The help and version texts need no terminal either.
  switch (zarn::FindInfoOption(args)) {
    case zarn::InfoOption::Help:
      std::fputs(zarn::HelpText(programPath, userConfig).c_str(), stdout);
      return 0;
    case zarn::InfoOption::Version:
      std::fputs(zarn::VersionText().c_str(), stdout);
      return 0;
    case zarn::InfoOption::None:
      break;
  }
  {
    // The usage text needs no terminal.
    std::vector<std::string> probe = args;
    std::string saveName;
    bool usage = false;
    // Parsing here works on a copy, so RunProgram below still gets the argument list unchanged.
    zarn::ParseOptions(probe, saveName, usage);
    if (usage) {
      std::fputs(zarn::UsageText, stdout);
      return zarn::ExitUsage;
    }
  }
  std::string error;
  std::unique_ptr<zarn::Terminal> terminal = zarn::Terminal::Open(error);
  if (!terminal) {
    std::fprintf(stdout, "%s\n", error.c_str());
    return zarn::ExitFatal;
  }
  terminal->SetMinimumSize(zarn::MinScreenRows, zarn::MinScreenCols);
  int status = zarn::ExitQuit;
  int signal = 0;
  {
    // This scope destroys the program before terminal.reset() destroys the terminal it was built
    // on. Output, status and signal are declared outside because they are needed afterwards.
    auto program = std::make_unique<zarn::Program>(*terminal);
    program->userConfigFile = userConfig;
    output = zarn::RunProgram(*program, args, programPath);
    status = program->exitStatus;
    signal = program->exitSignal;
  }
  terminal.reset();
  // The text waits until the terminal object is gone. The flush comes before DieBySignal because
  // death by a signal skips the flushing that stdio does at a normal exit.
  std::fputs(output.c_str(), stdout);
  std::fflush(stdout);
  if (signal != 0) zarn::term::DieBySignal(signal);
  return status;
}
