/*
 * Compiles typed assembler lines into small register operations, runs them over one byte or word
 * of a buffer, edits the line list and converts the program to and from its file bytes. All of it
 * works on one CryptProgram: the compile functions fill ops, and CryptExecute loads a unit into al
 * or ax and steps through ops until a loop stores the result. Registers and execLine carry over to
 * the next run. Inserting or deleting a line shifts the place of the closing entry, so
 * CryptWriteClosingEntry has to run before EncodeCryptFile, or DecodeCryptFile may refuse the
 * file.
 */
#include "crypt/crypt_program.h"

#include <cstring>

#include "assembler/encoder/assembler.h"

namespace zarn {

const uint8_t CryptSignature[CryptSignatureSize] = {'Z', 'a', 'r', 'n', 'C', 'r', 'y', 'p',
                                                    't', 0,   0,   0,   0,   0,   5,   1};

namespace {

// ---------------------------------------------------------------- registers

// Byte register r (al cl dl bl ah ch dh bh) is the low or high byte of word
// register r mod 4.
uint8_t GetByte(const CryptProgram& cp, unsigned r) {
  r &= 7;
  uint16_t w = cp.registers[r & 3];
  return static_cast<uint8_t>(r & 4 ? w >> 8 : w);
}

// The other half of the word is kept: with ax = 1234h, r = 4 (ah) and v = ABh give AB34h.
void SetByte(CryptProgram& cp, unsigned r, uint8_t v) {
  r &= 7;
  uint16_t& w = cp.registers[r & 3];
  w = static_cast<uint16_t>(r & 4 ? (w & 0x00FF) | (v << 8) : (w & 0xFF00) | v);
}

uint16_t GetWord(const CryptProgram& cp, unsigned r) { return cp.registers[r & 7]; }
void SetWord(CryptProgram& cp, unsigned r, uint16_t v) { cp.registers[r & 7] = v; }

constexpr unsigned RegAX = 0, RegDX = 2;

// ---------------------------------------------------------------- operations

// The source operand of a two-operand operation at the operation's width.
uint16_t Source(const CryptProgram& cp, const CryptOp& op, bool word) {
  // At byte width only the low byte of the stored immediate counts. CryptCompileLine keeps -1 as
  // FFFFh even for a byte operation, and this cast makes it FFh.
  if (op.sourceKind == CryptSourceImmediate) return word ? op.value : static_cast<uint8_t>(op.value);
  return word ? GetWord(cp, op.source) : GetByte(cp, op.source);
}

// Turns a right rotation into a left one by the complementary count. For the byte 81h rotated
// right by 1, count becomes 7: 81h << 7 is 4080h, 81h >> 1 is 40h, and the mask leaves C0h.
uint16_t Rotate(uint16_t v, unsigned count, bool word, bool left) {
  const unsigned bits = word ? 16 : 8;
  const uint16_t mask = word ? 0xFFFF : 0xFF;
  count %= bits;
  if (count == 0) return v;
  if (!left) count = bits - count;
  return static_cast<uint16_t>(((v << count) | (v >> (bits - count))) & mask);
}

// Executes one operation other than "loop". Returns Done, or the division
// fault that stopped it.
CryptStatus Execute(CryptProgram& cp, const CryptOp& op) {
  // Bit 0 of the code is the width, set for words; the other bits name the operation.
  // CryptCompileLine relies on this when it adds 1 for a word.
  const bool word = op.code & 1;
  const uint8_t base = op.code & 0xFE;
  const unsigned d = op.destination;
  auto get = [&](unsigned r) -> uint16_t { return word ? GetWord(cp, r) : GetByte(cp, r); };
  // Results are computed wider than the register and cut here, so al = FFh plus 1 wraps to 00h.
  auto set = [&](unsigned r, uint32_t v) {
    if (word)
      SetWord(cp, r, static_cast<uint16_t>(v));
    else
      SetByte(cp, r, static_cast<uint8_t>(v));
  };
  switch (base) {
    case CryptCodeMov: set(d, Source(cp, op, word)); break;
    case CryptCodeXor: set(d, get(d) ^ Source(cp, op, word)); break;
    case CryptCodeAdd: set(d, get(d) + Source(cp, op, word)); break;
    case CryptCodeSub: set(d, static_cast<uint32_t>(get(d)) - Source(cp, op, word)); break;
    case CryptCodeRol: set(d, Rotate(get(d), Source(cp, op, word), word, true)); break;
    case CryptCodeRor: set(d, Rotate(get(d), Source(cp, op, word), word, false)); break;
    case CryptCodeXchg: {
      const uint16_t a = get(d), b = get(op.source);
      set(d, b);
      set(op.source, a);
      break;
    }
    case CryptCodeNeg: set(d, 0u - get(d)); break;
    case CryptCodeMul:
      if (word) {
        // The cast keeps the product unsigned; two uint16_t values would multiply as int, which
        // FFFFh * FFFFh overflows. The product is complete before ax and dx change, so either may
        // be the operand.
        const uint32_t product = static_cast<uint32_t>(GetWord(cp, RegAX)) * GetWord(cp, d);
        SetWord(cp, RegAX, static_cast<uint16_t>(product));
        SetWord(cp, RegDX, static_cast<uint16_t>(product >> 16));
      } else {
        SetWord(cp, RegAX, static_cast<uint16_t>(GetByte(cp, RegAX) * GetByte(cp, d)));
      }
      break;
    // Both faults return before a register is written, so a failed div leaves its operands intact.
    case CryptCodeDiv:
      if (word) {
        const uint32_t divisor = GetWord(cp, d);
        if (divisor == 0) return CryptStatus::DivideByZero;
        const uint32_t dividend = (static_cast<uint32_t>(GetWord(cp, RegDX)) << 16) | GetWord(cp, RegAX);
        const uint32_t quotient = dividend / divisor;
        if (quotient > 0xFFFF) return CryptStatus::DivideOverflow;
        SetWord(cp, RegAX, static_cast<uint16_t>(quotient));
        SetWord(cp, RegDX, static_cast<uint16_t>(dividend % divisor));
      } else {
        const uint32_t divisor = GetByte(cp, d);
        if (divisor == 0) return CryptStatus::DivideByZero;
        const uint32_t dividend = GetWord(cp, RegAX);
        const uint32_t quotient = dividend / divisor;
        if (quotient > 0xFF) return CryptStatus::DivideOverflow;
        // Remainder to ah, quotient to al: ax = 0107h divided by 2 is 131 remainder 1, so ax
        // becomes 0183h. A divisor of 1 would give 263 and has already been refused as an
        // overflow.
        SetWord(cp, RegAX, static_cast<uint16_t>(((dividend % divisor) << 8) | quotient));
      }
      break;
    default: break;  // any other code does nothing
  }
  return CryptStatus::Done;
}

// ---------------------------------------------------------------- compiling

bool IsRegister(const AsmOperand& o) { return o.kind == AsmOperandKind::Register; }
bool IsNumber(const AsmOperand& o) { return o.kind == AsmOperandKind::Immediate && !o.far && o.size == 0; }
bool IsEmpty(const AsmOperand& o) { return o.kind == AsmOperandKind::None && !o.far; }

// The magnitude of a parsed number: its absolute value as a signed 32-bit value.
uint32_t Magnitude(uint32_t v) { return static_cast<int32_t>(v) < 0 ? 0u - v : v; }

struct MnemonicEntry {
  const char* name;
  uint8_t code;
};
// Names are lower case because the comparison is exact. Codes are the byte forms; loop has only
// one form.
constexpr MnemonicEntry Mnemonics[] = {
    {"mov", CryptCodeMov}, {"xor", CryptCodeXor},   {"add", CryptCodeAdd}, {"sub", CryptCodeSub},
    {"rol", CryptCodeRol}, {"ror", CryptCodeRor},   {"xchg", CryptCodeXchg}, {"neg", CryptCodeNeg},
    {"mul", CryptCodeMul}, {"div", CryptCodeDiv},   {"loop", CryptCodeLoop},
};

// ---------------------------------------------------------------- the file

void PutWord(uint8_t*& out, uint16_t v) {
  *out++ = static_cast<uint8_t>(v);
  *out++ = static_cast<uint8_t>(v >> 8);
}

uint16_t TakeWord(const uint8_t*& in) {
  uint16_t v = static_cast<uint16_t>(in[0] | (in[1] << 8));
  in += 2;
  return v;
}

// Writes the record's 408 bytes.
void PutRecord(const CryptProgram& cp, uint8_t* out) {
  // Fields go out one by one, so neither struct padding nor the machine's byte order reaches the
  // file. TakeRecord must read them in the same sequence.
  PutWord(out, cp.unitSize);
  PutWord(out, static_cast<uint16_t>(cp.direction));
  PutWord(out, cp.execLine);
  PutWord(out, cp.editorLine);
  PutWord(out, cp.lineCount);
  for (uint16_t r : cp.registers) PutWord(out, r);
  for (const CryptOp& op : cp.ops) {
    PutWord(out, op.value);
    *out++ = op.code;
    *out++ = op.sourceKind;
    *out++ = op.destination;
    *out++ = op.source;
  }
  for (const auto& text : cp.texts)
    for (char c : text) *out++ = static_cast<uint8_t>(c);
  *out++ = cp.checksum;
  *out++ = cp.reserved;
}

// Reads the record's 408 bytes into the record fields of `cp`.
void TakeRecord(const uint8_t* in, CryptProgram& cp) {
  cp.unitSize = TakeWord(in);
  // The cast back to int16_t turns FFFFh, as written for -1, into -1 again.
  cp.direction = static_cast<int16_t>(TakeWord(in));
  cp.execLine = TakeWord(in);
  cp.editorLine = TakeWord(in);
  cp.lineCount = TakeWord(in);
  for (uint16_t& r : cp.registers) r = TakeWord(in);
  for (CryptOp& op : cp.ops) {
    op.value = TakeWord(in);
    op.code = *in++;
    op.sourceKind = *in++;
    op.destination = *in++;
    op.source = *in++;
  }
  for (auto& text : cp.texts)
    for (char& c : text) c = static_cast<char>(*in++);
  cp.checksum = *in++;
  cp.reserved = *in++;
}

uint8_t Sum(const uint8_t* p, size_t n) {
  uint8_t s = 0;
  for (size_t i = 0; i < n; ++i) s = static_cast<uint8_t>(s + p[i]);
  return s;
}

// A program line's entry. A loop may target any line number: Del moves the
// lines after it up without adjusting loop targets, so a stored program can
// hold a loop onto its own line or past it (a run still ends at that loop).
bool OpValid(const CryptOp& op) {
  if (op.code == CryptCodeLoop) return op.value >= 1 && op.value <= MaxCryptLines;
  // The checks from here on lean on the numeric order of the codes: xchg lowest, then neg, mul and
  // div, then the two-operand operations from mov up to the word form of ror. A new code has to
  // fit that order.
  if (op.code < CryptCodeXchg || op.code > CryptCodeRor + 1) return false;
  if (op.destination > 7) return false;
  const uint8_t base = op.code & 0xFE;
  if (base == CryptCodeXchg) return op.source <= 7;
  if (base >= CryptCodeMov) {
    if (op.sourceKind == CryptSourceImmediate) return true;
    return op.sourceKind == CryptSourceRegister && op.source <= 7;
  }
  return true;  // neg, mul, div: one register
}

}  // namespace

// ==================================================================== running

CryptStatus CryptExecute(CryptProgram& cp, uint8_t* buffer, uint32_t position, uint32_t limit,
                         int& step) {
  step = 0;
  if (cp.lineCount == 0) return CryptStatus::NoProgram;
  const uint32_t size = cp.unitSize == 2 ? 2 : 1;
  // The first test protects the subtraction, which would wrap to a huge unsigned number if
  // position were beyond limit.
  if (position > limit || limit - position < size) return CryptStatus::OutsideBuffer;

  // Only al or ax is loaded. The other registers, and ah for a byte unit, still hold what the
  // previous run left, so a program can carry state between units.
  if (size == 2)
    SetWord(cp, RegAX, static_cast<uint16_t>(buffer[position] | (buffer[position + 1] << 8)));
  else
    SetByte(cp, RegAX, buffer[position]);

  // Every index from lineCount on (and past the last entry) runs as the
  // closing «loop 1», so a run ends after at most lineCount + 1 operations.
  static constexpr CryptOp Closing{1, CryptCodeLoop, 0, 0, 0};
  const unsigned last = cp.lineCount < MaxCryptLines ? cp.lineCount : MaxCryptLines;
  for (unsigned i = cp.execLine;; ++i) {
    // Set before the operation runs, so after a division fault execLine names the div line and the
    // next run starts there. Registers changed by earlier lines keep their new values.
    cp.execLine = static_cast<uint16_t>(i);
    const CryptOp& op = i < last ? cp.ops[i] : Closing;
    if (op.code == CryptCodeLoop) {
      const uint16_t ax = GetWord(cp, RegAX);
      buffer[position] = static_cast<uint8_t>(ax);
      if (size == 2) buffer[position + 1] = static_cast<uint8_t>(ax >> 8);
      // Loop targets count from 1, execLine from 0. The loop does not jump within this run but
      // sets where the next one begins: loop 3 makes it start at index 2.
      cp.execLine = static_cast<uint16_t>(op.value - 1);
      // The step stays 0 at the edge of the buffer: with size 2 and limit 8, position 6 cannot
      // advance, as 6 + 2 is not below 8.
      if (cp.direction == 1 && position + size < limit)
        step = static_cast<int>(size);
      else if (cp.direction == -1 && position >= size)
        step = -static_cast<int>(size);
      return CryptStatus::Done;
    }
    const CryptStatus s = Execute(cp, op);
    if (s != CryptStatus::Done) return s;
  }
}

const char* CryptStatusMessage(CryptStatus status) {
  switch (status) {
    case CryptStatus::DivideByZero: return "Divide by 0";
    case CryptStatus::DivideOverflow: return "Divide overflow";
    default: return nullptr;
  }
}

// ================================================================== compiling

int CryptCompileLine(CryptProgram& cp, int line, const AsmOperand& first, const AsmOperand& second,
                     const char* mnemonic) {
  if (line < 0 || line >= MaxCryptLines) return AsmInvalidOperand;
  int code = -1;
  for (const MnemonicEntry& m : Mnemonics)
    if (std::strcmp(mnemonic, m.name) == 0) code = m.code;
  if (code < 0) return AsmIllegalInstruction;

  // Built in a local and stored only at the end, so an error return leaves the previous
  // cp.ops[line] in place.
  CryptOp op;
  const int width = SizeClass(first.size, second.size);
  switch (code) {
    case CryptCodeLoop:
      if (!IsNumber(first) || !IsEmpty(second)) return AsmInvalidOperand;
      // Since line counts from 0 and targets from 1, a typed loop reaches only earlier lines:
      // index 3 accepts 1 to 3, and index 0 accepts nothing.
      if (first.immediate < 1 || first.immediate > static_cast<uint32_t>(line)) return AsmJumpOutOfRange;
      op.code = CryptCodeLoop;
      op.value = static_cast<uint16_t>(first.immediate);
      break;
    case CryptCodeNeg:
    case CryptCodeMul:
    case CryptCodeDiv:
      if (!IsRegister(first) || !IsEmpty(second)) return AsmInvalidOperand;
      op.code = static_cast<uint8_t>(code + (first.size == 1 ? 0 : 1));
      op.destination = first.reg & 7;
      break;
    case CryptCodeXchg:
      if (width < 0 || width > 1) return AsmSizeMismatch;
      if (!IsRegister(first) || !IsRegister(second)) return AsmInvalidOperand;
      op.code = static_cast<uint8_t>(code + width);
      op.sourceKind = CryptSourceRegister;
      op.destination = first.reg & 7;
      op.source = second.reg & 7;
      break;
    default:  // mov, xor, add, sub, rol, ror
      if (width < 0 || width > 1) return AsmSizeMismatch;
      if (!IsRegister(first)) return AsmInvalidOperand;
      op.code = static_cast<uint8_t>(code + width);
      op.destination = first.reg & 7;
      if (IsRegister(second)) {
        op.sourceKind = CryptSourceRegister;
        op.source = second.reg & 7;
      } else if (IsNumber(second)) {
        // Testing the magnitude admits signed and unsigned spellings: for a byte, 255 and -1 pass,
        // while 256 is a size mismatch.
        if (Magnitude(second.immediate) > (width == 0 ? 0xFFu : 0xFFFFu)) return AsmSizeMismatch;
        op.sourceKind = CryptSourceImmediate;
        op.value = static_cast<uint16_t>(second.immediate);
      } else {
        return AsmInvalidOperand;
      }
      break;
  }
  cp.ops[line] = op;
  return 1;
}

int CryptCompileText(CryptProgram& cp, int line, const std::string& text) {
  // The input window holds at most 62 characters; a longer text cannot be a
  // crypt line anyway.
  char buffer[128];
  if (text.size() >= sizeof buffer) return AsmInvalidOperand;
  std::memcpy(buffer, text.data(), text.size());
  buffer[text.size()] = '\0';
  AsmOperand operands[3];
  if (ParseAsmLine(buffer, operands) != 0) return AsmInvalidOperand;
  if (!IsEmpty(operands[2])) return AsmInvalidOperand;
  // The mnemonic: the first word of the (now lower-cased) line.
  const char* s = buffer;
  while (*s == ' ') ++s;
  // Zero-filled, with at most 7 characters copied in, so the word is NUL-terminated for strcmp.
  char mnemonic[8] = {};
  size_t n = 0;
  while (s[n] && s[n] != ' ' && n < sizeof mnemonic - 1) {
    mnemonic[n] = s[n];
    ++n;
  }
  if (s[n] && s[n] != ' ') return AsmIllegalInstruction;  // longer than any mnemonic
  return CryptCompileLine(cp, line, operands[0], operands[1], mnemonic);
}

// ==================================================================== editing

void CryptClearRegisters(CryptProgram& cp) {
  for (uint16_t& r : cp.registers) r = 0;
}

// Leaves ops, unitSize and direction as they are. The old ops are not reached, since CryptExecute
// and CryptRecordValid both return before looking at them when lineCount is 0.
void CryptClear(CryptProgram& cp) {
  for (auto& text : cp.texts) std::memset(text, 0, sizeof text);
  cp.execLine = 0;
  cp.lineCount = 0;
  cp.editorLine = 0;
  CryptClearRegisters(cp);
}

void CryptWriteClosingEntry(CryptProgram& cp) {
  // A full program has 17 lines and ops has 18 entries, so lineCount = 17 is still a valid index.
  // CryptExecute supplies its own closing loop, but CryptRecordValid demands the stored one.
  if (cp.lineCount > MaxCryptLines) return;
  cp.ops[cp.lineCount] = CryptOp{1, CryptCodeLoop, 0, 0, 0};
}

void CryptNormalise(CryptProgram& cp) {
  // lineCount is cut first because the other two are measured against it. editorLine may equal
  // lineCount, the free place after the last line, except in a full program, where 17 becomes 16.
  if (cp.lineCount > MaxCryptLines) cp.lineCount = MaxCryptLines;
  if (cp.editorLine > cp.lineCount) cp.editorLine = cp.lineCount;
  if (cp.editorLine > MaxCryptLines - 1) cp.editorLine = MaxCryptLines - 1;
  if (cp.lineCount == 0)
    cp.execLine = 0;
  else if (cp.execLine >= cp.lineCount)
    cp.execLine = static_cast<uint16_t>(cp.lineCount - 1);
}

bool CryptInsertLine(CryptProgram& cp) {
  CryptNormalise(cp);
  if (cp.lineCount >= MaxCryptLines) return false;
  const int at = cp.editorLine;
  // Copies from the bottom up so that no line is overwritten before it has moved. With three lines
  // and editorLine 1, entry 2 goes to 3, then 1 to 2, and entry 1 is cleared.
  for (int i = cp.lineCount; i > at; --i) {
    std::memcpy(cp.texts[i], cp.texts[i - 1], CryptTextSize);
    cp.ops[i] = cp.ops[i - 1];
  }
  std::memset(cp.texts[at], 0, CryptTextSize);
  cp.ops[at] = CryptOp{};
  ++cp.lineCount;
  return true;
}

bool CryptDeleteLine(CryptProgram& cp) {
  CryptNormalise(cp);
  if (cp.editorLine >= cp.lineCount) return false;
  // Runs from the top down, opposite to CryptInsertLine, because each entry is filled from the one
  // after it.
  for (int i = cp.editorLine; i + 1 < cp.lineCount; ++i) {
    std::memcpy(cp.texts[i], cp.texts[i + 1], CryptTextSize);
    cp.ops[i] = cp.ops[i + 1];
  }
  std::memset(cp.texts[cp.lineCount - 1], 0, CryptTextSize);
  --cp.lineCount;
  return true;
}

// =================================================================== the file

void EncodeCryptFile(CryptProgram& cp, uint8_t out[CryptFileSize]) {
  std::memcpy(out, CryptSignature, CryptSignatureSize);
  uint8_t* record = out + CryptSignatureSize;
  // The checksum byte is itself part of the sum, so it is zeroed first. If the rest adds up to
  // 3Ah, the checksum becomes C6h, and the total 100h has a low byte of 0.
  cp.checksum = 0;
  PutRecord(cp, record);
  cp.checksum = static_cast<uint8_t>(0u - Sum(record, CryptRecordSize));
  record[CryptRecordSize - 2] = cp.checksum;
}

bool CryptRecordValid(const CryptProgram& cp) {
  if (cp.lineCount > MaxCryptLines) return false;
  if (cp.unitSize != 1 && cp.unitSize != 2) return false;
  if (cp.direction != 1 && cp.direction != -1) return false;
  if (cp.editorLine > cp.lineCount || cp.editorLine > MaxCryptLines - 1) return false;
  if (cp.lineCount == 0 ? cp.execLine != 0 : cp.execLine >= cp.lineCount) return false;
  // The NUL must lie within the 16 bytes, so a text holds at most 15 characters.
  for (const auto& text : cp.texts)
    if (std::memchr(text, 0, CryptTextSize) == nullptr) return false;
  if (cp.lineCount == 0) return true;
  for (int i = 0; i < cp.lineCount; ++i)
    if (!OpValid(cp.ops[i])) return false;
  const CryptOp& closing = cp.ops[cp.lineCount];
  return closing.code == CryptCodeLoop && closing.value >= 1 && closing.value <= cp.lineCount;
}

bool DecodeCryptFile(const uint8_t* data, size_t size, CryptProgram& cp) {
  if (size < CryptFileSize) return false;
  if (std::memcmp(data, CryptSignature, CryptSignatureSize) != 0) return false;
  const uint8_t* record = data + CryptSignatureSize;
  if (Sum(record, CryptRecordSize) != 0) return false;
  // Read into a separate object so that a refusal leaves cp alone. The checksum does not replace
  // the field checks: 408 zero bytes sum to zero, yet fail on unitSize 0.
  CryptProgram loaded;
  TakeRecord(record, loaded);
  if (!CryptRecordValid(loaded)) return false;
  // The file holds no name, so the current one is moved across before the assignment replaces all
  // of cp.
  loaded.fileName = std::move(cp.fileName);
  cp = std::move(loaded);
  return true;
}

}  // namespace zarn
