// Cross-check against GNU objdump: for generated instructions (every opcode
// with several ModR/M and SIB shapes, with and without 66/67, in 16-bit and
// 32-bit code) and hand-written 16-bit snippets, the decoded length must equal
// objdump's wherever both decode the same valid instruction, and mnemonics
// (and register-only operands) must agree where the notations are comparable.
//
// Classes where this program deliberately differs, skipped by Difference():
//  - "???" lines: unlisted 0F opcodes (later processors' instructions such as
//    cmpxchg, xadd, bswap, cpuid, cmov, MMX and SSE; their lengths differ),
//    group members without a mnemonic (F6/F7 /1, which the processor runs as
//    test with an immediate, so objdump reads one or more bytes more; C0-D3
//    /6; FE and FF /7; 0F 00 /6-7; 0F 01 /5, /7; 0F BA /0-3), F1, a 66 or 67
//    directly after itself (objdump reads the pair as one prefix run with the
//    next instruction), invalid moves with segment registers (shown as a
//    one-byte line), and 0F B1 (cmpxchg on later processors). They keep the
//    operand text of their form, so the stream stays in step for the 8086 to
//    80386 code this program is for.
//  - Prefixes shown on their own line: a segment override that no memory
//    operand takes, lock, and a repeat prefix not followed by a string
//    instruction (or followed by 67) are one-byte lines; objdump joins them
//    to the next instruction.
//  - VEX, EVEX and XOP: C4/C5 and 62 with a register operand and 8F with a
//    reg field other than 0 start newer instructions for objdump; this
//    program reads les, lds, bound and pop as the 80386 does.
//  - Encodings objdump rejects ("(bad)") that this program shows by their
//    form: C6/C7 with a reg field other than 0 (as mov), lea, les, lds, lss,
//    lfs, lgs and the far forms of FF with a register operand, FE /2-/6 (the
//    group members of FF), D6 (setalc), and coprocessor register forms that
//    no coprocessor defines.
//  - Names: 0F 05 and 0F 07 are loadall286 and loadall386 here, syscall and
//    sysret for objdump; 0F 01 with a register operand holds later
//    processors' instructions (vmcall, monitor, ...) but is read here by the
//    80386 group; coprocessor escapes D8-DF are "esc" without operands, only
//    their length is compared; 9B is wait on its own line (objdump may merge
//    it with a following coprocessor instruction).
//  - Operands: 0F 00, 0F 01 and arpl always show a 16-bit register; 0F 20-26
//    ignore the mod field, as the 80386 does (objdump agrees on the length);
//    xchg names its two operands in the other order.
//  - retn and retf always take a 16-bit immediate, as the processor does,
//    so their lengths agree; objdump names the popped width ("retw").
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "codeview/disasm/disasm.h"
#include "codeview/disasm/disasm_test_util.h"

