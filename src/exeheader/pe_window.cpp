/*
 * Turns the parsed PE header into text rows, shows them in a ListWindow and turns the picked row
 * back into a place in the file. The row number is the sole link between the two: row 0 is the
 * entry point, then come the sections, then the directories, with `where` running parallel to the
 * directories. A pick that gives no place leaves the window open for another try.
 */
#include "exeheader/pe_window.h"

#include <optional>
#include <string>
#include <vector>

#include "console/text_util.h"
#include "console/window.h"
#include "exeheader/image_place.h"
#include "exeheader/list_window.h"
#include "exeheader/image/pe_names.h"
#include "program/program.h"

namespace zarn {

namespace {

// Shared by the rows and their heading, so that the columns line up.
constexpr size_t NameWidth = 21;

std::string Joined(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& n : names) out += (out.empty() ? "" : ", ") + n;
  return out;
}

// A missing offset becomes eight dashes, as wide as the eight digits it replaces.
std::string Row(const std::string& name, const std::string& flags, std::optional<uint64_t> offset, uint32_t rva,
                uint64_t size) {
  return " " + Padded(name, NameWidth) + Padded(flags, 9) + (offset ? Hex(*offset, 8) : "--------") + "  " +
         Hex(rva, 8) + "  " + Hex(size, 8);
}

std::vector<std::string> FixedLines(const PeHeader& h) {
  const char* magic = h.magic == pe::MagicPe32 ? "PE32" : h.magic == pe::MagicPe32Plus ? "PE32+" : nullptr;
  std::vector<std::string> lines = {
      "Machine          " + Named(PeMachineName(h.machine), h.machine, 4),
      "Characteristics  " + Hex(h.characteristics, 4) + "  " + Joined(PeCharacteristicNames(h.characteristics)),
      "Optional header  " + Named(magic, h.magic, 4),
      "Image base       " + Hex(h.imageBase, h.plus ? 16 : 8),
      "Entry point RVA  " + Hex(h.entryRva, 8) + "  address " + Hex(h.VirtualAddress(h.entryRva), h.plus ? 16 : 8),
      "Subsystem        " + Named(PeSubsystemName(h.subsystem), h.subsystem, 4),
      "PE header at     " + Hex(h.offset, 8) + "  sections " + std::to_string(h.sectionCount),
  };
  for (const std::string& problem : h.problems.list) lines.push_back("! " + problem);
  // Added after the problems, so that the heading comes last among the fixed lines, next to the
  // list.
  lines.push_back(" " + Padded("Section/Directory", NameWidth) + Padded("Flags", 9) + "Offset    RVA       Size");
  return lines;
}

}  // namespace

uint32_t PeHeaderWindow(Program& p) {
  const PeHeader& h = p.image.exe.pe;
  const AddressMap& map = p.image.exe.map;
  std::vector<std::string> items = {">Entry point      " + Hex(h.entryRva, 8)};
  for (const PeSection& s : h.sections)
    items.push_back(Row(s.name, PeSectionFlagLetters(s.characteristics), s.rawOffset, s.virtualAddress, s.rawSize));
  // With 3 sections this is 4: rows 1 to 3 are sections, and row 6 is directory 2.
  const size_t firstDirectory = items.size();
  // Where each directory's bytes are in the file: through the map, except the
  // certificate table, whose "RVA" is a file offset.
  std::vector<std::optional<uint64_t>> where;
  for (uint32_t i = 0; i < h.directories.size(); ++i) {
    const PeDirectory& d = h.directories[i];
    std::optional<uint64_t> offset;
    // A directory with neither RVA nor size is absent: it keeps an empty offset and shows dashes.
    if (d.rva != 0 || d.size != 0)
      offset = i == pe::DirectoryCertificate ? std::optional<uint64_t>(d.rva) : map.ToOffset(h.VirtualAddress(d.rva));
    where.push_back(offset);
    items.push_back(Row(PeDirectoryName(i), "", offset, d.rva, d.size));
  }

  // Static because ListWindow keeps a reference to the labels.
  static const LabelSet Labels("Info                    Entry", 0x11);
  ListWindow window(p, "PE header", FixedLines(h), std::move(items), Labels, "[PE header]");
  for (;;) {
    const KeyCode key = window.Run();
    uint32_t place = NoPlace;
    if (key == KeyEsc) return NoPlace;
    // F5 goes to the entry point whichever row is selected.
    if (key == KeyF(5) || (key == KeyEnter && window.current() == 0)) {
      place = EntryPlace(p, h.VirtualAddress(h.entryRva));
    } else if (key == KeyEnter) {
      const size_t i = static_cast<size_t>(window.current());
      if (i < firstDirectory) {
        // Row 0 is the entry point, so section rows are one ahead of h.sections.
        const PeSection& s = h.sections[i - 1];
        place = PlaceInFile(p, s.rawOffset, s.rawSize, NotInFileMessage);
      } else {
        const std::optional<uint64_t>& offset = where[i - firstDirectory];
        // An empty offset is passed as the largest 64-bit value, which lies beyond the end of a
        // viewable file.
        place = PlaceInFile(p, offset.value_or(~0ull), h.directories[i - firstDirectory].size, NotInFileMessage);
      }
    } else {
      Beep(p);
    }
    // After a beep `place` is still NoPlace, so the loop goes on with the same row selected.
    if (place != NoPlace) return place;
  }
}

}  // namespace zarn
