// Names of registers and mnemonics for the 64-bit assembler, looked up in
// the encoder library's own lists.
#include <Zydis/Zydis.h>

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

#include "assembler/encoder/asm64_line.h"

namespace zarn::asm64 {

namespace {

// The name is a view that owns no characters, so the text behind it has to outlive the entry. List
// entries view the library's strings, while a search key views the caller's buffer for one call.
struct Named {
  std::string_view name;
  uint16_t id;
  bool operator<(const Named& o) const { return name < o.name; }
};

// Every name of a list, sorted once on first use and read-only afterwards.
template <typename GetString>
std::vector<Named> SortedNames(int count, GetString get) {
  std::vector<Named> v;
  // Starts at 1 because 0 is the library's "none" value and also what Lookup returns for a miss.
  for (int i = 1; i < count; ++i) {
    const char* s = get(i);
    if (s != nullptr && *s != '\0') v.push_back({s, static_cast<uint16_t>(i)});
  }
  std::sort(v.begin(), v.end());
  return v;
}

// Binary search, so the list must be sorted by name. lower_bound gives the first entry not below
// the name, which may be a different one, hence the equality test after the end check.
uint16_t Lookup(const std::vector<Named>& list, std::string_view name) {
  auto it = std::lower_bound(list.begin(), list.end(), Named{name, 0});
  return it != list.end() && it->name == name ? it->id : 0;
}

const std::vector<Named>& Registers() {
  // The maximum is itself a valid value, so the exclusive bound is one more.
  static const std::vector<Named> list = SortedNames(ZYDIS_REGISTER_MAX_VALUE + 1, [](int i) {
    return ZydisRegisterGetString(static_cast<ZydisRegister>(i));
  });
  return list;
}

const std::vector<Named>& Mnemonics() {
  static const std::vector<Named> list = SortedNames(ZYDIS_MNEMONIC_MAX_VALUE + 1, [](int i) {
    return ZydisMnemonicGetString(static_cast<ZydisMnemonic>(i));
  });
  return list;
}

}  // namespace

// The name needs no NUL, since the parser passes a pointer into its line buffer. A result with id
// 0 means no usable register.
RegisterInfo FindRegister(const char* name, int length) {
  RegisterInfo info;
  const uint16_t id = Lookup(Registers(), std::string_view(name, static_cast<size_t>(length)));
  if (id == 0) return info;
  const auto reg = static_cast<ZydisRegister>(id);
  switch (ZydisRegisterGetClass(reg)) {
    case ZYDIS_REGCLASS_GPR8:
    case ZYDIS_REGCLASS_GPR16:
    case ZYDIS_REGCLASS_GPR32:
    case ZYDIS_REGCLASS_GPR64:
      break;
    case ZYDIS_REGCLASS_SEGMENT:
      info.segment = true;
      break;
    case ZYDIS_REGCLASS_X87:
    case ZYDIS_REGCLASS_MMX:
    case ZYDIS_REGCLASS_XMM:
    case ZYDIS_REGCLASS_YMM:
    case ZYDIS_REGCLASS_ZMM:
    case ZYDIS_REGCLASS_MASK:
    case ZYDIS_REGCLASS_TMM:
    case ZYDIS_REGCLASS_BOUND:
      info.vector = true;
      break;
    case ZYDIS_REGCLASS_CONTROL:
    case ZYDIS_REGCLASS_DEBUG:
      break;
    case ZYDIS_REGCLASS_IP:
      // Leaves id at 0, so "eip" and "ip" read as unknown names.
      if (reg != ZYDIS_REGISTER_RIP) return info;  // rip names the base of a relative address
      break;
    default:
      return info;  // flags, instruction pointers, tables: no operand names them
  }
  info.id = id;
  // The width comes in bits: 64 for rax gives 8, 128 for xmm0 gives 16.
  info.size = static_cast<uint8_t>(ZydisRegisterGetWidth(ZYDIS_MACHINE_MODE_LONG_64, reg) / 8);
  return info;
}

uint16_t RipRegister() { return ZYDIS_REGISTER_RIP; }

uint16_t FindMnemonic(const char* name) { return Lookup(Mnemonics(), name); }

}  // namespace zarn::asm64
