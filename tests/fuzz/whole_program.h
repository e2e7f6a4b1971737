// The whole program over a small real file, driven by a key script decoded
// from the input, with the file model of write_model.h checked before every
// key, and once more after the program ended. Shared by fuzz_program and
// fuzz_other_writer (which lets another writer act on the file between keys).
//
// Input layout: byte 0 options (bits 0-1 the start view: Text, Hex, Code,
// Hex; bits 2-3 what a state save does afterwards: stay, leave, quit, stay;
// bits 4-5 the console's size; bit 6 the file starts read-only); then one
// byte per key-table entry (key_script.h). With the other writer, a byte of
// 0xF0 or above is one of its actions instead (bits 0-1: cut the file short,
// make it longer with bytes of its own, overwrite a range in place, rename a
// new file over the name), taking the next two bytes as where and how much.
//
// The process works in a private directory (made once, emptied before each
// input) so that every name typed into a dialog lands there.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "key_script.h"
#include "platform/virtual_console.h"
#include "program/program.h"
#include "session/startup.h"
#include "write_model.h"

namespace zarn::fuzz {

struct WorkDir {
  std::string path;
  WorkDir() {
    char tmpl[] = "/tmp/zarn-fuzz-XXXXXX";
    if (!::mkdtemp(tmpl) || ::chdir(tmpl) != 0) std::abort();
    path = tmpl;
  }
  ~WorkDir() {
    Clear();
    if (::chdir("/") == 0) ::rmdir(path.c_str());
  }
  void Clear() const {
    DIR* d = ::opendir(path.c_str());
    if (!d) std::abort();
    std::vector<std::string> names;
    while (dirent* e = ::readdir(d))
      if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.push_back(e->d_name);
    ::closedir(d);
    for (const std::string& n : names) ::unlink((path + "/" + n).c_str());
  }
};

inline const WorkDir& TheWorkDir() {
  static WorkDir dir;
  return dir;
}

// 400 bytes: a DOS executable header (entry point 0x20), code, text lines
// with "ab" in them, and a table of bytes. None is in 0xE0-0xEF, the other
// writer's bytes.
inline std::string ViewedBytes() {
  std::string b(400, '\0');
  const uint8_t header[28] = {'M', 'Z', 0x90, 0x01, 0x01, 0x00, 0x00, 0x00, 0x02, 0x00, 0x10, 0x00, 0xFF, 0xFF,
                              0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x1C, 0x00, 0x00, 0x00};
  for (size_t i = 0; i < sizeof header; ++i) b[i] = static_cast<char>(header[i]);
  const uint8_t code[] = {0xB4, 0x09, 0xBA, 0x60, 0x00, 0xCD, 0x21, 0xB8, 0x01, 0x00, 0xE8, 0x05, 0x00, 0xEB,
                          0x03, 0x90, 0x90, 0x90, 0x74, 0xFA, 0xC3, 0xB8, 0x00, 0x4C, 0xCD, 0x21, 0x8B, 0x46,
                          0x04, 0x03, 0x06, 0x10, 0x01, 0x89, 0x07, 0x43, 0x43, 0xE2, 0xF4, 0x66, 0xB8, 0x78,
                          0x56, 0x34, 0x12, 0xFF, 0x26, 0x20, 0x00, 0x9A, 0x00, 0x00, 0x10, 0x00};
  for (size_t i = 0; i < sizeof code; ++i) b[0x20 + i] = static_cast<char>(code[i]);
  std::string text;
  for (int line = 0; text.size() < 0x100; ++line)
    text += "ab line " + std::to_string(line) + (line % 3 == 0 ? "\tand a tab\r\n" : " of text\r\n");
  b.replace(0x60, 0x100, text.substr(0, 0x100));
  for (size_t i = 0x160; i < b.size(); ++i) b[i] = static_cast<char>((i * 37 + 11) % 0xE0);
  return b;
}

// Another program writing the file under the viewed name between keys. Its
// bytes are 0xE0-0xEF, each one different from the byte it replaces; after
// each action the file's modification time is set to one of its own, so
// that the program can always tell its own writes from this one's.
class OtherWriter {
 public:
  explicit OtherWriter(WriteModel& model) : model_(model) {}

  void Act(uint8_t kind, uint8_t where, uint8_t much) {
    std::string bytes = model_.UnderName().expect;
    switch (kind & 3) {
      case 0: {  // cut short
        const size_t n = bytes.size() * where / 256;
        if (::truncate(ViewedName, static_cast<off_t>(n)) != 0) Fault(model_.step, "the other writer cannot cut");
        bytes.resize(n);
        break;
      }
      case 1: {  // made longer with bytes of its own
        std::string more;
        for (int i = 0; i <= much % 64; ++i) more.push_back(Own(static_cast<uint8_t>(i)));
        WriteAt(bytes.size(), more);
        bytes += more;
        break;
      }
      case 2:  // overwritten in place, as dd with conv=notrunc does
        OverwriteInPlace(bytes, where, much);
        break;
      default:
        if (model_.TrackedCount() < 4)
          RenameOver(bytes, where, much);
        else
          OverwriteInPlace(bytes, where, much);
        break;
    }
    model_.UnderName().expect = bytes;
    ++actions_;
    const struct timespec times[2] = {{0, UTIME_OMIT}, {1500000000 + actions_, 0}};
    if (::utimensat(AT_FDCWD, ViewedName, times, 0) != 0) Fault(model_.step, "the other writer cannot set times");
  }

