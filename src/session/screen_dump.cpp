#include "session/screen_dump.h"

#include <vector>

#include "console/keyboard.h"
#include "console/string_edit.h"
#include "console/window.h"
#include "platform/file_io.h"
#include "platform/print_command.h"
#include "session/program.h"

namespace zarn {

bool IsPrinterName(const std::string& name) {
  if (name.size() != 3) return false;
  for (size_t i = 0; i < 3; ++i) {
    char c = name[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 0x20);
    if (c != PrinterName[i]) return false;
  }
  return true;
}

void FormatDumpRow(const Cell* cells, int count, std::string& out) {
  for (int i = 0; i < count; ++i) {
    uint8_t ch = cells[i].ch;
    out.push_back(static_cast<char>(ch < 0x20 ? ' ' : ch));
  }
  out.push_back('\n');
}

int DumpRow(Program& p, int fd, const Cell* cells, int count) {
  std::string line;
  line.reserve(static_cast<size_t>(count) + 1);
  FormatDumpRow(cells, count, line);
  if (fileio::WriteFull(fd, line.data(), line.size()) != static_cast<long>(line.size())) {
    ErrorBox(p, "Write error");
    return -1;
  }
  return 1;
}

namespace {

// Append (true), overwrite (false), or nothing at all (-1 from the list).
int AskAppendOrOverwrite(Program& p) {
  const std::vector<std::string> items = {"        Append", "       Overwrite", "        Cancel"};
  int top = 0, current = 0;
  return PickList(p, items, 3, 23, top, current, " File exist... ", "", false, Colour::menu,
                  Colour::menuItem, Colour::menuSelected);
}

void DumpToPrinter(Program& p) {
  const Screen& s = p.screen;
  std::string text;
  for (int row = 1; row <= s.geo.viewRows; ++row)
    FormatDumpRow(s.CellAddress(row, s.viewLeft), s.viewWidth, text);
  // Esc stops the wait for a slow print command, which then prints on its
  // own; a signal that ends the program is heard meanwhile too.
  switch (printer::PrintText(text, printer::DefaultSearchPath(), [&p] { return EscPressed(p); })) {
    case printer::PrintResult::Printed:
    case printer::PrintResult::Abandoned: break;
    case printer::PrintResult::NoCommand: ErrorBox(p, "Can't open file"); break;
    case printer::PrintResult::Failed: ErrorBox(p, "Write error"); break;
  }
}

}  // namespace

void DumpScreen(Program& p) {
  if (PromptName(p, " Filename for save screen ", p.dumpFileName) != 1) return;
  const std::string& name = p.dumpFileName;
  if (IsPrinterName(name)) {
    DumpToPrinter(p);
    return;
  }
  bool append = true;
  FileStatus st = fileio::Stat(name);
  if (st.kind == FileKind::Regular) {
    // Permission bits decide, also for a user whom the system lets write
    // anything: a read-only file is not asked about and cannot be opened.
    if (fileio::LacksOwnerWrite(st.mode)) {
      ErrorBox(p, "Can't open file");
      return;
    }
    int choice = AskAppendOrOverwrite(p);
    if (choice != 0 && choice != 1) return;
    append = choice == 0;
  }
  int fd = printer::OpenDumpFile(name, append);
  if (fd < 0) {
    ErrorBox(p, "Can't open file");
    return;
  }
  const Screen& s = p.screen;
  for (int row = 1; row <= s.geo.viewRows; ++row)
    if (DumpRow(p, fd, s.CellAddress(row, s.viewLeft), s.viewWidth) < 0) break;
  fileio::Close(fd);
}

}  // namespace zarn
