// The decoding driver: opcode lookup, mnemonic, prefixes, byte columns.
#include "codeview/disasm/disasm.h"

#include <cstring>

#include "codeview/disasm/disasm_context.h"
#include "codeview/disasm/disasm_tables.h"

namespace zarn {

namespace {

constexpr int MnemonicFieldWidth = DisasmOperandColumn - DisasmMnemonicColumn;

// The text of a mnemonic word: groups by the reg field of `modrm`, size pairs
// by the operand size, jcxz/jecxz by the address size.
const char* ResolveMnemonic(const DecoderState& s, uint16_t word, uint8_t modrm) {
  if (word < MnemonicFirst) {
    word = word < GroupCount ? GroupTable[word][(modrm >> 3) & 7] : uint16_t{MnUnknown};
  }
  if (word >= SizePairBase && word < JcxzWord) {
    const int pair = word - SizePairBase;
    word = pair < SizePairCount ? SizePairTable[pair][Is32(s.operandSize) ? 1 : 0] : uint16_t{MnUnknown};
  } else if (word >= JcxzWord) {
    word = Is32(s.addressSize) ? MnJecxz : MnJcxz;
  }
  if (word > MnemonicLast) word = MnUnknown;
  return MnemonicText(word);
}

// The mnemonic field: spaces to column 47, then the text without its NUL
// (the two long loadall names run on into the operand columns). The field is
// put together in a local buffer and stored at once: a loop that stores each
// byte into the line would have to read the name again after every store (the
// two might overlap, as far as the compiler knows).
void WriteMnemonicField(DisasmLine& line, const char* text) {
  char field[MnemonicFieldWidth];
  std::memset(field, ' ', sizeof field);
  int i = 0;
  for (; i < MnemonicFieldWidth && text[i] != '\0'; ++i) field[i] = text[i];
  std::memcpy(line.text + DisasmMnemonicColumn, field, sizeof field);
  for (; text[i] != '\0' && DisasmMnemonicColumn + i < DisasmLineSize - 1; ++i) {
    line.text[DisasmMnemonicColumn + i] = text[i];
  }
}

// A text copied with its NUL.
void WriteUnpadded(DisasmLine& line, int column, const char* text) {
  const int end = PutLineText(line, column, text);
  if (end < DisasmLineSize) line.text[end] = '\0';
}

void TakeFields(DecoderState& s, uint8_t modrm, uint8_t sib) {
  s.modField = modrm >> 6;
  s.regField = (modrm >> 3) & 7;
  s.rmField = modrm & 7;
  s.scaleField = sib >> 6;
  s.indexField = (sib >> 3) & 7;
  s.baseField = sib & 7;
}

int Decode(DecodeContext& c, size_t pos) {
  DecoderState& s = c.state;
  const uint8_t opcode = c.Byte(pos);
  const OpcodeEntry& entry = OpcodeMap[opcode];
  s.firstByte = opcode;
  WriteMnemonicField(c.line, ResolveMnemonic(s, entry.mnemonic, c.Byte(pos + 1)));
  TakeFields(s, c.Byte(pos + 1), c.Byte(pos + 2));
  std::memset(s.scratchA, 0, sizeof s.scratchA);
  std::memset(s.scratchB, 0, sizeof s.scratchB);

  switch (entry.form) {
    case OperandForm::TestOrGroup: {
      // F6 /0 and F7 /0 are "test" with an immediate; the other members and
      // FE have a single r/m operand.
      const bool test = (opcode == 0xF6 || opcode == 0xF7) && s.regField == 0;
      return FormatOperands(c, test ? OperandForm::RmImm : OperandForm::RmOnly, pos);
    }

    case OperandForm::RepeatPrefix: {
      // Only a string instruction (optionally behind 66) joins the prefix's
      // line; otherwise the prefix stands alone.
      const uint8_t next = c.Byte(pos + 1);
      if (next == 0x66 && IsStringOp(c.Byte(pos + 2))) {
        s.operandSize = s.otherMode;
        WriteUnpadded(c.line, DisasmOperandColumn,
                      ResolveMnemonic(s, OpcodeMap[c.Byte(pos + 2)].mnemonic, 0));
        s.operandSize = s.codeMode;
        return 3;
      }
      if (IsStringOp(next)) {
        WriteUnpadded(c.line, DisasmOperandColumn, ResolveMnemonic(s, OpcodeMap[next].mnemonic, 0));
        return 2;
      }
      return 1;
    }

    case OperandForm::TwoByte: {
      const OpcodeEntry& entry2 = OpcodeMap0F[c.Byte(pos + 1)];
      WriteMnemonicField(c.line, ResolveMnemonic(s, entry2.mnemonic, c.Byte(pos + 2)));
      TakeFields(s, c.Byte(pos + 2), c.Byte(pos + 3));
      int length = FormatOperands(c, entry2.form, pos + 1);
      if (length == 0) {
        WriteUnpadded(c.line, DisasmMnemonicColumn, MnemonicText(MnUnknown));
        length = 1;
      }
      return length + 1;
    }

    case OperandForm::SegmentPrefix: {
      if (s.segmentOverride[0] != '\0') return 1;  // a second override in a row
      std::memcpy(s.segmentOverride, c.line.text + DisasmMnemonicColumn, 3);
      s.segmentOverride[3] = '\0';
      std::memset(c.line.text, 0, DisasmOperandColumn);
      const int length = Decode(c, pos + 1) + 1;
      if (s.segmentOverride[0] == '\0') return length;  // a memory operand took it
      // The next instruction has no use for it: show the prefix alone and let
      // the next line decode the following byte again.
      c.line.Clear();
      WriteUnpadded(c.line, DisasmMnemonicColumn, s.segmentOverride);
      s.segmentOverride[0] = '\0';
      c.hasTarget = false;
      return 1;
    }

    case OperandForm::OperandSizePrefix: {
      if (s.operandSize != s.codeMode || c.operandPrefix) return 1;  // shows "???  "
      s.operandSize = s.otherMode;
      c.operandPrefix = true;
      const int length = Decode(c, pos + 1) + 1;
      s.operandSize = s.codeMode;
      c.operandPrefix = false;
      return length;
    }

    case OperandForm::AddressSizePrefix: {
      if (s.addressSize != s.codeMode || c.addressPrefix) return 1;
      s.addressSize = s.otherMode;
      c.addressPrefix = true;
      const int length = Decode(c, pos + 1) + 1;
      s.addressSize = s.codeMode;
      c.addressPrefix = false;
      return length;
    }

    default: {
      const int length = FormatOperands(c, entry.form, pos);
      if (length == 0) {  // an invalid encoding (mov with a segment register)
        WriteUnpadded(c.line, DisasmMnemonicColumn, MnemonicText(MnUnknown));
        return 1;
      }
      return length;
    }
  }
}

}  // namespace

int DecodeInstruction(DecoderState& state, const DisasmEnv& env, DisasmLine& line,
                      const uint8_t* bytes, bool withHex) {
  const size_t avail =
      (bytes != nullptr && env.end != nullptr && env.end > bytes) ? static_cast<size_t>(env.end - bytes) : 0;
  const uint32_t fileOffset =
      env.baseFileOffset + (env.base != nullptr && bytes != nullptr ? static_cast<uint32_t>(bytes - env.base) : 0);
  DecodeContext c{state, env, line, bytes, avail, fileOffset};

  // Every decode leaves the override empty; a stale one must not leak in.
  state.segmentOverride[0] = '\0';
  const int length = Decode(c, 0);

  if (withHex) {
    // Prefix chains are bounded (14 bytes at most), so the columns end before
    // the mnemonic; the column test only makes that explicit.
    static constexpr char Hex[] = "0123456789ABCDEF";
    for (int i = 0; i < length && DisasmHexColumn + 2 * i + 1 < DisasmMnemonicColumn; ++i) {
      if (static_cast<uint64_t>(fileOffset) + i >= env.fileLength) break;
      const uint8_t b = c.Byte(static_cast<size_t>(i));
      line.text[DisasmHexColumn + 2 * i] = Hex[b >> 4];
      line.text[DisasmHexColumn + 2 * i + 1] = Hex[b & 15];
    }
  }
  if (c.hasTarget && env.sink != nullptr) env.sink->NoteBranchTarget(c.target, line);
  return length;
}

void ResetOperandSizes(DecoderState& state) {
  if (state.firstByte != 0 && IsKeepSizesPrefix(state.firstByte)) return;
  state.operandSize = state.codeMode;
  state.addressSize = state.codeMode;
}

}  // namespace zarn
