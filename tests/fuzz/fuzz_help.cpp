// sources: src/program/*.cpp src/session/*.cpp src/file/*.cpp src/console/*.cpp src/textview/*.cpp src/hexview/*.cpp src/codeview/*.cpp src/codeview/disasm/*.cpp src/assembler/*.cpp src/assembler/encoder/*.cpp src/search/*.cpp src/crypt/*.cpp src/exeheader/*.cpp src/exeheader/image/*.cpp src/navigation/*.cpp src/views/*.cpp src/platform/*.cpp src/platform/terminal/codepage.cpp
//
// The help loader and the section lookup on any file and any section name.
// A loaded text must keep what the lookup relies on: every line start inside
// the text, in order, each line ending in a 0 byte. A found section has at
// most 63 lines without line ends. Loading from a real file gives the same
// result as from memory. Then the section is shown in its pick list on a
// virtual console and browsed with keys from the input.
//
// Input layout: byte 0 options (bits 0-1 the screen size, bits 2-5 the number
// of key bytes that follow), the key bytes, then the section name up to the
// first 0 byte (without one the name is "[Hex]" and all of it is the file).
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "console/help.h"
#include "fuzz_session.h"

namespace {

using namespace zarn;
using zarn::fuzz::Check;

void CheckLoaded(const HelpState& h) {
  const std::string& t = h.text;
  Check(!h.lineStarts.empty() && !t.empty() && t.back() == '\0', "text ends with a terminated line");
  Check(t.find('\n') == std::string::npos && t.find('\r') == std::string::npos, "no line ends left");
  for (size_t i = 0; i < h.lineStarts.size(); ++i) {
    Check(h.lineStarts[i] < t.size(), "line start inside the text");
    if (i == 0)
      Check(h.lineStarts[0] == 0, "first line at 0");
    else
      Check(h.lineStarts[i] > h.lineStarts[i - 1] && t[h.lineStarts[i] - 1] == '\0', "lines in order, terminated");
  }
}

constexpr KeyCode BrowseKeys[] = {KeyDown, KeyUp, KeyPgDn, KeyPgUp, KeyHome, KeyEnd,
                                  KeyCtrlHome, KeyCtrlEnd, KeyEnter, KeyEsc, 'a', KeyF(1)};

const std::string& HelpPath() {
  static const std::string path = fuzz::TheViewedFile().dir + "/zarn.HLP";
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t options = data[0];
  size_t keyCount = (options >> 2) & 15;
  if (keyCount > size - 1) keyCount = size - 1;
  const uint8_t* keys = data + 1;
  const char* rest = reinterpret_cast<const char*>(data + 1 + keyCount);
  const size_t restSize = size - 1 - keyCount;
  const void* zero = std::memchr(rest, 0, restSize);
  std::string name = "[Hex]", contents(rest, restSize);
  if (zero) {
    const size_t n = static_cast<const char*>(zero) - rest;
    name.assign(rest, n);
    contents.assign(rest + n + 1, restSize - n - 1);
  }

  HelpState help;
  help.status = LoadHelpText(help, contents);
  Check(help.status == HelpStatus::Loaded || help.status == HelpStatus::Invalid || help.status == HelpStatus::NoEndMarker, "load status");
  if (help.status == HelpStatus::Loaded) CheckLoaded(help);

  if (contents.size() <= MaxHelpFileSize) {
    FILE* f = std::fopen(HelpPath().c_str(), "wb");
    Check(f != nullptr, "help file created");
    Check(std::fwrite(contents.data(), 1, contents.size(), f) == contents.size(), "help file written");
    std::fclose(f);
    HelpState fromFile;
    const HelpStatus status = LoadHelpFile(fromFile, HelpPath());
    ::unlink(HelpPath().c_str());
    Check(status == help.status && fromFile.text == help.text && fromFile.lineStarts == help.lineStarts,
          "the file and the text load alike");
  }
  if (help.status != HelpStatus::Loaded) return 0;

  std::vector<std::string> lines;
  bool tooMany = true;
  const bool found = FindHelpSection(help, name, lines, tooMany);
  Check(found || (lines.empty() && !tooMany), "nothing when not found");
  Check(static_cast<int>(lines.size()) <= MaxHelpSectionLines, "at most 63 lines");
  Check(!tooMany || static_cast<int>(lines.size()) == MaxHelpSectionLines, "too many only at 63");
  for (const std::string& line : lines)
    Check(line.find('\0') == std::string::npos && line.find('\n') == std::string::npos, "plain lines");

  static const int Sizes[4][2] = {{25, 80}, {21, 80}, {50, 132}, {76, 100}};
  const int* dims = Sizes[options & 3];
  VirtualConsole console(dims[0], dims[1]);
  for (size_t i = 0; i < keyCount; ++i) console.Key(BrowseKeys[keys[i] % (sizeof BrowseKeys / sizeof BrowseKeys[0])]);
  Program p(console);
  try {
    p.screen.Allocate(dims[0], dims[1]);
    console.SaveUserScreen();
    p.screenSaved = true;
    p.help = help;
    ShowHelp(p, name);
  } catch (const ProgramExit&) {
  }
  return 0;
}
