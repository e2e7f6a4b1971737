/*
 * Collects the function and object symbols of an ELF image and gives names to its x86 PLT entries.
 * The work is a chain whose order matters: reading a symbol section fills the table and also
 * records every entry's name offset, relocations use those offsets to pair GOT slots with names,
 * and the PLT pass searches the sorted slots for the one each entry jumps through. One reader
 * object holds this state for a single run, together with byte budgets that all the sections draw
 * on.
 */
#include "exeheader/image/elf_symbols.h"

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "exeheader/image/byte_order.h"
#include "exeheader/image/elf_plt.h"
#include "exeheader/image/string_reader.h"

namespace zarn {

namespace {

constexpr uint8_t TypeObject = 1, TypeFunction = 2, TypeIndirectFunction = 10;
constexpr uint8_t BindGlobal = 1, BindWeak = 2, BindUnique = 10;
// Symbols with these section numbers belong to no ordinary section, so they are left out of the
// table.
constexpr uint16_t FirstReservedIndex = 0xFF00;  // ABS, COMMON and the extended index
constexpr uint32_t RelocGlobalData = 6, RelocJumpSlot = 7;  // the same numbers on i386 and x86-64
constexpr size_t ChunkSize = 1u << 20;

// A GOT slot's address paired with the name of the symbol whose address the dynamic linker puts
// there.
struct GotName {
  uint64_t slot;
  std::string name;
};

class ElfSymbolReader {
 public:
  ElfSymbolReader(ImageReader& image, const ElfHeader& h, SymbolTable& table)
      : image_(image), h_(h), table_(table), wide_(h.bits == 64), big_(h.bigEndian) {}

  // Symbol sections have to be read before relocations, which look up names by symbol index. Full
  // symbol tables go before dynamic ones, so they have first call on the shared budgets.
  void Run() {
    for (uint32_t type : {elf::SectionSymtab, elf::SectionDynsym})
      for (size_t i = 0; i < h_.sections.size(); ++i)
        if (h_.sections[i].type == type) ReadSymbols(i);
    // Only in linked images is a relocation's offset a virtual address that can be compared with
    // the slot a PLT entry uses; in a relocatable object it is an offset into a section.
    if (h_.type != elf::TypeExecutable && h_.type != elf::TypeShared) return;
    // The relocation numbers and the jump decoding used from here on are those of x86.
    if (h_.machine != elf::MachineX86_64 && h_.machine != elf::MachineI386) return;
    for (size_t i = 0; i < h_.sections.size(); ++i)
      if (h_.sections[i].type == elf::SectionRel || h_.sections[i].type == elf::SectionRela) ReadRelocations(i);
    if (got_.empty()) return;
    // NamePlt does a binary search by slot, so this sort has to come before it.
    std::sort(got_.begin(), got_.end(), [](const GotName& a, const GotName& b) { return a.slot < b.slot; });
    for (const ElfSection& s : h_.sections)
      if (s.name == ".plt" || s.name == ".plt.sec" || s.name == ".plt.got" || s.name == ".plt.bnd") NamePlt(s);
  }

 private:
  // Calls `each` with the first `recordSize` bytes of every entry of a table
  // section, reading large chunks; the entry budget bounds the whole run.
  template <typename Each>
  void Walk(const ElfSection& s, size_t recordSize, const char* tooSmall, const char* pastEnd, Each each) {
    if (!s.HasFileBytes() || s.size == 0) return;
    // A stated entry size of 0 is taken as tightly packed records. A larger one is kept as the
    // distance between entries, and a smaller one is refused because a record would overlap the
    // next.
    const uint64_t stride = s.entrySize ? s.entrySize : recordSize;
    if (stride < recordSize) {
      table_.problems.Add(tooSmall);
      return;
    }
    uint64_t size = s.size;
    if (!image_.Holds(s.offset, s.size)) {
      table_.problems.Add(pastEnd);
      // A table that runs off the file keeps the entries that fit: with a length of 1000, an
      // offset of 900, a size of 240 and a stride of 24, 100 bytes remain and 4 entries are read.
      size = s.offset < image_.Length() ? image_.Length() - s.offset : 0;
    }
    uint64_t count = size / stride;
    // The budget counts record bytes, not padding. A full budget of 16 MiB allows 699050 records
    // of 24 bytes, and what one section uses is gone for the sections after it.
    if (count > budget_ / recordSize) {
      table_.problems.Add("Symbol tables over the limit");
      count = budget_ / recordSize;
    }
    budget_ -= count * recordSize;
    std::vector<uint8_t> chunk;
    // At least one entry is taken per round, since a stride above ChunkSize would otherwise give 0
    // and the loop would never advance. A stride of 24 gives 43690 entries.
    const uint64_t perChunk = std::max<uint64_t>(1, ChunkSize / stride);
    for (uint64_t done = 0; done < count;) {
      const uint64_t n = std::min(perChunk, count - done);
      const uint64_t at = s.offset + done * stride;
      if (stride == recordSize) {
        chunk = image_.ReadRange(at, static_cast<size_t>(n * stride));
      } else {  // padded entries: only the records are read
        chunk.resize(static_cast<size_t>(n * recordSize));
        for (uint64_t k = 0; k < n; ++k)
          if (!image_.ReadExact(at + k * stride, chunk.data() + k * recordSize, recordSize)) chunk.resize(k * recordSize);
      }
      if (chunk.size() < n * recordSize) {
        table_.problems.Add("File read error");
        return;
      }
      for (uint64_t k = 0; k < n; ++k) each(chunk.data() + k * recordSize);
      done += n;
    }
  }

