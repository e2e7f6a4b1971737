// The crypt editor window, the program file's Store and Load, and the crypt
// run as the editors call it (with its messages).
#include <cstdio>
#include <string>
#include <vector>

#include "assembler/assemble.h"
#include "assembler/encoder/assembler.h"
#include "console/help.h"
#include "console/keyboard.h"
#include "console/string_edit.h"
#include "console/window.h"
#include "crypt/crypt.h"
#include "crypt/crypt_program.h"
#include "file/opened_file.h"
#include "file/whole_file.h"
#include "platform/file_io.h"
#include "program/command_table.h"
#include "program/program.h"
#include "program/status_line.h"

namespace zarn {

namespace {

constexpr int WindowRows = MaxCryptLines;
// The reference text starts at column 31 and is 10 characters long, which makes 41.
constexpr int WindowCols = 41;
// Columns inside a row.
constexpr int MarkerCol = 2, TextCol = 3, RegisterValueCol = 24;
// Columns of the two fields inside the title, which starts at the window's
// content column.
constexpr int TitleSizeCol = 4, TitleDirectionCol = 12;

const char* const RegisterNames[8] = {"AX=", "BX=", "CX=", "DX=", "SI=", "DI=", "BP=", "SP="};
// The register number behind each row of RegisterNames, in the x86 encoding order: row 1, BX=,
// shows registers[3], and row 4, SI=, shows registers[6].
constexpr int RegisterOrder[8] = {0, 3, 1, 2, 6, 7, 5, 4};
const char* const Reference[11] = {"mov  r,r/i", "xor  r,r/i", "add  r,r/i", "sub  r,r/i",
                                   "rol  r,r/i", "ror  r,r/i", "xchg r,r  ", "neg  r    ",
                                   "mul  r    ", "div  r    ", "loop nLine"};

std::vector<std::string> RowTemplates() {
  std::vector<std::string> rows;
  for (int i = 0; i < WindowRows; ++i) {
    std::string row(WindowCols, ' ');
    char number[4];
    std::snprintf(number, sizeof number, "%2d", i + 1);
    // Each replacement is as long as the part it replaces, which keeps the row at 41 characters
    // and the fixed columns below valid.
    row.replace(0, 2, number);
    row[19] = '\xB3';
    if (i < 8) row.replace(21, 3, RegisterNames[i]);
    row[29] = '\xBA';
    if (i < 11) row.replace(31, 10, Reference[i]);
    rows.push_back(row);
  }
  return rows;
}

struct CryptEditorWindow {
  Program& p;
  // Refers to the program's own crypt data, so edits take effect at once and leaving the window
  // cancels nothing.
  CryptProgram& cp;
  // Set once the window is open; Draw must not run before that.
  int top = 0, left = 0;  // screen cell of the first content row and column
  bool done = false;

  explicit CryptEditorWindow(Program& program) : p(program), cp(program.crypt) {}

  void Draw() {
    Screen& s = p.screen;
    const uint8_t dialog = s.Attr(Colour::dialog);
    // These two fields overwrite the x placeholders in the frame's title, one row above the
    // content. Four characters, "[F2:", precede the first and twelve precede the second. Both
    // words of a pair have the same length, "Forward " with a blank, so no letter of the other
    // remains.
    s.PutText(top - 1, left + TitleSizeCol, cp.unitSize == 2 ? "Word" : "Byte", 4, ' ', dialog);
    s.PutText(top - 1, left + TitleDirectionCol, cp.direction == -1 ? "Backward" : "Forward ", 8, ' ',
              dialog);
    for (int i = 0; i < WindowRows; ++i) {
      s.PutText(top + i, left + MarkerCol, i == cp.execLine ? ">" : " ", 1, ' ',
                dialog);
      const uint8_t attr = i == cp.editorLine ? s.Attr(Colour::dialogInput) : dialog;
      // Every text holds a NUL within its 16 bytes (the editor writes at most
      // 15 characters and Load refuses anything else), and PutText stops there.
      s.PutText(top + i, left + TextCol, cp.texts[i], MaxCryptTextLength, ' ', attr);
    }
    for (int i = 0; i < 8; ++i) {
      char value[8];
      // Four digits with leading zeros, so 1F shows as 001F and fills the same cells as any other
      // value.
      std::snprintf(value, sizeof value, "%04X", cp.registers[RegisterOrder[i]]);
      s.PutText(top + i, left + RegisterValueCol, value, 4, ' ', dialog);
    }
    s.SetCursor(top + cp.editorLine, left + TextCol);
  }

