// The ELF and PE header windows on a program compiled by the machine's
// compiler and on hand-built images, malformed ones among them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "exeheader/image_builders.h"
#include "program/address_display.h"
#include "exeheader/image/executable_image.h"
#include "exeheader/image/file_image_reader.h"
#include "exeheader/image_place.h"
#include "exeheader/symbol_view.h"
#include "support/harness.h"

namespace zarn::test {

namespace {

// A small C program linked at a fixed address, so that its file offsets and
// virtual addresses differ. Empty when there is no compiler.
std::string CompiledProgram(const TempDir& dir) {
  const std::string source = dir.Write("prog.c",
                                       "#include <stdio.h>\n"
                                       "int helper(int x) { return x * 3 + 1; }\n"
                                       "int main(int argc, char** argv) { puts(argv[0]); return helper(argc); }\n");
  const std::string out = dir.File("prog");
  const std::string command = "cc -O1 -fno-inline -no-pie -fcf-protection=none " + source + " -o " + out + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return "";
  char sink[256];
  while (std::fgets(sink, sizeof sink, pipe)) {
  }
  return pclose(pipe) == 0 ? out : "";
}

struct ImageSession : Scenario {
  ImageSession() : Scenario(40, 100) {}
  bool Shows(const std::string& text) const { return console.ScreenText().find(text) != std::string::npos; }
  // Keys that select item `index` of the open header window's list.
  void Select(int index) {
    console.Key(KeyHome);
    for (int i = 0; i < index; ++i) console.Key(KeyDown);
  }
};

// The list index of the section named `name` in the ELF window (after the
// entry point and the segments).
int SectionItem(const ElfHeader& h, const std::string& name) {
  for (size_t i = 0; i < h.sections.size(); ++i)
    if (h.sections[i].name == name) return static_cast<int>(1 + h.segments.size() + i);
  return -1;
}

}  // namespace

namespace {

// The compiled program's symbols, read as the viewer reads them.
struct ProgramSymbols {
  ExecutableImage exe;
  SymbolTable symbols;
  explicit ProgramSymbols(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY);
    FileImageReader reader(fd, static_cast<uint64_t>(::lseek(fd, 0, SEEK_END)));
    exe = OpenExecutableImage(reader);
    symbols = ReadImageSymbols(reader, exe);
    ::close(fd);
  }
  uint64_t Address(const std::string& name) const {
    for (size_t i = 0; i < symbols.size(); ++i)
      if (symbols.Name(symbols[i]) == name) return symbols[i].address;
    ADD_FAILURE() << "no symbol " << name;
    return 0;
  }
  uint32_t Offset(const std::string& name) const {
    return static_cast<uint32_t>(exe.map.ToOffset(Address(name)).value_or(0));
  }
};

}  // namespace

