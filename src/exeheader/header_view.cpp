#include "exeheader/header_view.h"

#include <string>
#include <vector>

#include "console/help.h"
#include "console/keyboard.h"
#include "console/text_util.h"
#include "console/window.h"
#include "file/edit_session.h"
#include "file/opened_file.h"
#include "program/command_table.h"
#include "program/program.h"
#include "program/status_line.h"
#include "util/hex_digits.h"
#include "console/text_util.h"
#include "exeheader/elf_window.h"
#include "exeheader/image_place.h"
#include "exeheader/pe_window.h"

namespace zarn {

namespace {

constexpr int WindowRows = 13;
// One column wider than the longest label and its blank, plus 4 digits.
constexpr int WindowCols = 29;
constexpr int FieldCount = 14;
constexpr int EntryRow = 12;
constexpr int EntryCol = 21;

// Where each field is drawn, in the order HeaderEdit visits them: on the two
// pair lines the right-hand value comes first.
struct FieldPlace {
  int offset;
  int row;
  int col;
};
constexpr FieldPlace HeaderFieldPositions[FieldCount] = {
    {hdr::Signature, 0, 25},   {hdr::LastPageBytes, 1, 25}, {hdr::Pages, 2, 25},
    {hdr::Relocations, 3, 25}, {hdr::Paragraphs, 4, 25},    {hdr::MinMemory, 5, 25},
    {hdr::MaxMemory, 6, 25},   {hdr::SP, 7, 25},            {hdr::SS, 7, 20},
    {hdr::Checksum, 8, 25},    {hdr::IP, 9, 25},            {hdr::CS, 9, 20},
    {hdr::RelocTable, 10, 25}, {hdr::Overlay, 11, 25},
};

std::vector<std::string> WindowLines() {
  static const char* const Labels[WindowRows] = {
      "Signature",      "Bytes on last page", "Pages in file",
      "Relocations",    "Paragraphs in header", "Minimum memory",
      "Maximum memory", "SS:SP",              "Checksum",
      "CS:IP",          "Relocation table address", "Overlay number",
      ">Entry point"};
  std::vector<std::string> lines;
  for (const char* label : Labels) {
    std::string line(label);
    line.resize(WindowCols, ' ');
    lines.push_back(line);
  }
  lines[7][24] = ':';
  lines[9][24] = ':';
  return lines;
}

// The value as the window shows it: the signature's two bytes in file order,
// every other field as its 16-bit value.
uint16_t Shown(const HeaderRecord& r, int field) {
  int at = HeaderFieldPositions[field].offset;
  if (at == hdr::Signature) return static_cast<uint16_t>((r.bytes[0] << 8) | r.bytes[1]);
  return r.Field(at);
}

void SetShown(HeaderRecord& r, int field, uint16_t v) {
  int at = HeaderFieldPositions[field].offset;
  if (at == hdr::Signature) {
    r.bytes[0] = static_cast<uint8_t>(v >> 8);
    r.bytes[1] = static_cast<uint8_t>(v);
  } else {
    r.SetField(at, v);
  }
}

void HexText(char* out, uint32_t v, int digits) {
  for (int i = 0; i < digits; ++i) out[i] = HexDigits[(v >> (4 * (digits - 1 - i))) & 15];
}

// The size fields that describe a file of `length` bytes.
void SetPages(HeaderRecord& r, uint32_t length) {
  uint32_t rest = length % 512;
  r.SetField(hdr::LastPageBytes, static_cast<uint16_t>(rest));
  r.SetField(hdr::Pages, static_cast<uint16_t>((length / 512) + (rest != 0 ? 1 : 0)));
}

}  // namespace

void ShowHeaderValues(Program& p, const HeaderRecord& record, const HeaderRecord& before) {
  Screen& s = p.screen;
  const int top = s.TopForHeight(WindowRows), left = s.LeftForWidth(WindowCols);
  const uint8_t normal = s.Attr(Colour::dialog), bright = s.Attr(Colour::dialogBright);
  char text[8];
  for (int f = 0; f < FieldCount; ++f) {
    const FieldPlace& place = HeaderFieldPositions[f];
    uint16_t v = Shown(record, f);
    HexText(text, v, 4);
    s.PutField(top + place.row, left + place.col, text, 4, v == Shown(before, f) ? normal : bright);
  }
  uint32_t entry = EntryOffset(record);
  HexText(text, entry, 8);
  s.PutField(top + EntryRow, left + EntryCol, text, 8, entry == EntryOffset(before) ? normal : bright);
}

namespace {

// The header editor: a cursor on one digit of one field.
struct HeaderEditor {
  Program& p;
  HeaderRecord& record;
  const HeaderRecord before;
  int field = 0, digit = 0;
  int result = -1;  // 1: write, 0: leave unchanged

