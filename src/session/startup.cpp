/*
 * Takes the program from its command line to its exit text. RunProgram parses the options, sizes
 * and saves the screen, then hands over to RunOnScreen, which loads configuration and state, opens
 * a file and loops over the views. A view ends by returning the next mode, by throwing FileSwitch
 * to open another listed file, or by throwing ProgramExit. ProgramExit unwinds to RunProgram,
 * where pending changes are written and the user's screen comes back.
 */
#include "session/startup.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <new>

#include "codeview/code_view.h"
#include "console/keyboard.h"
#include "console/window.h"
#include "file/file_list.h"
#include "file/opened_file.h"
#include "hexview/hex_view.h"
#include "program/program.h"
#include "program/shutdown.h"
#include "program/version.h"
#include "session/config.h"
#include "session/file_places.h"
#include "session/saved_state.h"
#include "session/settings_apply.h"
#include "textview/text_view.h"

namespace zarn {

const char UsageText[] = "\n Available option:\n\t-FS=<filesave>\n";

// Recognised options are erased from `args`, so what is left after argument 0 is file names. The
// index stays put after an erase, since the next argument has moved into its place. Parsing stops
// at the first bad option, with the earlier ones already removed.
int ParseOptions(std::vector<std::string>& args, std::string& saveFileName, bool& usage) {
  usage = false;
  int flags = 0;
  for (size_t i = 1; i < args.size();) {
    const std::string& a = args[i];
    if (a.empty() || a[0] != '-') {
      ++i;
      continue;
    }
    if (a.size() >= 5 && std::toupper(static_cast<unsigned char>(a[1])) == 'F' &&
        std::toupper(static_cast<unsigned char>(a[2])) == 'S' && a[3] == '=') {
      saveFileName = a.substr(4);
      flags |= 1;
    } else {
      usage = true;
      return flags;
    }
    args.erase(args.begin() + static_cast<long>(i));
  }
  // A file name on the command line outranks the full restore, but `saveFileName` keeps the name
  // given.
  if (args.size() > 1) flags &= ~1;
  return flags;
}

// Only a final ".EXE", in any letter case, is removed; any other path just gets the extension
// added, so "/bin/zarn" with ".INI" gives "/bin/zarn.INI".
std::string ProgramFilePath(const std::string& programPath, const std::string& extension) {
  std::string path = programPath;
  if (path.size() >= 4) {
    std::string last = path.substr(path.size() - 4);
    for (char& c : last) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (last == ".EXE") path.erase(path.find_last_of('.'));
  }
  return path + extension;
}

void ShowTitle(Program& p) {
  Screen& s = p.screen;
  char line[81];
  std::memset(line, ' ', 80);
  std::memcpy(line + 60, Banner, 20);
  line[80] = '\0';
  uint8_t attr = s.Attr(Colour::title);
  // The fill covers the whole row first, because the text is only 80 cells wide; on 132 columns
  // the last 52 keep the fill character.
  s.FillCells(0, 0, s.geo.screenCols, 0xB1, attr);
  s.PutChars(0, 0, line, 80);
}

int SelectMode(Program& p, int current) {
  std::vector<std::string> items = {"F1: Text", "F2: Hex", "F3: Decode"};
  int highlighted = std::clamp(current - 1, 0, 2);
  int top = 0;
  int r = PickList(p, items, 3, 25, top, highlighted, " Select mode ", "[F4: next]", true,
                   Colour::menu, Colour::menuItem, Colour::menuSelected);
  r += 1;
  // F4 steps to the mode after the highlighted one and wraps round: index 0 gives mode 2, index 2
  // gives mode 1.
  if (r == 4) return (highlighted + 1) % 3 + 1;
  if (r >= 5) return -1;
  return r;
}

void ResizeScreen(Program& p) {
  p.resizePending = false;
  int rows = std::clamp(p.console.Rows(), MinScreenRows, MaxScreenRows);
  int cols = std::clamp(p.console.Cols(), MinScreenCols, MaxScreenCols);
  Screen& s = p.screen;
  // An unchanged size, after clamping, costs no reallocation or redraw.
  if (rows == s.geo.screenRows && cols == s.geo.screenCols) return;
  s.Allocate(rows, cols);
  p.console.SetScreenSize(rows, cols);
  // The order matters from here: the layout reads the new column count, and the text width and
  // shift below read the new view width.
  ApplyScreenLayout(p);
  p.text.LineImage.assign(static_cast<size_t>(MaxTextLineWidth * s.geo.viewRows), 0x20);
  if (p.text.TextWrap == 'Y') p.text.TextLineWidth = s.viewWidth;
  // With wrapping on, the line width equals the view width, so the shift is forced to 0.
  p.text.HorizontalShift = std::clamp(p.text.HorizontalShift, 0, p.text.TextLineWidth - s.viewWidth);
  p.fileList.listHeight = s.geo.viewRows - 6;
  ShowTitle(p);
  ShowFileName(p);
  DrawKeyNumbers(p);
}

void ViewModeLoop(Program& p) {
  for (;;) {
    switch (p.ViewMode) {
      case ModeQuit: return;
      case ModeText: p.ViewMode = static_cast<uint8_t>(TextView(p)); break;
      case ModeHex: p.ViewMode = static_cast<uint8_t>(HexView(p)); break;
      case ModeCode: p.ViewMode = static_cast<uint8_t>(CodeView(p)); break;
      // An unknown mode becomes ModeQuit, so the next pass returns instead of looping for ever.
      default: p.ViewMode = ModeQuit; break;
    }
  }
}

namespace {

// The part of start-up that runs once the user's screen is saved.
void RunOnScreen(Program& p, int flags) {
  PrepareBuffers(p);
  ReadConfig(p, p.programPath);
  p.screen.HideCursor(true);
  BuildFileList(p, p.args);
  p.helpFileName = FindHelpFile(p.programPath);
  // With a file name given, the state is still loaded, but only its search and reference block is
  // taken over.
  bool full = p.args.empty() || (flags & 1);
  bool restored = LoadState(p, full);
  ShowTitle(p);
  int index = 1;
  for (;;) {
    try {
      // A full restore has already put the name in p.file.name, and `args` may then be empty, so
      // the list is not indexed. The index is 1-based.
      std::string name = restored ? p.file.name : p.args[static_cast<size_t>(index - 1)];
      OpenFile(p, name, restored);
      ViewModeLoop(p);
      return;
    } catch (const FileSwitch& sw) {
      // Nothing of the abandoned view survives: windows, pushed keys, an edit.
      p.windows.clear();
      p.keyStack.Clear();
      p.edit.active = false;
      p.edit.buffer.clear();
      p.file.leaving = true;
      index = sw.index;
      // The next pass must take its name from the list and open it as a new file, not as the
      // restored one.
      restored = false;
    }
  }
}

}  // namespace

void PrepareBuffers(Program& p) {
  AllocateReadBuffer(p);
  p.text.LineImage.assign(static_cast<size_t>(MaxTextLineWidth * p.screen.geo.viewRows), 0x20);
}

// The normal end also travels as an exception: Shutdown throws ProgramExit, so the status, signal
// and message are picked up in one place for every exit.
std::string RunProgram(Program& p, std::vector<std::string> args, const std::string& programPath) {
  bool usage = false;
  int flags = ParseOptions(args, p.saveFileName, usage);
  if (usage) {
    p.exitStatus = ExitUsage;
    return UsageText;
  }
  p.programPath = programPath.empty() && !args.empty() ? args[0] : programPath;
  p.args = ExpandArguments(std::vector<std::string>(args.begin() + (args.empty() ? 0 : 1), args.end()));
  std::string output;
  try {
    int rows = p.console.Rows(), cols = p.console.Cols();
    // This exit comes before `screenSaved` is set, so the clean-up below is skipped and only the
    // message is returned. A console that is too large is cut to the maximum instead.
    if (rows < MinScreenRows || cols < MinScreenCols) Shutdown(p, "Unsupported videomode", ExitFatal);
    p.screen.Allocate(std::min(rows, MaxScreenRows), std::min(cols, MaxScreenCols));
    p.console.SetScreenSize(p.screen.geo.screenRows, p.screen.geo.screenCols);
    p.console.SaveUserScreen();
    p.screenSaved = true;
    RunOnScreen(p, flags);
    Shutdown(p);
  } catch (const ProgramExit& e) {
    if (e.hasMessage) output = e.message + "\n";
    p.exitStatus = e.status;
    p.exitSignal = e.signal;
  } catch (const std::bad_alloc&) {
    output = "No memory in heap\n";
    p.exitStatus = ExitFatal;
  }
  if (p.screenSaved) {
    // Every way out writes what the user confirmed (replacements waiting in
    // the window), without questions: a refusal or failure is printed.
    std::string problem;
    // Writing back has to come before the close, while the handle is still open and the buffer
    // still holds its data.
    if (p.rb.dirty && p.file.handle >= 0 && !WriteBackBuffer(p, &problem) && !problem.empty())
      output += problem + "\n";
    problem = CloseFileQuietly(p);
    if (!problem.empty()) output += problem + "\n";
    p.rb.data.clear();
    p.rb.data.shrink_to_fit();
    p.console.SetCursorVisible(true);
    p.console.RestoreUserScreen();
    p.screenSaved = false;
  }
  return output;
}

}  // namespace zarn
