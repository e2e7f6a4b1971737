// The whole program state in one explicit object. A test builds a Program on
// a VirtualConsole in a few lines; two programs never share state.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "codeview/disasm/disasm.h"
#include "console/console_context.h"
#include "program/code_state.h"
#include "program/crypt_state.h"
#include "program/file_state.h"
#include "program/layer_hooks.h"
#include "program/navigation_state.h"
#include "program/search_state.h"
#include "program/settings.h"
#include "program/text_state.h"
#include "program/image_state.h"

namespace zarn {

// View modes: 0 quit, 1 Text, 2 Hex, 3 Code.
enum : uint8_t { ModeQuit = 0, ModeText = 1, ModeHex = 2, ModeCode = 3 };

// The console's part (screen, keys, windows, help) is the ConsoleContext base.
// The constructor, in the session layer, connects the layers: it fills
// `hooks` with what each layer does when a file opens and how the running
// view is redrawn.
struct Program : ConsoleContext {
  explicit Program(Console& c);

  [[noreturn]] void Break() override;
  [[noreturn]] void Terminate(int signal) override;
  bool BeepWanted() const override { return settings.Beep == 'Y'; }
  bool EditorRunning() const override { return edit.active; }
  bool MouseWanted() const override { return settings.Mouse != 'N'; }

  LayerHooks hooks;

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
  ImageState image;  // the ELF or PE image, its address map and symbols

  // Views.
  TextViewState text;
  CodeViewState code;
  DecoderState decoder;
  SearchState search;
  NavigationState nav;
  CryptProgram crypt;

  SearchResult FoundPendingValue() const { return search.FoundPending; }
};

}  // namespace zarn