 private:
  char Own(uint8_t old) const { return static_cast<char>(0xE0 | ((old + 1 + actions_) & 0x0F)); }

  // Changes up to 32 bytes from `where`/256 of the file, each to a byte of
  // its own other than the old one; returns the first changed offset.
  size_t Overwrite(std::string& bytes, uint8_t where, uint8_t much) {
    if (bytes.empty()) return 0;
    const size_t at = bytes.size() * where / 256;
    const size_t n = std::min<size_t>(much % 32 + 1, bytes.size() - at);
    for (size_t i = at; i < at + n; ++i) {
      char c = Own(static_cast<uint8_t>(bytes[i]));
      if (c == bytes[i]) c = static_cast<char>(0xE0 | ((c + 1) & 0x0F));
      bytes[i] = c;
    }
    return at;
  }

  void OverwriteInPlace(std::string& bytes, uint8_t where, uint8_t much) {
    if (bytes.empty()) return;
    const size_t at = Overwrite(bytes, where, much);
    WriteAt(at, bytes.substr(at));
  }

  void WriteAt(size_t offset, const std::string& bytes) const {
    int fd = ::open(ViewedName, O_WRONLY);
    if (fd < 0 || ::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset)) !=
                      static_cast<ssize_t>(bytes.size()))
      Fault(model_.step, "the other writer cannot write");
    ::close(fd);
  }

  // A new file with the old bytes, some of them changed and the end moved,
  // saved under another name and renamed over the viewed name.
  void RenameOver(std::string& bytes, uint8_t where, uint8_t much) {
    if (!bytes.empty()) Overwrite(bytes, where, much);
    if (much & 0x80) bytes.resize(bytes.size() * (much & 0x7F) / 128);
    if (much & 0x40)
      for (int i = 0; i < 16; ++i) bytes.push_back(Own(static_cast<uint8_t>(i)));
    const char* temp = "w.tmp";
    int fd = ::open(temp, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
      Fault(model_.step, "the other writer cannot save");
    ::close(fd);
    if (::rename(temp, ViewedName) != 0) Fault(model_.step, "the other writer cannot rename");
    model_.TrackUnderName();
  }

  WriteModel& model_;
  int actions_ = 0;
};

struct WriterAction {
  uint8_t kind, where, much;
};

inline void RunWholeProgram(const uint8_t* data, size_t size, bool otherWriter) {
  if (size < 1) return;
  const WorkDir& dir = TheWorkDir();
  dir.Clear();
  const uint8_t options = data[0];
  {
    const std::string bytes = ViewedBytes();
    int fd = ::open(ViewedName, O_WRONLY | O_CREAT | O_TRUNC, (options & 0x40) ? 0444 : 0644);
    if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) std::abort();
    ::close(fd);
  }
  static const int Sizes[4][2] = {{25, 80}, {21, 80}, {50, 132}, {30, 100}};
  const int* dims = Sizes[(options >> 4) & 3];
  VirtualConsole console(dims[0], dims[1]);
  auto program = std::make_unique<Program>(console);
  Program& p = *program;
  p.settings.StartMode = "THCH"[options & 3];
  p.settings.AfterSaveState = "NEAN"[(options >> 2) & 3];
  p.dumpFileName = "d";  // not the printer, which would start a print command

  // ZARN_FUZZ_TRACE=1 prints the state at each check, =2 the screen too.
  static const int trace = std::getenv("ZARN_FUZZ_TRACE") ? std::atoi(std::getenv("ZARN_FUZZ_TRACE")) : 0;
  WriteModel model(ViewedName);
  model.verbose = trace > 0;
  model.TrackUnderName();
  OtherWriter writer(model);
  std::vector<WriterAction> pending;
  auto step = [&](std::vector<WriterAction> actions) {
    return [&model, &p, &writer, &console, actions = std::move(actions)] {
      if (trace) {
        std::fprintf(stderr, "check %d: view %d, edit %d, windows %zu, current %u, length %u\n", model.step + 1,
                     p.ViewMode, p.edit.active, p.windows.size(), p.pos.current, p.file.length);
        if (trace > 1) std::fprintf(stderr, "%s", console.ScreenText().c_str());
      }
      model.Step(p);
      for (const WriterAction& a : actions) writer.Act(a.kind, a.where, a.much);
    };
  };
  const std::vector<ScriptEntry>& table = KeyTable();
  constexpr size_t MaxEntries = 200;
  size_t entries = 0;
  for (size_t i = 1; i < size && entries < MaxEntries;) {
    const uint8_t b = data[i++];
    if (otherWriter && b >= 0xF0) {
      WriterAction a{b, 0, 0};
      if (i < size) a.where = data[i++];
      if (i < size) a.much = data[i++];
      pending.push_back(a);
      continue;
    }
    for (const ScriptEvent& e : table[b % table.size()]) {
      console.Then(step(std::move(pending)));
      pending.clear();
      switch (e.kind) {
        case ScriptEvent::Key: console.Key(e.code); break;
        case ScriptEvent::Shift: console.Shift(static_cast<uint16_t>(e.code)); break;
        case ScriptEvent::Resize: console.Resize(e.rows, e.cols); break;
      }
    }
    ++entries;
  }
  console.Then(step(std::move(pending)));  // where the script runs out and the program is ended

  RunProgram(p, {"zarn", ViewedName}, dir.path + "/zarn");
  model.Check(p);  // what the way out wrote
  if (!console.saved() || !console.restored() || p.screenSaved) Fault(model.step, "the terminal was not restored");
}

}  // namespace zarn::fuzz
