/*
 * Converts the session to and from a fixed-size image and moves that image to and from the
 * saved-state file. The image holds a signature and three blocks at fixed offsets, with numbers
 * stored low byte first and one check byte that brings the sum of the blocks to zero. Each encoder
 * has a decoder that must use the same fields in the same order. LoadState validates an image
 * before decoding it, and the decoders still force indexes, lengths and modes into range, because
 * a matching sum says nothing about single values.
 */
#include "session/saved_state.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "codeview/disasm/disasm64.h"
#include "console/keyboard.h"
#include "console/string_edit.h"
#include "console/window.h"
#include "file/opened_file.h"
#include "file/whole_file.h"
#include "navigation/bookmarks.h"
#include "platform/file_io.h"
#include "program/program.h"
#include "program/shutdown.h"
#include "textview/text_view.h"

namespace zarn {

namespace {

// Compared byte for byte when a state is loaded, so changing any of these bytes makes existing
// state files invalid.
constexpr uint8_t Signature[StateSignatureSize] = {'Z', 'a', 'r', 'n', 'S', 'a', 'v', 'e',
                                                   0,   0,   0,   0,   0,   0,   0x05, 0x02};

// Field offsets inside the main block.
constexpr size_t FileNameField = 0, FileNameSize = 256;
// One byte shorter than the file name field: 256 + 255 ends at 511, where the check byte lies.
constexpr size_t BlockNameField = 256, BlockNameSize = 255;
constexpr size_t CheckByteField = 511;
constexpr size_t BaseTableField = 512;
constexpr size_t BaseOffsetField = 544;
constexpr size_t BaseIndexField = 548;
constexpr size_t TerminatorLengthField = 550;
constexpr size_t TerminatorField = 552;
constexpr size_t CodeModeField = 554;
constexpr size_t OtherModeField = 556;
constexpr size_t CurrentBookmarkField = 558;
// Three views with eight slots of 10 bytes take 240 bytes, from 564 up to 804. Slot 2 of view 1
// starts at 564 + (8 + 2) * 10 = 664.
constexpr size_t BookmarkField = 564, BookmarkSize = 10;
constexpr size_t TextWrapField = 804;
constexpr size_t TextTabsField = 805;
constexpr size_t ViewModeField = 806;
constexpr size_t BlockStateField = 807;
static_assert(BookmarkField + 3 * 8 * BookmarkSize == TextWrapField);
static_assert(BlockStateField + 1 == StateMainBlockSize);
static_assert(StateCheckByteOffset == StateMainOffset + CheckByteField);

// Field offsets inside the search and reference block.
constexpr size_t ReferenceTargetField = 0;
constexpr size_t PatternFoundField = 4;
constexpr size_t ReferenceFoundField = 8;
constexpr size_t FoundOffsetField = 12;
constexpr size_t PatternLengthField = 16;
constexpr size_t PatternFoundLengthField = 18;
constexpr size_t ReplaceLengthField = 20;
constexpr size_t SearchBackwardField = 22;
constexpr size_t SearchInBlockField = 24;
constexpr size_t HexInputRowField = 26;
constexpr size_t FoundColumnField = 28;
// The three pattern fields start 21 bytes apart, at 30, 51 and 72. A larger MaxPattern would make
// each run into the next, so the offsets would have to move with it.
constexpr size_t SearchPatternField = 30, PatternFieldSize = MaxPattern + 1;
constexpr size_t FoldedPatternField = 51;
constexpr size_t ReplacePatternField = 72;
constexpr size_t InstructionPatternField = 93, InstructionPatternSize = 65;
static_assert(InstructionPatternField + InstructionPatternSize == StateSearchBlockSize);
static_assert(sizeof(CodeViewState::InstructionPattern) == InstructionPatternSize);
static_assert(sizeof(SearchState::SearchPattern) == PatternFieldSize);

// Writing single bytes keeps the file the same on every host: 0x1234 is stored as 34 12.
void Put16(uint8_t* at, uint16_t v) {
  at[0] = static_cast<uint8_t>(v);
  at[1] = static_cast<uint8_t>(v >> 8);
}
void Put32(uint8_t* at, uint32_t v) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(v >> (8 * i));
}
uint16_t Get16(const uint8_t* at) { return static_cast<uint16_t>(at[0] | at[1] << 8); }
// Each byte is widened before the shift, as shifting a promoted int by 24 could reach its sign
// bit.
uint32_t Get32(const uint8_t* at) {
  return static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 |
         static_cast<uint32_t>(at[2]) << 16 | static_cast<uint32_t>(at[3]) << 24;
}

// A name in a field of `size` bytes: at most size - 1 characters, the rest 0.
void PutName(uint8_t* at, size_t size, const std::string& name) {
  // Writes neither a terminator nor padding; both come from the image being zero-filled
  // beforehand. Reusing an old image would leave the tail of a longer name behind.
  size_t n = name.size() < size - 1 ? name.size() : size - 1;
  std::memcpy(at, name.data(), n);
}
// The name up to its terminator, never past the field's last byte but one.
std::string GetName(const uint8_t* at, size_t size) {
  size_t n = 0;
  while (n < size - 1 && at[n] != 0) ++n;
  return std::string(reinterpret_cast<const char*>(at), n);
}

// The signature is left out and the check byte is included, so a complete image sums to 0 modulo
// 256.
uint8_t SumOfBlocks(const uint8_t* image) {
  unsigned sum = 0;
  for (size_t i = StateMainOffset; i < StateFileSize; ++i) sum += image[i];
  return static_cast<uint8_t>(sum);
}

// Expects a zeroed block and leaves the check byte and the unused gaps alone. Signed values are
// stored by their bits, so a current bookmark of -1 becomes 0xFFFF and is read back through
// int16_t.
void EncodeMainBlock(const Program& p, uint8_t* m) {
  PutName(m + FileNameField, FileNameSize, p.file.name);
  PutName(m + BlockNameField, BlockNameSize, p.blockFileName);
  const NavigationState& n = p.nav;
  for (int i = 0; i < 8; ++i) Put32(m + BaseTableField + 4 * i, static_cast<uint32_t>(n.BaseTable[i]));
  Put32(m + BaseOffsetField, n.baseOffset);
  Put16(m + BaseIndexField, static_cast<uint16_t>(n.BaseIndex));
  // This length is written but not read back: DecodeMainBlock passes the terminator index to
  // SetLineTerminator instead.
  Put16(m + TerminatorLengthField, static_cast<uint16_t>(p.text.terminatorLength));
  Put16(m + TerminatorField, static_cast<uint16_t>(p.text.LineTerminator));
  Put16(m + CodeModeField, p.decoder.codeMode);
  Put16(m + OtherModeField, p.decoder.otherMode);
  for (int v = 0; v < 3; ++v) {
    Put16(m + CurrentBookmarkField + 2 * v, static_cast<uint16_t>(n.currentBookmark[v]));
    for (int k = 0; k < 8; ++k) {
      uint8_t* slot = m + BookmarkField + (static_cast<size_t>(v) * 8 + k) * BookmarkSize;
      const Bookmark& b = n.BookmarkTable[v][k];
      Put32(slot, b.screenTop);
      Put32(slot + 4, b.current);
      Put16(slot + 8, b.extra);
    }
  }
  m[TextWrapField] = static_cast<uint8_t>(p.text.TextWrap);
  m[TextTabsField] = static_cast<uint8_t>(p.text.TextTabs);
  m[ViewModeField] = p.ViewMode;
  m[BlockStateField] = static_cast<uint8_t>(p.block.state);
}

void EncodePosition(const Position& pos, uint8_t* at) {
  // The order of this list is the file format, and DecodePosition repeats it; a change in one
  // needs the same change in the other.
  const uint32_t fields[8] = {pos.bufferTop, pos.bufferBottom, pos.screenTop, pos.secondLine,
                              pos.screenEnd, pos.current,      pos.blockTop,  pos.blockBottom};
  for (int i = 0; i < 8; ++i) Put32(at + 4 * i, fields[i]);
}

void EncodeSearchBlock(const Program& p, uint8_t* s) {
  const SearchState& q = p.search;
  Put32(s + ReferenceTargetField, p.code.ReferenceTarget);
  Put32(s + PatternFoundField, p.code.PatternFound);
  Put32(s + ReferenceFoundField, p.code.ReferenceFound);
  Put32(s + FoundOffsetField, q.FoundOffset);
  Put16(s + PatternLengthField, q.patternLength);
  Put16(s + PatternFoundLengthField, p.code.PatternFoundLength);
  Put16(s + ReplaceLengthField, q.replaceLength);
  // Stored as 0xFFFF where the other flags use 1. The decoder takes any value but 0 as set.
  Put16(s + SearchBackwardField, q.SearchBackward ? 0xFFFF : 0);
  Put16(s + SearchInBlockField, q.SearchInBlock ? 1 : 0);
  Put16(s + HexInputRowField, q.HexInputRow ? 1 : 0);
  Put16(s + FoundColumnField, static_cast<uint16_t>(p.text.FoundColumn));
  std::memcpy(s + SearchPatternField, q.SearchPattern, PatternFieldSize);
  std::memcpy(s + FoldedPatternField, q.FoldedPattern, PatternFieldSize);
  std::memcpy(s + ReplacePatternField, q.ReplacePattern, PatternFieldSize);
  std::memcpy(s + InstructionPatternField, p.code.InstructionPattern, InstructionPatternSize);
}

// Used by both kinds of load, so it touches only search and reference data, nothing that names or
// positions the file.
void DecodeSearchBlock(Program& p, const uint8_t* s) {
  SearchState& q = p.search;
  p.code.ReferenceTarget = Get32(s + ReferenceTargetField);
  p.code.PatternFound = Get32(s + PatternFoundField);
  p.code.ReferenceFound = Get32(s + ReferenceFoundField);
  q.FoundOffset = Get32(s + FoundOffsetField);
  // Both lengths are capped at MaxPattern so that they cannot point past the pattern arrays,
  // whatever the file says.
  q.patternLength = std::min<uint16_t>(Get16(s + PatternLengthField), MaxPattern);
  p.code.PatternFoundLength = Get16(s + PatternFoundLengthField);
  q.replaceLength = std::min<uint16_t>(Get16(s + ReplaceLengthField), MaxPattern);
  q.SearchBackward = Get16(s + SearchBackwardField) != 0;
  q.SearchInBlock = Get16(s + SearchInBlockField) != 0 ? 1 : 0;
  q.HexInputRow = Get16(s + HexInputRowField) != 0;
  // Read as signed so that 0xFFFF becomes -1, which is allowed. Any other value outside the line
  // width is replaced by -1.
  auto column = static_cast<int16_t>(Get16(s + FoundColumnField));
  p.text.FoundColumn = column >= -1 && column < MaxTextLineWidth ? column : -1;
  std::memcpy(q.SearchPattern, s + SearchPatternField, PatternFieldSize);
  std::memcpy(q.FoldedPattern, s + FoldedPatternField, PatternFieldSize);
  std::memcpy(q.ReplacePattern, s + ReplacePatternField, PatternFieldSize);
  // The last byte of each pattern is forced to 0, so the arrays end in a terminator even if the
  // file filled them completely.
  q.SearchPattern[MaxPattern] = q.FoldedPattern[MaxPattern] = q.ReplacePattern[MaxPattern] = 0;
  std::memcpy(p.code.InstructionPattern, s + InstructionPatternField, InstructionPatternSize);
  p.code.InstructionPattern[InstructionPatternSize - 1] = '\0';
}

void DecodeMainBlock(Program& p, const uint8_t* m) {
  p.file.name = GetName(m + FileNameField, FileNameSize);
  p.blockFileName = GetName(m + BlockNameField, BlockNameSize);
  NavigationState& n = p.nav;
  for (int i = 0; i < 8; ++i) n.BaseTable[i] = static_cast<int32_t>(Get32(m + BaseTableField + 4 * i));
  n.baseOffset = Get32(m + BaseOffsetField);
  // Goes through int16_t so that 0x8000 and above turn negative and fail the range test; index 0
  // is used instead.
  auto baseIndex = static_cast<int16_t>(Get16(m + BaseIndexField));
  n.BaseIndex = baseIndex >= 0 && baseIndex < 8 ? baseIndex : 0;
  // The terminator's length follows from its index.
  uint16_t terminator = Get16(m + TerminatorField);
  SetLineTerminator(p, terminator <= 3 ? terminator : 0);
  // 64-bit code keeps the 16/32-bit mode it returns to in the other field.
  const uint16_t code = Get16(m + CodeModeField);
  // A saved 32 gives the pair 32 and 16; any other number except LongCodeMode gives 16 and 32. For
  // LongCodeMode the other field decides: with 32 there, the result is LongCodeMode now and 32 to
  // return to.
  bool code32 = (code == LongCodeMode ? Get16(m + OtherModeField) : code) == 32;
  p.decoder.codeMode = code32 ? 32 : 16;
  p.decoder.otherMode = code32 ? 16 : 32;
  if (code == LongCodeMode) {
    p.decoder.otherMode = p.decoder.codeMode;
    p.decoder.codeMode = LongCodeMode;
  }
  // Ties the restored code mode to the restored file name, so it has to come after the name has
  // been decoded.
  p.code.modeChosenFor = p.file.name;
  for (int v = 0; v < 3; ++v) {
    // -1 is kept as a valid value; anything else outside 0 to 7 becomes -1 and so cannot index the
    // bookmark table.
    auto mark = static_cast<int16_t>(Get16(m + CurrentBookmarkField + 2 * v));
    n.currentBookmark[v] = mark >= -1 && mark < 8 ? mark : -1;
    for (int k = 0; k < 8; ++k) {
      const uint8_t* slot = m + BookmarkField + (static_cast<size_t>(v) * 8 + k) * BookmarkSize;
      n.BookmarkTable[v][k] = Bookmark{Get32(slot), Get32(slot + 4), Get16(slot + 8)};
    }
  }
  p.text.TextWrap = m[TextWrapField] == 'Y' ? 'Y' : 'N';
  p.text.TextTabs = m[TextTabsField] == 'Y' ? 'Y' : 'N';
  // The view-mode loop ends the program on any other value; so does 0 here.
  p.ViewMode = m[ViewModeField] <= ModeCode ? m[ViewModeField] : static_cast<uint8_t>(ModeQuit);
  // Checked as a plain number before the cast, so that no value beyond Marked gets into the enum.
  const uint8_t block = m[BlockStateField];
  p.block.state = block <= static_cast<uint8_t>(BlockState::Marked) ? static_cast<BlockState>(block) : BlockState::None;
}

void DecodePosition(Position& pos, const uint8_t* at) {
  // Pointers in the same order as the values in EncodePosition, so each field returns to its own
  // place.
  uint32_t* fields[8] = {&pos.bufferTop, &pos.bufferBottom, &pos.screenTop, &pos.secondLine,
                         &pos.screenEnd, &pos.current,      &pos.blockTop,  &pos.blockBottom};
  for (int i = 0; i < 8; ++i) *fields[i] = Get32(at + 4 * i);
}

}  // namespace

