// Writing the view rows of the screen to a file or the printer (Alt-P).
#pragma once

#include <string>

#include "platform/console.h"

namespace zarn {

struct Program;

// The default dump target; the name (any letter case) sends the text to the
// system's print command.
inline constexpr char PrinterName[] = "PRN";
bool IsPrinterName(const std::string& name);

// The text of one row: the character of each cell, those below 0x20 as
// spaces, then a line feed; appended to `out`.
void FormatDumpRow(const Cell* cells, int count, std::string& out);
// Writes one row to an open file: false after "Write error".
bool DumpRow(Program& p, int fd, const Cell* cells, int count);

// Asks for the name (kept for the next dump), asks whether to append to or
// overwrite an existing file, and writes rows 1 .. viewRows from column
// viewLeft, viewWidth characters each.
void DumpScreen(Program& p);

}  // namespace zarn
