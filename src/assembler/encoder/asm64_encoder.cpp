// The 64-bit assembler's encoder: a parsed line becomes a request for the
// x86 encoder library, which picks the shortest encoding of each form tried.
// What the line leaves open (the size of a memory operand without a size
// mark, the reading of an immediate, a bare address as RIP-relative or
// absolute) is tried in turn, and the shortest result that means what was
// written is kept.
#include <Zydis/Zydis.h>

#include <cstring>
#include <string_view>

#include "assembler/encoder/asm64.h"
#include "assembler/encoder/asm64_line.h"
#include "assembler/encoder/assembler.h"

namespace zarn {

namespace {

using asm64::Distance;
using asm64::Line;
using asm64::Operand;
using asm64::OperandKind;

// Mnemonics of 16/32-bit code that 64-bit mode does not have.
constexpr std::string_view Not64[] = {"aaa",   "aad",   "aam",    "aas",   "daa",    "das",  "into", "pusha",
                                      "pushad", "pushaw", "popa",  "popad", "popaw",  "bound", "les",  "lds",
                                      "arpl",  "salc",  "jcxz",   "pushfd", "popfd", "icebp"};

// Other spellings of a mnemonic, as the Code view or other assemblers write it.
struct Alias {
  std::string_view from, to;
};
constexpr Alias Aliases[] = {
    {"retn", "ret"},    {"sal", "shl"},     {"xlat", "xlatb"},   {"wait", "fwait"},  {"pushf", "pushfq"},
    {"popf", "popfq"},  {"iret", "iretd"},  {"jmps", "jmp"},     {"cwd", "cwd"},
};
// Condition codes with more than one name; the encoder's name second.
constexpr Alias Conditions[] = {
    {"e", "z"},   {"ne", "nz"}, {"c", "b"},  {"nae", "b"},  {"ae", "nb"}, {"nc", "nb"}, {"a", "nbe"},
    {"na", "be"}, {"g", "nle"}, {"ge", "nl"}, {"nge", "l"}, {"ng", "le"}, {"pe", "p"},  {"po", "np"},
};

// The encoder's name of `name`, in `room`.
void CanonicalName(const char* name, char room[asm64::MnemonicRoom + 8]) {
  std::string_view n(name);
  for (const Alias& a : Aliases) {
    if (n == a.from) {
      std::memcpy(room, a.to.data(), a.to.size());
      room[a.to.size()] = '\0';
      return;
    }
  }
  for (std::string_view stem : {std::string_view("j"), std::string_view("cmov"), std::string_view("set")}) {
    if (n.size() <= stem.size() || n.substr(0, stem.size()) != stem) continue;
    const std::string_view cc = n.substr(stem.size());
    for (const Alias& a : Conditions) {
      if (cc != a.from) continue;
      std::memcpy(room, stem.data(), stem.size());
      std::memcpy(room + stem.size(), a.to.data(), a.to.size());
      room[stem.size() + a.to.size()] = '\0';
      return;
    }
  }
  std::memcpy(room, n.data(), n.size());
  room[n.size()] = '\0';
}

bool IsRelativeBranch(ZydisMnemonic m) {
  switch (m) {
    case ZYDIS_MNEMONIC_JMP: case ZYDIS_MNEMONIC_CALL: case ZYDIS_MNEMONIC_JB: case ZYDIS_MNEMONIC_JBE:
    case ZYDIS_MNEMONIC_JL: case ZYDIS_MNEMONIC_JLE: case ZYDIS_MNEMONIC_JNB: case ZYDIS_MNEMONIC_JNBE:
    case ZYDIS_MNEMONIC_JNL: case ZYDIS_MNEMONIC_JNLE: case ZYDIS_MNEMONIC_JNO: case ZYDIS_MNEMONIC_JNP:
    case ZYDIS_MNEMONIC_JNS: case ZYDIS_MNEMONIC_JNZ: case ZYDIS_MNEMONIC_JO: case ZYDIS_MNEMONIC_JP:
    case ZYDIS_MNEMONIC_JS: case ZYDIS_MNEMONIC_JZ: case ZYDIS_MNEMONIC_JRCXZ: case ZYDIS_MNEMONIC_JECXZ:
    case ZYDIS_MNEMONIC_LOOP: case ZYDIS_MNEMONIC_LOOPE: case ZYDIS_MNEMONIC_LOOPNE: case ZYDIS_MNEMONIC_XBEGIN:
      return true;
    default:
      return false;
  }
}

int64_t SignExtend(uint64_t v, int bytes) {
  const int shift = 64 - 8 * bytes;
  return static_cast<int64_t>(v << shift) >> shift;
}

bool FitsUnsigned(uint64_t v, int bytes) { return bytes >= 8 || v < (uint64_t{1} << (8 * bytes)); }

// The bytes of one encoding tried.
struct Encoded {
  uint8_t bytes[ZYDIS_MAX_INSTRUCTION_LENGTH] = {};
  int length = 0;
};

// What one attempt fixes of what the line leaves open.
struct Choice {
  uint16_t memorySize = 0;  // for memory operands without a size mark
  bool absolute = false;    // a bare address as an absolute address (else RIP-relative)
  int64_t immediates[asm64::MaxOperands] = {};
};

struct Assembler {
  const Line& line;
  uint64_t address;
  ZydisMnemonic mnemonic = ZYDIS_MNEMONIC_INVALID;
  bool branch = false;  // a relative branch to an immediate target

