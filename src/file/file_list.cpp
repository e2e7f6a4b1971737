#include "file/file_list.h"

#include <algorithm>

#include "console/window.h"
#include "platform/file_io.h"
#include "platform/file_name.h"
#include "program/program.h"
#include "program/shutdown.h"

namespace zarn {

namespace {

[[noreturn]] void SwitchTo(int index) { throw FileSwitch{index}; }

// A name the list may switch to: anything but a directory, a FIFO, a device
// or a socket, which would end the program at opening (or never open at
// all). A missing file is offered to be created as at start-up.
bool Viewable(Program& p, const std::string& name) {
  const FileStatus st = fileio::Stat(name);
  if (st.kind == FileKind::Directory) {
    ErrorBox(p, "Can't open a directory");
    return false;
  }
  if (st.kind == FileKind::Other && st.error == 0) {
    ErrorBox(p, "Not a regular file");
    return false;
  }
  return true;
}

void Step(Program& p, int delta) {
  FileListState& l = p.fileList;
  int count = static_cast<int>(l.names.size());
  if (count <= 1) return;
  // Names that cannot be viewed are passed over, each with its message.
  for (int tries = 0; tries < count; ++tries) {
    int i = l.currentIndex + delta;
    if (i < 0) {
      i = count - 1;
      l.topIndex = count > l.listHeight ? count - l.listHeight : 0;
    } else if (l.topIndex > i) {
      l.topIndex = i;
    } else if (i >= count) {
      i = 0;
      l.topIndex = 0;
    } else if (l.topIndex + l.listHeight <= i) {
      l.topIndex = i - l.listHeight + 1;
    }
    l.currentIndex = i;
    if (Viewable(p, l.names[static_cast<size_t>(i)])) SwitchTo(i + 1);
  }
}

}  // namespace

std::vector<std::string> ExpandArguments(const std::vector<std::string>& names) {
  std::vector<std::string> out;
  for (const std::string& n : names) {
    if (n.find_first_of("*?") == std::string::npos) {
      out.push_back(n);
      continue;
    }
    std::vector<std::string> matches = fileio::ExpandPattern(n);
    if (matches.empty())
      out.push_back(n);
    else
      out.insert(out.end(), matches.begin(), matches.end());
  }
  return out;
}

void BuildFileList(Program& p, const std::vector<std::string>& names) {
  FileListState& l = p.fileList;
  l.names.clear();
  if (names.size() <= 1) return;
  l.names = names;
  size_t longest = 0;
  for (const auto& n : names) longest = std::max(longest, zarn::names::ScreenName(n, p.console.Utf8()).size());
  l.listWidth = static_cast<int>(std::clamp<size_t>(longest, 12, 66));
  l.listHeight = p.screen.geo.viewRows - 6;
}

void ChooseFile(Program& p) {
  FileListState& l = p.fileList;
  if (l.names.size() <= 1) return;
  std::vector<std::string> shown;
  for (const std::string& n : l.names) shown.push_back(names::ScreenName(n, p.console.Utf8()));
  int r = PickList(p, shown, l.listHeight, l.listWidth, l.topIndex, l.currentIndex, "", "", false,
                   Colour::menu, Colour::menuItem, Colour::menuSelected);
  if (r >= 0 && Viewable(p, l.names[static_cast<size_t>(l.currentIndex)])) SwitchTo(l.currentIndex + 1);
}

void NextFile(Program& p) { Step(p, 1); }
void PreviousFile(Program& p) { Step(p, -1); }

}  // namespace zarn
