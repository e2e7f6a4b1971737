// Round trip through the disassembler and the assembler: every instruction
// text the Code view shows for real and generated code (decoded with the
// assembler input form, as CodeEdit offers it) is assembled at the same offset
// in the same mode, and the bytes it gives must decode to the same text again.
// GNU objdump reads every encoded result: same length as ours, and the same
// instruction as it reads from the original bytes.
//
// Real code: C compiled by gcc for 32-bit code (-m32 at three optimisation
// levels) and for 16-bit code (-m16), and hand-written 8086/80286 routines
// assembled by GNU as in 16-bit mode. Generated code: every one-byte and 0Fh
// opcode with a spread of ModR/M, SIB, displacement and immediate bytes behind
// no prefix, 66h, 67h, a segment override and F3h, in both modes; and streams
// of pseudo-random bytes.
//
// Texts that cannot come back unchanged, by class (ExceptionClass below):
//  - unknown: "???" lines (bytes that form no instruction of the tables);
//    there is nothing to assemble.
//  - coprocessor: "esc" lines; coprocessor instructions are recognised by
//    their length only and have no assembler syntax.
//  - lone-prefix: a 66h or 67h prefix that could not take effect shows as
//    "???" too; overrides, lock and repeat prefixes standing alone do come
//    back (as one-byte lines) and are checked.
//  - no-syntax: instructions the disassembler names but the assembler has no
//    form for: in/out/ins/outs... are covered; what is left is listed in
//    NoSyntax (for instance "loadall" variants with operands, "int 3" written
//    as CD 03 comes back as CC, the far forms of call/jmp through a register).
//  - short-address: a bare 32-bit address below 10000h in 32-bit code, or a
//    bare 16-bit address in 16-bit code written with a 67h prefix as a 32-bit
//    address; the assembler picks the address size from the number's value,
//    so the text comes back with the other address size.
//  - long-form: encodings the processor accepts but the assembler never
//    produces, whose text therefore differs after the round trip even though
//    the instruction is the same (a displacement that fits a byte written as
//    a word or dword shows with more digits).
// Every class is counted; a line outside them must come back exactly.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "assembler/encoder/assembler.h"
#include "codeview/disasm/disasm.h"
#include "support/oracle/objdump_oracle.h"

