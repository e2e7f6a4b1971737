// The records of the viewed file: positions, the read window, the opened file,
// the marked block and the edit session.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/file_io.h"

namespace zarn {

// Eight file offsets kept and saved together, in this order.
struct Position {
  uint32_t bufferTop = 0;     // first byte held in the window
  uint32_t bufferBottom = 0;  // bufferTop + bytes the last read returned
  uint32_t screenTop = 0;     // offset shown at the top of the running view
  uint32_t secondLine = 0;    // where the Text view's second screen line begins
  uint32_t screenEnd = 0;     // just past the last byte the view shows
  uint32_t current = 0;       // the cursor
  uint32_t blockTop = 0;      // one end of the marked block
  uint32_t blockBottom = 0;   // the other end
};

constexpr uint32_t BufferSize = 49152;
constexpr uint32_t BufferHalf = 24576;
constexpr uint32_t BufferGuard = 16;

// A range of file offsets: `size` bytes from `offset`.
struct ByteRun {
  uint32_t offset = 0;
  uint32_t size = 0;
};

// The window of the file held in memory, followed by 16 guard bytes of 0xFF.
struct ReadBuffer {
  std::vector<uint8_t> data;  // BufferSize + BufferGuard bytes
  uint32_t readAt = 0;        // file offset the held bytes were read from
  uint32_t count = 0;         // bytes the last read returned
  bool dirty = false;         // bytes were changed in memory and must be written back
  // While dirty: the window's bytes as they were read, and the ranges that
  // were changed in memory (one per replacement, in the order made). Only
  // those ranges are written back.
  std::vector<uint8_t> original;
  std::vector<ByteRun> changes;
};

// What the user last saw of the viewed file: the file itself and its state,
// taken when it was opened, re-read, and after each of the program's own
// writes. Another program's write moves the size or the times.
struct FileIdentity {
  uint64_t device = 0, inode = 0;
  uint64_t size = 0;
  int64_t modifySec = 0, modifyNsec = 0;
  int64_t changeSec = 0, changeNsec = 0;
  bool operator==(const FileIdentity&) const = default;
};

enum class FileAccess : uint8_t { ReadOnly = 0, OpenForWrite = 1, Updated = 2 };

struct OpenedFile {
  std::string name;
  int handle = -1;  // -1: no file open
  uint32_t length = 0;
  uint32_t lastOffset = 0;  // length - 1, or 0 for an empty file
  FileAccess access = FileAccess::ReadOnly;
  bool wasReadOnly = false;  // the owner-write permission was missing when opened
  uint32_t openedMode = 0;   // permission bits when opened, restored on closing
  FileTimes openedInfo;      // access and modification times when opened
  bool leaving = false;      // the user leaves with Esc or by switching files
  FileIdentity seen;         // the file as the user last saw it
};

// "*" steps the block from None to Marking (the cursor's end follows the
// cursor) to Marked and back to None. The saved state keeps it as 0, 1, 2.
enum class BlockState : uint8_t { None = 0, Marking = 1, Marked = 2 };

struct MarkedBlock {
  BlockState state = BlockState::None;
};

struct EditSession {
  bool active = false;
  std::vector<uint8_t> buffer;  // byte i stands for file offset screenTop + i
  std::vector<uint8_t> original;  // the screen's bytes as the session began
  uint32_t size = 0;            // bytes of the screen range (buffer holds 16 more, 0xFF)
  uint32_t savedLength = 0;     // length when the session began
};

// The names given on the command line, for the file-list keys.
struct FileListState {
  std::vector<std::string> names;  // argument 1 .. file count
  int listWidth = 12;
  int listHeight = 0;
  int topIndex = 0;
  int currentIndex = 0;
};

}  // namespace zarn
