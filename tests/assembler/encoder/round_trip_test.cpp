// Round trip through the disassembler and the assembler: every instruction
// text the Code view shows for real and generated code, decoded with the
// assembler input form as CodeEdit offers it, is assembled at the same offset
// in the same code mode; the bytes it gives, put where the old ones were, must
// decode to the same text again. GNU objdump reads every encoded result (one
// valid instruction of the length written) and, for every line that comes
// back, reads the new bytes as the same instruction as the original ones.
//
// Real code: C compiled by gcc for the 80386 in 32-bit code (-m32 at four
// optimisation levels) and in 16-bit code (-m16), and hand-written 8086 and
// 80286 routines assembled by GNU as in 16-bit mode. Generated code: every
// one-byte and 0Fh opcode with a spread of ModR/M, SIB, displacement and
// immediate bytes, behind no prefix, 66h, 67h, both, a segment override or
// F3h, in both modes; and streams of pseudo-random bytes in both modes.
//
// Lines that cannot come back unchanged, by class (ExceptionClass; each is
// counted and shown with an example when the test runs):
//  - unknown: "???" lines, bytes that form no instruction; nothing to
//    assemble.
//  - coprocessor: "esc" lines; coprocessor instructions are recognised by
//    their length only and have no syntax.
//  - invalid: bytes the 80386 rejects (objdump reads no instruction or a
//    later processor's one), which the disassembler shows by the form of
//    their opcode (C6/C7 and 8F with a reg field other than 0, FE /2-/7, lea,
//    les, lds, bound with a register operand, 0F 01 with a register other
//    than smsw/lmsw); the assembler writes the valid form.
//  - no name: control, debug and test registers without a name show as "?".
//  - letter: bytes written without a leading 0 (ports, interrupt numbers,
//    push of a byte, enter's level, far segments) that begin with a letter
//    ("out A0,al", "push FF", "jmp F000:FFF0") are no numbers to the parser,
//    which wants a decimal digit first.
//  - unsigned byte: a sign-extended byte immediate after a memory operand
//    (83h, 6Bh) or of push (6Ah) is shown unsigned, so "add w,[si],0FD"
//    reads back as 00FDh and assembles with a word immediate.
//  - short address: a bare 32-bit address whose value as a signed number fits
//    16 bits ([000000000], [0FFFF8024]) is assembled with 16-bit addressing:
//    the address size of a bare address follows from its magnitude.
//  - immediate size: push of an immediate and far direct call/jmp with a 66h
//    prefix; the operand size of an immediate follows from the code mode.
//  - hidden size: a 66h or 67h prefix with an effect the text does not show
//    (retn/retf, enter, near branches, push/pop of a segment register, sgdt,
//    string instructions, xlat, loop): the assembler leaves it out.
//  - word operand: push or pop of a segment register, and sldt, str or smsw
//    with a register, in 32-bit code; the text names a word register, and a
//    word first operand in 32-bit code takes 66h.
//  - segment move: 8C/8E with a register operand in 32-bit code name the
//    32-bit register; the assembler pairs a segment register with a 16-bit
//    register only ("Operand size do not match or missing").
//  - wrap: a 16-bit near branch that reaches its target by wrapping round the
//    64 KB block; the assembler takes displacements of magnitude below 8000h.
//  - byte -80h: a short branch 80h back; the assembler takes a byte only for
//    magnitudes below 80h (the same rule gives a displacement of -80h its long
//    form, which the next class covers).
//  - index alone: an SIB index without base and scale ("[01000000][eax]")
//    becomes a base register ("[eax][01000000]").
//  - other encoding: the same instruction in another encoding, as objdump
//    reads both alike: long displacements and immediates that fit a byte, the
//    accumulator forms, B0+r for C6 C0+r, D1 for C1 with a count of 1, 90+r for
//    xchg with the accumulator second, a displacement of -80h in a word.
// Every other line must come back exactly.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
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

#include "support/oracle/scratch_dir.h"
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
struct Scratch : test::ScratchDir {
  Scratch() : ScratchDir("zarn-roundtrip") {}
};