TEST(ElfHeaderWindow, CompiledProgramShowsItsHeaderAndGoesToSectionsAndEntry) {
  ImageSession s;
  const std::string prog = CompiledProgram(s.dir);
  if (prog.empty()) GTEST_SKIP() << "no C compiler";
  const ProgramSymbols image(prog);
  const ElfHeader& h = image.exe.elf;
  const int textItem = SectionItem(h, ".text"), bssItem = SectionItem(h, ".bss");
  ASSERT_GT(textItem, 0);
  ASSERT_GT(bssItem, 0);
  s.console.Key(KeyEnter);  // Text -> Hex
  s.console.Key(KeyF(8));
  s.console.Then([&] {
    EXPECT_TRUE(s.Shows("Class            ELF64, little-endian"));
    EXPECT_TRUE(s.Shows("Type             executable (0002)"));
    EXPECT_TRUE(s.Shows("Machine          x86-64 (003E)"));
    EXPECT_TRUE(s.Shows("Entry point      " + Hex(h.entry, 16)));
    EXPECT_TRUE(s.Shows(" LOAD              R-E  "));
    EXPECT_FALSE(s.Shows("! ")) << "a sound file has no problems";
  });
  s.Select(textItem);
  s.console.Then([&] { EXPECT_TRUE(s.Shows(" .text             AX   " + Hex(h.sections[static_cast<size_t>(textItem - 1) - h.segments.size()].offset, 8))); });
  s.console.Key(KeyEnter);
  s.console.Then([&] {
    EXPECT_EQ(s.p().pos.current, h.sections[static_cast<size_t>(textItem - 1) - h.segments.size()].offset);
    EXPECT_EQ(s.p().ViewMode, ModeHex);
    EXPECT_FALSE(s.Shows("ELF header"));
  });
  // A section without file bytes: a message, and the window stays.
  s.console.Key(KeyF(8));
  s.Select(bssItem);
  s.console.Key(KeyEnter);
  s.console.Then([&] { EXPECT_TRUE(s.Shows(NotInFileMessage)); });
  s.console.Key(KeyEsc);
  s.console.Then([&] { EXPECT_TRUE(s.Shows("ELF header")); });
  // Entry goes to the entry point in the Code view, at the top of its screen.
  s.console.Key(KeyF(5));
  s.console.Then([&] {
    EXPECT_EQ(s.p().ViewMode, ModeCode);
    EXPECT_EQ(s.p().pos.current, image.exe.map.ToOffset(h.entry).value_or(0));
    EXPECT_EQ(s.p().pos.screenTop, s.p().pos.current);
    EXPECT_EQ(s.p().decoder.codeMode, 64);  // an x86-64 image's code is shown as such
  });
  s.Run({prog});
}

TEST(ElfHeaderWindow, MalformedHeadersShowWhatCanBeReadAndWhatIsWrong) {
  ElfBuilder b;
  b.entry = 0x401000;
  b.segments.push_back({1, 5, 0x1000, 0x401000, 0x10, 0x10});
  ElfBuilder::Section text;
  text.name = ".text";
  text.flags = 6;
  text.address = 0x401000;
  text.data = Bytes(0x10, 0x90);
  text.offset = 0x1000;
  b.Add(text);
  const Bytes sound = b.Build();

  struct Case {
    const char* what;
    Bytes bytes;
    std::vector<std::string> shown;
  };
  std::vector<Case> cases;
  {
    Bytes t(sound.begin(), sound.begin() + 40);  // stops inside the file header
    cases.push_back({"truncated header", t, {"! File header truncated", "Class            ELF64, little-endian"}});
  }
  {
    Bytes t = sound;
    Put(t, b.ShoffAt(), 0x7FFFFFF0, 8);  // section headers far past the end
    cases.push_back({"section headers past the end", t, {"! ", " LOAD              R-E  00001000"}});
  }
  {
    Bytes t = sound;
    Put(t, b.PhnumAt(), 0xFFFF, 2);  // absurd count
    cases.push_back({"absurd segment count", t, {"Program headers  65535", "! "}});
  }
  {
    Bytes t = sound;
    Put(t, 24, 0x900000, 8);  // entry outside every segment
    cases.push_back({"entry outside", t, {"! Entry point outside every segment"}});
  }
  for (const Case& c : cases) {
    ImageSession s;
    s.console.Key(KeyEnter);
    s.console.Key(KeyF(8));
    s.console.Then([&] {
      for (const std::string& text : c.shown) EXPECT_TRUE(s.Shows(text)) << c.what << ": " << text;
    });
    s.console.Key(KeyF(5));
    s.Run({s.dir.Write("bad.elf", c.bytes)});
  }
}

TEST(ElfHeaderWindow, EntryOutsideTheFileIsRefused) {
  ElfBuilder b;
  b.entry = 0x900000;
  b.segments.push_back({1, 5, 0x1000, 0x401000, 0x10, 0x10});
  Bytes image = b.Build();
  image.resize(std::max<size_t>(image.size(), 0x1010), 0x90);
  ImageSession s;
  s.console.Key(KeyEnter);
  s.console.Key(KeyF(8));
  s.console.Key(KeyF(5));
  s.console.Then([&] { EXPECT_TRUE(s.Shows(EntryNotInFileMessage)); });
  s.console.Key(KeyEsc);
  s.console.Key(KeyEsc);
  s.console.Then([&] {
    EXPECT_EQ(s.p().ViewMode, ModeHex);
    EXPECT_EQ(s.p().pos.current, 0u);
  });
  s.Run({s.dir.Write("far.elf", image)});
}

