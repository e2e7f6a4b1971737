// sources: src/program/*.cpp src/session/*.cpp src/file/*.cpp src/console/*.cpp src/textview/*.cpp src/hexview/*.cpp src/codeview/*.cpp src/codeview/disasm/*.cpp src/assembler/*.cpp src/assembler/encoder/*.cpp src/search/*.cpp src/crypt/*.cpp src/exeheader/*.cpp src/exeheader/image/*.cpp src/navigation/*.cpp src/views/*.cpp src/platform/*.cpp src/platform/terminal/codepage.cpp
//
// The configuration reader on any text, from memory and from a real file
// (both must give the same settings and reports). Every setting must keep a
// value the program knows, the label characters must end within their field
// with 3 to 48 of them, and the reports must name lines in order. Then the
// settings are applied and carried into the views over a real file, driven by
// keys from the input.
//
// Input layout: byte 0 options (bits 0-1 the screen size, bits 2-6 the number
// of key bytes that follow), the key bytes, then the configuration text.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "console/colour_table.h"
#include "fuzz_session.h"
#include "program/settings.h"
#include "session/config.h"

namespace {

using namespace zarn;
using zarn::fuzz::Check;

struct Report {
  ConfigError error;
  int line;
  bool operator==(const Report&) const = default;
};

struct Result {
  Settings settings;
  ColourTable colours;
  std::vector<Report> reports;
};

bool OneOf(char c, const char* set) { return c != 0 && std::strchr(set, c) != nullptr; }

void CheckSettings(const Result& r) {
  const Settings& s = r.settings;
  Check(OneOf(s.Beep, "YN"), "Beep");
  Check(OneOf(s.PositionBar, "LRP"), "PositionBar");
  Check(OneOf(s.StartMode, "THC"), "StartMode");
  Check(OneOf(s.Wrap, "AYN") && OneOf(s.Tabs, "AYN"), "Wrap and Tabs");
  Check(s.HorizontalStep >= 1 && s.HorizontalStep <= 128, "HorizontalStep 1 to 128");
  Check(OneOf(s.AfterSaveState, "AEN"), "AfterSaveState");
  Check(s.LineFeed == 'A' || s.LineFeed <= 2, "LineFeed");
  const void* end = std::memchr(s.LabelChars, 0, sizeof s.LabelChars);
  Check(end != nullptr, "LabelChars terminated");
  const size_t n = static_cast<const char*>(end) - s.LabelChars;
  Check(n >= 3 && n <= 48, "3 to 48 label characters");
  int last = -1;
  for (const Report& rep : r.reports) {
    if (rep.error == ConfigError::InvalidHeader) Check(r.reports.size() == 1, "a bad header is the only report");
    Check(rep.line > last, "reports in line order");
    last = rep.line;
  }
}

ConfigReport Collect(Result& r) {
  return [&r](ConfigError e, int line) { r.reports.push_back(Report{e, line}); };
}

bool Same(const Result& a, const Result& b) {
  return std::memcmp(&a.settings, &b.settings, sizeof a.settings) == 0 &&
         std::memcmp(a.colours.attr, b.colours.attr, sizeof a.colours.attr) == 0 && a.reports == b.reports;
}

const std::string& ConfigPath() {
  static const std::string path = fuzz::TheViewedFile().dir + "/zarn.INI";
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t options = data[0];
  size_t keyCount = (options >> 2) & 31;
  if (keyCount > size - 1) keyCount = size - 1;
  const uint8_t* keys = data + 1;
  const std::string_view text(reinterpret_cast<const char*>(data + 1 + keyCount), size - 1 - keyCount);

  Result memory;
  ReadConfigText(text, memory.settings, memory.colours, Collect(memory));
  CheckSettings(memory);

  FILE* f = std::fopen(ConfigPath().c_str(), "wb");
  Check(f != nullptr, "config file created");
  Check(std::fwrite(text.data(), 1, text.size(), f) == text.size(), "config file written");
  std::fclose(f);
  Result file;
  Check(ReadConfigFile(ConfigPath(), file.settings, file.colours, Collect(file)), "config file read");
  ::unlink(ConfigPath().c_str());
  Check(Same(memory, file), "the file and the text give the same result");

  static const int Sizes[4][2] = {{25, 80}, {21, 80}, {50, 132}, {76, 100}};
  const int* dims = Sizes[options & 3];
  VirtualConsole console(dims[0], dims[1]);
  fuzz::QueueKeys(console, keys, keyCount, keyCount);
  Program p(console);
  fuzz::RunViews(p, false, [&](Program& q) {
    q.settings = memory.settings;
    q.screen.colours = memory.colours;
    ApplyGlobalSettings(q);
  });
  return 0;
}
