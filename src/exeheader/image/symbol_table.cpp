/*
 * Collects symbols and answers lookups by address and by name. Add only appends, putting the name
 * bytes into one shared string; Finish then sorts, removes duplicates, works out extents and
 * builds the two indexes, reach_ and byName_. The lookups are binary searches over those orders,
 * so they need Finish to have run after the last Add. Both indexes refer to positions in symbols_,
 * which must not be reordered without rebuilding them.
 */
#include "exeheader/image/symbol_table.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <numeric>

#include "exeheader/image/address_map.h"

namespace zarn {

namespace {

// Also stands for "no end known" in Finish.
constexpr uint64_t Top = std::numeric_limits<uint64_t>::max();
// Steps back over symbols that start below an address without holding it,
// when looking for one that holds it; bounds the cost of a hostile table.
constexpr size_t MaxStepsBack = 256;

char Fold(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Compares bytes as unsigned, so those above 7Fh sort after ASCII. When one name is the start of
// the other, the shorter comes first: "main" before "Main2".
int CompareFolded(std::string_view a, std::string_view b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const unsigned char x = static_cast<unsigned char>(Fold(a[i])), y = static_cast<unsigned char>(Fold(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// Functions, PLT entries and exports rank equally; only data objects come after them.
int KindOrder(SymbolKind k) { return k == SymbolKind::Object ? 1 : 0; }

// The last address a symbol holds (its extent counts at least its own
// address; ends past 2^64 stop at the top).
uint64_t LastByte(const Symbol& s) {
  const uint64_t extent = std::max<uint64_t>(s.extent, 1);
  // Compares with the room left below the top, as adding first could wrap.
  return extent - 1 > Top - s.address ? Top : s.address + (extent - 1);
}

}  // namespace

bool SymbolTable::Add(uint64_t address, uint64_t size, std::string_view name, SymbolKind kind,
                      SymbolBinding binding, std::string_view suffix) {
  // Reported as success, because false tells the caller that a cap was reached.
  if (name.empty()) return true;
  if (symbols_.size() >= MaxSymbols) {
    problems.Add("Too many symbols");
    return false;
  }
  // The name is cut rather than the suffix, so "@plt" survives on a long name, which keeps 1020
  // bytes.
  name = name.substr(0, MaxNameLength - std::min(suffix.size(), MaxNameLength));
  const size_t length = name.size() + suffix.size();
  if (names_.size() + length > MaxNameBytes) {
    problems.Add("Symbol names over the limit");
    return false;
  }
  Symbol s;
  s.address = address;
  s.size = size;
  s.extent = size;
  // An offset stays valid when names_ grows and moves its bytes; MaxNameBytes keeps it within 32
  // bits.
  s.nameOffset = static_cast<uint32_t>(names_.size());
  s.nameLength = static_cast<uint16_t>(length);
  s.kind = kind;
  s.binding = binding;
  names_.append(name);
  names_.append(suffix);
  symbols_.push_back(s);
  return true;
}

void SymbolTable::Finish(const AddressMap* map) {
  auto preferred = [](const Symbol& a, const Symbol& b) {
    if (KindOrder(a.kind) != KindOrder(b.kind)) return KindOrder(a.kind) < KindOrder(b.kind);
    return a.binding < b.binding;
  };
  // The same name at the same address comes from both the full and the
  // dynamic symbol table: keep the preferred one.
  std::sort(symbols_.begin(), symbols_.end(), [&](const Symbol& a, const Symbol& b) {
    // Equal names at one address have to end up side by side, the preferred first, since unique
    // below only compares neighbours and keeps the first.
    if (a.address != b.address) return a.address < b.address;
    if (Name(a) != Name(b)) return Name(a) < Name(b);
    return preferred(a, b);
  });
  symbols_.erase(std::unique(symbols_.begin(), symbols_.end(),
                             [&](const Symbol& a, const Symbol& b) {
                               return a.address == b.address && Name(a) == Name(b);
                             }),
                 symbols_.end());
  // The first order put names before preference. This one puts the preferred symbol first at each
  // address, which At relies on, and being stable it leaves ties in name order.
  std::stable_sort(symbols_.begin(), symbols_.end(), [&](const Symbol& a, const Symbol& b) {
    return a.address != b.address ? a.address < b.address : preferred(a, b);
  });

  for (size_t i = 0; i < symbols_.size(); ++i) {
    Symbol& s = symbols_[i];
    if (s.size) continue;
    // Symbols sharing this address are passed over; measuring up to one of them would give an
    // extent of 0.
    size_t next = i + 1;
    while (next < symbols_.size() && symbols_[next].address == s.address) ++next;
    // With the next symbol at 1040h, one at 1000h gets 40h bytes, or 20h if its mapped range ends
    // at 1020h.
    uint64_t end = next < symbols_.size() ? symbols_[next].address : Top;
    if (map) {
      const MappedRange* r = map->RangeAt(s.address);
      // An address outside every range gets extent 0, so the symbol holds just its own address.
      end = r ? std::min(end, r->address + r->memSize) : s.address;
    }
    s.extent = end == Top ? 0 : end - s.address;
  }
  reach_.resize(symbols_.size());
  uint64_t reach = 0;
  // A running maximum: if A holds 1000h-1FFFh and B inside it holds 1100h-110Fh, both entries are
  // 1FFFh. Containing uses it to tell when going further back is useless.
  for (size_t i = 0; i < symbols_.size(); ++i) reach_[i] = reach = std::max(reach, LastByte(symbols_[i]));

  byName_.resize(symbols_.size());
  // Starts as 0, 1, 2... over the final address order, so it has to come after the sorts and the
  // erase.
  std::iota(byName_.begin(), byName_.end(), 0u);
  std::stable_sort(byName_.begin(), byName_.end(), [&](uint32_t a, uint32_t b) {
    const int c = CompareFolded(Name(symbols_[a]), Name(symbols_[b]));
    return c != 0 ? c < 0 : symbols_[a].address < symbols_[b].address;
  });
}

const Symbol* SymbolTable::At(uint64_t address) const {
  auto it = std::lower_bound(symbols_.begin(), symbols_.end(), address,
                             [](const Symbol& s, uint64_t a) { return s.address < a; });
  return it != symbols_.end() && it->address == address ? &*it : nullptr;
}

std::optional<SymbolTable::Hit> SymbolTable::Containing(uint64_t address) const {
  // Finds the first symbol that starts beyond the address; candidates are those before it, tried
  // from the nearest back, so the latest start that holds the address wins.
  auto it = std::upper_bound(symbols_.begin(), symbols_.end(), address,
                             [](uint64_t a, const Symbol& s) { return a < s.address; });
  size_t steps = 0;
  for (size_t i = static_cast<size_t>(it - symbols_.begin()); i-- > 0 && steps < MaxStepsBack; ++steps) {
    // With A and B as in Finish, 1500h is past B but within its reach of 1FFFh, so the search goes
    // on to A; 2000h stops at once.
    if (reach_[i] < address) break;  // nothing at or below i reaches the address
    if (LastByte(symbols_[i]) < address) continue;
    // The preferred one of the symbols at this address that hold it.
    size_t first = i;
    while (first > 0 && symbols_[first - 1].address == symbols_[i].address) --first;
    // Symbols at one address can differ in size, so the first that holds the address is taken;
    // symbol i does, so the loop always returns.
    for (size_t j = first; j <= i; ++j)
      if (LastByte(symbols_[j]) >= address) return Hit{&symbols_[j], address - symbols_[j].address};
  }
  return std::nullopt;
}

std::string SymbolTable::Describe(uint64_t address) const {
  const std::optional<Hit> hit = Containing(address);
  if (!hit) return {};
  std::string out(Name(*hit->symbol));
  if (hit->offset) {
    char digits[24];
    // The digits have no prefix: 1Ah bytes into "main" gives "main+1A".
    std::snprintf(digits, sizeof digits, "+%llX", static_cast<unsigned long long>(hit->offset));
    out += digits;
  }
  return out;
}

std::pair<size_t, size_t> SymbolTable::WithPrefix(std::string_view prefix) const {
  auto nameOf = [&](uint32_t i) { return Name(symbols_[i]); };
  // Relies on byName_ being sorted with the same CompareFolded; this finds the first name not
  // below the prefix.
  auto first = std::partition_point(byName_.begin(), byName_.end(),
                                    [&](uint32_t i) { return CompareFolded(nameOf(i), prefix) < 0; });
  // From `first` on, the matching names form one unbroken run, so a second binary search finds its
  // end. An empty prefix matches every name.
  auto last = std::partition_point(first, byName_.end(), [&](uint32_t i) {
    return CompareFolded(nameOf(i).substr(0, prefix.size()), prefix) == 0;
  });
  return {static_cast<size_t>(first - byName_.begin()), static_cast<size_t>(last - byName_.begin())};
}

}  // namespace zarn
