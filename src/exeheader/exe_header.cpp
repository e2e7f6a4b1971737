#include "exeheader/exe_header.h"

#include "console/window.h"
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

void CheckExecutableHeader(Program& p, const HeaderRecord* record) {
  HeaderRecord r;
  if (record) {
    r = *record;
  } else if (p.file.length > HeaderSize) {
    if (ReadHeader(p, 0, r) < 0) r = HeaderRecord{};
  }
  p.headerParagraphs = r.HasSignature() ? r.Field(0x08) : 0;
}

}  // namespace zarn
