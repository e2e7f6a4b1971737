// An executable image read from an open file by positioned reads, bounded by
// the length the viewer knows (bytes appended by another program meanwhile
// are not looked at). The handle stays the caller's.
#pragma once

#include "exeheader/image/image_reader.h"

namespace zarn {

class FileImageReader final : public ImageReader {
 public:
  FileImageReader(int fd, uint64_t length) : fd_(fd), length_(length) {}
  uint64_t Length() const override { return length_; }
  size_t ReadAt(uint64_t offset, void* out, size_t size) override;
  // Bytes read so far, for keeping the header window's reads small.
  uint64_t bytesRead() const { return bytesRead_; }

 private:
  int fd_;
  uint64_t length_;
  uint64_t bytesRead_ = 0;
};

}  // namespace zarn
