/*
 * Shows an ELF header as fixed lines above a list of places to go to, and returns the chosen
 * place, or NoPlace on Esc. The list holds the entry point, then the segments, then the sections,
 * and ElfHeaderWindow turns the selected row back into one of these by its index alone, so the
 * building order and the index arithmetic must agree.
 */
#include "exeheader/elf_window.h"

#include <algorithm>
#include <string>
#include <vector>

#include "console/text_util.h"
#include "console/window.h"
#include "exeheader/image/elf_names.h"
#include "exeheader/image_place.h"
#include "exeheader/list_window.h"
#include "program/program.h"

namespace zarn {

namespace {

// Name column of the list: segment types and section names.
constexpr size_t NameWidth = 18;

std::string ClassText(const ElfHeader& h) {
  std::string c = h.bits ? "ELF" + std::to_string(h.bits) : "unknown";
  return c + (h.bigEndian ? ", big-endian" : ", little-endian");
}

// The column widths have to match the heading built in FixedLines: each value's digits plus two
// spaces make up its padding there, such as 8 + 2 = 10 for the offset.
std::string Row(const std::string& name, const std::string& flags, uint64_t offset, uint64_t address,
                int addressDigits, uint64_t size) {
  return " " + Padded(name, NameWidth) + Padded(flags, 5) + Hex(offset, 8) + "  " + Hex(address, addressDigits) +
         "  " + Hex(size, 8);
}

std::vector<std::string> FixedLines(const ElfHeader& h, int digits) {
  std::vector<std::string> lines = {
      "Class            " + ClassText(h),
      "Type             " + Named(ElfTypeName(h.type), h.type, 4),
      "Machine          " + Named(ElfMachineName(h.machine), h.machine, 4),
      "Entry point      " + Hex(h.entry, digits),
      "Program headers  " + std::to_string(h.programHeaderCount) + " at " + Hex(h.programHeaderOffset, 8),
      "Section headers  " + std::to_string(h.sectionHeaderCount) + " at " + Hex(h.sectionHeaderOffset, 8),
  };
  for (const std::string& problem : h.problems.list) lines.push_back("! " + problem);
  lines.push_back(" " + Padded("Segment/Section", NameWidth) + Padded("Flag", 5) + Padded("Offset", 10) +
                  Padded("Address", static_cast<size_t>(digits) + 2) + "Size");
  return lines;
}

}  // namespace

uint32_t ElfHeaderWindow(Program& p) {
  const ElfHeader& h = p.image.exe.elf;
  // A header of unknown class also gets 16 digits.
  const int digits = h.bits == 32 ? 8 : 16;
  std::vector<std::string> items = {">Entry point      " + Hex(h.entry, digits)};
  for (const ElfSegment& s : h.segments) {
    const char* name = ElfSegmentTypeName(s.type);
    items.push_back(Row(name ? name : Hex(s.type, 8), ElfSegmentFlagLetters(s.flags), s.offset, s.address, digits,
                        s.fileSize));
  }
  // Row 0 is the entry point, so with three segments rows 1 to 3 are segments and firstSection is
  // 4, the row of sections[0].
  const size_t firstSection = items.size();
  // An unnamed section shows its index in parentheses. The index comes from the element's address,
  // so s must stay a reference, not a copy.
  for (const ElfSection& s : h.sections)
    items.push_back(Row(s.name.empty() ? "(" + std::to_string(&s - h.sections.data()) + ")" : s.name,
                        ElfSectionFlagLetters(s.flags), s.offset, s.address, digits, s.size));

  static const LabelSet Labels("Info                    Entry", 0x11);
  ListWindow window(p, "ELF header", FixedLines(h, digits), std::move(items), Labels, "[ELF header]");
  for (;;) {
    const KeyCode key = window.Run();
    uint32_t place = NoPlace;
    if (key == KeyEsc) return NoPlace;
    // F5 goes to the entry point from any row, Enter only from row 0.
    if (key == KeyF(5) || (key == KeyEnter && window.current() == 0)) {
      place = EntryPlace(p, h.entry);
    } else if (key == KeyEnter) {
      const size_t i = static_cast<size_t>(window.current());
      if (i < firstSection) {
        const ElfSegment& s = h.segments[i - 1];
        place = PlaceInFile(p, s.offset, s.fileSize, NotInFileMessage);
      } else {
        const ElfSection& s = h.sections[i - firstSection];
        // A section without bytes in the file is passed with size 0, whatever size its header
        // states.
        place = PlaceInFile(p, s.offset, s.HasFileBytes() ? s.size : 0, NotInFileMessage);
      }
    } else {
      Beep(p);
    }
    // Without a place, as after an unknown key, the window runs again.
    if (place != NoPlace) return place;
  }
}

}  // namespace zarn
