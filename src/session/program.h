// The whole program state in one explicit object. A test builds a Program on
// a VirtualConsole in a few lines; two programs never share state.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "codeview/code_state.h"
#include "codeview/disasm/disasm.h"
#include "console/console_state.h"
#include "console/screen.h"
#include "crypt/crypt_state.h"
#include "file/file_state.h"
#include "navigation/navigation_state.h"
#include "search/search_state.h"
#include "session/settings.h"
#include "textview/text_state.h"

namespace zarn {

// View modes: 0 quit, 1 Text, 2 Hex, 3 Code.
enum : uint8_t { ModeQuit = 0, ModeText = 1, ModeHex = 2, ModeCode = 3 };

// The key bars of one view: the plain labels and the Ctrl labels.
struct KeyBars {
  LabelSet plain;
  LabelSet ctrl;
};

struct Program {
  explicit Program(Console& c) : console(c), screen(c) {}
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  Console& console;
  Screen screen;

  // Start-up and session.
  uint8_t ViewMode = ModeText;
  std::string programPath;              // argument 0: the program's full path
  std::string userConfigFile;           // the per-user configuration file's place (empty: none)
  std::string configFileName;           // the configuration file read (empty: none)
  std::string saveFileName = "ZARN.SAV";
  std::vector<std::string> args;        // file names after option handling
  bool screenSaved = false;
  int exitStatus = 0;  // the status the program ends with (ExitQuit ... )
  int exitSignal = 0;  // or the signal it dies by once everything is put back
  Settings settings;

  // Console.
  KeyStack keyStack;
  uint16_t lastShiftState = 0;
  char32_t lastKeyText = 0;  // the character the terminal sent with the last key, 0 if none
  bool resizePending = false;  // the console changed size; the views lay out again
  MouseState mouse;
  std::vector<WindowRecord> windows;
  int64_t lastBeepTime = 0;
  bool beepedOnce = false;
  KeyBars textBars, hexBars, codeBars;
  HelpState help;
  std::string helpFileName;

  // The file.
  Position pos;
  ReadBuffer rb;
  OpenedFile file;
  MarkedBlock block;
  EditSession edit;
  FileListState fileList;
  std::string blockFileName;
  std::string dumpFileName = "PRN";
  uint16_t headerParagraphs = 0;

  // Views.
  TextViewState text;
  CodeViewState code;
  DecoderState decoder;
  SearchState search;
  NavigationState nav;
  CryptProgram crypt;

  int16_t FoundPendingValue() const { return search.FoundPending; }
};

}  // namespace zarn