namespace zarn::test {
namespace {

constexpr size_t Slot = 32;

struct ObjdumpLine {
  int length = 0;
  std::string text;  // Intel syntax, as objdump prints it
};

bool HaveObjdump() { return std::system("objdump --version >/dev/null 2>&1") == 0; }

// Disassembles `blob` as raw code and returns objdump's lines by address.
std::map<uint32_t, ObjdumpLine> RunObjdump(const std::vector<uint8_t>& blob, int mode) {
  char path[] = "/tmp/zarn_disasm_XXXXXX";
  const int fd = mkstemp(path);
  EXPECT_GE(fd, 0);
  std::map<uint32_t, ObjdumpLine> out;
  if (fd < 0) return out;
  const ssize_t written = write(fd, blob.data(), blob.size());
  close(fd);
  EXPECT_EQ(written, static_cast<ssize_t>(blob.size()));
  const std::string cmd = std::string("objdump -D -b binary -m ") + (mode == 16 ? "i8086" : "i386") +
                          " -M intel --insn-width=16 " + path;
  FILE* p = popen(cmd.c_str(), "r");
  EXPECT_NE(p, nullptr);
  if (p == nullptr) return out;
  char buf[512];
  while (std::fgets(buf, sizeof buf, p) != nullptr) {
    // "   1f:\t66 98                \tcwde"
    std::string line(buf);
    if (!line.empty() && line.back() == '\n') line.pop_back();
    const size_t colon = line.find(":\t");
    if (colon == std::string::npos) continue;
    char* endp = nullptr;
    const unsigned long addr = std::strtoul(line.c_str(), &endp, 16);
    if (endp == nullptr || static_cast<size_t>(endp - line.c_str()) != colon) continue;
    const size_t tab = line.find('\t', colon + 2);
    const std::string hex = line.substr(colon + 2, tab == std::string::npos ? std::string::npos : tab - colon - 2);
    ObjdumpLine l;
    std::istringstream hs(hex);
    for (std::string b; hs >> b;) ++l.length;
    if (tab != std::string::npos) l.text = line.substr(tab + 1);
    l.text.erase(l.text.find_last_not_of(' ') + 1);
    out[static_cast<uint32_t>(addr)] = l;
  }
  pclose(p);
  unlink(path);
  return out;
}

struct Sample {
  std::vector<uint8_t> bytes;  // up to 16 bytes; the slot is padded with 90
  Decoded ours;
};

std::vector<std::string> Split(const std::string& s, const char* seps) {
  std::vector<std::string> out;
  std::string cur;
  for (char ch : s) {
    if (std::strchr(seps, ch) != nullptr) {
      if (!cur.empty()) out.push_back(cur);
      cur.clear();
    } else {
      cur += ch;
    }
  }
  if (!cur.empty()) out.push_back(cur);
  return out;
}

std::string Mnemonic(const std::string& text) {
  if (text.rfind("loadall", 0) == 0 || text.rfind("int 3", 0) == 0) return text.substr(0, 5) == "int 3" ? "int 3" : text;
  std::string m = text.substr(0, 7);
  m.erase(m.find_last_not_of(' ') + 1);
  return m;
}

std::string Operands(const std::string& text) { return text.size() > 7 ? text.substr(7) : ""; }

// The opcode byte after the prefixes of a sample, and its ModR/M byte.
void OpcodeOf(const std::vector<uint8_t>& b, uint8_t& op, uint8_t& modrm) {
  size_t i = 0;
  while (i < b.size() && (b[i] == 0x66 || b[i] == 0x67 || b[i] == 0x26 || b[i] == 0x2E || b[i] == 0x36 ||
                          b[i] == 0x3E || b[i] == 0x64 || b[i] == 0x65 || b[i] == 0xF2 || b[i] == 0xF3 || b[i] == 0xF0))
    ++i;
  op = i < b.size() ? b[i] : 0;
  modrm = i + 1 < b.size() ? b[i + 1] : 0;
}

// The deliberate difference a sample falls under, or null.
const char* Difference(const Sample& s, const ObjdumpLine& obj) {
  const std::string m = Mnemonic(s.ours.text);
  uint8_t op = 0, modrm = 0;
  OpcodeOf(s.bytes, op, modrm);
  if (m == "???") return "unknown";
  if (m == "es:" || m == "cs:" || m == "ss:" || m == "ds:" || m == "fs:" || m == "gs:" || m == "lock" ||
      ((m == "repe" || m == "repne") && Operands(s.ours.text).empty()))
    return "lone prefix";
  if (((op == 0xC4 || op == 0xC5 || op == 0x62) && (modrm >> 6) == 3) || (op == 0x8F && ((modrm >> 3) & 7) != 0))
    return "vex";
  if (obj.text.find("(bad)") != std::string::npos) return "objdump rejects";
  return nullptr;
}

// Whether our mnemonic and objdump's name the same instruction.
bool SameMnemonic(const std::string& ours, const std::string& oursOperands, const std::string& objText) {
  static const std::set<std::string> prefixWords = {"data16", "data32", "addr16", "addr32", "es", "cs",
                                                    "ss", "ds", "fs", "gs", "bnd", "notrack"};
  std::vector<std::string> words = Split(objText, " ");
  size_t i = 0;
  while (i < words.size() && prefixWords.count(words[i])) ++i;
  if (i >= words.size()) return false;
  std::string theirs = words[i];
  if (ours == "repe" || ours == "repne") {
    const bool prefixOk = ours == "repe" ? (theirs == "rep" || theirs == "repz") : theirs == "repnz";
    std::string rest;
    for (size_t k = i + 1; k < words.size(); ++k) rest += words[k] + " ";
    return prefixOk && SameMnemonic(oursOperands, "", rest);
  }
  static const std::map<std::string, std::string> aliases = {
      {"jmps", "jmp"}, {"retn", "ret"}, {"int 3", "int3"}, {"wait", "fwait"}, {"loadall286", "syscall"},
      {"loadall386", "sysret"}};
  std::string name = ours;
  if (auto it = aliases.find(ours); it != aliases.end()) name = it->second;
  if (name == theirs) return true;
  // objdump marks a width other than the mode's own with a suffix ("pushw es").
  if (theirs == name + "w" || theirs == name + "d") return true;
  if (ours == "esc") return theirs[0] == 'f';
  if (ours == "nop") return theirs == "xchg";
  // String instructions: objdump names the width in the operands.
  for (const char* base : {"movs", "cmps", "stos", "lods", "scas", "ins", "outs"}) {
    if (ours.rfind(base, 0) == 0 && ours.size() == std::strlen(base) + 1 && theirs == base) return true;
  }
  // Size pairs: objdump marks the non-default width, this program the 32-bit one.
  auto strip = [](std::string n) {
    if (n.size() > 4 && (n.back() == 'd' || n.back() == 'w')) n.pop_back();
    return n;
  };
  for (const char* base : {"pusha", "popa", "pushf", "popf", "iret"}) {
    if (strip(ours) == base && strip(theirs) == base) return true;
  }
  return false;
}

bool RegistersOnly(const std::string& s) {
  if (s.empty()) return false;
  for (char ch : s) {
    if (!((ch >= 'a' && ch <= 'z') || ch == ',')) return false;
  }
  return true;
}

struct Report {
  int compared = 0, lengthMismatches = 0, nameMismatches = 0, operandMismatches = 0, operandsCompared = 0;
  std::map<std::string, int> skipped;
  std::ostringstream details;
};

void Check(const std::vector<Sample>& samples, int mode, Report& r) {
  std::vector<uint8_t> blob;
  for (const auto& s : samples) {
    std::vector<uint8_t> slot(s.bytes);
    slot.resize(Slot, 0x90);
    blob.insert(blob.end(), slot.begin(), slot.end());
  }
  const auto obj = RunObjdump(blob, mode);
  for (size_t k = 0; k < samples.size(); ++k) {
    const Sample& s = samples[k];
    auto it = obj.find(static_cast<uint32_t>(k * Slot));
    std::ostringstream hex;
    for (int i = 0; i < s.ours.length; ++i) {
      char b[4];
      std::snprintf(b, sizeof b, "%02X ", i < static_cast<int>(s.bytes.size()) ? s.bytes[i] : 0x90);
      hex << b;
    }
    if (it == obj.end()) {
      ++r.lengthMismatches;
      r.details << "mode " << mode << ": no objdump line for " << hex.str() << "\n";
      continue;
    }
    const ObjdumpLine& o = it->second;
    if (const char* why = Difference(s, o)) {
      ++r.skipped[why];
      if (std::getenv("ZARN_XC_VERBOSE") != nullptr)
        std::printf("skip %s mode %d: %s| %s | %s\n", why, mode, hex.str().c_str(), s.ours.text.c_str(),
                    o.text.c_str());
      continue;
    }
    ++r.compared;
    if (o.length != s.ours.length) {
      if (++r.lengthMismatches <= 60)
        r.details << "mode " << mode << " length " << s.ours.length << " vs " << o.length << ": " << hex.str()
                  << "| " << s.ours.text << " | " << o.text << "\n";
      continue;
    }
    const std::string m = Mnemonic(s.ours.text);
    uint8_t op = 0, modrm = 0;
    OpcodeOf(s.bytes, op, modrm);
    const bool twoByte = op == 0x0F;
    const uint8_t op2 = twoByte ? modrm : 0;
    // 0F 01 with a register operand holds later processors' instructions
    // (vmcall, monitor, ...); the 80386 has none there.
    if (twoByte && op2 == 0x01) {
      uint8_t modrm2 = 0;
      for (size_t i = 0; i + 2 < s.bytes.size(); ++i) {
        if (s.bytes[i] == 0x0F) {
          modrm2 = s.bytes[i + 2];
          break;
        }
      }
      if ((modrm2 >> 6) == 3) {
        ++r.skipped["0F 01 register form"];
        continue;
      }
    }
    if (!SameMnemonic(m, Operands(s.ours.text), o.text)) {
      if (++r.nameMismatches <= 60)
        r.details << "mode " << mode << " name: " << hex.str() << "| " << s.ours.text << " | " << o.text << "\n";
      continue;
    }
    // Register-only operands read the same in both notations.
    const std::vector<std::string> words = Split(o.text, " ");
    const std::string ours = Operands(s.ours.text);
    // Skipped: xchg (its operands may come in either order) and the system
    // instructions whose operand this program shows as 16 bits always.
    const bool forced16 = twoByte && op2 <= 0x01;
    if (words.size() == 2 && RegistersOnly(ours) && RegistersOnly(words[1]) && m != "xchg" && !forced16) {
      ++r.operandsCompared;
      if (ours != words[1] && ++r.operandMismatches <= 60)
        r.details << "mode " << mode << " operands: " << hex.str() << "| " << s.ours.text << " | " << o.text << "\n";
    }
  }
}

// Samples: every opcode (and 0F opcode) with ModR/M shapes covering each mod,
// the SIB and direct forms and every reg field, behind no prefix, 66, 67 and
// both; deduplicated on the bytes our decode consumes.
std::vector<Sample> Generate(int mode) {
  static const uint8_t tail[] = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0,
                                 0x21, 0x43, 0x65, 0x87, 0xA9, 0xCB};
  // ModR/M shapes (mod, rm, SIB): plain, SIB with and without base, direct
  // addresses of both sizes, 8- and 32/16-bit displacements, register.
  const struct {
    int mod, rm;
    uint8_t sib;
  } shapes[] = {{0, 0, 0x98}, {0, 4, 0x25}, {0, 4, 0x98}, {0, 5, 0x98}, {0, 6, 0x98}, {1, 4, 0x98},
                {1, 6, 0x98}, {2, 4, 0x24}, {2, 5, 0x98}, {3, 1, 0x98}};
  const std::vector<std::vector<uint8_t>> prefixes = {{}, {0x66}, {0x67}, {0x66, 0x67}, {0x26}};
  std::vector<Sample> out;
  std::set<std::vector<uint8_t>> seen;
  DecoderState state = StateFor(mode);
  auto add = [&](const std::vector<uint8_t>& head, int mod, int reg, int rm, uint8_t sib) {
    std::vector<uint8_t> b(head);
    b.push_back(static_cast<uint8_t>(mod << 6 | reg << 3 | rm));
    b.push_back(sib);
    b.insert(b.end(), std::begin(tail), std::end(tail));
    b.resize(16);
    DecodeOptions o;
    o.mode = mode;
    o.asmInputForm = true;
    ResetOperandSizes(state);
    Sample s{b, DecodeWith(state, b, o)};
    std::vector<uint8_t> key(b.begin(), b.begin() + std::min<size_t>(16, s.ours.length));
    if (seen.insert(key).second) out.push_back(std::move(s));
  };
  for (const auto& prefix : prefixes) {
    for (int page = 0; page < 2; ++page) {
      for (int op = 0; op < 256; ++op) {
        std::vector<uint8_t> head(prefix);
        if (page == 1) head.push_back(0x0F);
        head.push_back(static_cast<uint8_t>(op));
        // Every reg field where it selects a group member or a special
        // register; two otherwise (the reg field does not change the length).
        const bool regMatters =
            page == 0 ? (op >= 0x80 && op <= 0x83) || op == 0x8C || op == 0x8E || op == 0x8F || op == 0xC0 ||
                            op == 0xC1 || op == 0xC6 || op == 0xC7 || (op >= 0xD0 && op <= 0xDF) || op == 0xF6 ||
                            op == 0xF7 || op == 0xFE || op == 0xFF
                      : op <= 0x01 || (op >= 0x20 && op <= 0x26) || op == 0xBA;
        for (int reg = 0; reg < 8; ++reg) {
          if (!regMatters && reg > 1) break;
          for (const auto& sh : shapes) add(head, sh.mod, reg, sh.rm, sh.sib);
        }
      }
    }
  }
  // Repeat prefixes with every string instruction, with and without 66.
  for (uint8_t rep : {0xF2, 0xF3}) {
    for (uint8_t op : {0x6C, 0x6D, 0x6E, 0x6F, 0xA4, 0xA5, 0xA6, 0xA7, 0xAA, 0xAB, 0xAC, 0xAD, 0xAE, 0xAF}) {
      for (bool size : {false, true}) {
        std::vector<uint8_t> b = {rep};
        if (size) b.push_back(0x66);
        b.push_back(op);
        DecodeOptions o;
        o.mode = mode;
        out.push_back({b, DecodeWith(state, b, o)});
        ResetOperandSizes(state);
      }
    }
  }
  return out;
}

TEST(ObjdumpCrossCheck, GeneratedInstructions) {
  if (!HaveObjdump()) GTEST_SKIP() << "objdump not installed";
  for (int mode : {16, 32}) {
    const auto samples = Generate(mode);
    Report r;
    Check(samples, mode, r);
    std::ostringstream skipped;
    for (const auto& [why, n] : r.skipped) skipped << why << " " << n << "; ";
    // Most samples must be comparable, or the test checks little.
    EXPECT_GT(r.compared, static_cast<int>(samples.size()) / 2) << skipped.str();
    EXPECT_EQ(r.lengthMismatches, 0) << r.details.str();
    EXPECT_EQ(r.nameMismatches, 0) << r.details.str();
    EXPECT_EQ(r.operandMismatches, 0) << r.details.str();
    EXPECT_GT(r.operandsCompared, 100);
    std::printf("mode %d: %zu samples, %d compared, %d register operands compared; skipped: %s\n", mode,
                samples.size(), r.compared, r.operandsCompared, skipped.str().c_str());
  }
}

}  // namespace
}  // namespace zarn::test

