// The Code view in 64-bit mode on a real x86-64 program compiled here with
// the machine's cc: the mode chosen on entry, labels on calls and on
// RIP-relative operands, following them and coming back, Refer, the pattern
// search, StepBack, the saved state; and the executable detector on small
// headers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

#include "codeview/code_mode.h"
#include "codeview/code_view.h"
#include "exeheader/image/executable_image.h"
#include "session/saved_state.h"
#include "support/harness.h"

namespace zarn::test {

namespace {

// The program and the file offsets of its functions.
struct Program64 {
  std::string path;
  std::map<std::string, uint32_t> offsets;
};

uint64_t Le(const std::string& b, size_t at, int n) {
  uint64_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(b[at + static_cast<size_t>(i)]);
  return v;
}

// The file offset of a virtual address, through the section headers.
uint32_t FileOffsetOf(const std::string& elf, uint64_t address) {
  const uint64_t shoff = Le(elf, 0x28, 8), entsize = Le(elf, 0x3A, 2), count = Le(elf, 0x3C, 2);
  for (uint64_t i = 0; i < count; ++i) {
    const size_t h = static_cast<size_t>(shoff + i * entsize);
    const uint64_t addr = Le(elf, h + 0x10, 8), off = Le(elf, h + 0x18, 8), size = Le(elf, h + 0x20, 8);
    if (Le(elf, h + 4, 4) == 1 && address >= addr && address < addr + size) return static_cast<uint32_t>(off + address - addr);
  }
  return 0;
}

Program64 Compile(const TempDir& dir) {
  Program64 p;
  const std::string src = dir.Write("p64.c",
                                    "#include <stdio.h>\n"
                                    "__attribute__((noinline)) int helper(int x) { return x * 3 + 1; }\n"
                                    "int main(int argc, char** argv) { puts(\"hello\"); return helper(argc); }\n");
  p.path = dir.File("p64");
  if (std::system(("cc -O1 -o '" + p.path + "' '" + src + "' 2>/dev/null").c_str()) != 0) return {};
  const std::string elf = ReadFileBytes(p.path);
  FILE* nm = popen(("nm '" + p.path + "'").c_str(), "r");
  char line[512];
  while (nm != nullptr && std::fgets(line, sizeof line, nm) != nullptr) {
    std::istringstream words(line);
    std::string address, type, name;
    if (words >> address >> type >> name && (type == "T" || type == "t"))
      p.offsets[name] = FileOffsetOf(elf, std::strtoull(address.c_str(), nullptr, 16));
  }
  if (nm != nullptr) pclose(nm);
  return p;
}

std::string Hex(uint32_t v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%X", v);
  return buf;
}

struct Code64 : Scenario {
  Program64 prog;
  Code64() : Scenario(60, 100) {
    prog = Compile(dir);
    console.Keys({KeyEnter, KeyEnter});  // Text -> Hex -> Code
  }
  void Goto(uint32_t offset) {
    console.Key(KeyF(5));
    console.Type(Hex(offset));
    console.Key(KeyEnter);
  }
  // The screen row whose instruction text starts with `start`, or 0.
  int RowOf(const std::string& start) const {
    for (int r = 1; r <= 58; ++r)
      if (Row(r).compare(41, start.size(), start) == 0) return r;
    return 0;
  }
  // The label character written on a row ("---------- (x)", or " (x)" after
  // the target's symbol name), or 0.
  char LabelOn(int row) const {
    const std::string text = Row(row);
    size_t at = text.find("---------- (");
    if (at != std::string::npos) return text[at + 12];
    at = text.find("> (");
    return at == std::string::npos ? 0 : text[at + 3];
  }
};

}  // namespace

TEST(CodeView64, FollowsCallsAndRipOperandsAndComesBack) {
  // A first run reads main's screen: the label of "call helper" (its target
  // is the helper's file offset) and of the RIP-relative lea of the string.
  char label = 0;
  uint32_t callAt = 0, main = 0, helper = 0;
  {
    Code64 c;
    if (c.prog.offsets.count("main") == 0 || c.prog.offsets.count("helper") == 0) GTEST_SKIP() << "no cc or nm";
    main = c.prog.offsets["main"];
    helper = c.prog.offsets["helper"];
    c.console.Then([&] { EXPECT_EQ(c.Row(0).substr(38, 3), " 64"); });
    c.Goto(main);
    c.console.Then([&] {
      const int row = c.RowOf("call   " + std::string(8 - Hex(helper).size(), '0') + Hex(helper));
      ASSERT_GT(row, 0) << c.console.ScreenText();
      label = c.LabelOn(row);
      callAt = c.p().code.LineOffsets[row - 1];
      const int lea = c.RowOf("lea    rdi,[rip]");
      ASSERT_GT(lea, 0) << c.console.ScreenText();
      EXPECT_NE(c.LabelOn(lea), 0);
      EXPECT_NE(c.Row(lea).find("  ;"), std::string::npos);
    });
    c.console.Key(KeyF(10));
    c.Run({c.prog.path});
  }
  ASSERT_NE(label, 0);
  Code64 c;
  c.Goto(main);
  c.console.Key(label);
  c.console.Then([&] {
    EXPECT_EQ(c.p().pos.current, helper);
    EXPECT_EQ(c.p().pos.screenTop, helper);
  });
  c.console.Key('0');  // the jump-back key
  c.console.Then([&] { EXPECT_EQ(c.p().pos.current, main); });
  // Refer from the helper finds the call.
  c.Goto(helper);
  c.console.Key(KeyF(6));
  c.console.Then([&] { EXPECT_EQ(c.p().pos.current, callAt); });
  // The pattern search on the record: the first "call" from main's start
  // that names the helper.
  c.Goto(main);
  c.console.Then([&] {
    std::snprintf(c.p().code.InstructionPattern, 65, "call %08x", helper);
  });
  c.console.Key(KEY_FIND_PATTERN);
  c.console.Then([&] { EXPECT_EQ(c.p().pos.current, callAt); });
  // StepBack: Up from the helper's first line lands on the instruction
  // before it, whose length reaches the helper.
  c.Goto(helper);
  c.console.Key(KeyUp);
  c.console.Then([&] {
    const uint32_t before = c.p().pos.current;
    EXPECT_LT(before, helper);
    EXPECT_EQ(c.p().code.LineOffsets[1], helper);
  });
  // Ctrl-F1 leaves 64-bit mode for 16/32; Alt-F1 enters it again.
  c.console.Key(KeyCtrlF(1));
  c.console.Then([&] { EXPECT_EQ(c.Row(0).substr(38, 3), " 16"); });
  c.console.Key(KeyCtrlF(1));
  c.console.Then([&] { EXPECT_EQ(c.Row(0).substr(38, 3), " 32"); });
  c.console.Key(KeyAltF(1));
  c.console.Then([&] {
    EXPECT_EQ(c.Row(0).substr(38, 3), " 64");
    EXPECT_EQ(c.p().decoder.otherMode, 32);
  });
  c.console.Key(KeyAltF(1));
  c.console.Then([&] { EXPECT_EQ(c.Row(0).substr(38, 3), " 32"); });
  c.console.Key(KeyF(10));
  c.Run({c.prog.path});
}

TEST(CodeView64, ConfigurationTurnsTheAutomaticModeOff) {
  Code64 c;
  if (c.prog.path.empty()) GTEST_SKIP() << "no cc";
  c.dir.Write("zarn.INI", "[ZarnIni 5.03]\nCode64 = Off\n");
  c.console.Then([&] { EXPECT_EQ(c.Row(0).substr(38, 3), " 16"); });
  c.console.Key(KeyF(10));
  c.Run({c.prog.path});
}

// A file that is no x86-64 executable leaves the mode alone, and a 64-bit
// mode chosen for the previous file is left for it.
TEST(CodeView64, OtherFilesKeepTheirMode) {
  Code64 c;
  if (c.prog.path.empty()) GTEST_SKIP() << "no cc";
  const std::string dos = c.dir.Write("d.com", std::string("\xB8\x00\x4C\xCD\x21", 5));
  c.console.Then([&] { EXPECT_EQ(c.Row(0).substr(38, 3), " 64"); });
  c.console.Key(KeyCtrlF(9));  // the next file of the command line
  c.console.Then([&] { EXPECT_EQ(c.Row(0).substr(38, 3), " 16"); });
  c.console.Key(KeyF(10));
  c.Run({c.prog.path, dos});
}

// The assembler encodes 16/32-bit code only: in 64-bit mode an
// instruction typed in CodeEdit is refused instead of written in another
// mode's bytes.
TEST(CodeView64, CodeEditAssemblesTheLineAsShownAndWritesNothingUntilUpdate) {
  Code64 c;
  if (c.prog.path.empty()) GTEST_SKIP() << "no cc";
  const std::string before = ReadFileBytes(c.prog.path);
  c.console.Keys({KeyF(3), KeyEnter, KeyEnd});
  c.console.Type(" ");
  c.console.Key(KeyEnter);
  c.console.Then([&] {
    const std::string screen = c.console.ScreenText();
    for (const char* error : {"Illegal instruction", "Invalid operand", "Operand size do not", "Jump out of range"})
      EXPECT_EQ(screen.find(error), std::string::npos) << screen;
  });
  c.console.Keys({KeyEsc, KeyEsc, KeyEsc, KeyF(10)});
  c.Run({c.prog.path});
  EXPECT_EQ(ReadFileBytes(c.prog.path), before);
}

TEST(CodeView64, SavedStateKeepsTheMode) {
  Scenario s;
  s.Open(s.dir.Write("f.bin", "abc"));
  s.p().decoder.codeMode = 64;
  s.p().decoder.otherMode = 32;
  const StateImage image = EncodeState(s.p());
  Program& p = s.p();
  p.decoder = DecoderState{};
  DecodeState(p, image, true);
  EXPECT_EQ(p.decoder.codeMode, 64);
  EXPECT_EQ(p.decoder.otherMode, 32);
  EXPECT_STREQ(CodeModeText(p.decoder), "64");
  ToggleLongMode(p.decoder);
  EXPECT_EQ(p.decoder.codeMode, 32);
  EXPECT_EQ(p.decoder.otherMode, 16);
}

// The detector reads only inside the file: every read is checked against
// its length.
TEST(ExecutableKind, ElfAndPeHeaders) {
  auto elf = [](uint8_t cls, uint16_t machine) {
    std::string b(64, '\0');
    std::memcpy(b.data(), "\x7F" "ELF", 4);
    b[4] = static_cast<char>(cls);
    b[5] = 1;
    b[18] = static_cast<char>(machine & 0xFF);
    b[19] = static_cast<char>(machine >> 8);
    return b;
  };
  auto pe = [](uint32_t lfanew, uint16_t machine, uint16_t magic, size_t size) {
    std::string b(std::max<size_t>(size, 0x40), '\0');
    b[0] = 'M';
    b[1] = 'Z';
    std::memcpy(b.data() + 0x3C, &lfanew, 4);
    if (lfanew + 26 <= b.size()) {
      std::memcpy(b.data() + lfanew, "PE\0\0", 4);
      std::memcpy(b.data() + lfanew + 4, &machine, 2);
      const uint16_t optionalHeaderSize = 0xF0;  // a PE32+ optional header with its directories
      std::memcpy(b.data() + lfanew + 20, &optionalHeaderSize, 2);
      std::memcpy(b.data() + lfanew + 24, &magic, 2);
    }
    b.resize(size);
    return b;
  };
  struct Case {
    const char* name;
    std::string bytes;
    bool x64;
  };
  const Case cases[] = {
      {"elf64 x86-64", elf(2, 62), true},
      {"elf32 i386", elf(1, 3), false},
      {"elf64 aarch64", elf(2, 183), false},
      {"elf cut before e_machine", elf(2, 62).substr(0, 19), false},
      {"pe32+ x86-64", pe(0x80, 0x8664, 0x20B, 0x200), true},
      {"pe32 i386", pe(0x80, 0x14C, 0x10B, 0x200), false},
      {"pe32+ arm64", pe(0x80, 0xAA64, 0x20B, 0x200), false},
      {"pe header cut by the end", pe(0x80, 0x8664, 0x20B, 0x80 + 25), false},
      {"e_lfanew past the end", pe(0x7FFFFFF0, 0x8664, 0x20B, 0x100), false},
      {"dos stub only", std::string("MZ") + std::string(30, '\0'), false},
      {"empty", "", false},
  };
  for (const Case& c : cases) {
    MemoryImageReader reader(c.bytes.data(), c.bytes.size());
    EXPECT_EQ(IsX64Image(OpenExecutableImage(reader)), c.x64) << c.name;
  }
}

}  // namespace zarn::test