  // The size of the first operand as far as it gives one: a general register
  // or a memory operand.
  int OperandSize(const Choice& c) const {
    const Operand& o = line.operands[0];
    if (o.kind == OperandKind::Register && !o.vectorReg) return o.regSize;
    if (o.kind == OperandKind::Memory) return o.size != 0 ? o.size : c.memorySize;
    return 0;
  }

  ZydisEncoderRequest Request(const Choice& c, bool& needsAddress) const {
    ZydisEncoderRequest r;
    std::memset(&r, 0, sizeof r);
    r.machine_mode = ZYDIS_MACHINE_MODE_LONG_64;
    r.mnemonic = mnemonic;
    if (line.prefixes & asm64::PrefixLock) r.prefixes |= ZYDIS_ATTRIB_HAS_LOCK;
    if (line.prefixes & asm64::PrefixRep) r.prefixes |= ZYDIS_ATTRIB_HAS_REP;
    if (line.prefixes & asm64::PrefixRepne) r.prefixes |= ZYDIS_ATTRIB_HAS_REPNE;
    if (line.prefixes & asm64::PrefixBnd) r.prefixes |= ZYDIS_ATTRIB_HAS_BND;
    if (line.prefixes & asm64::PrefixNotrack) r.prefixes |= ZYDIS_ATTRIB_HAS_NOTRACK;
    if (line.prefixes & asm64::PrefixXacquire) r.prefixes |= ZYDIS_ATTRIB_HAS_XACQUIRE;
    if (line.prefixes & asm64::PrefixXrelease) r.prefixes |= ZYDIS_ATTRIB_HAS_XRELEASE;
    r.operand_count = static_cast<ZyanU8>(line.count);
    needsAddress = branch;
    for (int i = 0; i < line.count; ++i) {
      const Operand& o = line.operands[i];
      ZydisEncoderOperand& e = r.operands[i];
      if (o.distance == Distance::Short) r.branch_width = ZYDIS_BRANCH_WIDTH_8;
      if (o.distance == Distance::Near) r.branch_width = ZYDIS_BRANCH_WIDTH_32;
      if (o.distance == Distance::Far) r.branch_type = ZYDIS_BRANCH_TYPE_FAR;
      switch (o.kind) {
        case OperandKind::Register:
          e.type = ZYDIS_OPERAND_TYPE_REGISTER;
          e.reg.value = static_cast<ZydisRegister>(o.reg);
          // The fourth register of a three-register AVX form is the is4 operand.
          e.reg.is4 = i == 3 ? ZYAN_TRUE : ZYAN_FALSE;
          break;
        case OperandKind::Immediate:
          e.type = ZYDIS_OPERAND_TYPE_IMMEDIATE;
          e.imm.s = c.immediates[i];
          break;
        case OperandKind::Memory: {
          e.type = ZYDIS_OPERAND_TYPE_MEMORY;
          e.mem.size = o.size != 0 ? o.size : c.memorySize;
          e.mem.base = static_cast<ZydisRegister>(o.base);
          e.mem.index = static_cast<ZydisRegister>(o.index);
          e.mem.scale = o.index != 0 ? o.scale : 0;
          e.mem.displacement = o.value;
          if (o.ripBase) e.mem.base = ZYDIS_REGISTER_RIP;  // "[rip][disp]": the displacement as written
          if (o.BareAddress()) {
            if (!c.absolute) {
              e.mem.base = ZYDIS_REGISTER_RIP;  // the target address; the encoder makes it relative
              needsAddress = true;
            }
          } else if (FitsUnsigned(static_cast<uint64_t>(o.value), 4)) {
            // A 32-bit displacement is sign-extended: 0FFFFFFF8 is -8.
            e.mem.displacement = SignExtend(static_cast<uint64_t>(o.value), 4);
          }
          if ((o.size == 6 || o.size == 10) && (mnemonic == ZYDIS_MNEMONIC_JMP || mnemonic == ZYDIS_MNEMONIC_CALL))
            r.branch_type = ZYDIS_BRANCH_TYPE_FAR;  // a far pointer in memory
          switch (ZydisRegisterGetId(static_cast<ZydisRegister>(o.segment)) * (o.segment != 0 ? 1 : 0) +
                  (o.segment != 0 ? 1 : 0)) {
            case 0: break;
            case 1: r.prefixes |= ZYDIS_ATTRIB_HAS_SEGMENT_ES; break;
            case 2: r.prefixes |= ZYDIS_ATTRIB_HAS_SEGMENT_CS; break;
            case 3: r.prefixes |= ZYDIS_ATTRIB_HAS_SEGMENT_SS; break;
            case 4: r.prefixes |= ZYDIS_ATTRIB_HAS_SEGMENT_DS; break;
            case 5: r.prefixes |= ZYDIS_ATTRIB_HAS_SEGMENT_FS; break;
            case 6: r.prefixes |= ZYDIS_ATTRIB_HAS_SEGMENT_GS; break;
            default: break;
          }
          break;
        }
        case OperandKind::FarPointer:
        case OperandKind::None:
          break;
      }
    }
    return r;
  }