TEST(ElfHeaderWindow, HugeFileIsNotReadWhole) {
  ElfBuilder b;
  b.entry = 0x401000;
  b.segments.push_back({1, 5, 0x1000, 0x401000, 0x10, 0x10});
  Bytes image = b.Build();
  ImageSession s;
  const std::string path = s.dir.Write("huge.elf", image);
  ASSERT_EQ(::truncate(path.c_str(), 100 << 20), 0);  // a sparse tail
  s.console.Key(KeyEnter);
  s.console.Key(KeyF(8));
  s.console.Then([&] {
    EXPECT_TRUE(s.Shows("Class            ELF64, little-endian"));
    EXPECT_LT(s.p().image.bytesRead, 64u * 1024);
  });
  s.Run({path});
}

namespace {

PeBuilder SmallPe() {
  PeBuilder b;
  b.sections.push_back({".text", 0x1000, 0, Bytes(0x20, 0x90), 0x60000020});
  b.sections.push_back({".bss", 0x2000, 0x100, {}, 0xC0000080});
  return b;
}

}  // namespace

TEST(PeHeaderWindow, ReachedFromTheDosHeaderAndGoesToSectionsAndEntry) {
  ImageSession s;
  s.console.Key(KeyEnter);
  s.console.Key(KeyF(8));
  s.console.Then([&] {
    EXPECT_EQ(s.console.RowText(s.p().screen.geo.lastRow, s.p().screen.viewLeft + 1 + 8 * 5, 6), "PE    ");
  });
  s.console.Key(KeyF(6));
  s.console.Then([&] {
    EXPECT_TRUE(s.Shows("Machine          i386 (014C)"));
    EXPECT_TRUE(s.Shows("Characteristics  0102  Executable, 32-bit machine"));
    EXPECT_TRUE(s.Shows("Image base       00400000"));
    EXPECT_TRUE(s.Shows("Entry point RVA  00001000  address 00401000"));
    EXPECT_TRUE(s.Shows(" .text                CRX      00000200  00001000  00000200"));
    EXPECT_TRUE(s.Shows(" Export               "));
    EXPECT_FALSE(s.Shows("! "));
  });
  s.Select(2);  // .bss: no bytes in the file
  s.console.Key(KeyEnter);
  s.console.Then([&] { EXPECT_TRUE(s.Shows(NotInFileMessage)); });
  s.console.Key(KeyEsc);
  s.console.Key(KeyUp);
  s.console.Key(KeyEnter);
  s.console.Then([&] {
    EXPECT_EQ(s.p().pos.current, 0x200u);
    EXPECT_EQ(s.p().ViewMode, ModeHex);
    EXPECT_FALSE(s.Shows("PE header"));
    EXPECT_FALSE(s.Shows("Signature"));
  });
  s.console.Keys({KeyF(8), KeyF(6), KeyF(5)});
  s.console.Then([&] {
    EXPECT_EQ(s.p().ViewMode, ModeCode);
    EXPECT_EQ(s.p().pos.current, 0x200u);
    EXPECT_EQ(s.p().pos.screenTop, 0x200u);
  });
  s.Run({s.dir.Write("small.exe", SmallPe().Build())});
}

TEST(PeHeaderWindow, MalformedHeadersShowWhatIsWrong) {
  const PeBuilder b = SmallPe();
  struct Case {
    const char* what;
    size_t at;
    uint64_t value;
    int size;
    std::string shown;
  } cases[] = {
      {"absurd section count", b.lfanew + 6, 0xFFFF, 2, "! Too many sections"},
      {"section data past the end", b.SectionTableAt() + 20, 0x7FFFFF00, 4, "! Section data past the end of the file"},
      {"optional header cut", b.lfanew + 20, 8, 2, "! Optional header size too small"},
  };
  for (const Case& c : cases) {
    Bytes image = b.Build();
    Put(image, c.at, c.value, c.size);
    ImageSession s;
    s.console.Keys({KeyEnter, KeyF(8), KeyF(6)});
    s.console.Then([&] {
      EXPECT_TRUE(s.Shows(c.shown)) << c.what;
      EXPECT_TRUE(s.Shows("Machine          i386 (014C)")) << c.what;
    });
    s.Run({s.dir.Write("bad.exe", image)});
  }
}


