#include "session/screen_dump.h"

#include <vector>

#include "console/keyboard.h"
#include "console/string_edit.h"
#include "console/window.h"
#include "file/whole_file.h"
#include "platform/file_io.h"
#include "platform/print_command.h"
#include "program/program.h"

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

bool DumpRow(Program& p, int fd, const Cell* cells, int count) {
  std::string line;
  line.reserve(static_cast<size_t>(count) + 1);
  FormatDumpRow(cells, count, line);
  if (fileio::WriteFull(fd, line.data(), line.size()) != static_cast<long>(line.size())) {
    ErrorBox(p, "Write error");
    return false;
  }
  return true;
}

namespace {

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
  if (!PromptName(p, " Filename for save screen ", p.dumpFileName)) return;
  const std::string& name = p.dumpFileName;
  if (IsPrinterName(name)) {
    DumpToPrinter(p);
    return;
  }
  WholeFileTarget target = CheckWholeFileTarget(p, name, true, "Can't open file");
  if (target == WholeFileTarget::None) return;
  const Screen& s = p.screen;
  std::string text;
  for (int row = 1; row <= s.geo.viewRows; ++row) FormatDumpRow(s.CellAddress(row, s.viewLeft), s.viewWidth, text);
  if (target == WholeFileTarget::Append) {
    // An append that does not finish is cut back to the file's old end.
    fileio::OutputFile out;
    if (!out.Open(name, true)) {
      ErrorBox(p, "Can't open file");
      return;
    }
    if (fileio::WriteFull(out.fd(), text.data(), text.size()) != static_cast<long>(text.size()) ||
        !fileio::Sync(out.fd())) {
      out.Abandon();
      ErrorBox(p, "Write error");
    } else if (!out.Commit()) {
      ErrorBox(p, "Write error");
    }
    return;
  }
  // A new or overwritten file holds the whole dump or, after a failure,
  // what it held before.
  switch (fileio::WriteWholeFile(name, text.data(), text.size())) {
    case fileio::WholeFileResult::Written: break;
    case fileio::WholeFileResult::CannotCreate: ErrorBox(p, "Can't open file"); break;
    case fileio::WholeFileResult::WriteFailed: ErrorBox(p, "Write error"); break;
  }
}

}  // namespace zarn