  // The string table a symbol or relocation section links to, or null.
  const ElfSection* Strings(const ElfSection& s) const {
    // Link 0 names the null section, so it counts as no link; an index beyond the sections that
    // could be read is refused too.
    if (s.link == 0 || s.link >= h_.sections.size() || h_.sections[s.link].type != elf::SectionStrtab) return nullptr;
    return &h_.sections[s.link];
  }

  void ReadSymbols(size_t index) {
    const ElfSection& s = h_.sections[index];
    const ElfSection* strings = Strings(s);
    if (!strings) {
      table_.problems.Add("Symbol string table missing");
      return;
    }
    if (!image_.Holds(strings->offset, strings->size))
      table_.problems.Add("Symbol string table past the end of the file");
    StringReader names(image_, strings->offset, strings->size, stringBudget_);
    // The entry is created only once a string table was found, so ReadRelocations can tell an
    // unread symbol section by its absence. Map references stay valid when other sections are
    // added later.
    std::vector<uint32_t>& offsets = nameOffsets_[index];
    bool full = false;
    Walk(s, wide_ ? 24 : 16, "Symbol entry size too small", "Symbol table past the end of the file",
         [&](const uint8_t* p) {
           // The fields are read in file order, which differs by class: 32-bit entries have value
           // and size before the info byte, 64-bit ones have them after the section index.
           FieldCursor c(p, big_, wide_);
           uint32_t name = c.U32();
           uint64_t value = 0, size = 0;
           if (!wide_) {
             value = c.U32();
             size = c.U32();
           }
           const uint8_t info = c.U8();
           c.U8();  // visibility
           const uint16_t section = c.U16();
           if (wide_) {
             value = c.U64();
             size = c.U64();
           }
           // This comes before any filtering, because relocations refer to symbols by index.
           // Skipping an entry here would shift the names of all that follow.
           offsets.push_back(name);
           // The type is in the low four bits and the binding in the high four: 0x12 is a global
           // function.
           const uint8_t type = info & 0xF, bind = info >> 4;
           // Once the table refuses a symbol, later ones are not added, but the walk goes on so
           // that their name offsets are still recorded. Section 0 marks an undefined symbol,
           // which has no address in this image.
           if (full || section == 0 || section >= FirstReservedIndex) return;
           if (type != TypeObject && type != TypeFunction && type != TypeIndirectFunction) return;
           // In relocatable objects a value is an offset into its section.
           if (h_.type == elf::TypeRelocatable && section < h_.sections.size()) value += h_.sections[section].address;
           if (name >= strings->size) table_.problems.Add("Symbol name outside the string table");
           const std::string_view text = names.At(name, SymbolTable::MaxNameLength);
           if (names.spent()) table_.problems.Add("Symbol names over the limit");
           const SymbolBinding binding = bind == BindGlobal || bind == BindUnique ? SymbolBinding::Global
                                         : bind == BindWeak                     ? SymbolBinding::Weak
                                                                                : SymbolBinding::Local;
           // An indirect function is listed as an ordinary function.
           full = !table_.Add(value, size, text,
                              type == TypeObject ? SymbolKind::Object : SymbolKind::Function, binding);
         });
  }

