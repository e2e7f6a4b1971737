// ELF files made by the machine's compiler and linker, and a system binary,
// checked against GNU readelf and objdump.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "exeheader/image/elf_symbols.h"
#include "exeheader/image/executable_image.h"
#include "exeheader/image/file_image_reader.h"
#include "exeheader/image_builders.h"
#include "support/harness.h"

namespace zarn::test {

namespace {

// Runs the command through the shell and returns its output as one string. The status is written
// only once the pipe has been opened and closed.
std::string Shell(const std::string& command, int* status = nullptr) {
  std::string out;
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return out;
  char chunk[4096];
  size_t n;
  while ((n = fread(chunk, 1, sizeof chunk, pipe)) > 0) out.append(chunk, n);
  // Closed only after the output has been read to its end; pclose waits for the command and
  // returns its wait status, which is 0 when it exited with 0.
  const int s = pclose(pipe);
  if (status) *status = s;
  return out;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// Splits at runs of white space, so column padding vanishes and the callers can index a tool's
// columns by position.
std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> out;
  std::istringstream in(line);
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

// Skips leading blanks, accepts an optional 0x and stops at the first character that is not a
// digit, so it takes both readelf's 0x401000 and objdump's indented 401000. Text without digits
// gives 0.
uint64_t Number(const std::string& s, int base = 16) { return std::strtoull(s.c_str(), nullptr, base); }

// An image open for positioned reads, with its headers, map and symbols.
struct OpenImage {
  // Owned by this struct and needed open for as long as the reader is used. The unique_ptr member
  // rules out copies, so the descriptor is closed once.
  int fd = -1;
  std::unique_ptr<FileImageReader> reader;
  ExecutableImage exe;
  SymbolTable symbols;
  // A second, whole copy of the file, used to check independently what the map says about offsets.
  Bytes bytes;

  explicit OpenImage(const std::string& path) {
    // The steps depend on each other in this order: the reader needs the file size, the headers
    // need the reader, and the symbols need both.
    bytes = [&] {
      std::string s = ReadFileBytes(path);
      return Bytes(s.begin(), s.end());
    }();
    fd = ::open(path.c_str(), O_RDONLY);
    reader = std::make_unique<FileImageReader>(fd, bytes.size());
    exe = OpenExecutableImage(*reader);
    symbols = ReadImageSymbols(*reader, exe);
  }
  ~OpenImage() { ::close(fd); }
};

// What readelf -s lists: defined function and object symbols, as
// (address, name); .dynsym names lose the version readelf adds.
std::set<std::pair<uint64_t, std::string>> ReadelfSymbols(const std::string& path) {
  std::set<std::pair<uint64_t, std::string>> out;
  bool dynamic = false;
  for (const std::string& line : Lines(Shell("readelf -W -s " + path))) {
    // Each table starts with such a title line, and the flag holds until the next one.
    if (line.find("Symbol table '") != std::string::npos) dynamic = line.find("'.dynsym'") != std::string::npos;
    const std::vector<std::string> w = Words(line);
    // The columns are number, value, size, type, binding, visibility, section and name. A row with
    // no name has fewer than eight words; the column titles pass this test but fail the one on the
    // type.
    if (w.size() < 8 || w[0].back() != ':') continue;
    if (w[3] != "FUNC" && w[3] != "OBJECT" && w[3] != "IFUNC") continue;
    // These have no address in the image: undefined symbols live elsewhere, absolute values are
    // not addresses, and a common symbol's value is its alignment.
    if (w[6] == "UND" || w[6] == "ABS" || w[6] == "COM") continue;
    std::string name = w[7];
    // Cuts at the first at sign, so f@@V1 becomes f. Names from .symtab keep theirs, as there it
    // belongs to the stored name.
    if (dynamic && name.find('@') != std::string::npos) name.erase(name.find('@'));
    // The set merges a symbol that is listed in both tables.
    out.insert({Number(w[1]), name});
  }
  return out;
}

// One pass over the disassembly fills all three; plt is a set so that it can be compared directly
// with the result of Plt.
struct ObjdumpView {
  std::set<std::pair<uint64_t, std::string>> plt;          // "<name@plt>:" labels
  std::vector<std::pair<uint64_t, std::string>> bytes;     // each instruction's address and hex bytes
  std::vector<std::pair<uint64_t, std::string>> targets;   // direct call targets and objdump's name for them
};

ObjdumpView Objdump(const std::string& path) {
  ObjdumpView v;
  // An x86 instruction has at most 15 bytes, so a width of 16 keeps each on one line and no
  // continuation lines need joining.
  for (const std::string& line : Lines(Shell("objdump -d --insn-width=16 " + path))) {
    // The length test also keeps size() - 6 from wrapping on short lines. A label such as
    // <puts@plt-0x10>: does not end this way and is passed over.
    if (line.size() > 20 && line.compare(line.size() - 6, 6, "@plt>:") == 0) {
      const size_t lt = line.find(" <");
      // Drops the two characters on each side of the name. For "0000000000001030 <puts@plt>:" the
      // line has 28 characters and lt is 16, which leaves 28 - 16 - 4 = 8 characters, puts@plt.
      v.plt.insert({Number(line.substr(0, lt)), line.substr(lt + 2, line.size() - lt - 4)});
      continue;
    }
    // An instruction line holds the address, a colon and tab, the hex bytes padded with blanks,
    // another tab and the text; lines of another shape are skipped.
    const size_t colon = line.find(":\t");
    if (colon == std::string::npos) continue;
    const uint64_t address = Number(line.substr(0, colon));
    const size_t tab = line.find('\t', colon + 2);
    if (tab == std::string::npos) continue;
    std::string hex = line.substr(colon + 2, tab - colon - 2);
    while (!hex.empty() && hex.back() == ' ') hex.pop_back();
    v.bytes.push_back({address, hex});
    const std::string text = line.substr(tab + 1);
    const size_t lt = text.find('<'), gt = text.find('>');
    // An asterisk marks an indirect call, where the name in angle brackets belongs to the slot
    // holding the pointer and not to the function called.
    if (text.rfind("call ", 0) == 0 && text.find('*') == std::string::npos && lt != std::string::npos &&
        gt != std::string::npos) {
      const std::vector<std::string> w = Words(text);
      std::string name = text.substr(lt + 1, gt - lt - 1);
      // Rewrites objdump's offset in the form that Describe returns: far_fn+0x1a becomes
      // far_fn+1A. Only the digits are put in upper case, never the name.
      const size_t plus = name.find("+0x");
      if (plus != std::string::npos) {
        std::string digits = name.substr(plus + 3);
        for (char& c : digits) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        name = name.substr(0, plus + 1) + digits;
      }
      v.targets.push_back({Number(w[1]), name});
    }
  }
  return v;
}

// Writes the bytes as objdump does, such as "ff 25 e2", with no blank at the end. It stops at the
// end of the file, so a range that runs past it gives a shorter string and the comparison fails.
std::string HexAt(const Bytes& b, uint64_t offset, size_t count) {
  std::string out;
  // Room for a blank, two digits and the terminating zero.
  char two[4];
  for (size_t i = 0; i < count && offset + i < b.size(); ++i) {
    std::snprintf(two, sizeof two, i ? " %02x" : "%02x", b[offset + i]);
    out += two;
  }
  return out;
}

struct Segment {
  uint64_t offset, address, fileSize, memSize;
};
// Takes the loaded segments and the entry point from one readelf call. The entry is written only
// when its line is found, so callers set it to 0 first.
std::vector<Segment> ReadelfLoads(const std::string& path, uint64_t* entry) {
  std::vector<Segment> out;
  for (const std::string& line : Lines(Shell("readelf -W -l " + path))) {
    const std::vector<std::string> w = Words(line);
    if (w.size() >= 3 && w[0] == "Entry" && w[1] == "point") *entry = Number(w[2]);
    // Word 3 is the physical address, which is left out.
    if (w.size() >= 6 && w[0] == "LOAD") out.push_back({Number(w[1]), Number(w[2]), Number(w[4]), Number(w[5])});
  }
  return out;
}

// Copies into a set, so that the comparison does not depend on the order of the table.
std::set<std::pair<uint64_t, std::string>> Plt(const SymbolTable& t) {
  std::set<std::pair<uint64_t, std::string>> out;
  for (size_t i = 0; i < t.size(); ++i)
    if (t[i].kind == SymbolKind::Plt) out.insert({t[i].address, std::string(t.Name(t[i]))});
  return out;
}

// The counterpart of Plt, to be compared with readelf, whose symbol tables do not list the names
// made up for PLT entries.
std::set<std::pair<uint64_t, std::string>> NotPlt(const SymbolTable& t) {
  std::set<std::pair<uint64_t, std::string>> out;
  for (size_t i = 0; i < t.size(); ++i)
    if (t[i].kind != SymbolKind::Plt) out.insert({t[i].address, std::string(t.Name(t[i]))});
  return out;
}

// Every instruction objdump shows is found at the file offset the map gives
// for its address, and each direct call's target is named as objdump names it.
void CheckAgainstObjdump(const OpenImage& img, const ObjdumpView& v) {
  // Without this check, a missing or unreadable objdump output would let the loops pass on
  // nothing. A failed ASSERT leaves only this function, and the calling test goes on.
  ASSERT_FALSE(v.bytes.empty());
  for (const auto& [address, hex] : v.bytes) {
    const std::optional<uint64_t> at = img.exe.map.ToOffset(address);
    ASSERT_TRUE(at) << std::hex << address;
    // Each byte takes two digits and all but the last a blank, so the eight characters of "ff 25
    // e2" give (8 + 1) / 3 = 3 bytes.
    ASSERT_EQ(HexAt(img.bytes, *at, (hex.size() + 1) / 3), hex)
        << std::hex << address;
  }
  for (const auto& [target, name] : v.targets) EXPECT_EQ(img.symbols.Describe(target), name) << std::hex << target;
}

// Gives the tables a local function, global functions, a zero-filled and a read-only object, and
// library calls that go through the PLT. The noinline attributes keep the calls between the
// functions in the code, as CheckAgainstObjdump needs them.
const char* const Program = R"(#include <stdio.h>
int counter;
const char greeting[] = "hello";
__attribute__((noinline)) static int helper(int x) { return x * 3 + counter; }
__attribute__((noinline)) int twice(int x) { return helper(x) * 2; }
__attribute__((noinline, section("farcode"))) int far_fn(int x) { return x * 7 + twice(x); }
int main(int argc, char** argv) {
  (void)argv;
  puts(greeting);
  counter = far_fn(argc);
  printf("%d\n", counter);
  return 0;
}
)";

}  // namespace

TEST(ElfRealFiles, CompiledProgramsMatchReadelfAndObjdump) {
  TempDir dir;
  const std::string source = dir.Write("t.c", std::string(Program));
  // farcode lies at an address whose distance to its file offset differs
  // from the other code's.
  const struct {
    const char* what;
    // The builds differ in base address and PLT form: fixed addresses, position-independent code,
    // and PLT entries that start with endbr64.
    const char* flags;
  } builds[] = {
      {"no-pie", "-no-pie -Wl,--section-start=farcode=0x900000"},
      {"pie", "-pie -fPIE -Wl,--section-start=farcode=0x90000"},
      {"pie with IBT PLT", "-pie -fPIE -fcf-protection=full -Wl,-z,ibtplt"},
  };
  for (const auto& b : builds) {
    SCOPED_TRACE(b.what);
    // The same path serves every build; img is destroyed at the end of each pass, before the next
    // link writes the file again.
    const std::string out = dir.File("t");
    int status = 0;
    const std::string log = Shell("cc -O1 " + std::string(b.flags) + " " + source + " -o " + out, &status);
    ASSERT_EQ(status, 0) << log;
    OpenImage img(out);
    ASSERT_EQ(img.exe.format, ImageFormat::Elf);
    EXPECT_EQ(img.exe.elf.problems.list, std::vector<std::string>{});
    EXPECT_EQ(img.symbols.problems.list, std::vector<std::string>{});

    // The names are looked up first, so that two empty sets cannot pass as equal in the comparison
    // that follows.
    const auto symbols = ReadelfSymbols(out);
    for (const char* name : {"main", "twice", "helper", "far_fn", "counter", "greeting"})
      EXPECT_TRUE(std::any_of(symbols.begin(), symbols.end(), [&](const auto& s) { return s.second == name; }))
          << name;
    EXPECT_EQ(NotPlt(img.symbols), symbols);

    const ObjdumpView v = Objdump(out);
    EXPECT_EQ(Plt(img.symbols), v.plt);
    EXPECT_TRUE(std::any_of(v.plt.begin(), v.plt.end(), [](const auto& p) { return p.second == "puts@plt"; }));
    CheckAgainstObjdump(img, v);
    // main calls far_fn across code with different file-to-address distances.
    EXPECT_TRUE(std::any_of(v.targets.begin(), v.targets.end(), [](const auto& t) { return t.second == "far_fn"; }));

    uint64_t entry = 0;
    for (const Segment& s : ReadelfLoads(out, &entry)) {
      // Checks both ends of the file-backed range, the first byte from address to offset and the
      // last one back from offset to address.
      EXPECT_EQ(img.exe.map.ToOffset(s.address), s.offset);
      EXPECT_EQ(img.exe.map.ToAddress(s.offset + s.fileSize - 1), s.address + s.fileSize - 1);
      if (s.memSize > s.fileSize) {
        // The first byte past the file data is zero-filled memory: it has an address but no place
        // in the file, so the map must give nothing.
        EXPECT_EQ(img.exe.map.ToOffset(s.address + s.fileSize), std::nullopt);
      }
    }
    EXPECT_EQ(img.exe.elf.entry, entry);
    const Symbol* start = img.symbols.At(entry);
    ASSERT_NE(start, nullptr);
    // The C startup code supplies _start, and the linker makes it the entry point by default.
    EXPECT_EQ(img.symbols.Name(*start), "_start");
  }
}

TEST(ElfRealFiles, RelocatableObjectMapsItsSections) {
  TempDir dir;
  const std::string source = dir.Write("t.c", std::string(Program));
  const std::string out = dir.File("t.o");
  int status = 0;
  const std::string log = Shell("cc -O1 -c " + source + " -o " + out, &status);
  ASSERT_EQ(status, 0) << log;
  OpenImage img(out);
  EXPECT_EQ(img.exe.elf.type, elf::TypeRelocatable);
  // An object file has no program headers, so the map can rest only on its sections.
  EXPECT_TRUE(img.exe.elf.segments.empty());
  EXPECT_EQ(NotPlt(img.symbols), ReadelfSymbols(out));
  // Code of every section sits at the offset the map gives from inside it.
  uint64_t farcode = 0, text = 0;
  for (const ElfSection& s : img.exe.elf.sections) {
    if (s.name == "farcode") farcode = s.offset;
    if (s.name == ".text") text = s.offset;
  }
  // Zero would mean that the loop above did not find the section.
  ASSERT_NE(farcode, 0u);
  // In an object file these sections all start at address 0, so the address alone is ambiguous.
  // The second argument is a file offset one byte inside the wanted section, and it decides which
  // start is returned.
  EXPECT_EQ(img.exe.map.ToOffsetNear(0, farcode + 1), farcode);
  EXPECT_EQ(img.exe.map.ToOffsetNear(0, text + 1), text);
}

TEST(ElfRealFiles, StrippedSystemBinary) {
  const std::string path = "/usr/bin/ls";
  if (::access(path.c_str(), R_OK) != 0) GTEST_SKIP() << "no " << path;
  OpenImage img(path);
  ASSERT_EQ(img.exe.format, ImageFormat::Elf);
  EXPECT_EQ(img.exe.elf.problems.list, std::vector<std::string>{});
  uint64_t entry = 0;
  const std::vector<Segment> loads = ReadelfLoads(path, &entry);
  std::optional<uint64_t> want;
  // Works out the expected offset from readelf's figures alone: with a segment at offset 0x1000
  // and address 0x401000, entry 0x401040 gives 0x1040. The file size is the bound because the
  // entry code must be present in the file.
  for (const Segment& s : loads)
    if (entry >= s.address && entry < s.address + s.fileSize) want = s.offset + (entry - s.address);
  ASSERT_TRUE(want);
  EXPECT_EQ(img.exe.map.ToOffset(img.exe.elf.entry), want);
  EXPECT_EQ(img.exe.map.ToAddress(*want), entry);
  const ObjdumpView v = Objdump(path);
  // Makes sure that the PLT comparison below is not between two empty sets.
  EXPECT_GT(v.plt.size(), 10u);
  EXPECT_EQ(Plt(img.symbols), v.plt);
  EXPECT_EQ(NotPlt(img.symbols), ReadelfSymbols(path));
}

TEST(ElfRealFiles, I386PltLayouts) {
  // Linked without a C library, so that no 32-bit one is needed: a shared
  // library and a program calling it through the PLT.
  TempDir dir;
  dir.Write("lib.c", std::string("int shared_fn(int x) { return x + 1; }\nint other_fn(int x) { return x - 1; }\n"));
  // The program is only linked and examined, never run. It defines _start itself because no C
  // startup code is linked in.
  dir.Write("m.c", std::string("int shared_fn(int); int other_fn(int);\nint value;\n"
                               "void _start(void) { value = shared_fn(3) + other_fn(4); for (;;); }\n"));
  const std::string d = dir.path() + "/";
  int status = 0;
  Shell("cc -m32 -O1 -fPIC -c " + d + "lib.c -o " + d + "lib.o && ld -m elf_i386 -shared " + d + "lib.o -o " + d +
          "libt.so",
      &status);
  // The library build doubles as a probe for 32-bit tools. Once it has succeeded, a failure in the
  // builds below counts as an error.
  if (status != 0) GTEST_SKIP() << "no 32-bit compiler or linker";
  // Each build gives PLT entries of another form: a jump through a fixed slot address, one through
  // a slot relative to EBX, and one that follows an endbr32.
  const struct {
    const char* what;
    const char* cflags;
    const char* ldflags;
  } builds[] = {
      {"absolute jumps", "-fno-pie", ""},
      {"jumps through EBX", "-fPIE", "-pie"},
      {"endbr32 entries", "-fPIE -fcf-protection=full", "-pie -z ibtplt"},
  };
  for (const auto& b : builds) {
    SCOPED_TRACE(b.what);
    const std::string log =
        Shell("cc -m32 -O1 " + std::string(b.cflags) + " -c " + d + "m.c -o " + d + "m.o && ld -m elf_i386 " +
                b.ldflags + " -dynamic-linker /lib/ld-linux.so.2 " + d + "m.o " + d + "libt.so -o " + d + "e",
            &status);
    ASSERT_EQ(status, 0) << log;
    OpenImage img(d + "e");
    EXPECT_EQ(img.exe.elf.bits, 32);
    EXPECT_EQ(img.exe.elf.problems.list, std::vector<std::string>{});
    const ObjdumpView v = Objdump(d + "e");
    // One entry for each of the two library functions; the fixed count also rules out an empty
    // match on the next line.
    EXPECT_EQ(v.plt.size(), 2u);
    EXPECT_EQ(Plt(img.symbols), v.plt);
    CheckAgainstObjdump(img, v);
  }
}

}  // namespace zarn::test
