// The assembler's line parser: tokens, numbers, operand records and failures.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "assembler/encoder/assembler.h"

namespace zarn {
namespace {

// Lines of assembler text go through ParseAsmLine here, and its return code and the three operand
// records it fills are compared with what is expected. Two tables carry most cases: Parsed pairs a
// line with its records, Rejected lists lines that must return -1, and a loop in one test each
// feeds them through Parse. Describe turns a record into text, which serves both as the basis of
// equality and as the failure message. The tests that care about the line buffer itself call
// ParseAsmLine directly, because Parse hides its copy.
constexpr AsmOperandKind Reg = AsmOperandKind::Register, Sreg = AsmOperandKind::SegmentRegister,
                         Mem = AsmOperandKind::Memory, Imm = AsmOperandKind::Immediate,
                         Cr = AsmOperandKind::ControlRegister, Dr = AsmOperandKind::DebugRegister,
                         Tr = AsmOperandKind::TestRegister;
constexpr AsmRepeat Rep = AsmRepeat::Rep, Repne = AsmRepeat::Repne;
// A record holds the register bit together with its class bit, so the table needs both. Expected
// values are then joined with OR: "[bx+si+10]" is Bx | Si | Addr16Disp, with 0x10 in the
// displacement.
constexpr uint8_t Bx = Addr16Bx | Addr16BaseClass, Bp = Addr16Bp | Addr16BaseClass;
constexpr uint8_t Si = Addr16Si | Addr16IndexClass, Di = Addr16Di | Addr16IndexClass;

// Returns the parser's own code, 0 or -1, and leaves the results in the caller's three records.
// The parser changes the line it is given, so it works on a local copy and the table's literals
// stay untouched.
int Parse(const std::string& text, AsmOperand ops[3]) {
  // Text of 256 characters or more would be cut at 255 and then tested as a different line, so
  // table entries must stay shorter.
  char line[256];
  std::snprintf(line, sizeof line, "%s", text.c_str());
  return ParseAsmLine(line, ops);
}

// Same compares nothing but this text, so a field that is not printed here is never checked by the
// table tests. A field added to AsmOperand has to be added to the format as well.
std::string Describe(const AsmOperand& o) {
  // snprintf cuts silently at this size, and a cut would drop the last fields from the comparison;
  // the buffer must grow along with the format.
  char s[200];
  std::snprintf(s, sizeof s,
                "{imm %X disp %X kind %u far %d repeat %u sib %X seg %X addr16 %X index %u reg %u sreg %u size %u "
                "addrSize %u}",
                o.immediate, o.displacement, static_cast<unsigned>(o.kind), o.far, static_cast<unsigned>(o.repeat),
                o.sibFlags, o.segmentPrefix, o.addr16, o.indexReg, o.reg, o.segReg, o.size, o.addrSize);
  return s;
}

// Comparing the printed fields leaves out padding bytes, whose content is unspecified and would
// make a memcmp unreliable.
bool Same(const AsmOperand& a, const AsmOperand& b) { return Describe(a) == Describe(b); }

// Lines that parse, with the records expected for their operands (fields
// given in declaration order; the rest are zero).
struct ParsedCase {
  const char* line;
  // An operand that the line does not have is written {} and must come back blank. A repeat prefix
  // is recorded in the first record even when no operand follows, and a far address takes two
  // records: "jmp 1234:5678" puts 0x1234 with the far flag in the first and 0x5678 in the second.
  AsmOperand first, second, third;
};

// Numbers are hexadecimal without any prefix, and negative ones wrap at 32 bits: "[bx-2]" gives
// 0xFFFFFFFE. Overflow saturates regardless of sign, so -1234567890 gives 0xFFFFFFFF while
// -0ffffffff, which still fits, gives 1. The low bits of sibFlags hold the scale as a power of
// two, so *8 is 3. The register written first goes to reg and the second to indexReg, except that
// in "[ebx+eax*4]" and "[ecx*8+edx+10]" only SibScaleFirst tells which of them is scaled. A bare
// address gets addrSize 32 once it needs more than 16 bits: 1234 does not, 12345 does.
const ParsedCase Parsed[] = {
    {"mov ax,bx", {.kind = Reg, .reg = 0, .size = 2}, {.kind = Reg, .reg = 3, .size = 2}, {}},
    {"mov ax,[bx]", {.kind = Reg, .size = 2}, {.kind = Mem, .addr16 = Bx, .addrSize = 16}, {}},
    {"MOV AX,[BX]", {.kind = Reg, .size = 2}, {.kind = Mem, .addr16 = Bx, .addrSize = 16}, {}},
    // Repeat prefixes.
    {"rep", {.repeat = Rep}, {}, {}},
    {"rep movsb", {.repeat = Rep}, {}, {}},
    {"repe cmpsb", {.repeat = Rep}, {}, {}},
    {"repz cmpsb", {.repeat = Rep}, {}, {}},
    {"repnz scasb", {.repeat = Repne}, {}, {}},
    {"repne scasb", {.repeat = Repne}, {}, {}},
    {"  rep  movsw", {.repeat = Rep}, {}, {}},
    // Registers of every family.
    {"x eax,esp,ebp",
     {.kind = Reg, .reg = 0, .size = 4},
     {.kind = Reg, .reg = 4, .size = 4},
     {.kind = Reg, .reg = 5, .size = 4}},
    {"x esi,edi,ebx",
     {.kind = Reg, .reg = 6, .size = 4},
     {.kind = Reg, .reg = 7, .size = 4},
     {.kind = Reg, .reg = 3, .size = 4}},
    {"x cx,dx,sp",
     {.kind = Reg, .reg = 1, .size = 2},
     {.kind = Reg, .reg = 2, .size = 2},
     {.kind = Reg, .reg = 4, .size = 2}},
    {"x al,ah,bh",
     {.kind = Reg, .reg = 0, .size = 1},
     {.kind = Reg, .reg = 4, .size = 1},
     {.kind = Reg, .reg = 7, .size = 1}},
    {"x cl,dh,ch",
     {.kind = Reg, .reg = 1, .size = 1},
     {.kind = Reg, .reg = 6, .size = 1},
     {.kind = Reg, .reg = 5, .size = 1}},
    {"x es,cs,ss",
     {.kind = Sreg, .segReg = 0, .size = 2},
     {.kind = Sreg, .segReg = 1, .size = 2},
     {.kind = Sreg, .segReg = 2, .size = 2}},
    {"x ds,fs,gs",
     {.kind = Sreg, .segReg = 3, .size = 2},
     {.kind = Sreg, .segReg = 4, .size = 2},
     {.kind = Sreg, .segReg = 5, .size = 2}},
    {"x cr3,dr6,tr7",
     {.kind = Cr, .reg = 3, .size = 4},
     {.kind = Dr, .reg = 6, .size = 4},
     {.kind = Tr, .reg = 7, .size = 4}},
    // Segment overrides and size keywords, in that order only.
    {"mov ax,es:[bx]",
     {.kind = Reg, .size = 2},
     {.kind = Mem, .segmentPrefix = 0x26, .addr16 = Bx, .addrSize = 16},
     {}},
    {"inc byte ptr es:[bx]", {.kind = Mem, .segmentPrefix = 0x26, .addr16 = Bx, .size = 1, .addrSize = 16}, {}, {}},
    {"inc b,gs:[di]", {.kind = Mem, .segmentPrefix = 0x65, .addr16 = Di, .size = 1, .addrSize = 16}, {}, {}},
    {"x word ptr [si],dword ptr [si],pword ptr [si]",
     {.kind = Mem, .addr16 = Si, .size = 2, .addrSize = 16},
     {.kind = Mem, .addr16 = Si, .size = 4, .addrSize = 16},
     {.kind = Mem, .addr16 = Si, .size = 6, .addrSize = 16}},
    {"mov b,[bx],5", {.kind = Mem, .addr16 = Bx, .size = 1, .addrSize = 16}, {.immediate = 5, .kind = Imm}, {}},
    {"x w,[bx],d,[bx],p,[bx]",
     {.kind = Mem, .addr16 = Bx, .size = 2, .addrSize = 16},
     {.kind = Mem, .addr16 = Bx, .size = 4, .addrSize = 16},
     {.kind = Mem, .addr16 = Bx, .size = 6, .addrSize = 16}},
    {"jmp short 100", {.immediate = 0x100, .kind = Imm, .size = 5}, {}, {}},
    {"x cs:[1]", {.displacement = 1, .kind = Mem, .segmentPrefix = 0x2E, .addr16 = Addr16Disp}, {}, {}},
    {"x ds:[1],ss:[1],fs:[1]",
     {.displacement = 1, .kind = Mem, .segmentPrefix = 0x3E, .addr16 = Addr16Disp},
     {.displacement = 1, .kind = Mem, .segmentPrefix = 0x36, .addr16 = Addr16Disp},
     {.displacement = 1, .kind = Mem, .segmentPrefix = 0x64, .addr16 = Addr16Disp}},
    // 16-bit addressing: space, plus or a new bracket between registers.
    {"x [bx si],[bx+si+10],[bx][si]",
     {.kind = Mem, .addr16 = Bx | Si, .addrSize = 16},
     {.displacement = 0x10, .kind = Mem, .addr16 = Bx | Si | Addr16Disp, .addrSize = 16},
     {.kind = Mem, .addr16 = Bx | Si, .addrSize = 16}},
    {"x [bp+di],[di],[bp]",
     {.kind = Mem, .addr16 = Bp | Di, .addrSize = 16},
     {.kind = Mem, .addr16 = Di, .addrSize = 16},
     {.kind = Mem, .addr16 = Bp, .addrSize = 16}},
    {"x [bx-2]", {.displacement = 0xFFFFFFFE, .kind = Mem, .addr16 = Bx | Addr16Disp, .addrSize = 16}, {}, {}},
    {"x [bx][-0004]", {.displacement = 0xFFFFFFFC, .kind = Mem, .addr16 = Bx | Addr16Disp, .addrSize = 16}, {}, {}},
    {"x [10+bx+2]", {.displacement = 0x12, .kind = Mem, .addr16 = Bx | Addr16Disp, .addrSize = 16}, {}, {}},
    {"x [1234]", {.displacement = 0x1234, .kind = Mem, .addr16 = Addr16Disp}, {}, {}},
    {"x [12345]", {.displacement = 0x12345, .kind = Mem, .addr16 = Addr16Disp, .addrSize = 32}, {}, {}},
    {"x [-10000]", {.displacement = 0xFFFF0000, .kind = Mem, .addr16 = Addr16Disp, .addrSize = 32}, {}, {}},
    // 32-bit addressing: base, index, scale.
    {"x [eax*4]",
     {.kind = Mem, .sibFlags = SibBase | SibScale | SibScaleFirst | 2, .reg = 0, .addrSize = 32},
     {},
     {}},
    {"x [ebx+eax*4]",
     {.kind = Mem, .sibFlags = SibBase | SibIndex | SibScale | 2, .indexReg = 0, .reg = 3, .addrSize = 32},
     {},
     {}},
    {"x [ecx*8+edx+10]",
     {.displacement = 0x10,
      .kind = Mem,
      .sibFlags = SibBase | SibIndex | SibScale | SibScaleFirst | 3,
      .addr16 = Addr16Disp,
      .indexReg = 2,
      .reg = 1,
      .addrSize = 32},
     {},
     {}},
    {"x [esp]", {.kind = Mem, .sibFlags = SibBase, .reg = 4, .addrSize = 32}, {}, {}},
    {"x [eax+esp]", {.kind = Mem, .sibFlags = SibBase | SibIndex, .indexReg = 4, .reg = 0, .addrSize = 32}, {}, {}},
    {"x [10+esi*2]",
     {.displacement = 0x10,
      .kind = Mem,
      .sibFlags = SibBase | SibScale | SibScaleFirst | 1,
      .addr16 = Addr16Disp,
      .reg = 6,
      .addrSize = 32},
     {},
     {}},
    {"x [1234+eax]",
     {.displacement = 0x1234, .kind = Mem, .sibFlags = SibBase, .addr16 = Addr16Disp, .addrSize = 32},
     {},
     {}},
    // The disassembler's notation of a scaled index.
    {"x [eax][ebx]*4[00010]",
     {.displacement = 0x10,
      .kind = Mem,
      .sibFlags = SibBase | SibIndex | SibScale | 2,
      .addr16 = Addr16Disp,
      .indexReg = 3,
      .reg = 0,
      .addrSize = 32},
     {},
     {}},
    {"x [00001234][ebx]*4",
     {.displacement = 0x1234,
      .kind = Mem,
      .sibFlags = SibBase | SibScale | SibScaleFirst | 2,
      .addr16 = Addr16Disp,
      .reg = 3,
      .addrSize = 32},
     {},
     {}},
    // Numbers: hexadecimal, signed, summed, saturated.
    {"mov ax,10", {.kind = Reg, .size = 2}, {.immediate = 0x10, .kind = Imm}, {}},
    {"mov ax,-1", {.kind = Reg, .size = 2}, {.immediate = 0xFFFFFFFF, .kind = Imm}, {}},
    {"mov ax,12345678901", {.kind = Reg, .size = 2}, {.immediate = 0xFFFFFFFF, .kind = Imm}, {}},
    {"mov ax,-1234567890", {.kind = Reg, .size = 2}, {.immediate = 0xFFFFFFFF, .kind = Imm}, {}},
    {"mov ax,0ffffffffh", {.kind = Reg, .size = 2}, {.immediate = 0xFFFFFFFF, .kind = Imm}, {}},
    {"mov ax,-0ffffffff", {.kind = Reg, .size = 2}, {.immediate = 1, .kind = Imm}, {}},
    {"mov ax,0ABh", {.kind = Reg, .size = 2}, {.immediate = 0xAB, .kind = Imm}, {}},
    {"x 5+3,1 2,+7",
     {.immediate = 8, .kind = Imm},
     {.immediate = 3, .kind = Imm},
     {.immediate = 7, .kind = Imm}},
    // Far addresses.
    {"jmp 1234:5678", {.immediate = 0x1234, .kind = Imm, .far = true}, {.immediate = 0x5678, .kind = Imm}, {}},
    // Three operands; an empty trailing operand.
    {"imul ax,bx,5",
     {.kind = Reg, .size = 2},
     {.kind = Reg, .reg = 3, .size = 2},
     {.immediate = 5, .kind = Imm}},
    {"mov ax,bx,", {.kind = Reg, .size = 2}, {.kind = Reg, .reg = 3, .size = 2}, {}},
    {"nop ", {}, {}, {}},
    {"", {}, {}, {}},
    // A size keyword with nothing after it still makes a memory operand.
    {"inc byte ptr", {.kind = Mem, .size = 1}, {}, {}},
    {"jmp short", {.kind = Imm, .size = 5}, {}, {}},
};

TEST(ParseAsmLine, FillsTheOperandRecords) {
  for (const ParsedCase& c : Parsed) {
    SCOPED_TRACE(c.line);
    AsmOperand ops[3];
    // A failed parse ends the whole test here, so later table lines are not tried; the record
    // comparisons below make sense only after a 0.
    ASSERT_EQ(Parse(c.line, ops), 0);
    // The records are compared with EXPECT so that a mismatch in one still lets the others be
    // reported. The streamed text shows the actual fields in readable form.
    EXPECT_PRED2(Same, ops[0], c.first) << Describe(ops[0]);
    EXPECT_PRED2(Same, ops[1], c.second) << Describe(ops[1]);
    EXPECT_PRED2(Same, ops[2], c.third) << Describe(ops[2]);
  }
}

// The result is -1 whatever the cause, so an entry should break one rule only, or it could pass
// for another reason. Several are near neighbours of accepted lines: "ffh" lacks the leading digit
// that "0ABh" has, a number of twelve digits fails where eleven saturate, and "x 1,2,3," opens a
// fourth operand where "mov ax,bx," merely leaves the third empty.
const char* const Rejected[] = {
    // Brackets.
    "mov ax,[bx",
    "mov ax,bx]",
    "mov ax,[[bx]]",
    "mov ax,[bx,si]",
    "mov ax,[bx:si]",
    "mov ax,[bx]+2",
    "mov ax,[bx]5",
    "mov ax,5[bx]",
    // Repeat prefixes.
    "repx movsb",
    "repn scasb",
    "rep movsb ax",
    // Segment overrides and size keywords out of place.
    "mov ax,[es:bx]",
    "mov ax,[bx]es:",
    "inc es:byte ptr [bx]",
    "mov ax,[byte ptr bx]",
    "mov ax,bx byte ptr",
    "mov byte ptr ax,5",
    "mov byte ptr 5,al",
    "jmp short [bx]",
    "jmp short ax",
    // 16-bit base and index registers.
    "mov ax,[bx+bp]",
    "mov ax,[si+di]",
    "mov ax,[bx+bx]",
    "mov ax,[ax]",
    "mov ax,[sp]",
    "mov ax,[al]",
    "mov ax,[10bx]",
    "mov ax,[bx+eax]",
    "mov ax,[eax+bx]",
    "mov ax,[12345+bx]",
    "mov ax,[bx+12345]",
    "mov ax,[bx-2-si]",
    // Scales.
    "mov ax,[esp*2]",
    "mov ax,[eax+10*2]",
    "mov ax,[eax*2*2]",
    "mov ax,[eax*2+ebx*4]",
    "mov ax,[eax+ebx+ecx]",
    "mov ax,[bx*2]",
    "mov ax,[10*2]",
    "mov ax,[eax*3]",
    "mov ax,eax*2",
    "mov ax,[eax] *2",
    "mov ax,[esp]*2",
    // Registers where they cannot stand.
    "mov ax bx,cx",
    "mov 5 ax,cx",
    "mov ax,5 bx",
    "mov ax,es bx",
    "mov ax,cr0 eax",
    "mov ax,cr1",
    "mov ax,dr4",
    "mov ax,tr5",
    "mov ax,[es]",
    "mov ax,[cr0]",
    // Numbers.
    "mov ax,123456789012",
    "mov ax,-123456789012",
    "mov ax,0x10",
    "mov ax,ffh",
    "mov ax,10hh",
    "mov ax,+",
    "mov ax,-",
    "mov ax,[-]",
    "mov ax,[bx-]",
    // Far addresses.
    "jmp 1234 :5678",
    "jmp ax:5678",
    "jmp [1234]:5678",
    "jmp :5678",
    // Four operands.
    "x 1,2,3,4",
    "x 1,2,3,",
    "x 1,2,3:",
    "x a,b",
    "mov ax,?",
};

TEST(ParseAsmLine, RejectsWithInvalidOperand) {
  for (const char* line : Rejected) {
    SCOPED_TRACE(line);
    AsmOperand ops[3];
    // Only the code is checked; what the records hold after a failure is not part of this test.
    EXPECT_EQ(Parse(line, ops), -1);
  }
}

TEST(ParseAsmLine, LowerCasesTheLineInPlaceAndClearsTheRecords) {
  // An array rather than a pointer to a literal, because the parser writes into the line.
  char line[] = "MOV AX,ES:[BX+10h] ; Comment?";
  AsmOperand ops[3];
  // Each value listed is nonzero, so a field the parser forgets to clear differs from the blank
  // record. The values are positional and follow the declaration order of AsmOperand.
  const AsmOperand garbage{0xA5A5A5A5, 0xA5A5A5A5, AsmOperandKind::Mixed, true, AsmRepeat::Rep, 0xA5, 0xA5, 0xA5,
                           0xA5,       0xA5,       0xA5,                 0xA5, 0xA5};
  for (AsmOperand& o : ops) o = garbage;
  EXPECT_EQ(ParseAsmLine(line, ops), -1);
  // The line is refused, yet even the text after the semicolon is in lower case, so the conversion
  // covers the whole line and does not depend on the parse succeeding.
  EXPECT_STREQ(line, "mov ax,es:[bx+10h] ; comment?");

  char good[] = "Rep MovsB";
  // The first call may have cleared the records already, so they are filled again before the
  // second.
  for (AsmOperand& o : ops) o = garbage;
  ASSERT_EQ(ParseAsmLine(good, ops), 0);
  EXPECT_STREQ(good, "rep movsb");
  // The first record is left out because it carries the repeat prefix and is not blank.
  EXPECT_PRED2(Same, ops[1], AsmOperand{});
  EXPECT_PRED2(Same, ops[2], AsmOperand{});
}

TEST(ParseAsmLine, StopsAtTheTerminatorOfEveryPrefixOfALine) {
  // Each prefix of a line is a line of its own, placed so that its NUL is the
  // last byte of the buffer: a read past it would be caught by the sanitizers
  // and, without them, would make results differ from a copy with slack.
  const std::string full = "rep movsd es:dword ptr [eax+ebx*4-12345678],1234:5678,cr0";
  // Both ends count: n = 0 is the empty line, a lone NUL, and n = full.size() is the whole line.
  for (size_t n = 0; n <= full.size(); ++n) {
    std::string piece = full.substr(0, n);
    // One byte more than the text, for the NUL, and on the heap so that an address sanitizer can
    // flag the very next byte.
    std::unique_ptr<char[]> exact(new char[n + 1]);
    std::memcpy(exact.get(), piece.c_str(), n + 1);
    // The zeros after the text are the slack. A longer test line must still fit here with its NUL.
    char roomy[128] = {};
    std::memcpy(roomy, piece.c_str(), n + 1);
    AsmOperand a[3], b[3];
    // The codes need only agree, since many prefixes end in the middle of a token and are refused.
    // Separate buffers and records keep the two calls independent, whichever runs first.
    EXPECT_EQ(ParseAsmLine(exact.get(), a), ParseAsmLine(roomy, b)) << piece;
  }
}

// The texts are compared exactly, so rewording a message means changing it here too.
TEST(AsmErrorMessage, NamesTheFourCodes) {
  EXPECT_STREQ(AsmErrorMessage(-1), "Invalid operand");
  EXPECT_STREQ(AsmErrorMessage(-2), "Illegal instruction");
  EXPECT_STREQ(AsmErrorMessage(-3), "Jump out of range");
  EXPECT_STREQ(AsmErrorMessage(-4), "Operand size do not match or missing");
  // Codes outside -1 to -4, success included, give an empty string and not a null pointer, which
  // EXPECT_STREQ would tell apart.
  EXPECT_STREQ(AsmErrorMessage(0), "");
  EXPECT_STREQ(AsmErrorMessage(-5), "");
}

}  // namespace
}  // namespace zarn