  // GOT slots filled by jump-slot and global-data relocations, with the
  // names of their symbols.
  void ReadRelocations(size_t index) {
    const ElfSection& s = h_.sections[index];
    // The relocation section's link gives the symbol section it indexes into; if that one was not
    // read, there are no names to attach.
    auto symbols = nameOffsets_.find(s.link);
    if (symbols == nameOffsets_.end()) return;
    const ElfSection* strings = Strings(h_.sections[s.link]);
    if (!strings) return;
    StringReader names(image_, strings->offset, strings->size, stringBudget_);
    const bool addend = s.type == elf::SectionRela;
    // A record is 8 or 12 bytes in 32-bit files and 16 or 24 in 64-bit ones, the larger size being
    // the one with an addend.
    const size_t record = (wide_ ? 16 : 8) + (addend ? (wide_ ? 8 : 4) : 0);
    Walk(s, record, "Relocation entry size too small", "Relocations past the end of the file",
         [&](const uint8_t* p) {
           FieldCursor c(p, big_, wide_);
           const uint64_t slot = c.Word(), info = c.Word();
           // The symbol index sits above the type, which has 32 bits in 64-bit files and 8 in
           // 32-bit ones: 0x500000007 and 0x507 both mean symbol 5, type 7.
           const uint64_t symbol = wide_ ? info >> 32 : info >> 8;
           const uint32_t type = static_cast<uint32_t>(wide_ ? info & 0xFFFFFFFF : info & 0xFF);
           if ((type != RelocJumpSlot && type != RelocGlobalData) || symbol == 0) return;
           if (symbol >= symbols->second.size()) return;
           const std::string_view name = names.At(symbols->second[symbol], SymbolTable::MaxNameLength);
           if (!name.empty()) got_.push_back({slot, std::string(name)});
         });
  }

  void NamePlt(const ElfSection& s) {
    if (!s.HasFileBytes() || s.size == 0) return;
    const bool x86_64 = h_.machine == elf::MachineX86_64;
    uint64_t gotBase = 0;
    // The later name wins, so the base is that of .got.plt when there is one and that of .got
    // otherwise. Only the i386 form relative to EBX uses it.
    for (const char* name : {".got", ".got.plt"})
      for (const ElfSection& g : h_.sections)
        if (g.name == name) gotBase = g.address;
    if (!image_.Holds(s.offset, s.size)) table_.problems.Add("PLT past the end of the file");
    const std::vector<uint8_t> bytes =
        image_.ReadRange(s.offset, static_cast<size_t>(std::min(s.size, elf::MaxPltBytes)));
    // Lazy tables have 16-byte entries; .plt.got has 8-byte ones, or 16 with
    // an endbr first.
    uint64_t entry = 16;
    if (s.name == ".plt.got") {
      const bool endbr = bytes.size() >= 4 && bytes[0] == 0xF3 && bytes[1] == 0x0F && bytes[2] == 0x1E;
      entry = s.entrySize == 8 || s.entrySize == 16 ? s.entrySize : endbr ? 16 : 8;
    }
    // A partial entry at the end is ignored. Entries without a recognised jump, such as the first
    // one of a lazy table, which starts with a push, are passed over.
    for (size_t at = 0; at + entry <= bytes.size(); at += entry) {
      const uint64_t address = s.address + at;
      const std::optional<uint64_t> slot = PltGotSlot(bytes.data() + at, entry, address, x86_64, gotBase);
      if (!slot) continue;
      auto it = std::lower_bound(got_.begin(), got_.end(), *slot,
                                 [](const GotName& g, uint64_t v) { return g.slot < v; });
      // lower_bound gives the first slot not below the one wanted, so equality still has to be
      // checked.
      if (it == got_.end() || it->slot != *slot) continue;
      if (!table_.Add(address, entry, it->name, SymbolKind::Plt, SymbolBinding::Global, "@plt")) return;
    }
  }

  ImageReader& image_;
  const ElfHeader& h_;
  SymbolTable& table_;
  const bool wide_, big_;
  uint64_t budget_ = elf::MaxTableBytes;
  uint64_t stringBudget_ = elf::MaxStringBytes;
  // Kept for the whole run, since relocation sections are read after the symbol sections.
  std::map<size_t, std::vector<uint32_t>> nameOffsets_;  // of each symbol section read, by symbol index
  std::vector<GotName> got_;
};

}  // namespace

SymbolTable ReadElfSymbols(ImageReader& image, const ElfHeader& header, const AddressMap& map) {
  SymbolTable table;
  if (header.bits != 32 && header.bits != 64) return table;
  // The reader holds references to the image, header and table, and lives only for this statement.
  ElfSymbolReader(image, header, table).Run();
  table.Finish(&map);
  return table;
}

}  // namespace zarn
