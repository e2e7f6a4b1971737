// sources: src/program/*.cpp src/session/*.cpp src/file/*.cpp src/console/*.cpp src/textview/*.cpp src/hexview/*.cpp src/codeview/*.cpp src/codeview/disasm/*.cpp src/assembler/*.cpp src/assembler/encoder/*.cpp src/search/*.cpp src/crypt/*.cpp src/exeheader/*.cpp src/exeheader/image/*.cpp src/navigation/*.cpp src/views/*.cpp src/platform/*.cpp src/platform/terminal/codepage.cpp
//
// The saved-state loader on any 1014-byte image. The check is taken as the
// file gives it, and also with the signature and check byte made right (so
// that every other byte reaches the decoder). After decoding, the state must
// hold what the program relies on: names end within their fields, pattern
// lengths are at most 20 and their fields end in 0, indexes and modes are in
// range; encoding the decoded state and decoding it again changes nothing.
// Then the restored state is carried into the views over a real file, driven
// by the keys that follow the image in the input.
//
// Input layout: byte 0 options (bit 0 keep the image's own signature and
// check byte, bit 1 restore only the search block, bits 2-3 the screen size),
// bytes 1-1014 the image, the rest keys.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "fuzz_session.h"
#include "session/saved_state.h"

namespace {

using namespace zarn;
using zarn::fuzz::Check;

bool Terminated(const char* field, size_t size) { return std::memchr(field, 0, size) != nullptr; }

void CheckInvariants(const Program& p, bool full) {
  const SearchState& s = p.search;
  Check(s.patternLength <= MaxPattern && s.replaceLength <= MaxPattern, "pattern lengths at most 20");
  Check(s.SearchPattern[MaxPattern] == 0 && s.FoldedPattern[MaxPattern] == 0 && s.ReplacePattern[MaxPattern] == 0,
        "pattern fields end in 0");
  Check(Terminated(p.code.InstructionPattern, sizeof p.code.InstructionPattern), "instruction pattern terminated");
  Check(p.text.FoundColumn >= -1 && p.text.FoundColumn < MaxTextLineWidth, "found column in range");
  if (!full) return;
  Check(p.file.name.size() <= 255 && p.file.name.find('\0') == std::string::npos, "file name within its field");
  Check(p.blockFileName.size() <= 254 && p.blockFileName.find('\0') == std::string::npos,
        "block file name within its field");
  const NavigationState& n = p.nav;
  Check(n.BaseIndex >= 0 && n.BaseIndex < 8, "base index in range");
  for (int v = 0; v < 3; ++v) {
    Check(n.currentBookmark[v] >= -1 && n.currentBookmark[v] < 8, "current bookmark in range");
    Check(Terminated(n.BookmarkMarks[v], sizeof n.BookmarkMarks[v]), "bookmark marks terminated");
  }
  Check(p.text.LineTerminator >= 0 && p.text.LineTerminator <= 3, "line terminator in range");
  Check(p.text.terminatorLength == 1 || p.text.terminatorLength == 2, "terminator length 1 or 2");
  Check(p.text.TextWrap == 'Y' || p.text.TextWrap == 'N', "wrap Y or N");
  Check(p.text.TextTabs == 'Y' || p.text.TextTabs == 'N', "tabs Y or N");
  Check(p.text.TextLineWidth >= 1 && p.text.TextLineWidth <= MaxTextLineWidth, "line width in range");
  Check((p.decoder.codeMode == 16 && p.decoder.otherMode == 32) ||
            (p.decoder.codeMode == 32 && p.decoder.otherMode == 16) ||
            (p.decoder.codeMode == 64 && (p.decoder.otherMode == 16 || p.decoder.otherMode == 32)),
        "code modes 16/32, or 64 with the 16/32-bit mode to return to");
  Check(p.ViewMode <= ModeCode, "view mode 0 to 3");
  Check(p.block.state <= BlockState::Marked, "block state 0 to 2");
}

struct Decoded {
  VirtualConsole console{25, 80};
  Program p{console};
  explicit Decoded(const StateImage& image, bool full) {
    p.screen.Allocate(25, 80);
    DecodeState(p, image, full);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 + StateFileSize) return 0;
  const uint8_t options = data[0];
  const bool keepCheck = (options & 1) != 0;
  const bool full = (options & 2) == 0;
  StateImage image{};
  std::memcpy(image.data(), data + 1, StateFileSize);
  const uint8_t* keys = data + 1 + StateFileSize;
  const size_t keyCount = size - 1 - StateFileSize;

  (void)StateImageValid(data + 1, size - 1);
  if (!keepCheck) {
    // The right signature and check byte, taken from an encoded state.
    VirtualConsole c(25, 80);
    Program fresh(c);
    const StateImage blank = EncodeState(fresh);
    std::memcpy(image.data(), blank.data(), StateSignatureSize);
    image[StateCheckByteOffset] = 0;
    unsigned sum = 0;
    for (size_t i = StateMainOffset; i < StateFileSize; ++i) sum += image[i];
    image[StateCheckByteOffset] = static_cast<uint8_t>(-sum);
    Check(StateImageValid(image.data(), image.size()), "fixed image is valid");
  }
  if (!StateImageValid(image.data(), image.size())) return 0;

  Decoded first(image, full);
  CheckInvariants(first.p, full);
  const StateImage again = EncodeState(first.p);
  Check(StateImageValid(again.data(), again.size()), "encoded state is valid");
  Decoded second(again, full);
  CheckInvariants(second.p, full);
  Check(EncodeState(second.p) == again, "decode and encode settle after one round");

  // The restored state in the views, at one of four screen sizes.
  static const int Sizes[4][2] = {{25, 80}, {21, 80}, {50, 132}, {76, 100}};
  const int* dims = Sizes[(options >> 2) & 3];
  VirtualConsole console(dims[0], dims[1]);
  fuzz::QueueKeys(console, keys, keyCount, 24);
  Program p(console);
  fuzz::RunViews(p, full, [&](Program& q) {
    ApplyGlobalSettings(q);
    DecodeState(q, image, full);
    if (!full) q.search.FoundOffset = 0;  // as the loader does
    // The saved name is not opened: the fixed file is viewed instead.
  });
  return 0;
}