  bool Try(const Choice& c, Encoded& out) const {
    bool needsAddress = false;
    ZydisEncoderRequest r = Request(c, needsAddress);
    if (branch) return Branch(r, out);
    if (!Encode(r, needsAddress, out) && !WithIgnoredSegment(r, needsAddress, out)) return false;
    if (c.absolute) AvoidShortAddress(r, out);
    return true;
  }

  // The segment overrides es, cs, ss and ds do nothing in 64-bit code, and
  // the encoder takes them on few instructions; gcc still writes cs on the
  // nop it pads with. The prefix goes in after the other legacy prefixes, as
  // gcc puts it (66h 2Eh 0Fh 1Fh ...).
  bool WithIgnoredSegment(ZydisEncoderRequest r, bool needsAddress, Encoded& out) const {
    constexpr struct {
      ZydisInstructionAttributes attribute;
      uint8_t byte;
    } Ignored[] = {{ZYDIS_ATTRIB_HAS_SEGMENT_ES, 0x26},
                   {ZYDIS_ATTRIB_HAS_SEGMENT_CS, 0x2E},
                   {ZYDIS_ATTRIB_HAS_SEGMENT_SS, 0x36},
                   {ZYDIS_ATTRIB_HAS_SEGMENT_DS, 0x3E}};
    if (needsAddress) return false;  // the inserted byte would move the end the address is counted from
    for (const auto& seg : Ignored) {
      if ((r.prefixes & seg.attribute) == 0) continue;
      r.prefixes &= ~seg.attribute;
      if (!Encode(r, false, out) || out.length >= 15) return false;
      int i = 0;
      while (i < out.length && (out.bytes[i] == 0x66 || out.bytes[i] == 0x67 || out.bytes[i] == 0xF0 ||
                                out.bytes[i] == 0xF2 || out.bytes[i] == 0xF3))
        ++i;
      std::memmove(out.bytes + i + 1, out.bytes + i, static_cast<size_t>(out.length - i));
      out.bytes[i] = seg.byte;
      ++out.length;
      return true;
    }
    return false;
  }