StateImage EncodeState(const Program& p) {
  // The braces zero the whole image; the name fields, the gaps and the check byte all depend on
  // that.
  StateImage image{};
  std::memcpy(image.data(), Signature, StateSignatureSize);
  EncodeMainBlock(p, image.data() + StateMainOffset);
  EncodePosition(p.pos, image.data() + StatePositionOffset);
  EncodeSearchBlock(p, image.data() + StateSearchOffset);
  // Must be the last step, while the check byte itself is still 0. If the blocks add up to 0x34
  // modulo 256, the byte becomes 0xCC and the total is 0 again.
  image[StateCheckByteOffset] = static_cast<uint8_t>(-SumOfBlocks(image.data()));
  return image;
}

bool StateImageValid(const uint8_t* image, size_t size) {
  // The size is tested first because both other tests read from the image without a limit of their
  // own.
  return size >= StateFileSize && std::memcmp(image, Signature, StateSignatureSize) == 0 &&
         SumOfBlocks(image) == 0;
}

// Without `full`, only the search and reference data are taken over, for a start where a file name
// was given. With it, the saved file, modes, bookmarks and position replace the present ones too.
void DecodeState(Program& p, const StateImage& image, bool full) {
  DecodeSearchBlock(p, image.data() + StateSearchOffset);
  if (!full) return;
  DecodeMainBlock(p, image.data() + StateMainOffset);
  DecodePosition(p.pos, image.data() + StatePositionOffset);
  // The line width is not saved but derived from the wrap setting and the present screen, so it
  // has to wait until TextWrap is decoded. The bookmark marks are likewise rebuilt from the
  // decoded table.
  p.text.TextLineWidth = p.text.TextWrap == 'N' ? MaxTextLineWidth : p.screen.viewWidth;
  RefreshBookmarkMarks(p);
}

