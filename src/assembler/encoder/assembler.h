// The x86 assembler's line parser and instruction encoders: one line of
// 8086-80386 assembly text in, up to 15 bytes of machine code out.
#pragma once

#include <cstdint>

namespace zarn {

// What a parsed operand is.
enum class AsmOperandKind : uint8_t {
  None,             // not given
  Register,         // a general register (`reg`, `size`)
  SegmentRegister,  // `segReg`
  Memory,           // brackets, a size keyword or a segment override
  Immediate,        // a number (`immediate`); "short" alone gives one too
  ControlRegister,  // cr0, cr2, cr3 (`reg`)
  DebugRegister,    // dr0-dr3, dr6, dr7 (`reg`)
  TestRegister,     // tr6, tr7 (`reg`)
  Mixed,            // "short" followed by a segment override: no operand the encoders take
};

// A repeat prefix written in front of the mnemonic.
enum class AsmRepeat : uint8_t {
  None,
  Repne,  // repne, repnz: F2h
  Rep,    // rep, repe, repz: F3h
};

// Operand sizes in bytes, and the two size keywords that are not sizes.
constexpr uint8_t AsmSizeNone = 0, AsmSizeByte = 1, AsmSizeWord = 2, AsmSizeDword = 4, AsmSizeShort = 5,
                  AsmSizePword = 6;

// One parsed operand. A line yields three of them; an operand whose `kind`
// stays None was not given.
struct AsmOperand {
  uint32_t immediate = 0;     // sum of the numbers outside brackets (segment of a seg:offset pair)
  uint32_t displacement = 0;  // sum of the numbers inside brackets
  AsmOperandKind kind = AsmOperandKind::None;
  bool far = false;                   // a far address "seg:": the segment, its offset follows as the next operand
  AsmRepeat repeat = AsmRepeat::None;  // first operand only: the line's repeat prefix
  uint8_t sibFlags = 0;       // 32-bit addressing: scale code (bits 0-1) and the Sib* flags
  uint8_t segmentPrefix = 0;  // segment override prefix byte, 0 if none
  uint8_t addr16 = 0;         // 16-bit addressing: Addr16* register bits, class bits, displacement bit
  uint8_t indexReg = 0;       // index register number (32-bit addressing)
  uint8_t reg = 0;            // register number; base register in 32-bit addressing; special register
  uint8_t segReg = 0;         // segment register number (es 0, cs 1, ss 2, ds 3, fs 4, gs 5)
  uint8_t size = 0;           // AsmSize*: 0 not given, 1 byte, 2 word, 4 dword, 5 short, 6 pword
  uint8_t addrSize = 0;       // address size of a memory operand: 0 not yet known, 16 or 32

  // Whether anything was written for the operand (a repeat prefix counts).
  bool Given() const { return kind != AsmOperandKind::None || far || repeat != AsmRepeat::None; }
};

// sibFlags bits besides the scale code.
constexpr uint8_t SibScaleMask = 0x03;   // 1 = *2, 2 = *4, 3 = *8
constexpr uint8_t SibScaleFirst = 0x10;  // the scale was written after the first (base) register
constexpr uint8_t SibScale = 0x20;       // a scale was given
constexpr uint8_t SibIndex = 0x40;       // an index register was given
constexpr uint8_t SibBase = 0x80;        // a base register was given

// addr16 bits as the parser leaves them.
constexpr uint8_t Addr16Bp = 0x01;
constexpr uint8_t Addr16Bx = 0x02;
constexpr uint8_t Addr16Di = 0x04;
constexpr uint8_t Addr16Si = 0x08;
constexpr uint8_t Addr16BaseClass = 0x10;   // bx or bp used
constexpr uint8_t Addr16IndexClass = 0x20;  // si or di used
constexpr uint8_t Addr16Disp = 0x40;        // a displacement was written

// The errors of the parser and the encoders. ParseAsmLine and
// EncodeInstruction return them as negative numbers (a count of bytes is
// positive), which index the messages of AsmErrorMessage.
enum class AsmError : int8_t {
  None = 0,
  InvalidOperand = -1,
  IllegalInstruction = -2,
  JumpOutOfRange = -3,
  SizeMismatch = -4,
};
constexpr int AsmInvalidOperand = static_cast<int>(AsmError::InvalidOperand);
constexpr int AsmIllegalInstruction = static_cast<int>(AsmError::IllegalInstruction);
constexpr int AsmJumpOutOfRange = static_cast<int>(AsmError::JumpOutOfRange);
constexpr int AsmSizeMismatch = static_cast<int>(AsmError::SizeMismatch);

// Parses one assembler line into three operand records (each cleared first).
// Lower-cases `line` in place. Returns 0 when the line parsed, -1 otherwise.
// Never reads past the line's terminating NUL.
int ParseAsmLine(char* line, AsmOperand operands[3]);

// The code mode the encoders assemble for (16 or 32; otherMode is always the
// other width and is implied by codeMode) and the base added to displayed
// offsets (jump and call targets are typed as displayed addresses).
struct AsmEnv {
  uint16_t codeMode = 16;
  uint16_t otherMode = 32;
  uint32_t baseOffset = 0;
};

// Encodes a line that ParseAsmLine accepted (same text, same operands) for an
// instruction standing at file offset `offset`. Returns the byte count (1-15)
// written to `output`, or an error code -1 to -4. Writes at most 15 bytes.
// The operand records are only read.
int EncodeInstruction(const char* line, AsmOperand operands[3], uint8_t output[16], uint32_t offset, const AsmEnv& env);

// Size class of two operand sizes (first a, second b): 0 byte, 1 word or
// dword, 2 pword, -1 mismatch or nothing given.
int SizeClass(int a, int b);

// Message of an error code -1 to -4; an empty text for any other value.
const char* AsmErrorMessage(int code);

}  // namespace zarn