  // A relative branch to the target in operand 0: each width allowed (the
  // byte form first), its length found with a displacement of 0, and the
  // shortest whose displacement from the instruction's end reaches.
  bool Branch(ZydisEncoderRequest r, Encoded& out) const {
    const uint64_t target = static_cast<uint64_t>(line.operands[0].value);
    out.length = 0;
    for (ZydisBranchWidth width : {ZYDIS_BRANCH_WIDTH_8, ZYDIS_BRANCH_WIDTH_32}) {
      if (r.branch_width != ZYDIS_BRANCH_WIDTH_NONE && r.branch_width != width) continue;
      ZydisEncoderRequest w = r;
      w.branch_width = width;
      w.operands[0].imm.s = 0;
      Encoded probe;
      if (!Encode(w, false, probe)) continue;
      const uint64_t next = address + static_cast<uint64_t>(probe.length);
      // The Code view's addresses are 32-bit and its targets wrap round
      // them, as the displacement does: within those 32 bits every target
      // is reached modulo 2^32.
      const int64_t rel = target <= 0xFFFFFFFFu && next <= 0xFFFFFFFFu
                              ? static_cast<int64_t>(static_cast<int32_t>(static_cast<uint32_t>(target - next)))
                              : static_cast<int64_t>(target - next);
      const int64_t limit = width == ZYDIS_BRANCH_WIDTH_8 ? 0x80 : int64_t{0x80000000};
      if (rel < -limit || rel >= limit) continue;
      w.operands[0].imm.s = rel;
      Encoded e;
      if (!Encode(w, false, e) || e.length != probe.length) continue;
      if (out.length == 0 || e.length < out.length) out = e;
    }
    return out.length != 0;
  }

  bool Encode(ZydisEncoderRequest r, bool needsAddress, Encoded& out) const {
    ZyanUSize length = sizeof out.bytes;
    const ZyanStatus s = needsAddress ? ZydisEncoderEncodeInstructionAbsolute(&r, out.bytes, &length, address)
                                      : ZydisEncoderEncodeInstruction(&r, out.bytes, &length);
    if (!ZYAN_SUCCESS(s) || length == 0 || length > 15) return false;
    out.length = static_cast<int>(length);
    return true;
  }

  // For the accumulator and an absolute address the encoder takes the
  // 32-bit-address form A0h-A3h behind 67h, whose address is zero-extended
  // where an address in a ModR/M byte is sign-extended. The ModR/M form is
  // the one compilers write and what the line means: it is made with the
  // next register (number 1) and its ModR/M reg field cleared back to the
  // accumulator's 0.
  void AvoidShortAddress(const ZydisEncoderRequest& request, Encoded& out) const {
    int i = 0;
    while (i < out.length && (out.bytes[i] == 0x64 || out.bytes[i] == 0x65 || out.bytes[i] == 0x66 ||
                              out.bytes[i] == 0x67 || (out.bytes[i] & 0xF0) == 0x40))
      ++i;
    if (i >= out.length || (out.bytes[i] & 0xFC) != 0xA0) return;
    if (std::memchr(out.bytes, 0x67, static_cast<size_t>(i)) == nullptr) return;
    ZydisEncoderRequest r = request;
    for (int k = 0; k < r.operand_count; ++k) {
      ZydisEncoderOperand& o = r.operands[k];
      if (o.type == ZYDIS_OPERAND_TYPE_REGISTER) o.reg.value = ZydisRegisterEncode(ZydisRegisterGetClass(o.reg.value), 1);
    }
    Encoded e;
    if (!Encode(r, false, e)) return;
    for (int k = 0; k + 1 < e.length; ++k) {
      if ((e.bytes[k] & 0xFC) == 0x88 && (e.bytes[k + 1] & 0x38) == 0x08) {
        e.bytes[k + 1] = static_cast<uint8_t>(e.bytes[k + 1] & ~0x38);
        out = e;
        return;
      }
    }
  }

