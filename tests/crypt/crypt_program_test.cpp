/*
 * Tests small x86-style programs that transform a buffer one unit at a time, from source lines
 * through to their stored form. Compile turns lines into a CryptProgram by filling its entries,
 * texts, line count and closing loop, and most tests start from it. CryptExecute then loads a unit
 * into AL or AX, runs lines up to a loop, stores the unit and reports a step, which the caller
 * adds to its position. Registers and execLine live in the program and carry over between runs.
 * Later tests edit lines and pass programs through the checksummed file format.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "assembler/encoder/assembler.h"
#include "crypt/crypt_program.h"

namespace zarn {
namespace {

// Indexes into cp.registers in x86 encoding order, so BX is 3 and comes after DX. Byte operands in
// compiled entries are numbered differently: 0 to 3 are AL, CL, DL and BL, and 4 to 7 are AH, CH,
// DH and BH, so "neg bh" has destination 7.
constexpr uint16_t AX = 0, CX = 1, DX = 2, BX = 3, SP = 4, BP = 5, SI = 6, DI = 7;

// A program compiled from `lines` as the editor leaves it on closing.
CryptProgram Compile(const std::vector<std::string>& lines, uint16_t unitSize = 1,
                     int16_t direction = 1) {
  CryptProgram cp;
  cp.unitSize = unitSize;
  cp.direction = direction;
  // The index passed on is the line's real place, which matters for loops: "loop 3" compiles at
  // index 3 but is refused at index 2.
  for (size_t i = 0; i < lines.size(); ++i) {
    // EXPECT rather than ASSERT, because a failing ASSERT does a plain return, which cannot
    // compile in a function that returns a value.
    EXPECT_EQ(CryptCompileText(cp, static_cast<int>(i), lines[i]), 1) << lines[i];
    // At most 15 characters are copied, so the 16-byte text slot keeps room for its NUL.
    std::snprintf(cp.texts[i], CryptTextSize, "%.15s", lines[i].c_str());
  }
  // The count has to be set before the closing entry is written, since that entry goes into the
  // slot just after the last line: ops[4] for a program of four lines.
  cp.lineCount = static_cast<uint16_t>(lines.size());
  CryptWriteClosingEntry(cp);
  return cp;
}

struct RegValue {
  uint16_t reg;
  uint16_t value;
};

struct RunCase {
  const char* name;
  std::vector<std::string> lines;
  uint16_t unitSize;
  // Set before the run. Loading the unit then overwrites AL or AX, so for a byte unit only the AH
  // half of an AX value given here survives: 7700h with unit FFh starts the line as 77FFh.
  std::vector<RegValue> before;
  std::vector<uint8_t> unit;      // the bytes at position 0
  std::vector<uint8_t> stored;    // the same bytes after the run
  // Only the registers listed here are compared; a case that leaves this empty checks just the
  // stored bytes.
  std::vector<RegValue> after;
};

// One run of each operation in byte and word form: the unit is loaded into
// AL or AX, the line runs, the closing loop stores AL or AX back.
TEST(CryptRun, EveryOperationInByteAndWordForm) {
  // Numbers in the program text are hexadecimal, so "rol ax,11" rotates by 17, which on 16 bits
  // equals 1: 8001h becomes 0003h. Rotate counts are reduced by the operand width, as in "ror
  // al,bl" with BL = 0Bh, a rotation by 3 that turns 0Fh into E1h. A byte mul leaves its product
  // in AX, so 10h * 20h stores 00h and leaves 02h in AH.
  const RunCase cases[] = {
      {"mov r8,imm", {"mov al,5"}, 1, {}, {0x77}, {0x05}, {}},
      {"mov r8,r8 high", {"mov al,bh"}, 1, {{BX, 0x4200}}, {0x77}, {0x42}, {}},
      {"mov high,r8", {"mov ch,al"}, 1, {{CX, 0x0011}}, {0x99}, {0x99}, {{CX, 0x9911}}},
      {"mov r16,imm", {"mov ax,1234"}, 2, {}, {0, 0}, {0x34, 0x12}, {}},
      {"mov r32 is r16", {"mov eax,0abcd"}, 2, {}, {0, 0}, {0xCD, 0xAB}, {}},
      {"mov r16,r16", {"mov ax,di"}, 2, {{DI, 0xBEEF}}, {0, 0}, {0xEF, 0xBE}, {}},
      {"xor r8,imm", {"xor al,0f0"}, 1, {}, {0x5A}, {0xAA}, {}},
      {"xor r8,r8", {"xor al,dl"}, 1, {{DX, 0x00FF}}, {0x0F}, {0xF0}, {}},
      {"xor r16,imm", {"xor ax,0ff00"}, 2, {}, {0x12, 0x34}, {0x12, 0xCB}, {}},
      {"xor r16,r16", {"xor ax,sp"}, 2, {{SP, 0x0101}}, {0x01, 0x01}, {0, 0}, {}},
      {"add r8 wraps", {"add al,0ff"}, 1, {}, {0x02}, {0x01}, {{AX, 0x0001}}},
      {"add r8 keeps ah", {"add al,1"}, 1, {{AX, 0x7700}}, {0xFF}, {0x00}, {{AX, 0x7700}}},
      {"add high r8", {"add bh,al"}, 1, {{BX, 0xF0F0}}, {0x20}, {0x20}, {{BX, 0x10F0}}},
      {"add r16 wraps", {"add ax,bx"}, 2, {{BX, 0x0002}}, {0xFF, 0xFF}, {0x01, 0x00}, {}},
      {"sub r8 wraps", {"sub al,3"}, 1, {}, {0x01}, {0xFE}, {}},
      {"sub r8,r8", {"sub al,ah"}, 1, {{AX, 0x1000}}, {0x30}, {0x20}, {}},
      {"sub r16 wraps", {"sub ax,1"}, 2, {}, {0, 0}, {0xFF, 0xFF}, {}},
      {"sub r16,r16", {"sub ax,bp"}, 2, {{BP, 0x0102}}, {0x04, 0x03}, {0x02, 0x02}, {}},
      {"rol r8 count mod 8", {"rol al,9"}, 1, {}, {0x81}, {0x03}, {}},
      {"rol r8,cl", {"rol al,cl"}, 1, {{CX, 4}}, {0x12}, {0x21}, {}},
      {"rol r16", {"rol ax,4"}, 2, {}, {0x34, 0x12}, {0x41, 0x23}, {}},
      {"rol r16 by 17", {"rol ax,11"}, 2, {}, {0x01, 0x80}, {0x03, 0x00}, {}},
      {"ror r8", {"ror al,1"}, 1, {}, {0x01}, {0x80}, {}},
      {"ror r8,r8", {"ror al,bl"}, 1, {{BX, 0x000B}}, {0x0F}, {0xE1}, {}},
      {"ror r16 by 16 is none", {"ror ax,10"}, 2, {}, {0x34, 0x12}, {0x34, 0x12}, {}},
      {"ror r16", {"ror ax,4"}, 2, {}, {0x34, 0x12}, {0x23, 0x41}, {}},
      {"xchg r8", {"xchg al,bh"}, 1, {{BX, 0x5500}}, {0x66}, {0x55}, {{BX, 0x6600}}},
      {"xchg r16", {"xchg ax,si"}, 2, {{SI, 0x1234}}, {0xCD, 0xAB}, {0x34, 0x12}, {{SI, 0xABCD}}},
      {"neg r8", {"neg al"}, 1, {}, {0x01}, {0xFF}, {}},
      {"neg high r8", {"neg dh"}, 1, {{DX, 0x0203}}, {0x00}, {0x00}, {{DX, 0xFE03}}},
      {"neg r16", {"neg ax"}, 2, {}, {0x02, 0x00}, {0xFE, 0xFF}, {}},
      {"mul r8", {"mul bl"}, 1, {{BX, 0x0020}}, {0x10}, {0x00}, {{AX, 0x0200}}},
      {"mul al itself", {"mul al"}, 1, {{AX, 0xEE00}}, {0xFF}, {0x01}, {{AX, 0xFE01}}},
      {"mul r16", {"mul bx"}, 2, {{BX, 0x1000}, {DX, 0x7777}}, {0x34, 0x12},
       {0x00, 0x40}, {{AX, 0x4000}, {DX, 0x0123}}},
      {"mul dx", {"mul dx"}, 2, {{DX, 0x0003}}, {0x00, 0x80}, {0x00, 0x80},
       {{AX, 0x8000}, {DX, 0x0001}}},
      {"div r8", {"div bl"}, 1, {{AX, 0x0100}, {BX, 0x0007}}, {0x05}, {0x25},
       {{AX, 0x0225}}},  // 0105h / 7 = 25h remainder 2
      {"div r8 remainder", {"div cl"}, 1, {{CX, 0x0010}}, {0x23}, {0x02}, {{AX, 0x0302}}},
      {"div r16", {"div cx"}, 2, {{CX, 0x1000}, {DX, 0x0001}}, {0x34, 0x12},
       {0x11, 0x00}, {{AX, 0x0011}, {DX, 0x0234}}},
  };
  for (const RunCase& c : cases) {
    SCOPED_TRACE(c.name);
    CryptProgram cp = Compile(c.lines, c.unitSize);
    for (const RegValue& r : c.before) cp.registers[r.reg] = r.value;
    std::vector<uint8_t> buffer = c.unit;
    buffer.push_back(0xEE);  // the next unit, so the cursor can move
    // A value no run can return, so the later check proves that CryptExecute wrote the step.
    int step = 99;
    ASSERT_EQ(CryptExecute(cp, buffer.data(), 0, static_cast<uint32_t>(buffer.size()), step),
              CryptStatus::Done);
    EXPECT_EQ(std::vector<uint8_t>(buffer.begin(), buffer.end() - 1), c.stored);
    EXPECT_EQ(buffer.back(), 0xEE);
    // For a word unit the buffer is three bytes long and the step is still 2. The cursor needs
    // only to land on a byte of the buffer, even if a whole unit no longer fits there.
    EXPECT_EQ(step, c.unitSize);
    for (const RegValue& r : c.after) EXPECT_EQ(cp.registers[r.reg], r.value) << "register " << r.reg;
    EXPECT_EQ(cp.execLine, 0);
  }
}

// The step is 0 when moving on would leave the buffer. Positions 0 and 1 step by 1, position 2
// stays put, and a caller that keeps adding the step can never run past the end.
TEST(CryptRun, XorOverThreeBytesMovesThenStaysOnTheLast) {
  CryptProgram cp = Compile({"xor al,5"});
  uint8_t buffer[3] = {0, 1, 2};
  uint32_t position = 0;
  const int expectedSteps[3] = {1, 1, 0};
  for (int expected : expectedSteps) {
    int step = 0;
    ASSERT_EQ(CryptExecute(cp, buffer, position, 3, step), CryptStatus::Done);
    EXPECT_EQ(step, expected);
    position += static_cast<uint32_t>(step);
  }
  EXPECT_EQ(position, 2u);
  EXPECT_EQ(buffer[0], 0x05);
  EXPECT_EQ(buffer[1], 0x04);
  EXPECT_EQ(buffer[2], 0x07);
}

// "loop 2" returns to the second line, so "mov bl,1" runs for the first unit only. BL is 1, 2, 3
// and 4 as the units are handled, giving 11h to 14h, and ends at 5. This depends on registers and
// execLine surviving from one call to the next.
TEST(CryptRun, LinesBeforeTheLoopTargetFormAPrologue) {
  CryptProgram cp = Compile({"mov bl,1", "add al,bl", "add bl,1", "loop 2"});
  uint8_t buffer[4] = {0x10, 0x10, 0x10, 0x10};
  for (uint32_t i = 0; i < 4; ++i) {
    int step = 0;
    ASSERT_EQ(CryptExecute(cp, buffer, i, 4, step), CryptStatus::Done);
    // execLine counts from 0 while loop operands count from 1, so "loop 2" leaves 1 here.
    EXPECT_EQ(cp.execLine, 1) << "the next unit starts at line 2";
  }
  EXPECT_EQ(buffer[0], 0x11);
  EXPECT_EQ(buffer[1], 0x12);
  EXPECT_EQ(buffer[2], 0x13);
  EXPECT_EQ(buffer[3], 0x14);
  EXPECT_EQ(cp.registers[BX] & 0xFF, 5);
}

// Reaching a loop stores the unit and ends the run. If "mov al,0" were reached, both bytes would
// be 0 instead of 8.
TEST(CryptRun, ALoopInTheMiddleEndsTheUnitAndLeavesLaterLinesUnrun) {
  CryptProgram cp = Compile({"add al,1", "loop 1", "mov al,0"});
  uint8_t b[2] = {7, 7};
  int step = 0;
  ASSERT_EQ(CryptExecute(cp, b, 0, 2, step), CryptStatus::Done);
  ASSERT_EQ(CryptExecute(cp, b, 1, 2, step), CryptStatus::Done);
  EXPECT_EQ(b[0], 8);
  EXPECT_EQ(b[1], 8);
  EXPECT_EQ(cp.execLine, 0);
}

// Going backward changes only the step. A word unit still covers the byte at the position and the
// one after it, low byte first: 0504h xor FFFFh is FAFBh, stored as FB FA.
TEST(CryptRun, WordUnitsBackward) {
  CryptProgram cp = Compile({"xor ax,0ffff"}, 2, -1);
  uint8_t buffer[6] = {0, 1, 2, 3, 4, 5};
  int step = 0;
  ASSERT_EQ(CryptExecute(cp, buffer, 4, 6, step), CryptStatus::Done);
  EXPECT_EQ(step, -2);
  EXPECT_EQ(buffer[4], 0xFB);
  EXPECT_EQ(buffer[5], 0xFA);
  // From position 1 a step of -2 would land before the buffer, so the step is 0, yet the unit
  // itself is still processed.
  ASSERT_EQ(CryptExecute(cp, buffer, 1, 6, step), CryptStatus::Done);
  EXPECT_EQ(step, 0);
  EXPECT_EQ(buffer[1], 0xFE);
  EXPECT_EQ(buffer[2], 0xFD);
  EXPECT_EQ(buffer[0], 0x00);
  EXPECT_EQ(buffer[3], 0x03);
}

TEST(CryptRun, AUnitNotInsideTheBufferChangesNothing) {
  CryptProgram cp = Compile({"mov bx,1", "xor ax,bx"}, 2);
  uint8_t buffer[3] = {1, 2, 3};
  // Position 2 leaves one byte for a two-byte unit, 3 is the end itself, and FFFFFFFFh plus 2
  // would wrap to 1 in 32 bits, so a bounds check that adds without care would accept it.
  for (uint32_t position : {2u, 3u, 0xFFFFFFFFu}) {
    int step = 7;
    EXPECT_EQ(CryptExecute(cp, buffer, position, 3, step), CryptStatus::OutsideBuffer);
    EXPECT_EQ(step, 0);
  }
  EXPECT_EQ(buffer[2], 3);
  EXPECT_EQ(cp.registers[BX], 0) << "no line ran";
  EXPECT_EQ(cp.execLine, 0);
}

TEST(CryptRun, AnEmptyProgramRunsNothing) {
  CryptProgram cp;
  uint8_t b = 9;
  int step = 5;
  EXPECT_EQ(CryptExecute(cp, &b, 0, 1, step), CryptStatus::NoProgram);
  EXPECT_EQ(step, 0);
  EXPECT_EQ(b, 9);
}

TEST(CryptRun, DivideFaultsLeaveTheUnitAndStopOnTheDivLine) {
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    uint16_t unitSize;
    std::vector<RegValue> before;
    CryptStatus status;
  };
  // In the byte overflow case the load makes AX 0240h, and dividing by 1 gives 240h, too big for
  // AL. In the word case DX:AX is 14140h, and its quotient by 1 does not fit AX.
  const Case cases[] = {
      {"byte by zero", {"add cl,1", "div bl", "add dl,1"}, 1, {}, CryptStatus::DivideByZero},
      {"byte overflow", {"add cl,1", "div bl", "add dl,1"}, 1, {{AX, 0x0200}, {BX, 1}},
       CryptStatus::DivideOverflow},
      {"word by zero", {"add cl,1", "div bx", "add dl,1"}, 2, {}, CryptStatus::DivideByZero},
      {"word overflow", {"add cl,1", "div bx", "add dl,1"}, 2, {{DX, 1}, {BX, 1}},
       CryptStatus::DivideOverflow},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CryptProgram cp = Compile(c.lines, c.unitSize);
    for (const RegValue& r : c.before) cp.registers[r.reg] = r.value;
    uint8_t buffer[4] = {0x40, 0x41, 0x42, 0x43};
    int step = 9;
    EXPECT_EQ(CryptExecute(cp, buffer, 0, 4, step), c.status);
    EXPECT_EQ(step, 0);
    EXPECT_EQ(buffer[0], 0x40);
    EXPECT_EQ(buffer[1], 0x41);
    EXPECT_EQ(cp.execLine, 1);
    EXPECT_EQ(cp.registers[CX], 1) << "lines before the div keep their effect";
    // The line after the div never runs, so DL keeps its starting value, which is 1 only in the
    // word overflow case.
    EXPECT_EQ(cp.registers[DX] & 0xFF, c.unitSize == 2 && c.status == CryptStatus::DivideOverflow ? 1 : 0);
    EXPECT_EQ(cp.registers[AX] & 0xFF, 0x40) << "the unit was loaded";
    // Running again starts on the div line and stops there again.
    EXPECT_EQ(CryptExecute(cp, buffer, 0, 4, step), c.status);
    EXPECT_EQ(cp.execLine, 1);
    // CL would be 2 if the second call had started at the first line instead of the div.
    EXPECT_EQ(cp.registers[CX], 1);
    EXPECT_EQ(buffer[0], 0x40);
  }
  EXPECT_STREQ(CryptStatusMessage(CryptStatus::DivideByZero), "Divide by 0");
  EXPECT_STREQ(CryptStatusMessage(CryptStatus::DivideOverflow), "Divide overflow");
  EXPECT_EQ(CryptStatusMessage(CryptStatus::Done), nullptr);
}

TEST(CryptRun, ARecordWithFieldsOutOfRangeStaysInsideIt) {
  // Fields no editor produces: the run still ends, inside the record.
  CryptProgram cp;
  cp.lineCount = 400;
  cp.unitSize = 7;
  cp.direction = 3;
  for (CryptOp& op : cp.ops) op = CryptOp{0xFFFF, CryptCodeMov + 1, CryptSourceRegister, 0xFF, 0xFF};
  uint8_t b[2] = {1, 2};
  int step = 0;
  EXPECT_EQ(CryptExecute(cp, b, 0, 2, step), CryptStatus::Done);
  // A forward step of one byte would fit here, so the 0 shows that direction 3 is not taken as
  // forward.
  EXPECT_EQ(step, 0);
  EXPECT_EQ(cp.execLine, 0);
  cp.execLine = 0xFFFF;  // starts beyond the program: the closing loop
  // Position 1 is the last byte, so Done means that unit size 7 is run as a unit of a single byte.
  EXPECT_EQ(CryptExecute(cp, b, 1, 2, step), CryptStatus::Done);
  // A loop whose target lies after it (left by Del) jumps past the end.
  CryptProgram forward = Compile({"add al,1", "xor al,0"});
  // Written straight into the entry because CryptCompileText refuses a loop that does not go back.
  // Target 9 leaves execLine at 8, past both lines, and the next run meets the closing loop and
  // returns to 0.
  forward.ops[0] = CryptOp{9, CryptCodeLoop, 0, 0, 0};
  EXPECT_EQ(CryptExecute(forward, b, 0, 2, step), CryptStatus::Done);
  EXPECT_EQ(forward.execLine, 8);
  EXPECT_EQ(CryptExecute(forward, b, 0, 2, step), CryptStatus::Done);
  EXPECT_EQ(forward.execLine, 0);
}

// -------------------------------------------------------------------- compile

TEST(CryptCompile, ErrorCodes) {
  struct Case {
    const char* text;
    int line;
    int result;
  };
  // Here -2 stands for an unknown or absent instruction, -3 for a loop target that is not an
  // earlier line, -4 for sizes that clash or are missing, and -1 for operands the instruction
  // cannot take. "mov al,100" is -4 because 100h needs nine bits.
  const Case cases[] = {
      {"mov al,100", 0, -4},     {"mov ax,bl", 0, -4},      {"loop 1", 0, -3},
      {"jmp 5", 0, -2},          {"movs al,1", 0, -2},      {"", 0, -2},
      {"rep", 0, -2},            {"rep mov al,1", 0, -1},   {"loop 3", 2, -3},
      {"loop 0", 2, -3},
      {"loop -1", 2, -3},        {"mov ax,10000", 0, -4},   {"xchg al,bx", 0, -4},
      {"mov [bx],5", 0, -4},     {"mov al,[bx]", 0, -1},    {"mov es,ax", 0, -1},
      {"mov al", 0, -1},         {"mov 5,al", 0, -1},       {"xchg al,5", 0, -1},
      {"neg 5", 0, -1},          {"neg al,bl", 0, -1},      {"mul", 0, -1},
      {"div [bx]", 0, -1},       {"loop al", 2, -1},        {"loop 1,2", 2, -1},
      {"loop short 1", 2, -1},   {"mov al,1,2", 0, -1},     {"mov ax,[bx", 0, -1},
      {"mov cr0,eax", 0, -1},    {"add ax,1234:5", 0, -1},
  };
  for (const Case& c : cases) {
    CryptProgram cp;
    cp.ops[c.line] = CryptOp{0x5555, 0x55, 0x55, 0x55, 0x55};
    EXPECT_EQ(CryptCompileText(cp, c.line, c.text), c.result) << c.text;
    EXPECT_EQ(cp.ops[c.line].code, 0x55) << "a failed line leaves its entry: " << c.text;
  }
  EXPECT_STREQ(AsmErrorMessage(-4), "Operand size do not match or missing");
}

TEST(CryptCompile, EntriesOfEachForm) {
  struct Case {
    const char* text;
    int line;
    CryptOp op;
  };
  // Entries read value, code, source kind, destination, source. Apart from loop, the byte form has
  // an even code and the word form the odd one after it, such as xchg 16 and 17. Kind 11h is a
  // register and 12h an immediate. Values are kept as 16 bits even for byte operands, so -0ff
  // becomes FF01h, and 32-bit names give the word form.
  const Case cases[] = {
      {"mov al,bl", 0, {0, 24, 0x11, 0, 3}},
      {"MOV  AH , 0FF", 0, {0xFF, 24, 0x12, 4, 0}},
      {"mov al,-0ff", 0, {0xFF01, 24, 0x12, 0, 0}},
      {"add ax,1234", 0, {0x1234, 29, 0x12, 0, 0}},
      {"sub ebx,ecx", 0, {0, 31, 0x11, 3, 1}},
      {"xor ax,-1", 0, {0xFFFF, 27, 0x12, 0, 0}},
      {"rol dl,cl", 0, {0, 32, 0x11, 2, 1}},
      {"ror sp,8", 0, {8, 35, 0x12, 4, 0}},
      {"xchg ah,bl", 0, {0, 16, 0x11, 4, 3}},
      {"xchg si,di", 0, {0, 17, 0x11, 6, 7}},
      {"neg bh", 0, {0, 18, 0, 7, 0}},
      {"neg eax", 0, {0, 19, 0, 0, 0}},
      {"mul cl", 0, {0, 20, 0, 1, 0}},
      {"div bp", 0, {0, 23, 0, 5, 0}},
      {"loop 2", 2, {2, 2, 0, 0, 0}},
      {"loop 3", 3, {3, 2, 0, 0, 0}},
      {"loop 10", 16, {16, 2, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    CryptProgram cp;
    ASSERT_EQ(CryptCompileText(cp, c.line, c.text), 1) << c.text;
    const CryptOp& op = cp.ops[c.line];
    EXPECT_EQ(op.value, c.op.value) << c.text;
    EXPECT_EQ(op.code, c.op.code) << c.text;
    EXPECT_EQ(op.sourceKind, c.op.sourceKind) << c.text;
    EXPECT_EQ(op.destination, c.op.destination) << c.text;
    EXPECT_EQ(op.source, c.op.source) << c.text;
  }
}

// ----------------------------------------------------------------- line moves

TEST(CryptLines, InsertAndDeleteMoveTextsAndEntries) {
  CryptProgram cp = Compile({"mov al,1", "mov al,2", "mov al,3"});
  cp.editorLine = 1;
  ASSERT_TRUE(CryptInsertLine(cp));
  EXPECT_EQ(cp.lineCount, 4);
  EXPECT_STREQ(cp.texts[1], "");
  EXPECT_STREQ(cp.texts[2], "mov al,2");
  EXPECT_EQ(cp.ops[3].value, 3);
  cp.editorLine = 0;
  ASSERT_TRUE(CryptDeleteLine(cp));
  EXPECT_EQ(cp.lineCount, 3);
  EXPECT_STREQ(cp.texts[0], "");
  EXPECT_STREQ(cp.texts[1], "mov al,2");
  EXPECT_STREQ(cp.texts[3], "") << "the old last line is emptied";
  cp.editorLine = 3;
  EXPECT_FALSE(CryptDeleteLine(cp)) << "Del on the line after the last";
  EXPECT_EQ(cp.lineCount, 3);

  // 17 lines is the limit: the 18th entry slot is needed for the closing loop.
  CryptProgram full = Compile(std::vector<std::string>(17, "neg al"));
  full.editorLine = 4;
  EXPECT_FALSE(CryptInsertLine(full));
  EXPECT_EQ(full.lineCount, 17);
}

TEST(CryptLines, NormaliseKeepsTheCursorAndStartLineOnTheProgram) {
  CryptProgram cp = Compile({"neg al", "neg al", "neg al"});
  cp.execLine = 2;
  cp.editorLine = 1;
  ASSERT_TRUE(CryptDeleteLine(cp));
  ASSERT_TRUE(CryptDeleteLine(cp));  // execLine now past the last line
  CryptNormalise(cp);
  EXPECT_EQ(cp.lineCount, 1);
  // A cursor equal to the line count is kept, since it stands on the free line after the last.
  EXPECT_EQ(cp.editorLine, 1);
  EXPECT_EQ(cp.execLine, 0);
  CryptProgram full = Compile(std::vector<std::string>(17, "neg al"));
  full.editorLine = 17;
  CryptNormalise(full);
  // With all 17 lines used there is no free line after the last, so the cursor is pulled back to
  // index 16.
  EXPECT_EQ(full.editorLine, 16);
}

// ------------------------------------------------------------------- the file

CryptProgram SampleProgram() {
  CryptProgram cp = Compile({"mov bl,1", "add al,bl", "xchg ax,si", "loop 2"}, 2, -1);
  cp.execLine = 2;
  cp.editorLine = 3;
  // Each register gets a different value, with high and low bytes that differ, 1100h up to 8807h,
  // so swapped registers or swapped bytes show up in the file.
  for (int r = 0; r < 8; ++r) cp.registers[r] = static_cast<uint16_t>(0x1100 * (r + 1) + r);
  return cp;
}

uint16_t WordAt(const uint8_t* b, size_t offset) {
  return static_cast<uint16_t>(b[offset] | (b[offset + 1] << 8));
}

TEST(CryptFile, ExactBytes) {
  CryptProgram cp = SampleProgram();
  uint8_t f[CryptFileSize];
  // Filled with a non-zero pattern so that a byte the encoder skips cannot pass for a written
  // zero.
  std::memset(f, 0xCC, sizeof f);
  EncodeCryptFile(cp, f);
  const uint8_t signature[16] = {'Z', 'a', 'r', 'n', 'C', 'r', 'y', 'p', 't', 0, 0, 0, 0, 0, 5, 1};
  EXPECT_EQ(std::memcmp(f, signature, 16), 0);
  // The layout is signature at 0, five words from 16 (unit size, direction, execLine, editorLine,
  // line count), registers at 26, 18 entries at 42, 17 texts at 150, checksum at 422 and a zero
  // byte at 423.
  EXPECT_EQ(WordAt(f, 16), 2);
  EXPECT_EQ(WordAt(f, 18), 0xFFFF);
  EXPECT_EQ(WordAt(f, 20), 2);
  EXPECT_EQ(WordAt(f, 22), 3);
  EXPECT_EQ(WordAt(f, 24), 4);
  for (int r = 0; r < 8; ++r) EXPECT_EQ(WordAt(f, 26 + 2 * r), 0x1100 * (r + 1) + r);
  // ops: 6 bytes each from 42: value, code, source kind, destination, source.
  const uint8_t ops[5][6] = {{1, 0, 24, 0x12, 3, 0},    // mov bl,1
                             {0, 0, 28, 0x11, 0, 3},    // add al,bl
                             {0, 0, 17, 0x11, 0, 6},    // xchg ax,si
                             {2, 0, 2, 0, 0, 0},        // loop 2
                             {1, 0, 2, 0, 0, 0}};       // closing loop 1
  for (int i = 0; i < 5; ++i) EXPECT_EQ(std::memcmp(f + 42 + 6 * i, ops[i], 6), 0) << "op " << i;
  for (int i = 5; i < 18; ++i)
    for (int k = 0; k < 6; ++k) EXPECT_EQ(f[42 + 6 * i + k], 0);
  EXPECT_STREQ(reinterpret_cast<const char*>(f + 150), "mov bl,1");
  EXPECT_STREQ(reinterpret_cast<const char*>(f + 150 + 16 * 3), "loop 2");
  for (int k = 0; k < 16; ++k) EXPECT_EQ(f[150 + 16 * 4 + k], 0);
  EXPECT_EQ(f[423], 0);
  // The checksum makes all bytes from 16 on add up to 0 modulo 256. The signature lies outside
  // this sum.
  uint8_t sum = 0;
  for (size_t i = 16; i < CryptFileSize; ++i) sum = static_cast<uint8_t>(sum + f[i]);
  EXPECT_EQ(sum, 0);
  EXPECT_EQ(f[422], cp.checksum);
  EXPECT_NE(cp.checksum, 0) << "this sample's checksum is not trivially zero";
}

TEST(CryptFile, RoundTripRestoresEveryFieldAndKeepsTheName) {
  CryptProgram cp = SampleProgram();
  uint8_t f[CryptFileSize + 5] = {};
  EncodeCryptFile(cp, f);
  CryptProgram loaded;
  loaded.fileName = "other.cry";
  ASSERT_TRUE(DecodeCryptFile(f, sizeof f, loaded)) << "bytes after the 424th are ignored";
  EXPECT_EQ(loaded.fileName, "other.cry");
  uint8_t again[CryptFileSize];
  // Encoding the loaded program again compares every stored field at once, without listing them.
  EncodeCryptFile(loaded, again);
  EXPECT_EQ(std::memcmp(f, again, CryptFileSize), 0);
  EXPECT_EQ(loaded.execLine, 2);
  EXPECT_EQ(loaded.direction, -1);
  EXPECT_STREQ(loaded.texts[2], "xchg ax,si");
  EXPECT_EQ(loaded.registers[7], 0x8807);

  // An empty program stores and loads too.
  CryptProgram empty;
  // Even with no lines a closing entry is needed, here in ops[0], because a record whose closing
  // entry is not a loop is refused.
  CryptWriteClosingEntry(empty);
  EncodeCryptFile(empty, f);
  EXPECT_TRUE(DecodeCryptFile(f, CryptFileSize, loaded));
  EXPECT_EQ(loaded.lineCount, 0);
}

TEST(CryptFile, CorruptedShortOrForeignFilesAreRefusedAndLeaveTheProgram) {
  CryptProgram cp = SampleProgram();
  uint8_t good[CryptFileSize];
  EncodeCryptFile(cp, good);
  auto refused = [&](const uint8_t* bytes, size_t size) {
    // One line here against four in the sample, so a decoder that copied before it had checked
    // everything would change lineCount.
    CryptProgram target = Compile({"neg al"});
    const bool ok = DecodeCryptFile(bytes, size, target);
    EXPECT_EQ(target.lineCount, 1) << "a refused file changes nothing";
    return !ok;
  };
  EXPECT_TRUE(refused(good, CryptFileSize - 1));
  EXPECT_TRUE(refused(good, 16));
  EXPECT_TRUE(refused(good, 0));
  // Bytes 0, 9 and 15 are in the signature and must match exactly. The others are in the summed
  // part, where flipping the lowest bit shifts the sum by 1, so it can no longer be 0.
  for (size_t i : {size_t{0}, size_t{9}, size_t{15}, size_t{16}, size_t{100}, size_t{422},
                   size_t{423}}) {
    uint8_t bad[CryptFileSize];
    std::memcpy(bad, good, sizeof bad);
    bad[i] ^= 0x01;
    EXPECT_TRUE(refused(bad, sizeof bad)) << "byte " << i;
  }
}

TEST(CryptFile, EachFieldOutOfRangeIsRefusedWithAValidChecksum) {
  struct Case {
    const char* name;
    std::function<void(CryptProgram&)> spoil;
  };
  // Limits differ by field: the editor line may equal the line count but the exec line may not. A
  // loop among the lines may name any line up to 17, while the closing loop must stay within the
  // program, so 5 is refused for four lines. Texts are checked even in unused slots, as texts[16]
  // shows.
  const Case cases[] = {
      {"line count 18", [](CryptProgram& c) { c.lineCount = 18; }},
      {"line count FFFF", [](CryptProgram& c) { c.lineCount = 0xFFFF; }},
      {"exec line at the count", [](CryptProgram& c) { c.execLine = c.lineCount; }},
      {"exec line in an empty program", [](CryptProgram& c) { c.lineCount = 0, c.editorLine = 0, c.execLine = 1; }},
      {"editor line past the count", [](CryptProgram& c) { c.editorLine = c.lineCount + 1; }},
      {"unit size 0", [](CryptProgram& c) { c.unitSize = 0; }},
      {"unit size 4", [](CryptProgram& c) { c.unitSize = 4; }},
      {"direction 0", [](CryptProgram& c) { c.direction = 0; }},
      {"direction 2", [](CryptProgram& c) { c.direction = 2; }},
      {"loop 0", [](CryptProgram& c) { c.ops[3].value = 0; }},
      {"loop beyond every line", [](CryptProgram& c) { c.ops[3].value = 18; }},
      {"op code 0", [](CryptProgram& c) { c.ops[1].code = 0; }},
      {"op code 3", [](CryptProgram& c) { c.ops[1].code = 3; }},
      {"op code 15", [](CryptProgram& c) { c.ops[1].code = 15; }},
      {"op code 36", [](CryptProgram& c) { c.ops[1].code = 36; }},
      {"destination 8", [](CryptProgram& c) { c.ops[1].destination = 8; }},
      {"source 8", [](CryptProgram& c) { c.ops[1].source = 8; }},
      {"source kind 13h", [](CryptProgram& c) { c.ops[1].sourceKind = 0x13; }},
      {"xchg source FFh", [](CryptProgram& c) { c.ops[2].source = 0xFF; }},
      {"closing entry not a loop", [](CryptProgram& c) { c.ops[4] = CryptOp{}; }},
      {"closing loop past the end", [](CryptProgram& c) { c.ops[4].value = 5; }},
      {"text without its NUL", [](CryptProgram& c) { std::memset(c.texts[16], 'x', CryptTextSize); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CryptProgram spoilt = SampleProgram();
    c.spoil(spoilt);
    EXPECT_FALSE(CryptRecordValid(spoilt));
    uint8_t f[CryptFileSize];
    // Encoding does not validate, so the refusal below comes from the field check and not from a
    // wrong checksum.
    EncodeCryptFile(spoilt, f);  // a correct checksum over the bad field
    CryptProgram target;
    EXPECT_FALSE(DecodeCryptFile(f, sizeof f, target));
  }
  // Entries after the closing one are never run and may hold anything.
  CryptProgram cp = SampleProgram();
  cp.ops[9] = CryptOp{0xFFFF, 0xFF, 0xFF, 0xFF, 0xFF};
  EXPECT_TRUE(CryptRecordValid(cp));
  // Del leaves loop targets as they were, so a loop onto its own line or past
  // it is a program the editor itself stores: it loads back.
  for (uint16_t target : {4, 9, 17}) {
    CryptProgram moved = SampleProgram();
    moved.ops[3].value = target;
    uint8_t f[CryptFileSize];
    EncodeCryptFile(moved, f);
    CryptProgram loaded;
    EXPECT_TRUE(DecodeCryptFile(f, sizeof f, loaded)) << "loop " << target;
    EXPECT_EQ(loaded.ops[3].value, target);
  }
}

}  // namespace
}  // namespace zarn