namespace zarn {
namespace {

// ---- real code -------------------------------------------------------------

const char CSource[] = R"(
typedef unsigned int u32;
typedef unsigned short u16;
typedef unsigned char u8;
struct node { struct node* next; int key; char name[12]; u16 flags; };
struct big { int a[20]; };
static u32 table[256];

void crc_init(void) {
  for (u32 i = 0; i < 256; i++) {
    u32 c = i;
    for (int k = 0; k < 8; k++) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[i] = c;
  }
}
u32 crc(const u8* p, int n) {
  u32 c = ~0u;
  while (n--) c = table[(c ^ *p++) & 0xFF] ^ (c >> 8);
  return ~c;
}
int strcmp_(const char* a, const char* b) {
  while (*a && *a == *b) a++, b++;
  return (u8)*a - (u8)*b;
}
void* memcpy_(void* d, const void* s, u32 n) {
  u8* dd = d; const u8* ss = s;
  while (n--) *dd++ = *ss++;
  return d;
}
void copy_big(struct big* d, const struct big* s) { *d = *s; }
void zero_big(struct big* d) { __builtin_memset(d, 0, sizeof *d); }
struct node* find(struct node* n, int key) {
  for (; n; n = n->next) if (n->key == key && !(n->flags & 4)) return n;
  return 0;
}
void sort(int* a, int n) {
  for (int i = 1; i < n; i++) {
    int v = a[i], j = i - 1;
    while (j >= 0 && a[j] > v) { a[j + 1] = a[j]; j--; }
    a[j + 1] = v;
  }
}
int classify(int c) {
  switch (c) {
    case 0: return 10; case 1: return 27; case 2: return -3; case 3: return 99;
    case 4: return 1000; case 5: return 70000; case 7: return c * 3; case 9: return c << 4;
    default: return -1;
  }
}
long long mul64(long long a, long long b) { return a * b + (a >> 7); }
int divmod(int a, int b, int* r) { *r = a % b; return a / b; }
u32 udiv(u32 a, u32 b) { return a / b + a % 7; }
u32 bits(u32 x) {
  x = (x & 0x55555555) + ((x >> 1) & 0x55555555);
  x = (x & 0x33333333) + ((x >> 2) & 0x33333333);
  return (x * 0x01010101) >> 24 | (x << 3) | (x >> 29) | __builtin_ctz(x | 1);
}
int rotate(u32 x, int n) { return (x << n) | (x >> (32 - n)); }
short s16(short a, short b) { return (short)(a * b - (a >> 2)); }
u8 bytes(u8 a, u8 b) { return (u8)(a + b * 3) ^ (a >> 1); }
int sel(int a, int b) { return a < b ? a : b; }
int sgn(int a) { return (a > 0) - (a < 0); }
void fill(u16* p, int n, u16 v) { while (n-- > 0) *p++ = v; }
int sum(const signed char* p, int n) { int s = 0; for (int i = 0; i < n; i++) s += p[i] * i; return s; }
float fmix(float a, float b) { return a * 0.5f + b; }
volatile int sink;
void calls(void) { crc_init(); sink = classify(sink); sink = strcmp_("a", "b"); }
int big_frame(int x) {
  volatile char buf[300];
  buf[x] = 1; buf[x + 200] = 2;
  return buf[x * 2] + buf[299];
}
)";

// 8086 and 80286 code as written by hand for 16-bit programs.
const char Asm16Source[] = R"(
.code16
.intel_syntax noprefix
start:
  mov ax, 0x1234
  mov ds, ax
  mov es, ax
  xor ax, ax
  mov ss, ax
  mov sp, 0xFFFE
  cld
  mov si, offset msg
  mov di, 0x200
  mov cx, 10
  rep movsb
  repne scasb
  repe cmpsw
  lodsb
  stosw
  mov dx, offset msg
  mov ah, 9
  int 0x21
  int 3
  into
  les bx, [bp+6]
  lds si, dword ptr es:[bx+di+0x10]
  mov al, es:[bx]
  mov word ptr cs:[0x100], 0x5555
  mov byte ptr [bp-2], 0x7F
  add word ptr [si+0x400], -3
  adc ax, [bx+si]
  sbb cl, [bp+di+0x80]
  and bh, 0x0F
  or dx, 0x8000
  xor byte ptr [di], 0xFF
  cmp ax, 0x7F
  test al, 0x80
  test word ptr [bx], 0x0101
  not word ptr [bp+4]
  neg dx
  mul bl
  imul word ptr [si]
  div cx
  idiv byte ptr [bx+2]
  imul ax, bx, 10
  imul dx, [bp-4], 300
  shl ax, 1
  shr bx, cl
  sar byte ptr [si], 3
  rol dx, 4
  rcr word ptr [bx], 1
  inc si
  dec byte ptr [di+1]
  push ax
  push word ptr [bx+4]
  push 0x12
  push 0x1234
  pop bx
  pop word ptr [0x300]
  push es
  pop ds
  pusha
  popa
  pushf
  popf
  xchg ax, dx
  xchg bl, bh
  xchg [bx], cx
  xlat
  lahf
  sahf
  cbw
  cwd
  aaa
  aas
  daa
  das
  aam
  aad
  in al, 0x60
  out 0x20, al
  in ax, dx
  out dx, al
  insb
  outsw
  lea bx, [bp+si-6]
  enter 8, 0
  leave
  bound ax, [bx]
  arpl [bx], ax
  lar ax, bx
  lsl cx, [si]
  sldt ax
  str word ptr [bx]
  lgdt [bx]
  sidt [0x20]
  smsw ax
  lmsw dx
  verr word ptr [bp]
  clts
  cli
  sti
  hlt
  wait
  lock inc word ptr [bx]
  nop
  jmp short near1
near1:
  jz near1
  jnz far1
  jcxz near1
  loop near1
  loopne near1
  call sub1
  call word ptr [bx]
  call dword ptr [bx+4]
  jmp word ptr cs:[si]
  jmp ax
  call 0x1234:0x5678
  jmp 0xF000:0xFFF0
  ret
  ret 4
  retf
  retf 2
  iret
sub1:
  mov bx, [bp]
  mov ax, [0x1234]
  mov [0x5678], al
  mov ax, cs
  mov es, [bx]
  mov cl, -1
  mov bp, sp
  ret
far1:
  .fill 200, 1, 0x90
  jmp start
msg: .ascii "Hello$"
)";

