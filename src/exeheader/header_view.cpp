#include "exeheader/header_view.h"

#include <string>
#include <vector>

#include "console/help.h"
#include "console/keyboard.h"
#include "console/text_util.h"
#include "console/window.h"
#include "file/edit_session.h"
#include "file/opened_file.h"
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

int HeaderEdit(Program& p, HeaderRecord& record) {
  Screen& s = p.screen;
  if (EnterWriteMode(p) == FileAccess::ReadOnly) {
    s.HideCursor(true);
    return 0;
  }
  static const LabelSet Labels("      Pages Undo  " "                              " "Update", AllLit);
  const int top = s.TopForHeight(WindowRows), left = s.LeftForWidth(WindowCols);
  const HeaderRecord before = record;
  int field = 0, digit = 0;
  int result = -1;
  while (result < 0) {
    ShowHeaderValues(p, record, before);
    s.SetCursor(top + HeaderFieldPositions[field].row, left + HeaderFieldPositions[field].col + digit);
    KeyCode key = KeyBarGetKey(p, Labels, EmptyLabels());
    switch (key) {
      case KeyTab:
      case KeyDown:
        if (field < FieldCount - 1) {
          ++field;
          digit = 0;
        }
        continue;
      case KeyShiftTab:
      case KeyUp:
        if (field > 0) {
          --field;
          digit = 0;
        }
        continue;
      case KeyLeft:
        if (digit > 0) --digit;
        continue;
      case KeyRight:
        if (digit < 3) ++digit;
        continue;
      case KeyF(2): SetPages(record, p.file.length); continue;
      case KeyF(3):
        SetShown(record, field, Shown(before, field));
        PushKey(p, KeyDown);
        continue;
      case KeyEnter:
      case KeyF(9): result = 1; continue;
      case KeyEsc: result = 0; continue;
      case KeyAltH: ShowHelp(p, "[HeaderEdit]"); continue;
      default: break;
    }
    int value = HexDigitValue(key);
    if (value < 0) {
      Beep(p);
      continue;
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
  s.HideCursor(true);
  if (result == 0) record = before;
  return result;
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
  HeaderRecord seen = record;  // the header as the user sees it, for the write

  // F6 opens the PE header that the file's own DOS header leads to.
  const bool pe = headerAt == 0 && p.image.exe.format == ImageFormat::Pe;
  const LabelSet Labels(pe ? "Info        Edit  Image Entry PE" : "Info        Edit  Image Entry", AllLit);
  Screen& s = p.screen;
  WindowImage image = BuildWindowImage(WindowRows, WindowCols, "", 'C', "", 'C', WindowLines(), 'L');
  OpenWindow(p, image, s.Attr(Colour::dialog), 0);
  ShowHeaderValues(p, record, record);
  bool picked = false, done = false;
  uint32_t place = 0;
  while (!done) {
    KeyCode key = KeyBarGetKey(p, Labels, EmptyLabels());
    switch (key) {
      case KeyF(1): ShowInfo(p); break;
      case KeyF(3):
        if (HeaderEdit(p, record) == 1) {
          // A failed or refused write leaves headerParagraphs as it was: the
          // file still holds the old header.
          if (WriteHeader(p, headerAt, record, seen) == WriteOutcome::Written && headerAt == 0) CheckExecutableHeader(p, &record);
          done = true;
        } else {
          ShowHeaderValues(p, record, record);
        }
        break;
      case KeyF(4):
        place = headerAt + static_cast<uint16_t>(record.Field(hdr::Paragraphs) * 16);
        picked = done = true;
        break;
      case KeyF(5):
        place = headerAt + EntryOffset(record);
        picked = done = true;
        break;
      case KeyF(6):
        if (!pe) {
          Beep(p);
        } else if (uint32_t at = PeHeaderWindow(p); at != NoPlace) {
          CloseWindow(p);
          return at;
        }
        break;
      case KeyEsc: done = true; break;
      case KeyAltH: ShowHelp(p, "[Header]"); break;
      default: Beep(p); break;
    }
  }
  CloseWindow(p);
  if (!picked) return NoPlace;
  // A real-mode address: keep the low 20 bits, and stay inside the file.
  place &= 0xFFFFF;
  if (place >= p.file.length) place = p.file.lastOffset;
  p.pos.current = place;
  return place;
}

}  // namespace zarn