// Returns true only when the complete state was restored. A state file that cannot be opened is
// fatal with `full`, as there is then no other file to show, and is passed over silently
// otherwise.
bool LoadState(Program& p, bool full) {
  FileStatus st = fileio::Stat(p.saveFileName);
  int fd = st.kind == FileKind::Regular ? fileio::OpenReadOnly(p.saveFileName) : -1;
  if (fd < 0) {
    if (full) Fatal(p, "Can't open savefile");
    return false;
  }
  StateImage image{};
  long n = fileio::ReadFull(fd, image.data(), image.size());
  fileio::Close(fd);
  // A file shorter than the image fails on the byte count, before the zero-filled rest could be
  // taken for data.
  if (n != static_cast<long>(image.size()) || !StateImageValid(image.data(), image.size())) {
    // Only the state itself depends on the file: with a file name given, a
    // broken state file is reported and the file opens all the same.
    if (full) Fatal(p, "Invalid data in savefile");
    ErrorBox(p, "Invalid data in savefile");
    p.search.FoundOffset = 0;
    return false;
  }
  DecodeState(p, image, full);
  if (full) return true;
  // DecodeSearchBlock has just restored this offset, but it refers to the file of the saved
  // session, so a partial load clears it.
  p.search.FoundOffset = 0;
  return false;
}

