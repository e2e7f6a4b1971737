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
  // 64-bit code. Its registers are numbered up to 31 and named by
  // WideRegisterName; the 8-register tables above leave these classes empty.
  Qword,  // rax ... rdi, r8 ... r15
  X87,    // st0 ... st7
  Mmx,    // mm0 ... mm7
  Xmm,    // xmm0 ... xmm31
  Ymm,    // ymm0 ... ymm31
  Zmm,    // zmm0 ... zmm31
  Tile,   // tmm0 ... tmm7
  Mask,   // k0 ... k7
  Bound,  // bnd0 ... bnd3
  Ip,     // rip, eip
  Other,  // the system registers OtherRegisterNames lists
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

// 64-bit code: every class with up to `WideClassSize` registers. Byte
// numbers 8-15 are r8b ... r15b and 16-19 spl, bpl, sil, dil (the byte
// registers that a REX prefix puts in place of ah ... bh); word and dword
// numbers 8-15 are r8w ... r15w and r8d ... r15d.
constexpr int WideClassSize = 32;
inline constexpr const char* OtherRegisterNames[] = {"mxcsr", "pkru", "xcr0", "gdtr", "ldtr", "idtr", "tr",
                                                     "bndcfg", "bndstatus", "uif", "rflags", "eflags", "flags",
                                                     "ip", "x87control", "x87status", "x87tag"};
constexpr int OtherRegisterCount = sizeof OtherRegisterNames / sizeof OtherRegisterNames[0];

// The wide names as NUL-ended texts of up to 11 characters.
struct WideRegisterNameTable {
  char names[static_cast<int>(RegisterClass::Count)][WideClassSize][12];
  constexpr WideRegisterNameTable() : names() {
    for (auto& row : names)
      for (auto& name : row) name[0] = '?';
    auto put = [](char* out, const char* a, int number, const char* b) {
      int n = 0;
      while (*a != '\0') out[n++] = *a++;
      if (number >= 10) out[n++] = static_cast<char>('0' + number / 10);
      if (number >= 0) out[n++] = static_cast<char>('0' + number % 10);
      while (*b != '\0') out[n++] = *b++;
      out[n] = '\0';
    };
    auto row = [this](RegisterClass c) { return names[static_cast<int>(c)]; };
    constexpr const char* Legacy[] = {"a", "c", "d", "b", "sp", "bp", "si", "di"};
    constexpr const char* Low[] = {"al", "cl", "dl", "bl", "ah", "ch", "dh", "bh"};
    for (int n = 0; n < 8; ++n) {
      put(row(RegisterClass::Byte)[n], Low[n], -1, "");
      const bool pair = n < 4;  // ax, eax, rax against sp, esp, rsp
      put(row(RegisterClass::Word)[n], Legacy[n], -1, pair ? "x" : "");
      put(row(RegisterClass::Dword)[n], "e", -1, "");
      put(row(RegisterClass::Dword)[n] + 1, Legacy[n], -1, pair ? "x" : "");
      put(row(RegisterClass::Qword)[n], "r", -1, "");
      put(row(RegisterClass::Qword)[n] + 1, Legacy[n], -1, pair ? "x" : "");
      put(row(RegisterClass::Byte)[8 + n], "r", 8 + n, "b");
      put(row(RegisterClass::Word)[8 + n], "r", 8 + n, "w");
      put(row(RegisterClass::Dword)[8 + n], "r", 8 + n, "d");
      put(row(RegisterClass::Qword)[8 + n], "r", 8 + n, "");
      put(row(RegisterClass::X87)[n], "st", n, "");
      put(row(RegisterClass::Mmx)[n], "mm", n, "");
      put(row(RegisterClass::Tile)[n], "tmm", n, "");
      put(row(RegisterClass::Mask)[n], "k", n, "");
      put(row(RegisterClass::Test)[n], "tr", n, "");
    }
    for (int n = 4; n < 8; ++n) put(row(RegisterClass::Byte)[12 + n], Legacy[n], -1, "l");
    for (int n = 0; n < 6; ++n) {
      constexpr const char* Segments[] = {"es", "cs", "ss", "ds", "fs", "gs"};
      put(row(RegisterClass::Segment)[n], Segments[n], -1, "");
    }
    for (int n = 0; n < 16; ++n) {
      put(row(RegisterClass::Control)[n], "cr", n, "");
      put(row(RegisterClass::Debug)[n], "dr", n, "");
    }
    for (int n = 0; n < 32; ++n) {
      put(row(RegisterClass::Xmm)[n], "xmm", n, "");
      put(row(RegisterClass::Ymm)[n], "ymm", n, "");
      put(row(RegisterClass::Zmm)[n], "zmm", n, "");
    }
    for (int n = 0; n < 4; ++n) put(row(RegisterClass::Bound)[n], "bnd", n, "");
    put(row(RegisterClass::Ip)[0], "rip", -1, "");
    put(row(RegisterClass::Ip)[1], "eip", -1, "");
    for (int n = 0; n < OtherRegisterCount; ++n) put(row(RegisterClass::Other)[n], OtherRegisterNames[n], -1, "");
  }
};
inline constexpr WideRegisterNameTable WideRegisterNames{};

constexpr const char* WideRegisterName(Register r) {
  return WideRegisterNames.names[static_cast<int>(r.cls)][r.number & (WideClassSize - 1)];
}

// Whether the register has a name ("?" marks none).
constexpr bool IsNamedRegister(Register r) { return RegisterName(r).text[0] != '?' && !r.IsNone(); }

// The override prefix byte of each segment register, by number.
inline constexpr uint8_t SegmentPrefixBytes[6] = {0x26, 0x2E, 0x36, 0x3E, 0x64, 0x65};

}  // namespace zarn