TEST(ImageAddresses, GotoByAddressSymbolsAndReferToThePlt) {
  ImageSession s;
  const std::string prog = CompiledProgram(s.dir);
  if (prog.empty()) GTEST_SKIP() << "no C compiler";
  const ProgramSymbols syms(prog);
  const uint64_t main = syms.Address("main");
  ASSERT_NE(main, syms.Offset("main")) << "linked at a fixed address";
  s.console.Keys({KeyEnter, KeyEnter});  // Text -> Hex -> Code, in 64-bit mode
  // Addresses on: Goto takes an address, the status and the rows show it.
  s.console.Key(KeyAltLetter('A'));
  s.console.Key(KeyF(5));
  s.console.TypeText(Hex(main, 1));
  s.console.Key(KeyEnter);
  s.console.Then([&] {
    EXPECT_EQ(s.p().pos.current, syms.Offset("main"));
    EXPECT_NE(s.Row(0).find("@" + Hex(main, 8)), std::string::npos) << s.Row(0);
    EXPECT_NE(s.console.ScreenText().find(Hex(main, 8) + ":"), std::string::npos);
    // The calls of main name their targets.
    EXPECT_NE(s.console.ScreenText().find("<puts@plt>"), std::string::npos) << s.console.ScreenText();
    EXPECT_NE(s.console.ScreenText().find("<helper>"), std::string::npos);
  });
  // Follow the first call by its label: it lands on a named function.
  s.console.Key('1');  // the default label of the first branch on the screen
  s.console.Then([&] {
    const uint32_t at = s.p().pos.current;
    EXPECT_TRUE(at == syms.Offset("puts@plt") || at == syms.Offset("helper")) << std::hex << at;
  });
  // The symbol list: typing picks the name, Enter goes there.
  s.console.Key(KeyAltLetter('S'));
  s.console.TypeText("puts@");
  s.console.Then([&] { EXPECT_NE(s.console.ScreenText().find(" puts@ "), std::string::npos); });
  s.console.Key(KeyEnter);
  s.console.Then([&] { EXPECT_EQ(s.p().pos.current, syms.Offset("puts@plt")); });
  // Refer on the PLT entry finds the call in main.
  s.console.Key(KeyF(6));
  s.console.Then([&] {
    const uint32_t at = s.p().pos.current;
    EXPECT_GE(at, syms.Offset("main"));
    EXPECT_LT(at, syms.Offset("main") + 0x40);
  });
  // Addresses off: the offset column shows file offsets again.
  s.console.Key(KeyAltLetter('A'));
  s.console.Then([&] { EXPECT_EQ(s.Row(0).find("@"), std::string::npos); });
  s.Run({prog});
}

TEST(ImageAddresses, FilesWithoutAMapKeepTheBaseOffset) {
  ImageSession s;
  s.console.Key(KeyEnter);
  s.console.Key(KeyAltLetter('A'));  // no map: a beep, nothing changes
  s.console.Key(KeyCtrlF(5));
  s.console.Keys({KeyEnd, KeyEnter});  // base 100h
  s.console.Then([&] {
    EXPECT_FALSE(s.p().image.addresses);
    EXPECT_EQ(ShownOffset(s.p(), 0), 0x100u);
    EXPECT_NE(s.Row(0).find("*00000100"), std::string::npos) << s.Row(0);
    EXPECT_GE(s.console.beeps(), 1);
  });
  s.Run({s.dir.Write("plain.bin", std::string(64, 'x'))});
}

}  // namespace zarn::test