namespace zarn::test {
namespace {

// A hand-written 16-bit routine: the whole listing, and objdump must find the
// same instruction boundaries.
TEST(ObjdumpCrossCheck, HandWritten16BitRoutine) {
  const std::vector<uint8_t> code = {
      0xB8, 0x00, 0xB8,                          // 0000 mov ax,B800
      0x8E, 0xC0,                                // 0003 mov es,ax
      0x2E, 0x8B, 0x1E, 0x34, 0x12,              // 0005 mov bx,cs:[1234]
      0xBE, 0x00, 0x01,                          // 000A mov si,0100
      0x33, 0xFF,                                // 000D xor di,di
      0xB9, 0xD0, 0x07,                          // 000F mov cx,07D0
      0xFC,                                      // 0012 cld
      0xF3, 0xA5,                                // 0013 rep movsw
      0x26, 0xC7, 0x06, 0x00, 0x00, 0x41, 0x07,  // 0015 mov word es:[0],0741
      0xE8, 0x05, 0x00,                          // 001C call 0024
      0xCD, 0x21,                                // 001F int 21
      0xEB, 0xFE,                                // 0021 jmp 0021
      0x90,                                      // 0023 nop
      0x55,                                      // 0024 push bp
      0x8B, 0xEC,                                // 0025 mov bp,sp
      0x8B, 0x46, 0x04,                          // 0027 mov ax,[bp+4]
      0x03, 0x46, 0x06,                          // 002A add ax,[bp+6]
      0x5D,                                      // 002D pop bp
      0xC2, 0x04, 0x00,                          // 002E ret 4
      0x66, 0x0F, 0xB7, 0xC0,                    // 0031 movzx eax,ax
      0x66, 0xC1, 0xE0, 0x10,                    // 0035 shl eax,10
      0x0F, 0x84, 0x10, 0x00,                    // 0039 je 004D
      0xE4, 0x60,                                // 003D in al,60
      0xA8, 0x01,                                // 003F test al,1
      0x74, 0xFA,                                // 0041 je 003D
      0x9A, 0x00, 0x00, 0x00, 0xF0,              // 0043 call F000:0000
      0xCB,                                      // 0048 retf
      0xF6, 0x06, 0x34, 0x12, 0x80,              // 0049 test byte [1234],80
      0xC4, 0x1E, 0x10, 0x00,                    // 004E les bx,[0010]
      0x8C, 0xD8,                                // 0052 mov ax,ds
      0xFF, 0x36, 0x22, 0x00,                    // 0054 push word [0022]
      0x8F, 0x06, 0x24, 0x00,                    // 0058 pop word [0024]
      0xFE, 0xC0,                                // 005C inc al
      0xF7, 0xE3,                                // 005E mul bx
      0x6B, 0xC0, 0x0A,                          // 0060 imul ax,ax,0A
      0xC8, 0x08, 0x00, 0x00,                    // 0063 enter 8,0
      0xC9,                                      // 0067 leave
      0x9C, 0x9D, 0x60, 0x61,                    // 0068 pushf popf pusha popa
      0x0F, 0xA0, 0x0F, 0xA1,                    // 006C push fs, pop fs
      0xD7,                                      // 0070 xlat
      0xE2, 0xF0,                                // 0071 loop 0063
      0xE3, 0x02,                                // 0073 jcxz 0077
      0xD1, 0xE8,                                // 0075 shr ax,1
      0xCF,                                      // 0077 iret
  };
  const std::vector<StreamLine> want = {
      {0x00, 3, I("mov", "ax,0B800")},
      {0x03, 2, I("mov", "es,ax")},
      {0x05, 5, I("mov", "bx,cs:[01234]")},
      {0x0A, 3, I("mov", "si,00100")},
      {0x0D, 2, I("xor", "di,di")},
      {0x0F, 3, I("mov", "cx,007D0")},
      {0x12, 1, I("cld")},
      {0x13, 2, I("repe", "movsw")},
      {0x15, 7, I("mov", "w,es:[00000],00741")},
      {0x1C, 3, I("call", "00000024")},
      {0x1F, 2, I("int", "21")},
      {0x21, 2, I("jmps", "00000021")},
      {0x23, 1, I("nop")},
      {0x24, 1, I("push", "bp")},
      {0x25, 2, I("mov", "bp,sp")},
      {0x27, 3, I("mov", "ax,[bp][00004]")},
      {0x2A, 3, I("add", "ax,[bp][00006]")},
      {0x2D, 1, I("pop", "bp")},
      {0x2E, 3, I("retn", "00004")},
      {0x31, 4, I("movzx", "eax,ax")},
      {0x35, 4, I("shl", "eax,010")},
      {0x39, 4, I("je", "0000004D")},
      {0x3D, 2, I("in", "al,60")},
      {0x3F, 2, I("test", "al,001")},
      {0x41, 2, I("je", "0000003D")},
      {0x43, 5, I("call", "F000:0000")},
      {0x48, 1, I("retf")},
      {0x49, 5, I("test", "b,[01234],080")},
      {0x4E, 4, I("les", "bx,[00010]")},
      {0x52, 2, I("mov", "ax,ds")},
      {0x54, 4, I("push", "w,[00022]")},
      {0x58, 4, I("pop", "w,[00024]")},
      {0x5C, 2, I("inc", "al")},
      {0x5E, 2, I("mul", "bx")},
      {0x60, 3, I("imul", "ax,ax,00A")},
      {0x63, 4, I("enter", "0008,00")},
      {0x67, 1, I("leave")},
      {0x68, 1, I("pushf")},
      {0x69, 1, I("popf")},
      {0x6A, 1, I("pusha")},
      {0x6B, 1, I("popa")},
      {0x6C, 2, I("push", "fs")},
      {0x6E, 2, I("pop", "fs")},
      {0x70, 1, I("xlat")},
      {0x71, 2, I("loop", "00000063")},
      {0x73, 2, I("jcxz", "00000077")},
      {0x75, 2, I("shr", "ax,1")},
      {0x77, 1, I("iret")},
  };
  DecoderState state = StateFor(16);
  const auto got = DecodeStream(state, code, true);
  EXPECT_EQ(got, want);

  if (!HaveObjdump()) GTEST_SKIP() << "objdump not installed";
  const auto obj = RunObjdump(code, 16);
  std::vector<std::pair<uint32_t, int>> theirs, ours;
  for (const auto& [addr, l] : obj) theirs.push_back({addr, l.length});
  for (const auto& l : got) ours.push_back({l.offset, l.length});
  EXPECT_EQ(ours, theirs);
}

// The same check for a 32-bit routine with SIB forms and 16-bit prefixes.
TEST(ObjdumpCrossCheck, HandWritten32BitRoutine) {
  const std::vector<uint8_t> code = {
      0x55,                                            // push ebp
      0x89, 0xE5,                                      // mov ebp,esp
      0x83, 0xEC, 0x10,                                // sub esp,10
      0x8B, 0x45, 0x08,                                // mov eax,[ebp+8]
      0x8B, 0x0C, 0x85, 0x00, 0x10, 0x00, 0x00,        // mov ecx,[eax*4+1000]
      0x8D, 0x54, 0x88, 0x04,                          // lea edx,[eax+ecx*4+4]
      0x66, 0x89, 0x14, 0x24,                          // mov [esp],dx
      0x0F, 0xBE, 0x42, 0x01,                          // movsx eax,byte [edx+1]
      0x64, 0xA1, 0x30, 0x00, 0x00, 0x00,              // mov eax,fs:[30]
      0xC7, 0x44, 0x24, 0x04, 0x78, 0x56, 0x34, 0x12,  // mov dword [esp+4],12345678
      0x0F, 0xA4, 0xC2, 0x05,                          // shld edx,eax,5
      0x0F, 0x95, 0xC1,                                // setne cl
      0x0F, 0xBA, 0xE0, 0x1F,                          // bt eax,1F
      0x67, 0x8B, 0x07,                                // mov eax,[bx]
      0xE8, 0x00, 0x00, 0x00, 0x00,                    // call next
      0x0F, 0x85, 0xF0, 0xFF, 0xFF, 0xFF,              // jne back
      0xF3, 0xAB,                                      // rep stosd
      0xC9,                                            // leave
      0xC3,                                            // ret
  };
  DecoderState state = StateFor(32);
  const auto got = DecodeStream(state, code);
  ASSERT_EQ(got.size(), 19u);
  EXPECT_EQ(got[4].text, I("mov", "ecx,[000001000][eax]*4"));
  EXPECT_EQ(got[5].text, I("lea", "edx,[eax][ecx]*4[00004]"));
  EXPECT_EQ(got[6].text, I("mov", "[esp],dx"));
  EXPECT_EQ(got[7].text, I("movsx", "eax,b,[edx][00001]"));
  EXPECT_EQ(got[8].text, I("mov", "eax,fs:[000000030]"));
  EXPECT_EQ(got[9].text, I("mov", "d,[esp][00004],012345678"));
  EXPECT_EQ(got[10].text, I("shld", "edx,eax,05"));
  EXPECT_EQ(got[12].text, I("bt", "eax,01F"));
  EXPECT_EQ(got[13].text, I("mov", "eax,[bx]"));
  EXPECT_EQ(got[14].text, I("call", "0000003D"));
  EXPECT_EQ(got[15].text, I("jne", "00000033"));
  EXPECT_EQ(got[16].text, I("repe", "stosd"));

  if (!HaveObjdump()) GTEST_SKIP() << "objdump not installed";
  const auto obj = RunObjdump(code, 32);
  std::vector<std::pair<uint32_t, int>> theirs, ours;
  for (const auto& [addr, l] : obj) theirs.push_back({addr, l.length});
  for (const auto& l : got) ours.push_back({l.offset, l.length});
  EXPECT_EQ(ours, theirs);
}

}  // namespace
}  // namespace zarn::test