// Set ZARN_ROUNDTRIP_DUMP to list every classified line on stderr.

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
std::vector<uint8_t> TextSection(const std::string& object) {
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
  return TextSection(o);
}

std::vector<uint8_t> Assemble16(const Scratch& s) {
  std::string src = s.File("corpus16.s"), o = s.File("corpus16.o");
  WriteText(src, Asm16Source);
  if (!Run("as --32 '" + src + "' -o '" + o + "'")) return {};
  return TextSection(o);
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
  env.asmInputForm = true;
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

// ---- exception classes ------------------------------------------------------

std::string Hex(const std::vector<uint8_t>& b) { return test::HexBytes(b.data(), static_cast<int>(b.size())); }

// The opcode byte after any prefixes (and 0F).
struct Opcode {
  size_t at = 0;  // index of the opcode byte
  bool twoByte = false;
  uint8_t byte = 0;
  bool prefix66 = false, prefix67 = false;
};

Opcode OpcodeOf(const std::vector<uint8_t>& b) {
  Opcode o;
  while (o.at < b.size()) {
    uint8_t x = b[o.at];
    if (x == 0x66) o.prefix66 = true;
    if (x == 0x67) o.prefix67 = true;
    if (x == 0x66 || x == 0x67 || x == 0x26 || x == 0x2E || x == 0x36 || x == 0x3E || x == 0x64 || x == 0x65 ||
        x == 0xF0 || x == 0xF2 || x == 0xF3) {
      ++o.at;
      continue;
    }
    break;
  }
  if (o.at < b.size() && b[o.at] == 0x0F && o.at + 1 < b.size()) {
    o.twoByte = true;
    ++o.at;
  }
  if (o.at < b.size()) o.byte = b[o.at];
  return o;
}

bool IsHexLetterStart(const std::string& token) {
  if (token.empty() || token[0] < 'A' || token[0] > 'F') return false;
  for (char c : token)
    if (!std::isxdigit(static_cast<unsigned char>(c)) || (c >= 'a' && c <= 'f')) return false;
  return true;
}

// The operand tokens of a text: split at ',', ':' and blanks.
std::vector<std::string> Tokens(const std::string& text) {
  std::vector<std::string> out;
  std::string cur;
  for (char c : text.substr(std::min<size_t>(7, text.size()))) {
    if (c == ',' || c == ':' || c == ' ') {
      if (!cur.empty()) out.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!cur.empty()) out.push_back(cur);
  return out;
}

// A bare 32-bit address ("[0" and 8 digits with no register in its operand)
// whose value as a signed number fits 16 bits.
bool HasShortBareAddress32(const std::string& text) {
  for (size_t at = text.find("[0"); at != std::string::npos; at = text.find("[0", at + 1)) {
    size_t close = text.find(']', at);
    if (close == std::string::npos || close - at != 10) continue;
    // Part of a memory operand with registers? They stand in other brackets
    // right before or after it.
    if (at > 0 && text[at - 1] == ']') continue;
    if (close + 1 < text.size() && text[close + 1] == '[') continue;
    uint32_t v = static_cast<uint32_t>(std::stoul(text.substr(at + 2, 8), nullptr, 16));
    int64_t sv = static_cast<int32_t>(v);
    if (sv >= -0xFFFF && sv <= 0xFFFF) return true;
  }
  return false;
}

// What objdump says about one instruction, in comparable form.
struct Reading {
  int length = 0;
  std::string text;
  bool bad = false;  // no instruction, or a later processor's one
};

// Whether `encoded` lacks an operand-size or address-size prefix of `bytes`.
bool DropsSizePrefix(const std::vector<uint8_t>& bytes, const std::vector<uint8_t>& encoded) {
  const Opcode before = OpcodeOf(bytes), after = OpcodeOf(encoded);
  return (before.prefix66 && !after.prefix66) || (before.prefix67 && !after.prefix67);
}

// Why a line does not come back as it was, or null when it should have.
// `exactText`: the text came back but objdump reads other instructions;
// `sameInstruction`: the text changed but objdump reads the same one.
const char* ExceptionClass(const std::vector<uint8_t>& bytes, const std::string& text, int mode, int result,
                           const Reading& original, const std::vector<uint8_t>& encoded, bool exactText,
                           bool sameInstruction) {
  const std::string word = text.substr(0, text.find(' '));
  const Opcode op = OpcodeOf(bytes);
  // Nothing to assemble.
  if (word == "???") return "unknown: bytes that form no instruction";
  if (word == "esc") return "coprocessor: recognised by its length only, no syntax";
  // Bytes the processor rejects (objdump reads no instruction, or one of a
  // later processor), which the disassembler shows by the form of their
  // opcode: FE /2-/7, C6/C7 with a reg field other than 0, 8F /1-/7, lea, les,
  // lds, bound with a register operand, ...
  if (original.bad) return "invalid: not an 80386 instruction, shown by its form";
  // objdump reads some of these as later processors' instructions: 0F 01
  // with a register operand other than smsw and lmsw, and the pointer loads
  // and bound with a register operand (VEX and EVEX prefixes).
  const bool registerOperand = bytes.size() > op.at + 1 && bytes[op.at + 1] >= 0xC0;
  const int regField = bytes.size() > op.at + 1 ? (bytes[op.at + 1] >> 3) & 7 : 0;
  if (registerOperand &&
      ((op.twoByte && op.byte == 0x01 && regField != 4 && regField != 6) ||
       (op.twoByte && (op.byte == 0xB2 || op.byte == 0xB4 || op.byte == 0xB5)) ||
       (!op.twoByte && (op.byte == 0x8D || op.byte == 0xC4 || op.byte == 0xC5 || op.byte == 0x62))))
    return "invalid: not an 80386 instruction, shown by its form";
  if (exactText) {
    // A 66h or 67h prefix with an effect that the text does not show (retn
    // with 66h, string instructions, xlat and loop with 67h): the assembler
    // leaves it out.
    if (DropsSizePrefix(bytes, encoded)) return "hidden size: an operand or address size the text does not show";
    // A word first operand takes 66h in 32-bit code: push and pop of a
    // segment register, and sldt, str and smsw, which the disassembler shows
    // with a word register whatever the operand size.
    const std::vector<std::string> tokens = Tokens(text);
    const std::set<std::string> wordRegisters = {"es", "cs", "ss", "ds", "fs", "gs", "ax", "cx",
                                                 "dx", "bx", "sp", "bp", "si", "di"};
    const std::set<std::string> words = {"push", "pop", "sldt", "str", "smsw"};
    if (mode == 32 && !op.prefix66 && OpcodeOf(encoded).prefix66 && words.count(word) && tokens.size() == 1 &&
        wordRegisters.count(tokens[0]))
      return "word operand: a word register the 32-bit text does not mark, assembled with 66h";
    return nullptr;
  }
  // A control, debug or test register without a name shows as "?".
  if (text.find('?') != std::string::npos) return "no name: a special register without a name";
  // 8C/8E with a register operand in 32-bit code name the 32-bit register;
  // the assembler pairs a segment register with a 16-bit one only.
  if (word == "mov" && result == AsmSizeMismatch && (text.find(",e") != std::string::npos ||
                                                     text.find(" e") != std::string::npos))
    return "segment move: a segment register with a 32-bit register";
  // A short branch back by 80h: the assembler takes a byte only for
  // distances of magnitude below 80h.
  if (result == AsmJumpOutOfRange && !op.twoByte &&
      ((op.byte >= 0x70 && op.byte <= 0x7F) || (op.byte >= 0xE0 && op.byte <= 0xE3) || op.byte == 0xEB) &&
      bytes.size() == op.at + 2 && bytes[op.at + 1] == 0x80)
    return "byte -80h: a short branch 80h back";
  // Numbers the parser cannot read: a byte or segment written without a
  // leading 0 (ports, interrupt numbers, push of a byte, enter's level, far
  // segments) that begins with a letter.
  if (result == AsmInvalidOperand)
    for (const std::string& t : Tokens(text))
      if (IsHexLetterStart(t)) return "letter: a number written without a leading 0 begins with a letter";
  // A sign-extended byte that the notation shows unsigned (after a memory
  // operand, and for push): the assembler reads its value as 0-FFh.
  if (!op.twoByte && (op.byte == 0x83 || op.byte == 0x6B || op.byte == 0x6A) && bytes.back() >= 0x80 &&
      text.find(",-") == std::string::npos && text.find(" -") == std::string::npos)
    return "unsigned byte: a sign-extended byte immediate shown unsigned";
  // The address size of a bare address follows from its value.
  if (HasShortBareAddress32(text)) return "short address: a bare 32-bit address that fits 16 bits";
  // An immediate of the other operand size where the text has no size.
  if (op.prefix66 && !op.twoByte && (op.byte == 0x68 || op.byte == 0x6A || op.byte == 0x9A || op.byte == 0xEA))
    return "immediate size: push or far pointer of the other operand size";
  // A 16-bit near branch that reaches its target by wrapping round the 64 KB
  // block.
  if (result == AsmJumpOutOfRange && mode == 16) return "wrap: 16-bit branch across the 64 KB wrap";
  // An index without base and scale: the assembler makes it the base.
  if (size_t at = text.find("][e"); at != std::string::npos && text.find("[0") < at) {
    size_t close = text.find(']', at + 1);
    if (close != std::string::npos && (close + 1 >= text.size() || text[close + 1] != '*'))
      return "index alone: an unscaled index without base becomes the base";
  }
  // Another encoding of the same instruction (a long displacement or
  // immediate that fits a byte, an accumulator form, C6 C0+r for B0+r, ...).
  if (sameInstruction) return "other encoding: the same instruction, encoded differently";
  if (result > 0 && DropsSizePrefix(bytes, encoded))
    return "hidden size: an operand or address size the text does not show";
  return nullptr;
}

// ---- the round trip ---------------------------------------------------------

struct Outcome {
  int result = 0;                // parser or encoder result
  std::vector<uint8_t> encoded;  // on success
  std::string redecoded;         // the text of the encoded bytes, decoded where they stand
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

// One line to check: where it came from, its bytes and text, the outcome.
struct Case {
  std::string source;
  int mode = 16;
  std::vector<uint8_t> bytes;  // the instruction's own bytes
  std::string text;
  Outcome outcome;
};

// objdump's reading of instructions, position independent: a branch target
// becomes its distance from the instruction's start (16 bits in 16-bit code).
struct Oracle {
  std::map<std::vector<uint8_t>, test::ObjdumpLine> read[2];

  static std::string Relative(const test::ObjdumpLine& l, int mode) {
    // The branch's mnemonic may follow the names objdump gives prefixes.
    std::istringstream words(l.text);
    std::string w, head;
    while (words >> w && (w == "data16" || w == "data32" || w == "addr16" || w == "addr32" || w == "bnd"))
      head += w + " ";
    std::string operand;
    std::getline(words, operand);
    if (!operand.empty() && operand[0] == ' ') operand.erase(0, 1);
    const bool branch = !w.empty() && (w[0] == 'j' || w.compare(0, 4, "call") == 0 || w.compare(0, 4, "loop") == 0);
    if (!branch || operand.compare(0, 2, "0x") != 0 || operand.find_first_of(",:[ ") != std::string::npos) return l.text;
    uint32_t target = static_cast<uint32_t>(std::stoul(operand, nullptr, 16));
    uint32_t d = target - l.address;
    if (mode == 16) d &= 0xFFFF;
    char buf[32];
    std::snprintf(buf, sizeof buf, "$+0x%x", d);
    return head + w + " " + buf;
  }

  // Prefixes alone: in a run objdump joins them to what follows.
  static bool LonePrefix(const std::vector<uint8_t>& b) { return OpcodeOf(b).at >= b.size(); }

  // Reads the instructions back to back in one run; those whose reading
  // there has another length (after an invalid encoding objdump resumes
  // elsewhere) are read again, each in a slot of its own padded with nops.
  // A lone prefix is read on its own, where nothing follows to join it to.
  void Read(const std::set<std::vector<uint8_t>>& list, int mode) {
    auto& out = read[mode == 32];
    std::vector<std::vector<uint8_t>> rest;
    Batch(std::vector<std::vector<uint8_t>>(list.begin(), list.end()), mode, 0, out, &rest);
    std::vector<std::vector<uint8_t>> again;
    for (auto& b : rest) {
      if (LonePrefix(b)) {
        std::vector<test::ObjdumpLine> alone = test::ObjdumpDecode(b, mode);
        test::ObjdumpLine l = alone.empty() ? test::ObjdumpLine{0, 0, "(nothing)"} : alone.front();
        l.text = Relative(l, mode);
        out[b] = l;
      } else {
        again.push_back(b);
      }
    }
    Batch(again, mode, 32, out, nullptr);
  }

  // One objdump run over `v`; with `slot` each instruction stands at a
  // multiple of it, padded with nops. Lines whose length differs go to `rest`
  // when it is given.
  static void Batch(const std::vector<std::vector<uint8_t>>& v, int mode, size_t slot,
                    std::map<std::vector<uint8_t>, test::ObjdumpLine>& out, std::vector<std::vector<uint8_t>>* rest) {
    if (v.empty()) return;
    std::vector<uint8_t> blob;
    std::vector<uint32_t> starts;
    for (const auto& b : v) {
      starts.push_back(static_cast<uint32_t>(blob.size()));
      blob.insert(blob.end(), b.begin(), b.end());
      if (slot) blob.resize(starts.back() + slot, 0x90);
    }
    std::map<uint32_t, test::ObjdumpLine> at;
    for (test::ObjdumpLine& l : test::ObjdumpDecode(blob, mode)) at[l.address] = l;
    for (size_t i = 0; i < v.size(); ++i) {
      auto it = at.find(starts[i]);
      if (rest && (it == at.end() || it->second.length != static_cast<int>(v[i].size()))) {
        rest->push_back(v[i]);
        continue;
      }
      test::ObjdumpLine l = it != at.end() ? it->second : test::ObjdumpLine{0, 0, "(nothing)"};
      l.text = Relative(l, mode);
      out[v[i]] = l;
    }
  }
  const test::ObjdumpLine& Of(const std::vector<uint8_t>& b, int mode) { return read[mode == 32][b]; }
};

// objdump's text in a form that compares equal for equal instructions: no
// names for a 66h or 67h without effect, no "eiz" for an SIB byte without
// index, nop for its operand-size forms, a shift count of 1 written alike in
// both forms, xchg's operands in one order, no size for an accumulator move
// to or from a bare address.
Reading Compare(const test::ObjdumpLine& l) {
  Reading r;
  r.length = l.length;
  const char* const later[] = {"(bad)", ".byte", "mm", "xabort", "xbegin"};
  for (const char* w : later) r.bad = r.bad || l.text.find(w) != std::string::npos;
  std::istringstream words(l.text);
  std::string w, mnemonic, operands;
  while (words >> w) {
    if (w == "data16" || w == "data32" || w == "addr16" || w == "addr32") continue;
    if (mnemonic.empty() || mnemonic == "rep" || mnemonic == "repz" || mnemonic == "repnz" || mnemonic == "lock") {
      mnemonic += mnemonic.empty() ? w : " " + w;
      continue;
    }
    operands += operands.empty() ? w : " " + w;
  }
  for (size_t at; (at = operands.find("eiz*")) != std::string::npos;) {
    size_t from = at, to = at + 5;
    if (from > 0 && operands[from - 1] == '+')
      --from;
    else if (to < operands.size() && operands[to] == '+')
      ++to;
    operands.erase(from, to - from);
  }
  const std::string shifts[] = {"rol", "ror", "rcl", "rcr", "shl", "sal", "shr", "sar"};
  for (const std::string& sh : shifts)
    if (mnemonic == sh && operands.size() > 4 && operands.compare(operands.size() - 4, 4, ",0x1") == 0)
      operands.replace(operands.size() - 4, 4, ",1");
  if (mnemonic == "xchg") {
    size_t comma = operands.find(',');
    if (comma != std::string::npos) {
      std::string a = operands.substr(0, comma), b = operands.substr(comma + 1);
      operands = a < b ? a + "," + b : b + "," + a;
    }
  }
  // An address alone in an SIB byte reads "[0x...]", in the ModR/M byte
  // "ds:0x..." (or "es:0x..." after an override).
  for (size_t at = operands.find("[0x"); at != std::string::npos; at = operands.find("[0x", at + 1)) {
    size_t close = operands.find(']', at);
    if (close == std::string::npos ||
        operands.find_first_not_of("0123456789abcdefx", at + 1) != close)
      continue;
    const bool override = at >= 3 && operands[at - 1] == ':' && operands[at - 2] == 's';
    operands.erase(close, 1);
    operands.replace(at, 1, override ? "" : "ds:");
  }
  if (mnemonic == "mov")
    for (const char* size : {"DWORD PTR ", "WORD PTR ", "BYTE PTR "}) {
      const size_t n = std::strlen(size);
      for (size_t at = operands.find(size); at != std::string::npos; at = operands.find(size, at + 1))
        if ((at == 0 || operands[at - 1] == ',') && operands.compare(at + n + 1, 4, "s:0x") == 0) {
          operands.erase(at, n);
          break;
        }
    }
  r.text = operands.empty() ? mnemonic : mnemonic + " " + operands;
  if (r.text == "xchg eax,eax" || r.text == "xchg ax,ax") r.text = "nop";
  return r;
}

TEST(AsmRoundTrip, DecodedTextAssemblesBackToTheSameText) {
  Scratch s;
  ASSERT_FALSE(s.path.empty());
  struct Stream {
    std::string name;
    int mode;
    uint32_t base;
    std::vector<uint8_t> bytes;
  };
  std::vector<Stream> streams = {
      {"gcc -m32 -O2", 32, 0, CompileC(s, "-m32 -O2 -march=i386", "o2.o")},
      {"gcc -m32 -O3", 32, 0, CompileC(s, "-m32 -O3 -funroll-loops -march=i386", "o3.o")},
      {"gcc -m32 -O0", 32, 0x400000, CompileC(s, "-m32 -O0 -march=i386", "o0.o")},
      {"gcc -m32 -Os", 32, 0, CompileC(s, "-m32 -Os -march=i386", "os.o")},
      {"gcc -m16 -O2", 16, 0, CompileC(s, "-m16 -O2 -march=i386", "m16.o")},
      {"gcc -m16 -O0", 16, 0x10000, CompileC(s, "-m16 -O0 -march=i386", "m16o0.o")},
      {"as 16-bit", 16, 0x100, Assemble16(s)},
  };
  for (const Stream& st : streams) ASSERT_GT(st.bytes.size(), 100u) << st.name << ": no code built";
  uint32_t seed = 7;
  for (int mode : {16, 32}) {
    Stream r{"random " + std::to_string(mode), mode, 0, {}};
    for (int i = 0; i < 20000; ++i) r.bytes.push_back(static_cast<uint8_t>(NextRandom(seed)));
    streams.push_back(r);
  }

  // Every line of the streams, and the first line of every generated
  // instruction; lines with the same bytes and text are checked once.
  std::vector<Case> cases;
  std::set<std::pair<int, std::string>> seen;
  auto add = [&](const std::string& source, const std::vector<uint8_t>& stream, const Line& l, int mode,
                 uint32_t base) {
    if (l.offset + static_cast<size_t>(l.length) > stream.size()) return;  // runs past the end
    std::vector<uint8_t> own(stream.begin() + l.offset, stream.begin() + l.offset + l.length);
    if (!seen.insert({mode, Hex(own) + "|" + l.text + "|" + std::to_string(base)}).second) return;
    cases.push_back({source, mode, own, l.text, RoundTrip(stream, l, mode, base)});
  };
  for (const Stream& st : streams)
    for (const Line& l : DecodeLines(st.bytes, st.mode, st.base, st.bytes.size())) add(st.name, st.bytes, l, st.mode, st.base);
  for (int mode : {16, 32})
    for (const auto& g : GeneratedInstructions()) add("generated", g, DecodeLines(g, mode, 0, 1)[0], mode, 0);

  // objdump reads the original bytes of every line and the new bytes of
  // every line that encoded.
  Oracle oracle;
  for (int mode : {16, 32}) {
    std::set<std::vector<uint8_t>> list;
    for (const Case& c : cases)
      if (c.mode == mode) {
        list.insert(c.bytes);
        if (c.outcome.result > 0) list.insert(c.outcome.encoded);
      }
    oracle.Read(list, mode);
  }

  std::map<std::string, std::pair<long, long>> bySource;  // lines, back unchanged
  std::map<std::string, long> classes;
  std::map<std::string, std::string> sample;
  long exact = 0, failures = 0;
  auto fail = [&](const std::string& message) {
    if (std::getenv("ZARN_ROUNDTRIP_DUMP")) std::fprintf(stderr, "FAIL | %s\n", message.c_str());
    if (++failures <= 40) ADD_FAILURE() << message;
  };
  for (const Case& c : cases) {
    const Outcome& o = c.outcome;
    const std::string where = c.source + " (" + std::to_string(c.mode) + "-bit): " + Hex(c.bytes) + " '" + c.text + "'";
    const Reading before = Compare(oracle.Of(c.bytes, c.mode));
    bool same = false;
    if (o.result > 0) {
      const Reading after = Compare(oracle.Of(o.encoded, c.mode));
      same = !after.bad && after.text == before.text;
      // Every encoded result is one valid instruction of the length written
      // (objdump does not know setalc, D6).
      const bool setalc = o.encoded.size() == 1 && o.encoded[0] == 0xD6;
      if (!Oracle::LonePrefix(o.encoded) && (after.length != o.result || after.bad) && !setalc)
        fail(where + " -> " + Hex(o.encoded) + ": objdump reads " + std::to_string(after.length) + " bytes '" +
             after.text + "'");
    }
    const bool exactText = o.result > 0 && o.redecoded == c.text && o.redecodedLength == o.result;
    ++bySource[c.source].first;
    if (exactText && (same || (c.bytes.size() == 1 && c.bytes[0] == 0xD6 && o.encoded == c.bytes))) {
      ++exact;
      ++bySource[c.source].second;
      continue;
    }
    if (const char* cls = ExceptionClass(c.bytes, c.text, c.mode, o.result, before, o.encoded, exactText, same)) {
      if (std::getenv("ZARN_ROUNDTRIP_DUMP"))
        std::fprintf(stderr, "%s | %s -> %s '%s'\n", cls, where.c_str(), Hex(o.encoded).c_str(), o.redecoded.c_str());
      if (++classes[cls] == 1)
        sample[cls] = Hex(c.bytes) + " '" + c.text + "'" + (o.result > 0 ? " -> " + Hex(o.encoded) + " '" + o.redecoded + "'" : " -> " + std::string(AsmErrorMessage(o.result)));
      continue;
    }
    if (exactText)
      fail(where + " -> " + Hex(o.encoded) + ": objdump reads '" + Compare(oracle.Of(o.encoded, c.mode)).text +
           "', from the original bytes '" + before.text + "'");
    else if (o.result > 0)
      fail(where + " -> " + Hex(o.encoded) + " '" + o.redecoded + "' (" + std::to_string(o.redecodedLength) +
           " bytes)");
    else
      fail(where + ": " + AsmErrorMessage(o.result));
  }
  std::printf("%zu distinct lines: %ld back unchanged\n", cases.size(), exact);
  for (const auto& [source, n] : bySource) std::printf("  %-14s %6ld lines, %6ld back unchanged\n", source.c_str(), n.first, n.second);
  for (const auto& [cls, n] : classes) std::printf("  %6ld %s\n         e.g. %s\n", n, cls.c_str(), sample[cls].c_str());
  // Real code must come back almost whole; the classes must not swallow it.
  EXPECT_GT(exact, static_cast<long>(cases.size() / 2));
}

}  // namespace
}  // namespace zarn
