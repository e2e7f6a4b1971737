// The symbols of an executable image, sorted by address: what is at an
// address ("name"), what holds it ("name+offset"), and the names starting
// with what the user typed. Memory is bounded: a cap on symbols and on name
// bytes; what does not fit is dropped and listed as a problem.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "exeheader/image/image_problems.h"

namespace zarn {

class AddressMap;

enum class SymbolKind : uint8_t { Function, Object, Plt, Export };
// How a symbol is bound; at one address the global name is preferred.
enum class SymbolBinding : uint8_t { Global, Weak, Local };

struct Symbol {
  uint64_t address = 0;
  uint64_t size = 0;    // as recorded; 0 when unknown
  uint64_t extent = 0;  // bytes counted as the symbol's: its size, or up to the next symbol
  uint32_t nameOffset = 0;
  uint16_t nameLength = 0;
  SymbolKind kind = SymbolKind::Function;
  SymbolBinding binding = SymbolBinding::Global;
};

class SymbolTable {
 public:
  static constexpr size_t MaxSymbols = 250000;
  static constexpr size_t MaxNameBytes = 8u << 20;
  static constexpr size_t MaxNameLength = 1024;  // longer names are cut

  // Adds `name` followed by `suffix` ("@plt"); false (and a problem) when a
  // cap is reached and the symbol is dropped. Empty names are not added.
  bool Add(uint64_t address, uint64_t size, std::string_view name, SymbolKind kind,
           SymbolBinding binding = SymbolBinding::Global, std::string_view suffix = {});
  // Sorts, drops the second of two equal names at one address, gives each
  // symbol without a size the bytes up to the next symbol (not past the end
  // of its range in `map`, when given) and builds the name order.
  void Finish(const AddressMap* map = nullptr);

  size_t size() const { return symbols_.size(); }
  bool empty() const { return symbols_.empty(); }
  const Symbol& operator[](size_t i) const { return symbols_[i]; }  // by address
  std::string_view Name(const Symbol& s) const { return std::string_view(names_).substr(s.nameOffset, s.nameLength); }

  // The preferred symbol starting at `address` (functions before objects,
  // global before weak before local), or null.
  const Symbol* At(uint64_t address) const;
  struct Hit {
    const Symbol* symbol;
    uint64_t offset;  // address - symbol address
  };
  // The innermost symbol whose extent holds `address`.
  std::optional<Hit> Containing(uint64_t address) const;
  // "name" or "name+offset" (offset in hexadecimal digits), empty when no
  // symbol holds the address.
  std::string Describe(uint64_t address) const;

  // Name order: by name, ignoring ASCII case, then by address.
  const Symbol& ByName(size_t i) const { return symbols_[byName_[i]]; }
  // The range [first, last) of the name order whose names start with
  // `prefix`, ignoring ASCII case.
  std::pair<size_t, size_t> WithPrefix(std::string_view prefix) const;

  ImageProblems problems;

 private:
  std::vector<Symbol> symbols_;
  std::string names_;
  std::vector<uint32_t> byName_;
  std::vector<uint64_t> reach_;  // the highest last address held by symbols 0..i
};

}  // namespace zarn