  void ToField(int f) {
    if (f < 0 || f >= FieldCount) return;
    field = f;
    digit = 0;
  }

  // A hexadecimal digit typed over the cursor's digit; anything else beeps.
  void Type(KeyCode key) {
    const int value = HexDigitValue(key);
    if (value < 0) {
      Beep(p);
      return;
    }
    const int shift = 4 * (3 - digit);
    uint16_t shown = Shown(record, field);
    shown = static_cast<uint16_t>((shown & ~(0xF << shift)) | (value << shift));
    SetShown(record, field, shown);
    if (digit < 3)
      ++digit;
    else
      PushKey(p, KeyDown);
  }
};

using HeaderEditCommand = Command<void (*)(HeaderEditor& e, KeyCode key)>;
constexpr HeaderEditCommand HeaderEditCommands[] = {
    {KeyTab, [](HeaderEditor& e, KeyCode) { e.ToField(e.field + 1); }},
    {KeyDown, [](HeaderEditor& e, KeyCode) { e.ToField(e.field + 1); }},
    {KeyShiftTab, [](HeaderEditor& e, KeyCode) { e.ToField(e.field - 1); }},
    {KeyUp, [](HeaderEditor& e, KeyCode) { e.ToField(e.field - 1); }},
    {KeyLeft,
     [](HeaderEditor& e, KeyCode) {
       if (e.digit > 0) --e.digit;
     }},
    {KeyRight,
     [](HeaderEditor& e, KeyCode) {
       if (e.digit < 3) ++e.digit;
     }},
    {KeyF(2), [](HeaderEditor& e, KeyCode) { SetPages(e.record, e.p.file.length); }, {"Pages"}},
    {KeyF(3),
     [](HeaderEditor& e, KeyCode) {
       SetShown(e.record, e.field, Shown(e.before, e.field));
       PushKey(e.p, KeyDown);
     },
     {"Undo"}},
    {KeyEnter, [](HeaderEditor& e, KeyCode) { e.result = 1; }},
    {KeyF(9), [](HeaderEditor& e, KeyCode) { e.result = 1; }, {"Update"}},
    {KeyEsc, [](HeaderEditor& e, KeyCode) { e.result = 0; }},
    {KeyAltH, [](HeaderEditor& e, KeyCode) { ShowHelp(e.p, "[HeaderEdit]"); }},
};

// The header window: the DOS header at `headerAt`, as read and as edited.
struct HeaderWindow {
  Program& p;
  uint32_t headerAt;
  HeaderRecord record, seen;
  bool pe;
  bool picked = false, done = false;
  uint32_t place = 0;
  uint32_t peAt = NoPlace;  // where the PE header window went, if it went somewhere
};

using HeaderCommand = Command<void (*)(HeaderWindow& w, KeyCode key)>;
constexpr HeaderCommand HeaderCommands[] = {
    {KeyF(1), [](HeaderWindow& w, KeyCode) { ShowInfo(w.p); }, {"Info"}},
    {KeyF(3),
     [](HeaderWindow& w, KeyCode) {
       if (HeaderEdit(w.p, w.record) == 1) {
         // A failed or refused write leaves headerParagraphs as it was: the
         // file still holds the old header.
         if (WriteHeader(w.p, w.headerAt, w.record, w.seen) == WriteOutcome::Written && w.headerAt == 0)
           CheckExecutableHeader(w.p, &w.record);
         w.done = true;
       } else {
         ShowHeaderValues(w.p, w.record, w.record);
       }
     },
     {"Edit"}},
    {KeyF(4),
     [](HeaderWindow& w, KeyCode) {
       w.place = w.headerAt + static_cast<uint16_t>(w.record.Field(hdr::Paragraphs) * 16);
       w.picked = w.done = true;
     },
     {"Image"}},
    {KeyF(5),
     [](HeaderWindow& w, KeyCode) {
       w.place = w.headerAt + EntryOffset(w.record);
       w.picked = w.done = true;
     },
     {"Entry"}},
    // Its label shows only where the DOS header leads to a PE header.
    {KeyF(6),
     [](HeaderWindow& w, KeyCode) {
       if (!w.pe) {
         Beep(w.p);
       } else if (uint32_t at = PeHeaderWindow(w.p); at != NoPlace) {
         w.peAt = at;
         w.done = true;
       }
     }},
    {KeyEsc, [](HeaderWindow& w, KeyCode) { w.done = true; }},
    {KeyAltH, [](HeaderWindow& w, KeyCode) { ShowHelp(w.p, "[Header]"); }},
};

}  // namespace

int HeaderEdit(Program& p, HeaderRecord& record) {
  Screen& s = p.screen;
  if (EnterWriteMode(p) == FileAccess::ReadOnly) {
    s.HideCursor(true);
    return 0;
  }
  KeyBarBuilder bars(p, BlankSlots::Lit);
  bars.AddTable(HeaderEditCommands);
  const int top = s.TopForHeight(WindowRows), left = s.LeftForWidth(WindowCols);
  HeaderEditor e{p, record, record};
  while (e.result < 0) {
    ShowHeaderValues(p, record, e.before);
    s.SetCursor(top + HeaderFieldPositions[e.field].row, left + HeaderFieldPositions[e.field].col + e.digit);
    const KeyCode key = KeyBarGetKey(p, bars.plain(), EmptyLabels());
    if (const HeaderEditCommand* c = FindCommand(HeaderEditCommands, key))
      c->run(e, key);
    else
      e.Type(key);
  }
  s.HideCursor(true);
  if (e.result == 0) record = e.before;
  return e.result;
}

uint32_t HeaderView(Program& p, uint32_t offset) {
  // An executable embedded in the file when the cursor stands on its
  // signature; otherwise the file's own header.
  uint32_t headerAt = 0;
  if (static_cast<uint64_t>(offset) + 2 <= p.file.length) {
    const uint8_t* b = BufferPointer(p, offset);
    if ((b[0] == 'M' && b[1] == 'Z') || (b[0] == 'Z' && b[1] == 'M')) headerAt = offset;
  }
  // A file of another format shows its own header.
  if (headerAt == 0 && p.image.exe.format == ImageFormat::Elf) return ElfHeaderWindow(p);
  if (static_cast<uint64_t>(headerAt) + HeaderSize > p.file.length) {
    ErrorBox(p, "Found end of file");
    return NoPlace;
  }
  HeaderRecord record;
  if (!ReadHeader(p, headerAt, record)) return NoPlace;

  // F6 opens the PE header that the file's own DOS header leads to.
  const bool pe = headerAt == 0 && p.image.exe.format == ImageFormat::Pe;
  // The header as the user sees it is kept for the write.
  HeaderWindow w{p, headerAt, record, record, pe};
  KeyBarBuilder bars(p, BlankSlots::Lit);
  bars.AddTable(HeaderCommands);
  if (pe) bars.Add(KeyF(6), {"PE"});
  Screen& s = p.screen;
  WindowImage image = BuildWindowImage(WindowRows, WindowCols, "", 'C', "", 'C', WindowLines(), 'L');
  OpenWindow(p, image, s.Attr(Colour::dialog), 0);
  ShowHeaderValues(p, w.record, w.record);
  while (!w.done) {
    const KeyCode key = KeyBarGetKey(p, bars.plain(), EmptyLabels());
    if (const HeaderCommand* c = FindCommand(HeaderCommands, key))
      c->run(w, key);
    else
      Beep(p);
  }
  CloseWindow(p);
  if (w.peAt != NoPlace) return w.peAt;
  if (!w.picked) return NoPlace;
  // A real-mode address: keep the low 20 bits, and stay inside the file.
  uint32_t place = w.place & 0xFFFFF;
  if (place >= p.file.length) place = p.file.lastOffset;
  p.pos.current = place;
  return place;
}

}  // namespace zarn