  // The readings of immediate operand `i` under choice `c`, in order of
  // preference; returns how many. A number fitting the operand's size is its
  // value whichever way its top bit is read (0FF in a byte operand is -1),
  // and a 64-bit operand written with eight digits is the sign-extended
  // 32-bit immediate the Code view writes that way.
  int Readings(int i, const Choice& c, int64_t out[3]) const {
    const Operand& o = line.operands[i];
    const uint64_t v = static_cast<uint64_t>(o.value);
    int n = 0;
    const int size = OperandSize(c);
    const int written = o.digits >= 3 && (o.digits & 1) ? (o.digits - 1) / 2 : 0;
    if ((size == 8 || size == 0) && written == 4 && !o.negative && v >= 0x80000000u && v <= 0xFFFFFFFFu)
      out[n++] = SignExtend(v, 4);
    out[n++] = static_cast<int64_t>(v);
    if (size >= 1 && size <= 4 && FitsUnsigned(v, size) && SignExtend(v, size) != static_cast<int64_t>(v))
      out[n++] = SignExtend(v, size);
    return n;
  }

  // The shortest encoding for a fixed memory size; false when none.
  bool Shortest(Choice c, Encoded& best) const {
    best.length = 0;
    bool bare = false;
    const Operand* bareOperand = nullptr;
    for (int i = 0; i < line.count; ++i) {
      if (line.operands[i].BareAddress()) {
        bare = true;
        bareOperand = &line.operands[i];
      }
    }
    // fs: and gs: addresses are offsets into their segment, never RIP-relative.
    const bool segmentBase = bare && (bareOperand->segment == ZYDIS_REGISTER_FS || bareOperand->segment == ZYDIS_REGISTER_GS);
    for (int mode = segmentBase ? 1 : 0; mode < (bare ? 2 : 1); ++mode) {
      c.absolute = mode == 1;
      if (c.absolute && !FitsUnsigned(static_cast<uint64_t>(bareOperand->value), 8)) break;
      // Each immediate's readings; the first reading that encodes wins over
      // later ones, the shortest among equal readings.
      int64_t readings[asm64::MaxOperands][3];
      int counts[asm64::MaxOperands];
      int immediates[asm64::MaxOperands];
      int nImm = 0;
      for (int i = 0; i < line.count; ++i) {
        if (line.operands[i].kind != OperandKind::Immediate) continue;
        counts[nImm] = Readings(i, c, readings[nImm]);
        immediates[nImm++] = i;
      }
      int pick[asm64::MaxOperands] = {};
      for (;;) {
        for (int k = 0; k < nImm; ++k) c.immediates[immediates[k]] = readings[k][pick[k]];
        if (branch) c.immediates[0] = line.operands[0].value;
        Encoded e;
        if (Try(c, e) && (best.length == 0 || e.length < best.length)) best = e;
        int k = 0;
        while (k < nImm && ++pick[k] == counts[k]) pick[k++] = 0;
        if (k == nImm) break;
      }
      if (best.length != 0) return true;  // RIP-relative is never longer than absolute
    }
    return best.length != 0;
  }
};

// movabs: a 64-bit immediate into a register, or the accumulator to or from
// a full 64-bit address.
int Movabs(const Line& line, uint8_t* out) {
  if (line.count != 2) return AsmInvalidOperand;
  const Operand& a = line.operands[0];
  const Operand& b = line.operands[1];
  int n = 0;
  auto Segment = [&](const Operand& m) {
    if (m.segment == ZYDIS_REGISTER_FS) out[n++] = 0x64;
    if (m.segment == ZYDIS_REGISTER_GS) out[n++] = 0x65;
  };
  auto Address = [&](uint64_t v) {
    for (int i = 0; i < 8; ++i) out[n++] = static_cast<uint8_t>(v >> (8 * i));
  };
  if (a.kind == OperandKind::Register && b.kind == OperandKind::Immediate) {
    if (a.vectorReg || a.regSize != 8) return AsmSizeMismatch;
    const int id = ZydisRegisterGetId(static_cast<ZydisRegister>(a.reg));
    out[n++] = static_cast<uint8_t>(0x48 | (id >> 3));
    out[n++] = static_cast<uint8_t>(0xB8 + (id & 7));
    Address(static_cast<uint64_t>(b.value));
    return n;
  }
  const bool load = a.kind == OperandKind::Register;
  const Operand& reg = load ? a : b;
  const Operand& mem = load ? b : a;
  if (reg.kind != OperandKind::Register || !mem.BareAddress() || reg.vectorReg) return AsmInvalidOperand;
  if (ZydisRegisterGetId(static_cast<ZydisRegister>(reg.reg)) != 0 ||
      ZydisRegisterGetClass(static_cast<ZydisRegister>(reg.reg)) == ZYDIS_REGCLASS_SEGMENT)
    return AsmInvalidOperand;  // the accumulator only
  if (mem.size != 0 && mem.size != reg.regSize) return AsmSizeMismatch;
  Segment(mem);
  if (reg.regSize == 2) out[n++] = 0x66;
  if (reg.regSize == 8) out[n++] = 0x48;
  out[n++] = static_cast<uint8_t>((load ? 0xA0 : 0xA2) + (reg.regSize == 1 ? 0 : 1));
  Address(static_cast<uint64_t>(mem.value));
  return n;
}

// Gives the ModR/M memory operand of a legacy encoding the displacement
// width written where the encoder chose a shorter one: the Code view writes
// a 32-bit displacement as "0" and eight digits, a byte as "0" and four, and
// such a line means that form (gcc pads code with
// "nop w,cs:[rax][rax][000000000]"). False when the bytes are not of that
// form or would pass 15.
bool WidenDisplacement(Encoded& e, int width) {
  int i = 0;
  auto isPrefix = [](uint8_t b) {
    return b == 0x66 || b == 0x67 || b == 0xF2 || b == 0xF3 || b == 0xF0 || b == 0x2E || b == 0x3E ||
           b == 0x26 || b == 0x36 || b == 0x64 || b == 0x65;
  };
  while (i < e.length && isPrefix(e.bytes[i])) ++i;
  if (i < e.length && (e.bytes[i] & 0xF0) == 0x40) ++i;
  if (i >= e.length) return false;
  const uint8_t op = e.bytes[i];
  if (op == 0xC4 || op == 0xC5 || op == 0x62 || op == 0x8F) return false;  // VEX, EVEX, XOP: left alone
  if (op == 0x0F) {
    ++i;
    if (i < e.length && (e.bytes[i] == 0x38 || e.bytes[i] == 0x3A)) ++i;
  }
  ++i;  // the opcode byte
  if (i >= e.length) return false;
  const int modrm = i;
  const uint8_t m = e.bytes[modrm];
  const int mod = m >> 6, rm = m & 7;
  if (mod == 3 || mod == 2) return false;
  int disp = modrm + 1;
  if (rm == 4) {
    if (disp >= e.length) return false;
    if (mod == 0 && (e.bytes[disp] & 7) == 5) return false;  // no base: already 32 bits
    ++disp;
  } else if (mod == 0 && rm == 5) {
    return false;  // RIP-relative
  }
  if (width == 1) {
    // No displacement where a byte was written: a byte of 0.
    if (mod != 0 || e.length + 1 > 15) return false;
    std::memmove(e.bytes + disp + 1, e.bytes + disp, static_cast<size_t>(e.length - disp));
    e.bytes[disp] = 0;
    e.bytes[modrm] = static_cast<uint8_t>((m & 0x3F) | 0x40);
    e.length += 1;
    return true;
  }
  const int grow = mod == 0 ? 4 : 3;
  if (e.length + grow > 15) return false;
  uint8_t value[4] = {0, 0, 0, 0};
  int tail = disp;
  if (mod == 1) {
    const uint8_t b = e.bytes[disp];
    value[0] = b;
    value[1] = value[2] = value[3] = (b & 0x80) ? 0xFF : 0x00;
    tail = disp + 1;
  }
  std::memmove(e.bytes + disp + 4, e.bytes + tail, static_cast<size_t>(e.length - tail));
  std::memcpy(e.bytes + disp, value, 4);
  e.bytes[modrm] = static_cast<uint8_t>((m & 0x3F) | 0x80);
  e.length += grow;
  return true;
}

// Whether two operands name different sizes (registers and marked memory).
bool SizesDisagree(const Line& line) {
  int size = 0;
  for (int i = 0; i < line.count; ++i) {
    const Operand& o = line.operands[i];
    int s = 0;
    if (o.kind == OperandKind::Register && !o.vectorReg) s = o.regSize;
    if (o.kind == OperandKind::Memory) s = o.size;
    if (s == 0) continue;
    if (size != 0 && s != size) return true;
    size = s;
  }
  return false;
}

}  // namespace

int Assemble64(const char* text, uint64_t address, uint8_t output[16]) {
  Line line;
  if (asm64::ParseLine(text, line) != 0) return AsmInvalidOperand;
  if (line.mnemonic[0] == '\0') {
    // A line of prefixes alone.
    int n = 0;
    if (line.prefixes & asm64::PrefixLock) output[n++] = 0xF0;
    if (line.prefixes & asm64::PrefixRepne) output[n++] = 0xF2;
    if (line.prefixes & asm64::PrefixRep) output[n++] = 0xF3;
    return n > 0 ? n : AsmIllegalInstruction;
  }
  for (std::string_view m : Not64) {
    if (m == line.mnemonic) return AsmIllegalInstruction;
  }
  if (std::string_view(line.mnemonic) == "movabs") {
    uint8_t bytes[16];
    const int n = Movabs(line, bytes);
    if (n > 0) std::memcpy(output, bytes, static_cast<size_t>(n));
    return n;
  }
  const bool shortJump = std::string_view(line.mnemonic) == "jmps";
  char name[asm64::MnemonicRoom + 8];
  CanonicalName(line.mnemonic, name);
  Assembler a{line, address};
  a.mnemonic = static_cast<ZydisMnemonic>(asm64::FindMnemonic(name));
  if (a.mnemonic == ZYDIS_MNEMONIC_INVALID) return AsmIllegalInstruction;
  if (shortJump && line.count == 1) line.operands[0].distance = Distance::Short;
  for (int i = 0; i < line.count; ++i) {
    const Operand& o = line.operands[i];
    // A far target written as segment:offset has no 64-bit form, nor do the
    // segment registers of the 8086 as operands of push and pop.
    if (o.kind == OperandKind::FarPointer) return AsmIllegalInstruction;
    if (o.kind == OperandKind::Register &&
        (a.mnemonic == ZYDIS_MNEMONIC_PUSH || a.mnemonic == ZYDIS_MNEMONIC_POP) &&
        ZydisRegisterGetClass(static_cast<ZydisRegister>(o.reg)) == ZYDIS_REGCLASS_SEGMENT &&
        o.reg != ZYDIS_REGISTER_FS && o.reg != ZYDIS_REGISTER_GS)
      return AsmIllegalInstruction;
    if (o.distance != Distance::Any && i > 0) return AsmInvalidOperand;
  }
  a.branch = IsRelativeBranch(a.mnemonic) && line.count == 1 && line.operands[0].kind == OperandKind::Immediate;
  // "int 3" is the one-byte breakpoint; "int 03" the two-byte interrupt.
  if (a.mnemonic == ZYDIS_MNEMONIC_INT && line.count == 1 && line.operands[0].kind == OperandKind::Immediate &&
      line.operands[0].value == 3 && line.operands[0].digits == 1) {
    output[0] = 0xCC;
    return 1;
  }

  // "nop w,[rax][rax][...],ax": the register is the ModR/M reg field of the
  // multi-byte nop; it gives the size and is put in after encoding.
  int nopReg = -1;
  if (a.mnemonic == ZYDIS_MNEMONIC_NOP && line.count == 2 && line.operands[0].kind == OperandKind::Memory &&
      line.operands[1].kind == OperandKind::Register && !line.operands[1].vectorReg) {
    if (line.operands[0].size == 0) line.operands[0].size = line.operands[1].regSize;
    if (line.operands[0].size != line.operands[1].regSize) return AsmSizeMismatch;
    nopReg = ZydisRegisterGetId(static_cast<ZydisRegister>(line.operands[1].reg));
    if (nopReg > 7) return AsmInvalidOperand;
    line.count = 1;
  }
  // Memory operands without a size mark: every size is tried.
  bool unsized = false;
  for (int i = 0; i < line.count; ++i)
    unsized |= line.operands[i].kind == OperandKind::Memory && line.operands[i].size == 0;
  // The last ones are the x87 environment and state areas and fxsave's.
  constexpr uint16_t Sizes[] = {1, 2, 4, 8, 16, 32, 64, 10, 6, 0, 28, 108, 512};
  Encoded found[std::size(Sizes)];
  int foundSize[std::size(Sizes)];
  int nFound = 0;
  for (uint16_t size : Sizes) {
    Choice c;
    c.memorySize = size;
    Encoded e;
    if (a.Shortest(c, e)) {
      found[nFound] = e;
      foundSize[nFound++] = size;
    }
    if (!unsized) break;
  }
  int pick = -1;
  if (nFound == 1) {
    pick = 0;
  } else if (nFound > 1) {
    // Several sizes fit: a general register operand's size decides, else
    // the 64-bit default of push, pop, call and jmp.
    int regSize = 0;
    for (int i = 0; i < line.count; ++i) {
      const Operand& o = line.operands[i];
      if (o.kind == OperandKind::Register && !o.vectorReg && regSize == 0) regSize = o.regSize;
    }
    bool has4 = false;
    for (int k = 0; k < nFound; ++k) has4 |= foundSize[k] == 4;
    for (int k = 0; k < nFound && pick < 0; ++k) {
      if (regSize != 0 && foundSize[k] == regSize) pick = k;
    }
    for (int k = 0; k < nFound && pick < 0; ++k) {
      if (regSize == 0 && !has4 && foundSize[k] == 8) pick = k;
    }
    // movq with a vector register: the 64-bit memory operand (the encoder
    // also takes a 16-byte one for the REX.W form).
    bool vector = false;
    for (int i = 0; i < line.count; ++i) vector |= line.operands[i].kind == OperandKind::Register && line.operands[i].vectorReg;
    if (vector && regSize == 0 && a.mnemonic == ZYDIS_MNEMONIC_MOVQ) {
      int at8 = -1;
      bool has16 = false;
      for (int k = 0; k < nFound; ++k) {
        if (foundSize[k] == 8) at8 = k;
        has16 |= foundSize[k] == 16;
      }
      if (pick < 0 && at8 >= 0 && has16) pick = at8;
    }
    if (pick < 0) return AsmSizeMismatch;
  }
  if (pick < 0) {
    if (a.branch) return AsmJumpOutOfRange;
    if (SizesDisagree(line)) return AsmSizeMismatch;
    if (unsized) {
      for (int i = 0; i < line.count; ++i)
        if (line.operands[i].kind == OperandKind::Immediate) return AsmSizeMismatch;
    }
    return AsmInvalidOperand;
  }
  Encoded& e = found[pick];
  // The encoder writes a nop with a memory operand as one of the reserved
  // 0Fh 18h hints; the recommended multi-byte nop is 0Fh 1Fh /0.
  if (a.mnemonic == ZYDIS_MNEMONIC_NOP && line.count == 1) {
    for (int i = 0; i + 2 < e.length; ++i) {
      if (e.bytes[i] == 0x0F && e.bytes[i + 1] == 0x18) {
        e.bytes[i + 1] = 0x1F;
        e.bytes[i + 2] = static_cast<uint8_t>((e.bytes[i + 2] & ~0x38) | (nopReg > 0 ? nopReg << 3 : 0));
        break;
      }
    }
  }
  for (int i = 0; i < line.count; ++i) {
    const Operand& o = line.operands[i];
    if (o.kind == OperandKind::Memory && !o.BareAddress() && !o.ripBase && (o.digits == 9 || o.digits == 5))
      WidenDisplacement(e, o.digits == 9 ? 4 : 1);
  }
  std::memcpy(output, e.bytes, static_cast<size_t>(e.length));
  return e.length;
}

}  // namespace zarn
