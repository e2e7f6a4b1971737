// Shared by the fuzz targets that carry what they loaded into the views: a
// whole program on a virtual console over a fixed file, driven by keys taken
// from the input. Only keys that read are used (no editing, no block or state
// writes, no screen dump), so the file and the directory stay as they are
// from one input to the next.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "file/opened_file.h"
#include "platform/keys.h"
#include "platform/virtual_console.h"
#include "program/program.h"
#include "program/shutdown.h"
#include "session/settings_apply.h"
#include "session/startup.h"

namespace zarn::fuzz {

inline void Check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "check failed: %s\n", what);
    std::abort();
  }
}

// A private directory with the viewed file: 70000 bytes (so the window
// moves), starting with a DOS executable header, then text lines, code-like
// bytes and zeros. Made once per process, removed at its end.
struct ViewedFile {
  std::string dir, path;
  ViewedFile() {
    char tmpl[] = "/tmp/zarn-fuzz-XXXXXX";
    if (!::mkdtemp(tmpl)) std::abort();
    dir = tmpl;
    path = dir + "/viewed.bin";
    std::string bytes(70000, '\0');
    const unsigned char header[32] = {'M', 'Z', 0x50, 0x00, 0x89, 0x00, 0x00, 0x00, 0x02, 0x00, 0x10,
                                      0x00, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x10, 0x00};
    for (size_t i = 0; i < sizeof header; ++i) bytes[i] = static_cast<char>(header[i]);
    uint32_t x = 12345;
    for (size_t i = 32; i < bytes.size(); ++i) {
      x = x * 1103515245u + 12345u;
      if (i < 20000)
        bytes[i] = (i % 61 == 60) ? '\n' : (i % 61 == 59) ? '\r' : static_cast<char>('a' + (x >> 16) % 26);
      else if (i < 60000)
        bytes[i] = static_cast<char>(x >> 16);
    }
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) std::abort();
    std::fclose(f);
  }
  ~ViewedFile() {
    ::unlink(path.c_str());
    ::rmdir(dir.c_str());
  }
};

inline const ViewedFile& TheViewedFile() {
  static ViewedFile file;
  return file;
}

// Keys that only look: moving, switching views, searching with the pattern
// held, bookmarks, goto and base dialogs, the information screen, the header
// window, help, and a few characters and Esc for the dialogs they open.
inline constexpr KeyCode ReadingKeys[] = {
    KeyEnter,       KeyDown,         KeyUp,          KeyPgDn,        KeyPgUp,       KeyLeft,
    KeyRight,       KeyHome,         KeyEnd,         KeyCtrlHome,    KeyCtrlEnd,    KeyCtrlPgDn,
    KeyCtrlPgUp,    KeyCtrlLeft,     KeyCtrlRight,   KeyTab,         KeyF(1),       KeyF(4),
    KeyF(5),        KeyF(6),         KeyF(7),        KeyF(8),        KeyCtrlF(4),   KeyCtrlF(5),
    KeyCtrlF(1),    KeyCtrlF(6),     KeyCtrlF(7),    KeyShiftF(7),   KeyCtrlEnter,  KeyAltDigit(1),
    KeyAltDigit(2), KeyAltDigit(3),  KeyAltDigit(8), KeyAlt0,        KeyAltMinus,   '+',
    '-',            '*',             '[',            ']',            '1',           'a',
    'f',            '0',             '\\',           KeyAltH,        KeyEsc,        KeyF(10),
    KeyBackspace,   KeyDel,          KeyF(4) /* twice: the mode list is worth reaching */,
};
inline constexpr size_t ReadingKeyCount = sizeof ReadingKeys / sizeof ReadingKeys[0];

// Queues up to `max` keys, one per input byte.
inline void QueueKeys(VirtualConsole& c, const uint8_t* data, size_t size, size_t max) {
  for (size_t i = 0; i < size && i < max; ++i) c.Key(ReadingKeys[data[i] % ReadingKeyCount]);
}

// Start-up as the program does it once the screen is saved, with `load`
// standing in for reading the configuration (which applies the global
// settings) and the saved state; then the file is opened and the views run
// until the keys run out.
template <typename Load>
void RunViews(Program& p, bool restored, Load load) {
  try {
    p.screen.Allocate(p.console.Rows(), p.console.Cols());
    p.console.SaveUserScreen();
    p.screenSaved = true;
    PrepareBuffers(p);
    load(p);
    p.screen.HideCursor(true);
    p.helpFileName = TheViewedFile().dir + "/missing.HLP";
    ShowTitle(p);
    OpenFile(p, TheViewedFile().path, restored);
    ViewModeLoop(p);
  } catch (const ProgramExit&) {
  } catch (const FileSwitch&) {
  }
  CloseFileQuietly(p);  // no box: the console has no keys left
}

}  // namespace zarn::fuzz