  // Edits line `line` through the assembler's input window until it compiles
  // (1) or the input is cancelled (0).
  int EditLine(int line) {
    // Works on a copy: the stored text changes only after a successful compile, and after an error
    // the input window reopens with the rejected text for correction.
    std::string text = cp.texts[line];
    for (;;) {
      if (!AsmInputWindow(p, text, 0)) return 0;
      const int r = CryptCompileText(cp, line, text);
      if (r == 1) {
        // The precision cuts the text so that it fits the row's buffer together with its
        // terminating zero.
        std::snprintf(cp.texts[line], CryptTextSize, "%.*s", MaxCryptTextLength, text.c_str());
        return 1;
      }
      ErrorBox(p, AsmErrorMessage(r));
    }
  }

  void Enter() {
    const int line = cp.editorLine;
    // Decided before editorLine moves on. The line behind the last one is the new one, and
    // lineCount grows only after it has compiled, so a cancelled input adds nothing.
    const bool newLine = line == cp.lineCount;
    if (EditLine(line) != 1) return;
    ++cp.editorLine;
    if (newLine) {
      ++cp.lineCount;
      // Opens the next new line at once, while the program has room for one.
      if (cp.lineCount < MaxCryptLines) PushKey(p, KeyEnter);
    }
  }

  void Insert() {
    if (!CryptInsertLine(cp)) return;
    // The empty line is made first because EditLine compiles into its place; cancelling takes it
    // out again.
    if (EditLine(cp.editorLine) != 1) CryptDeleteLine(cp);
  }

  void Store() {
    std::string name = cp.fileName;
    if (!PromptName(p, " Filename for store crypt program ", name)) return;
    // Kept before the file is touched, so that the next prompt offers this name even if storing
    // fails.
    cp.fileName = name;
    if (CheckWholeFileTarget(p, name, false, "Can't create file") == WholeFileTarget::None) return;
    ShowProcessing(p);
    // Changes the program, so it must come before the encoding or the file would lack the closing
    // entry.
    CryptWriteClosingEntry(cp);
    uint8_t bytes[CryptFileSize];
    EncodeCryptFile(cp, bytes);
    // Written whole or not at all: a failure leaves an older file as it was.
    fileio::WholeFileResult r = fileio::WriteWholeFile(name, bytes, CryptFileSize);
    // Closed before an error box opens, because it closes the newest window, whichever that is.
    HideProcessing(p);
    if (r == fileio::WholeFileResult::CannotCreate)
      ErrorBox(p, "Can't create file");
    else if (r == fileio::WholeFileResult::WriteFailed)
      ErrorBox(p, "Write error");
  }

  void Load() {
    std::string name = cp.fileName;
    if (!PromptName(p, " Filename for load crypt program ", name)) return;
    cp.fileName = name;
    const int fd = OpenRegularFile(name);
    if (fd < 0) {
      ErrorBox(p, "Can't open file");
      return;
    }
    uint8_t bytes[CryptFileSize];
    const long got = fileio::ReadFull(fd, bytes, CryptFileSize);
    fileio::Close(fd);
    // A failed read gives a negative count, which has to be caught before the cast makes it a huge
    // size.
    if (got < 0 || !DecodeCryptFile(bytes, static_cast<size_t>(got), cp)) {
      ErrorBox(p, "Invalid data in crypt-file");
      // A refused file ends in the same clearing as F4, whereas a file that cannot be opened
      // returns earlier and leaves the program as it was.
      CryptClear(cp);
    }
  }

