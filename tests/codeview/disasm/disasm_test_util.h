// Helpers for the disassembler tests: decode a byte string and read the line.
#pragma once

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <ostream>
#include <string>
#include <vector>

#include "codeview/disasm/disasm.h"

namespace zarn::test {

// Writes a label mark at column 58, as the Code view does for a branch target.
inline void MarkLabel(DisasmLine& line, size_t count) {
  std::snprintf(line.text + DisasmLabelColumn, DisasmLineSize - DisasmLabelColumn, "---------- (%c)",
                static_cast<char>('0' + count % 10));
}

// One row of a decoding table: the bytes, the mode, and the expected length
// and instruction text.
struct LineCase {
  const char* name;
  int mode;
  std::vector<uint8_t> bytes;
  int length;
  std::string text;
};

inline std::ostream& operator<<(std::ostream& os, const LineCase& c) { return os << c.name; }

struct DecodeOptions {
  int mode = 16;
  uint32_t fileOffset = 0;         // file offset of the first byte
  int64_t fileLength = -1;         // -1: offset + number of bytes
  uint32_t baseOffset = 0;
  uint16_t headerParagraphs = 0;
  bool asmInputForm = false;
  bool withHex = true;
};

struct Decoded {
  int length = 0;
  std::string text;   // the instruction text from column 41 to its first NUL
  std::string hex;    // the byte columns 12-40, NULs dropped
  std::string line;   // the whole line, NULs as blanks, trailing blanks cut
  std::vector<uint32_t> targets;
};

inline std::string LineAsText(const DisasmLine& line) {
  std::string s(line.text, DisasmLineSize);
  for (char& ch : s) {
    if (ch == '\0') ch = ' ';
  }
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

// Decodes one instruction from the start of `bytes`, which are the only
// readable bytes (a heap block of exactly their size).
inline Decoded DecodeWith(DecoderState& state, const std::vector<uint8_t>& bytes, const DecodeOptions& o) {
  std::vector<uint8_t> buffer(bytes);  // exact size: an over-read is caught by the sanitizer
  DisasmEnv env;
  env.base = buffer.data();
  env.baseFileOffset = o.fileOffset;
  env.end = buffer.data() + buffer.size();
  env.fileLength = o.fileLength < 0 ? static_cast<uint32_t>(o.fileOffset + buffer.size())
                                    : static_cast<uint32_t>(o.fileLength);
  env.baseOffset = o.baseOffset;
  env.headerParagraphs = o.headerParagraphs;
  env.asmInputForm = o.asmInputForm;
  DisasmLine line;
  line.Clear();
  Decoded d;
  const LineInfo info = DecodeLine(state, env, buffer.data(), o.withHex, line);
  d.length = info.length;
  if (info.HasBranchTarget()) {
    d.targets.push_back(static_cast<uint32_t>(info.target));
    MarkLabel(line, d.targets.size());
  }
  d.text = line.InstructionText();
  for (int c = DisasmHexColumn; c < DisasmMnemonicColumn; ++c) {
    if (line.text[c] != '\0') d.hex += line.text[c];
  }
  d.line = LineAsText(line);
  return d;
}

inline DecoderState StateFor(int mode) {
  DecoderState s;
  s.codeMode = static_cast<uint16_t>(mode);
  s.otherMode = static_cast<uint16_t>(mode == 16 ? 32 : 16);
  ResetOperandSizes(s);
  return s;
}

inline Decoded Decode(const std::vector<uint8_t>& bytes, const DecodeOptions& o = {}) {
  DecoderState s = StateFor(o.mode);
  return DecodeWith(s, bytes, o);
}

inline Decoded Decode32(const std::vector<uint8_t>& bytes) {
  DecodeOptions o;
  o.mode = 32;
  return Decode(bytes, o);
}

// The instruction text as the line shows it: the mnemonic padded to 7
// characters, then the operands.
inline std::string I(const std::string& mnemonic, const std::string& operands = "") {
  std::string s = mnemonic;
  if (s.size() < 7) s.resize(7, ' ');
  return s + operands;
}

// One line of a decoded stream.
struct StreamLine {
  uint32_t offset;
  int length;
  std::string text;
  bool operator==(const StreamLine&) const = default;
};

// Decodes `bytes` line after line as the Code view does (sizes reset before
// each line, one decoder state throughout).
inline std::vector<StreamLine> DecodeStream(DecoderState& state, const std::vector<uint8_t>& bytes,
                                            bool asmInputForm = false) {
  std::vector<StreamLine> out;
  DisasmEnv env;
  env.asmInputForm = asmInputForm;
  env.base = bytes.data();
  env.end = bytes.data() + bytes.size();
  env.fileLength = static_cast<uint32_t>(bytes.size());
  size_t at = 0;
  while (at < bytes.size()) {
    ResetOperandSizes(state);
    DisasmLine line;
    line.Clear();
    const int n = DecodeInstruction(state, env, line, bytes.data() + at, false);
    out.push_back({static_cast<uint32_t>(at), n, line.InstructionText()});
    at += static_cast<size_t>(n);
  }
  return out;
}

inline std::ostream& operator<<(std::ostream& os, const StreamLine& l) {
  return os << "{" << l.offset << ", " << l.length << ", \"" << l.text << "\"}";
}

}  // namespace zarn::test
