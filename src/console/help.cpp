/*
 * Serves context help from one text held in HelpState. The first ShowHelp call loads the file and
 * stores the status, good or bad, so later calls neither reread a loaded file nor retry a failed
 * one. Loading leaves NUL-ended lines indexed by lineStarts; FindHelpSection relies on both to
 * copy out the lines under a heading, which then go to a pick list.
 */
#include "console/help.h"

#include <algorithm>
#include <cctype>

#include "console/console_context.h"
#include "console/window.h"
#include "platform/file_io.h"

namespace zarn {

namespace {

const char Signature[] = "[ZarnHelp 5.01]";

// `at` may equal the text's size, as after a final line feed: a non-empty prefix then fails the
// length test before a character is read.
bool StartsWithNoCase(const std::string& s, size_t at, const std::string& prefix) {
  if (at + prefix.size() > s.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(s[at + i])) !=
        std::toupper(static_cast<unsigned char>(prefix[i])))
      return false;
  return true;
}

}  // namespace

HelpStatus LoadHelpText(HelpState& help, std::string contents) {
  help.text.clear();
  help.lineStarts.clear();
  // Text mode: line ends become a single line feed.
  contents.erase(std::remove(contents.begin(), contents.end(), '\r'), contents.end());
  // White space is skipped only for the signature test; line starts still count from offset 0.
  size_t start = 0;
  while (start < contents.size() && std::isspace(static_cast<unsigned char>(contents[start])))
    ++start;
  if (!StartsWithNoCase(contents, start, Signature)) return HelpStatus::Invalid;
  // Every line up to the "[End]" line; the end marker must follow a line end.
  std::vector<size_t> starts;
  size_t lineStart = 0;
  for (size_t i = 0; i < contents.size(); ++i) {
    if (contents[i] != '\n') continue;
    starts.push_back(lineStart);
    lineStart = i + 1;
    if (StartsWithNoCase(contents, lineStart, "[End]")) {
      // lineStart is an offset, so it outlives the move. For "[ZarnHelp 5.01]", "[Hex]", "abc" and
      // "[End]" on four lines, the starts are 0, 16 and 22, and the text is cut to 26 characters.
      help.text = std::move(contents);
      help.text.resize(lineStart);
      for (char& c : help.text)
        if (c == '\n') c = '\0';
      help.lineStarts = std::move(starts);
      return HelpStatus::Loaded;
    }
  }
  return HelpStatus::NoEndMarker;
}

// A failure before LoadHelpText leaves the text in `help` untouched; the status is only returned,
// so the caller must store it.
HelpStatus LoadHelpFile(HelpState& help, const std::string& fileName) {
  FileStatus st = fileio::Stat(fileName);
  if (st.kind != FileKind::Regular) return HelpStatus::NotAvailable;
  if (st.size > MaxHelpFileSize) return HelpStatus::TooLong;
  std::string contents;
  if (!fileio::ReadWholeFile(fileName, contents, MaxHelpFileSize)) return HelpStatus::NotAvailable;
  return LoadHelpText(help, std::move(contents));
}

bool FindHelpSection(const HelpState& help, const std::string& name,
                     std::vector<std::string>& lines, bool& tooMany) {
  lines.clear();
  tooMany = false;
  const std::string& t = help.text;
  size_t n = help.lineStarts.size();
  for (size_t i = 0; i < n; ++i) {
    size_t at = help.lineStarts[i];
    // The first heading with this prefix wins: "[Hex" would also match "[Hexdump]", "[Hex]" would
    // not.
    if (t[at] != '[' || !StartsWithNoCase(t, at, name)) continue;
    for (size_t k = i + 1; k < n; ++k) {
      const char* line = t.c_str() + help.lineStarts[k];
      if (line[0] == '[') break;
      if (line[0] == ';') continue;
      // Tested before adding, so exactly 63 lines do not set tooMany; skipped ";" lines do not
      // count.
      if (static_cast<int>(lines.size()) == MaxHelpSectionLines) {
        tooMany = true;
        break;
      }
      lines.emplace_back(line);
    }
    return true;
  }
  return false;
}

const char* HelpStatusMessage(HelpStatus status) {
  switch (status) {
    case HelpStatus::TooLong: return "Too long helpfile";
    case HelpStatus::NoMemory: return "No free memory";
    case HelpStatus::NotAvailable: return "Helpfile is not available";
    case HelpStatus::Invalid: return "Invalid helpfile";
    case HelpStatus::NoEndMarker: return "Missing \"[END]\"";
    case HelpStatus::NotLoaded:
    case HelpStatus::Loaded: break;
  }
  return "";
}

void ShowHelp(ConsoleContext& p, const std::string& name) {
  if (p.help.status == HelpStatus::NotLoaded) p.help.status = LoadHelpFile(p.help, p.helpFileName);
  if (p.help.status != HelpStatus::Loaded) {
    ErrorBox(p, HelpStatusMessage(p.help.status));
    return;
  }
  std::vector<std::string> lines;
  bool tooMany = false;
  if (!FindHelpSection(p.help, name, lines, tooMany)) {
    ErrorBox2(p, "Section not found: ", name);
    return;
  }
  if (tooMany) ErrorBox(p, "Too many lines in help section");
  // With 23 view rows, 10 lines give height 10 and 40 lines give 17; an empty section still gets
  // one row.
  int h = std::min(static_cast<int>(lines.size()), p.screen.geo.viewRows - 6);
  if (h < 1) h = 1;
  int top = 0, current = 0;
  PickList(p, lines, h, 64, top, current, " Help ", "", false, Colour::helpMenu, Colour::helpItem,
           Colour::helpSelected);
}

}  // namespace zarn
