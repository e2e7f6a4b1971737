#include "exeheader/exe_header.h"
#include "exeheader/image_load.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "console/window.h"
#include "file/opened_file.h"
#include "file/write_guard.h"
#include "platform/file_io.h"
#include "program/program.h"

namespace zarn {

bool ReadHeader(Program& p, uint32_t offset, HeaderRecord& record) {
  if (!fileio::Seek(p.file.handle, offset) ||
      fileio::ReadFull(p.file.handle, record.bytes, HeaderSize) != HeaderSize) {
    ErrorBox(p, "Header read error");
    return false;
  }
  return true;
}

WriteOutcome WriteHeader(Program& p, uint32_t offset, const HeaderRecord& record, const HeaderRecord& seen) {
  // Only the changed bytes are written: a field another program changed
  // meanwhile keeps its new value unless the user changed it too.
  std::vector<ByteRun> runs;
  for (uint32_t i = 0; i < HeaderSize;) {
    if (record.bytes[i] == seen.bytes[i]) {
      ++i;
      continue;
    }
    uint32_t j = i + 1;
    while (j < HeaderSize && record.bytes[j] != seen.bytes[j]) ++j;
    runs.push_back(ByteRun{i, j - i});
    i = j;
  }
  if (!runs.empty()) {
    ViewedWrite w;
    w.stands = [&](int fd, uint64_t size) {
      for (const ByteRun& r : runs)
        if (!BytesStand(fd, size, uint64_t{offset} + r.offset, seen.bytes + r.offset, r.size)) return false;
      return true;
    };
    w.write = [&](int fd) {
      for (const ByteRun& r : runs)
        if (fileio::WriteFullAt(fd, uint64_t{offset} + r.offset, record.bytes + r.offset, r.size) !=
            static_cast<long>(r.size))
          return false;
      FlushFile(p, fd);
      return true;
    };
    w.offerChoice = true;
    switch (WriteViewedFile(p, w)) {
      case WriteOutcome::Written: break;
      case WriteOutcome::Refused: return WriteOutcome::Refused;
      case WriteOutcome::Failed: ErrorBox(p, "Header write error"); return WriteOutcome::Failed;
    }
  }
  // The views read through the window: give it the new bytes it holds. The
  // header may also start just before the window and reach into it.
  uint64_t from = std::max<uint64_t>(offset, p.pos.bufferTop);
  uint64_t to = std::min<uint64_t>(static_cast<uint64_t>(offset) + HeaderSize, p.pos.bufferBottom);
  if (from < to)
    std::memcpy(BufferPointer(p, static_cast<uint32_t>(from)), record.bytes + (from - offset),
                static_cast<size_t>(to - from));
  return WriteOutcome::Written;
}

uint32_t EntryOffset(const HeaderRecord& record) {
  uint32_t segment = static_cast<uint16_t>(record.Field(hdr::CS) + record.Field(hdr::Paragraphs));
  return segment * 16 + record.Field(hdr::IP);
}

void HeaderOnFileEvent(Program& p, FileEvent) { CheckExecutableHeader(p, nullptr); }

void CheckExecutableHeader(Program& p, const HeaderRecord* record) {
  HeaderRecord r;
  if (record) {
    r = *record;
  } else if (p.file.length > HeaderSize) {
    if (!ReadHeader(p, 0, r)) r = HeaderRecord{};
  }
  p.headerParagraphs = r.HasSignature() ? r.Field(hdr::Paragraphs) : 0;
  // A file opened or read again: what its ELF or PE headers say.
  if (!record) LoadImageInfo(p);
}

}  // namespace zarn
