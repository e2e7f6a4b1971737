/*
 * Links file offsets with symbol names by way of image addresses: the map turns an offset into an
 * address, and the symbol table is searched by that address. The three public functions get the
 * table from Symbols, so a null result there covers a file without a map and one without symbols
 * alike. The pick list goes the other way, from a name to its address and then to a file offset.
 */
#include "exeheader/symbol_view.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "codeview/disasm/disasm.h"
#include "console/window.h"
#include "exeheader/image_load.h"
#include "exeheader/image_place.h"
#include "exeheader/list_window.h"
#include "program/program.h"

namespace zarn {

namespace {

// The symbols when the file has an image whose map gives addresses, else null.
const SymbolTable* Symbols(Program& p) {
  if (!p.image.HasMap()) return nullptr;
  const SymbolTable& t = ImageSymbols(p);
  // An empty table counts as none, so the pick list has at least one row to select.
  return t.empty() ? nullptr : &t;
}

std::optional<uint64_t> AddressOf(const Program& p, uint32_t offset) { return p.image.exe.map.ToAddress(offset); }

}  // namespace

void AddTargetName(Program& p, uint32_t from, uint32_t target, DisasmLine& line) {
  const SymbolTable* t = Symbols(p);
  if (!t) return;
  const std::optional<uint64_t> to = AddressOf(p, target), at = AddressOf(p, from);
  if (!to) return;
  const std::optional<SymbolTable::Hit> hit = t->Containing(*to);
  if (!hit) return;
  // A branch to the very start of its own symbol is still named, as in a recursive call; one to a
  // later byte of it is not. When `from` has no address, the name is written.
  if (at && hit->offset != 0) {
    const std::optional<SymbolTable::Hit> own = t->Containing(*at);
    if (own && own->symbol == hit->symbol) return;  // a jump inside the function
  }
  std::string text = " <" + t->Describe(*to) + ">";
  // The label mark ("---------- (A)") becomes " (A)" after the name.
  char* mark = line.text + DisasmLabelColumn;
  // The mark is 14 characters with its letter at index 12. It is zeroed so that the search for the
  // end below stops at the operand.
  if (mark[0] == '-') {
    text += std::string(" (") + mark[12] + ")";
    std::memset(mark, 0, 14);
  }
  int end = DisasmOperandColumn;
  while (end < DisasmLineSize - 1 && line.text[end] != '\0') ++end;
  // The last byte of the line is left alone, and a name too long for the room is cut. No
  // terminator is copied, so the bytes behind the text must already be zero.
  const size_t room = static_cast<size_t>(DisasmLineSize - 1 - end);
  std::memcpy(line.text + end, text.data(), std::min(room, text.size()));
}

std::string SymbolStartingAt(Program& p, uint32_t offset) {
  const SymbolTable* t = Symbols(p);
  if (!t) return "";
  const std::optional<uint64_t> at = AddressOf(p, offset);
  const Symbol* s = at ? t->At(*at) : nullptr;
  // Only an exact start counts, and data objects give an empty name.
  return s && s->kind != SymbolKind::Object ? std::string(t->Name(*s)) : "";
}

uint32_t SymbolPickList(Program& p) {
  const SymbolTable* t = Symbols(p);
  if (!t) {
    ErrorBox(p, NoSymbolsMessage);
    return NoPlace;
  }
  const int digits = p.image.exe.format == ImageFormat::Elf && p.image.exe.elf.bits == 32 ? 8
                     : p.image.exe.format == ImageFormat::Pe && !p.image.exe.pe.plus    ? 8
                                                                                         : 16;
  // Runs for the rows being drawn, so a large table is not formatted in advance.
  auto row = [t, digits](size_t i) {
    const Symbol& s = t->ByName(i);
    std::string name(t->Name(s));
    if (name.size() > 50) name.resize(50);
    // One more than the longest name kept, so a space precedes the address. With 16 digits the row
    // takes 68 of the 70 columns.
    name.resize(51, ' ');
    return " " + name + Hex(s.address, digits);
  };
  static const LabelSet Labels("Info", 0x1);
  ListWindow window(p, "Symbols", {}, t->size(), row, Labels, "[Symbols]");
  std::string typed;
  for (;;) {
    window.SetNote(typed.empty() ? "" : " " + typed + " ");
    const KeyCode key = window.Run();
    if (key == KeyEsc) return NoPlace;
    if (key == KeyEnter) {
      const Symbol& s = t->ByName(static_cast<size_t>(window.current()));
      const std::optional<uint64_t> offset = p.image.exe.map.ToOffset(s.address);
      const uint32_t place = PlaceInFile(p, offset.value_or(~0ull), 1, NotInFileMessage);
      if (place != NoPlace) return place;
      continue;
    }
    // `typed` changes only once a symbol matches: if "ma" matches and "max" does not, the x beeps
    // and "ma" stays.
    std::string next = typed;
    if (key == KeyBackspace) {
      if (next.empty()) {
        Beep(p);
        continue;
      }
      next.pop_back();
    } else if (key >= 0x21 && key < 0x7F) {
      next += static_cast<char>(key);
    } else {
      Beep(p);
      continue;
    }
    const auto [first, last] = t->WithPrefix(next);
    if (first == last) {
      Beep(p);
      continue;
    }
    typed = next;
    window.Select(static_cast<int>(first));
  }
}

}  // namespace zarn