bool NamesFitTheState(const Program& p) {
  // Strictly less, to leave room for the terminating zero: at most 255 characters for the file
  // name and 254 for the block name. These are the limits at which PutName starts to cut.
  return p.file.name.size() < FileNameSize && p.blockFileName.size() < BlockNameSize;
}

void SaveState(Program& p) {
  // A name cut to fit would name another file at the next start.
  if (!NamesFitTheState(p)) {
    ErrorBox(p, "File name too long for savefile");
    return;
  }
  // Each step up to the writing can still end the command without touching the disk: names that
  // are too long, a cancelled prompt, or a target that is refused.
  if (!PromptName(p, " Filename for savestate ", p.saveFileName)) return;
  if (CheckWholeFileTarget(p, p.saveFileName, false, "Can't create file") == WholeFileTarget::None) return;
  ShowProcessing(p);
  StateImage image = EncodeState(p);
  // Written whole or not at all: a failure leaves an older state file as it
  // was, and no part of a new one.
  fileio::WholeFileResult r = fileio::WriteWholeFile(p.saveFileName, image.data(), image.size());
  // Taken down before the result is examined, so that it is gone on the error paths as well.
  HideProcessing(p);
  if (r == fileio::WholeFileResult::CannotCreate) {
    ErrorBox(p, "Can't create file");
    return;
  }
  // A file that cannot be created lets the user carry on, while a failed write ends the program.
  if (r == fileio::WholeFileResult::WriteFailed) Fatal(p, "Write error");
  // Leaving is done by queuing a key, as if the user had pressed it. A file that could not be
  // created has returned above, so the session stays open in that case.
  if (p.settings.AfterSaveState == 'E')
    PushKey(p, KeyEsc);
  else if (p.settings.AfterSaveState == 'A')
    PushKey(p, KeyF(10));
}

}  // namespace zarn
