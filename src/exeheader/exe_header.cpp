#include "exeheader/exe_header.h"

#include <algorithm>
#include <cstring>

#include "console/window.h"
#include "file/opened_file.h"
#include "platform/file_io.h"
#include "session/program.h"

namespace zarn {

int ReadHeader(Program& p, uint32_t offset, HeaderRecord& record) {
  if (!fileio::Seek(p.file.handle, offset) ||
      fileio::ReadFull(p.file.handle, record.bytes, HeaderSize) != HeaderSize) {
    ErrorBox(p, "Header read error");
    return -1;
  }
  return 1;
}

int WriteHeader(Program& p, uint32_t offset, const HeaderRecord& record) {
  if (!fileio::Seek(p.file.handle, offset) ||
      WriteAndFlush(p, p.file.handle, record.bytes, HeaderSize) != 0) {
    ErrorBox(p, "Header write error");
    return -1;
  }
  // The views read through the window: give it the new bytes it holds. The
  // header may also start just before the window and reach into it.
  uint64_t from = std::max<uint64_t>(offset, p.pos.bufferTop);
  uint64_t to = std::min<uint64_t>(static_cast<uint64_t>(offset) + HeaderSize, p.pos.bufferBottom);
  if (from < to)
    std::memcpy(BufferPointer(p, static_cast<uint32_t>(from)), record.bytes + (from - offset),
                static_cast<size_t>(to - from));
  p.file.access = FileAccess::Updated;
  return 1;
}

uint32_t EntryOffset(const HeaderRecord& record) {
  uint32_t segment = static_cast<uint16_t>(record.Field(hdr::CS) + record.Field(hdr::Paragraphs));
  return segment * 16 + record.Field(hdr::IP);
}

void CheckExecutableHeader(Program& p, const HeaderRecord* record) {
  HeaderRecord r;
  if (record) {
    r = *record;
  } else if (p.file.length > HeaderSize) {
    if (ReadHeader(p, 0, r) < 0) r = HeaderRecord{};
  }
  p.headerParagraphs = r.HasSignature() ? r.Field(hdr::Paragraphs) : 0;
}

}  // namespace zarn