  // Defined below the command table, which in turn needs this type complete for its functions.
  void Key(KeyCode key);
};

// The crypt editor's keys and their labels.
using CryptCommand = Command<void (*)(CryptEditorWindow& e, KeyCode key)>;
// FindCommand searches this table and the key bar takes its labels from it, so a key and its label
// are changed in one place. Entries with no label, such as Esc and Enter, work without appearing
// on the bar.
constexpr CryptCommand CryptCommands[] = {
    {KeyF(1), [](CryptEditorWindow& e, KeyCode) { ShowInfo(e.p); }, {"Info"}},
    {KeyF(2), [](CryptEditorWindow& e, KeyCode) { e.cp.unitSize = e.cp.unitSize == 1 ? 2 : 1; }, {"Size"}},
    {KeyF(3), [](CryptEditorWindow& e, KeyCode) { e.cp.direction = e.cp.direction == -1 ? 1 : -1; }, {"Direct"}},
    {KeyF(4), [](CryptEditorWindow& e, KeyCode) { CryptClear(e.cp); }, {"Clear"}},
    {KeyF(5), [](CryptEditorWindow& e, KeyCode) { CryptClearRegisters(e.cp); }, {"ClrReg"}},
    {KeyF(7), [](CryptEditorWindow& e, KeyCode) { e.done = true; }, {"Exit"}},
    {KeyEsc, [](CryptEditorWindow& e, KeyCode) { e.done = true; }},
    {KeyF(9), [](CryptEditorWindow& e, KeyCode) { e.Store(); }, {"Store"}},
    {KeyF(10), [](CryptEditorWindow& e, KeyCode) { e.Load(); }, {"Load"}},
    {KeyEnter, [](CryptEditorWindow& e, KeyCode) { e.Enter(); }},
    {'+',
     [](CryptEditorWindow& e, KeyCode) {
       // Stops on the last existing line: with 3 lines execLine goes no further than 2.
       if (e.cp.execLine + 1 < e.cp.lineCount) ++e.cp.execLine;
     }},
    {'-',
     [](CryptEditorWindow& e, KeyCode) {
       if (e.cp.execLine > 0) --e.cp.execLine;
     }},
    {KeyHome, [](CryptEditorWindow& e, KeyCode) { e.cp.editorLine = 0; }},
    {KeyEnd, [](CryptEditorWindow& e, KeyCode) { e.cp.editorLine = e.cp.lineCount; }},
    {KeyUp,
     [](CryptEditorWindow& e, KeyCode) {
       if (e.cp.editorLine > 0) --e.cp.editorLine;
     }},
    {KeyDown, [](CryptEditorWindow& e, KeyCode) { ++e.cp.editorLine; }},
    {KeyIns, [](CryptEditorWindow& e, KeyCode) { e.Insert(); }},
    {KeyDel, [](CryptEditorWindow& e, KeyCode) { CryptDeleteLine(e.cp); }},
    {KeyAltH, [](CryptEditorWindow& e, KeyCode) { ShowHelp(e.p, "[Crypt]"); }},
};

void CryptEditorWindow::Key(KeyCode key) {
  if (const CryptCommand* c = FindCommand(CryptCommands, key))
    c->run(*this, key);
  else
    Beep(p);
}

}  // namespace

int CryptEditor(Program& p) {
  CryptEditorWindow e(p);
  CryptProgram& cp = p.crypt;
  CryptNormalise(cp);
  Screen& s = p.screen;
  // Built on the first call and reused, as the row templates hold nothing that changes; Draw
  // writes the values over them.
  static const std::vector<std::string> Rows = RowTemplates();
  WindowImage img = BuildWindowImage(WindowRows, WindowCols, "[F2:xxxx/F3:xxxxxxxx]", 'L', "", 'C',
                                     Rows, 'L');
  const size_t windowsBefore = p.windows.size();
  OpenWindow(p, img, s.Attr(Colour::dialog), 0);
  // OpenWindow gives no result, so an unchanged count is the sign of refusal. Returning here also
  // skips CloseWindow, which would otherwise remove a window belonging to someone else.
  if (p.windows.size() == windowsBefore) {  // no room for another window
    Beep(p);
    return cp.lineCount;
  }
  // Steps over the margin and frame, from the window's corner to its first content cell.
  e.top = p.windows.back().top + 2;
  e.left = p.windows.back().left + 4;
  // An empty program opens the input for its first line at once, as if Enter had been pressed.
  if (cp.lineCount == 0) PushKey(p, KeyEnter);
  KeyBarBuilder bars(p, BlankSlots::Lit);
  bars.AddTable(CryptCommands);
  while (!e.done) {
    e.Draw();
    e.Key(KeyBarGetKey(p, bars.plain(), EmptyLabels()));
    // Down raises editorLine without a limit test, so the program is normalised after each key,
    // before Draw and Enter use the line as an index.
    CryptNormalise(cp);
  }
  CloseWindow(p);
  // Written here too, so that a program edited but never stored also has its closing entry.
  CryptWriteClosingEntry(cp);
  return cp.lineCount;
}

int CryptRun(Program& p, uint8_t* buffer, uint32_t position, uint32_t limit) {
  int step = 0;
  const CryptStatus status = CryptExecute(p.crypt, buffer, position, limit, step);
  if (status == CryptStatus::NoProgram) {
    // With no program the user gets the editor instead, and 0 keeps the caller's cursor in place.
    // The program entered there is not run by this call, only by the next one.
    CryptEditor(p);
    return 0;
  }
  // A status without a message passes silently; with or without one, the caller gets the step as
  // CryptExecute left it, which is 0 if it was never set.
  if (const char* message = CryptStatusMessage(status)) ErrorBox(p, message);
  return step;
}

}  // namespace zarn