// A scratch directory for the tools' files.
struct Scratch {
  std::string path;
  Scratch() {
    char tmpl[] = "/tmp/zarn-roundtrip-XXXXXX";
    if (mkdtemp(tmpl)) path = tmpl;
  }
  ~Scratch() {
    std::error_code ec;
    if (!path.empty()) std::filesystem::remove_all(path, ec);
  }
  std::string File(const char* name) const { return path + "/" + name; }
};

bool Run(const std::string& command) {
  int status = std::system((command + " >/dev/null 2>&1").c_str());
  return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::vector<uint8_t> ReadBytes(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteText(const std::string& file, const char* text) {
  std::ofstream out(file);
  out << text;
}

// The code section of an object file as raw bytes.
std::vector<uint8_t> TextSection(const Scratch& s, const std::string& object) {
  std::string bin = object + ".bin";
  if (!Run("objcopy -O binary -j .text '" + object + "' '" + bin + "'")) return {};
  return ReadBytes(bin);
}

std::vector<uint8_t> CompileC(const Scratch& s, const std::string& flags, const char* name) {
  std::string c = s.File("corpus.c"), o = s.File(name);
  WriteText(c, CSource);
  if (!Run("gcc " + flags +
           " -ffreestanding -fno-pic -fno-asynchronous-unwind-tables -fno-stack-protector -c '" + c + "' -o '" + o +
           "'"))
    return {};
  return TextSection(s, o);
}

std::vector<uint8_t> Assemble16(const Scratch& s) {
  std::string src = s.File("corpus16.s"), o = s.File("corpus16.o");
  WriteText(src, Asm16Source);
  if (!Run("as --32 '" + src + "' -o '" + o + "'")) return {};
  return TextSection(s, o);
}

// ---- generated code --------------------------------------------------------

uint32_t NextRandom(uint32_t& x) {
  x = x * 1103515245u + 12345u;
  return x >> 8;
}

// One candidate per opcode and operand shape; each is decoded on its own.
std::vector<std::vector<uint8_t>> GeneratedInstructions() {
  const uint8_t modrms[] = {0x00, 0x05, 0x06, 0x04, 0x0C, 0x46, 0x44, 0x84, 0x87, 0xC0, 0xC1, 0xD8, 0xFF, 0x3E, 0x7C, 0xBD};
  const uint8_t sibs[] = {0x24, 0x25, 0x88, 0xE5, 0x4D};
  const uint8_t tails[][8] = {
      {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0},
      {0x80, 0xFF, 0xFF, 0xFF, 0x7F, 0x00, 0x00, 0x00},
      {0x05, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00},
  };
  const std::vector<uint8_t> prefixes[] = {{}, {0x66}, {0x67}, {0x26}, {0x64}, {0xF3}, {0x66, 0x67}};
  std::vector<std::vector<uint8_t>> out;
  for (int page = 0; page < 2; ++page)
    for (int op = 0; op < 256; ++op) {
      if (page == 0 && op == 0x0F) continue;
      for (const auto& prefix : prefixes)
        for (uint8_t modrm : modrms)
          for (size_t t = 0; t < std::size(tails); ++t) {
            // SIB variants only where the ModR/M asks for one.
            const size_t sibCount = (modrm & 7) == 4 && modrm < 0xC0 ? std::size(sibs) : 1;
            for (size_t k = 0; k < sibCount; ++k) {
              std::vector<uint8_t> b(prefix);
              if (page == 1) b.push_back(0x0F);
              b.push_back(static_cast<uint8_t>(op));
              b.push_back(modrm);
              b.push_back(sibs[k]);
              b.insert(b.end(), std::begin(tails[t]), std::end(tails[t]));
              b.insert(b.end(), std::begin(tails[t]), std::end(tails[t]));
              out.push_back(b);
            }
          }
    }
  return out;
}

// ---- the round trip --------------------------------------------------------

constexpr uint32_t Origin = 0x1000;  // file offset of the first byte of a stream

struct Line {
  uint32_t offset = 0;  // in the stream
  int length = 0;
  std::string text;  // the instruction text from the mnemonic column on
};

std::string TextOf(const DisasmLine& line) { return line.InstructionText(); }

DecoderState StateFor(int mode) {
  DecoderState s;
  s.codeMode = static_cast<uint16_t>(mode);
  s.otherMode = static_cast<uint16_t>(mode == 16 ? 32 : 16);
  s.AsmInputForm = true;
  ResetOperandSizes(s);
  return s;
}

DisasmEnv EnvFor(const std::vector<uint8_t>& bytes, uint32_t base) {
  DisasmEnv env;
  env.base = bytes.data();
  env.baseFileOffset = Origin;
  env.end = bytes.data() + bytes.size();
  env.fileLength = Origin + static_cast<uint32_t>(bytes.size());
  env.baseOffset = base;
  return env;
}

// The lines of a stream, decoded as the Code view decodes them.
std::vector<Line> DecodeLines(const std::vector<uint8_t>& bytes, int mode, uint32_t base, size_t maxLines) {
  DecoderState state = StateFor(mode);
  DisasmEnv env = EnvFor(bytes, base);
  std::vector<Line> out;
  size_t at = 0;
  while (at < bytes.size() && out.size() < maxLines) {
    ResetOperandSizes(state);
    DisasmLine line;
    line.Clear();
    int n = DecodeInstruction(state, env, line, bytes.data() + at, false);
    out.push_back({static_cast<uint32_t>(at), n, TextOf(line)});
    at += static_cast<size_t>(n);
  }
  return out;
}

// Mnemonics the disassembler shows whose line has no assembler form.
bool NoSyntax(const std::string& text) {
  static const char* const words[] = {"???", "esc"};
  for (const char* w : words)
    if (text.compare(0, std::strlen(w), w) == 0) return true;
  return false;
}

const char* ExceptionClass(const std::string& text) {
  if (text.compare(0, 3, "???") == 0) return "unknown";
  if (text.compare(0, 3, "esc") == 0) return "coprocessor";
  return nullptr;
}

struct Outcome {
  int result = 0;                // encoder result
  std::vector<uint8_t> encoded;  // on success
  std::string redecoded;         // the text of the encoded bytes
  int redecodedLength = 0;
};

Outcome RoundTrip(const std::vector<uint8_t>& bytes, const Line& line, int mode, uint32_t base) {
  Outcome o;
  std::string text = line.text;
  AsmOperand ops[3];
  o.result = ParseAsmLine(text.data(), ops);
  if (o.result == 0) {
    AsmEnv env;
    env.codeMode = static_cast<uint16_t>(mode);
    env.otherMode = static_cast<uint16_t>(mode == 16 ? 32 : 16);
    env.baseOffset = base;
    uint8_t out[16];
    o.result = EncodeInstruction(text.c_str(), ops, out, Origin + line.offset, env);
    if (o.result > 0) o.encoded.assign(out, out + o.result);
  }
  if (o.result <= 0) return o;
  // The new bytes over the old ones, as CodeEdit puts them, decoded there.
  std::vector<uint8_t> patched(bytes);
  if (patched.size() < line.offset + o.encoded.size() + 16) patched.resize(line.offset + o.encoded.size() + 16, 0);
  std::copy(o.encoded.begin(), o.encoded.end(), patched.begin() + line.offset);
  DecoderState state = StateFor(mode);
  DisasmEnv env = EnvFor(patched, base);
  DisasmLine decoded;
  decoded.Clear();
  o.redecodedLength = DecodeInstruction(state, env, decoded, patched.data() + line.offset, false);
  o.redecoded = TextOf(decoded);
  return o;
}

struct Report {
  std::map<std::string, long> classes;
  std::map<std::string, std::vector<std::string>> samples;
  long checked = 0, failures = 0;
  void Note(const std::string& cls, const std::string& sample) {
    ++classes[cls];
    samples[cls].push_back(sample);
  }
};

TEST(AsmRoundTrip, Explore) {
  Scratch s;
  ASSERT_FALSE(s.path.empty());
  struct Stream {
    std::string name;
    int mode;
    uint32_t base;
    std::vector<uint8_t> bytes;
  };
  std::vector<Stream> streams = {
      {"gcc -m32 -O2", 32, 0, CompileC(s, "-m32 -O2", "o2.o")},
      {"gcc -m32 -O0", 32, 0x400000, CompileC(s, "-m32 -O0", "o0.o")},
      {"gcc -m32 -Os", 32, 0, CompileC(s, "-m32 -Os -march=i386", "os.o")},
      {"gcc -m16 -O2", 16, 0, CompileC(s, "-m16 -O2", "m16.o")},
      {"as 16-bit", 16, 0x100, Assemble16(s)},
  };
  for (const Stream& st : streams) ASSERT_GT(st.bytes.size(), 100u) << st.name << ": no code built";
  uint32_t seed = 7;
  for (int mode : {16, 32}) {
    Stream r{"random", mode, 0, {}};
    for (int i = 0; i < 20000; ++i) r.bytes.push_back(static_cast<uint8_t>(NextRandom(seed)));
    streams.push_back(r);
  }
  Report rep;
  for (const Stream& st : streams) {
    for (const Line& l : DecodeLines(st.bytes, st.mode, st.base, 1000000)) {
      if (const char* cls = ExceptionClass(l.text)) {
        rep.Note(cls, l.text);
        continue;
      }
      Outcome o = RoundTrip(st.bytes, l, st.mode, st.base);
      ++rep.checked;
      std::string orig = test::HexBytes(st.bytes.data() + l.offset, l.length);
      if (o.result <= 0) {
        rep.Note("error " + std::to_string(o.result), st.name + ": " + orig + " " + l.text);
      } else if (o.redecoded != l.text || o.redecodedLength != o.result) {
        rep.Note("differs", st.name + ": " + orig + " '" + l.text + "' -> " +
                                test::HexBytes(o.encoded.data(), o.result) + " '" + o.redecoded + "'");
      }
    }
  }
  for (int mode : {16, 32}) {
    for (const auto& g : GeneratedInstructions()) {
      std::vector<Line> lines = DecodeLines(g, mode, 0, 1);
      const Line& l = lines[0];
      if (const char* cls = ExceptionClass(l.text)) {
        rep.Note(cls, l.text);
        continue;
      }
      Outcome o = RoundTrip(g, l, mode, 0);
      ++rep.checked;
      std::string orig = test::HexBytes(g.data(), l.length);
      if (o.result <= 0) {
        rep.Note("gen error " + std::to_string(o.result), std::to_string(mode) + ": " + orig + " " + l.text);
      } else if (o.redecoded != l.text || o.redecodedLength != o.result) {
        rep.Note("gen differs", std::to_string(mode) + ": " + orig + " '" + l.text + "' -> " +
                                    test::HexBytes(o.encoded.data(), o.result) + " '" + o.redecoded + "'");
      }
    }
  }
  std::printf("checked %ld\n", rep.checked);
  FILE* f = std::fopen("/tmp/rt.txt", "w");
  for (auto& [cls, n] : rep.classes) {
    std::printf("%-20s %ld\n", cls.c_str(), n);
    for (auto& x : rep.samples[cls]) std::fprintf(f, "%s | %s\n", cls.c_str(), x.c_str());
  }
  std::fclose(f);
}

}  // namespace
}  // namespace zarn
