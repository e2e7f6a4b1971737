// The x86 registers: a class and a number name each one. The decoder puts
// them into its records, the formatter writes their names and the assembler
// reads the same names back.
#pragma once

#include <bit>
#include <cstdint>

#include "codeview/disasm/short_text.h"

namespace zarn {

// A class holds up to `RegisterClassSize` registers numbered as the
// instruction encoding numbers them. Further classes (64-bit and vector
// registers) go before `Count` with their names below.
enum class RegisterClass : uint8_t {
  None,
  Byte,     // al cl dl bl ah ch dh bh
  Word,     // ax cx dx bx sp bp si di
  Dword,    // eax ... edi
  Segment,  // es cs ss ds fs gs
  Control,  // cr0, cr2, cr3
  Debug,    // dr0-dr3, dr6, dr7
  Test,     // tr6, tr7
  Count,
};
constexpr int RegisterClassSize = 8;

// `Register{}` is none.
struct Register {
  RegisterClass cls;
  uint8_t number;
  constexpr bool operator==(const Register&) const = default;
  constexpr bool IsNone() const { return cls == RegisterClass::None; }
};

// The general register of a size in bytes (1, 2, 4); the class comes from
// the size by arithmetic rather than by a branch, as the size follows the
// bytes being decoded.
constexpr Register GeneralRegister(int bytes, int number) {
  static_assert(static_cast<int>(RegisterClass::Word) == static_cast<int>(RegisterClass::Byte) + 1 &&
                static_cast<int>(RegisterClass::Dword) == static_cast<int>(RegisterClass::Byte) + 2);
  const int cls = static_cast<int>(RegisterClass::Byte) + std::countr_zero(static_cast<unsigned>(bytes));
  return Register{static_cast<RegisterClass>(cls), static_cast<uint8_t>(number & 7)};
}

// The names by class and number; "?" stands for a number without a register.
inline constexpr ShortText RegisterNames[static_cast<int>(RegisterClass::Count)][RegisterClassSize] = {
    {},
    {MakeShortText("al"), MakeShortText("cl"), MakeShortText("dl"), MakeShortText("bl"), MakeShortText("ah"),
     MakeShortText("ch"), MakeShortText("dh"), MakeShortText("bh")},
    {MakeShortText("ax"), MakeShortText("cx"), MakeShortText("dx"), MakeShortText("bx"), MakeShortText("sp"),
     MakeShortText("bp"), MakeShortText("si"), MakeShortText("di")},
    {MakeShortText("eax"), MakeShortText("ecx"), MakeShortText("edx"), MakeShortText("ebx"), MakeShortText("esp"),
     MakeShortText("ebp"), MakeShortText("esi"), MakeShortText("edi")},
    {MakeShortText("es"), MakeShortText("cs"), MakeShortText("ss"), MakeShortText("ds"), MakeShortText("fs"),
     MakeShortText("gs"), MakeShortText("?"), MakeShortText("?")},
    {MakeShortText("cr0"), MakeShortText("?"), MakeShortText("cr2"), MakeShortText("cr3"), MakeShortText("?"),
     MakeShortText("?"), MakeShortText("?"), MakeShortText("?")},
    {MakeShortText("dr0"), MakeShortText("dr1"), MakeShortText("dr2"), MakeShortText("dr3"), MakeShortText("?"),
     MakeShortText("?"), MakeShortText("dr6"), MakeShortText("dr7")},
    {MakeShortText("?"), MakeShortText("?"), MakeShortText("?"), MakeShortText("?"), MakeShortText("?"),
     MakeShortText("?"), MakeShortText("tr6"), MakeShortText("tr7")},
};

constexpr const ShortText& RegisterName(Register r) {
  return RegisterNames[static_cast<int>(r.cls)][r.number & (RegisterClassSize - 1)];
}

// Whether the register has a name ("?" marks none).
constexpr bool IsNamedRegister(Register r) { return RegisterName(r).text[0] != '?' && !r.IsNone(); }

// The override prefix byte of each segment register, by number.
inline constexpr uint8_t SegmentPrefixBytes[6] = {0x26, 0x2E, 0x36, 0x3E, 0x64, 0x65};

}  // namespace zarn
