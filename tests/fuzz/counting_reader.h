// The fuzz input as an executable image for the ELF and PE readers: every
// read is checked to stay inside the input, and the bytes handed out are
// counted so a target can bound what a reader takes.
#pragma once

#include <cstdio>
#include <cstdlib>

#include "exeheader/image/image_reader.h"

namespace zarn {

inline void FuzzCheck(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "check failed: %s\n", what);
    std::abort();
  }
}

class CountingReader final : public ImageReader {
 public:
  CountingReader(const uint8_t* data, size_t size) : inner_(data, size) {}
  uint64_t Length() const override { return inner_.Length(); }
  size_t ReadAt(uint64_t offset, void* out, size_t size) override {
    const size_t n = inner_.ReadAt(offset, out, size);
    FuzzCheck(n <= size && (n == 0 || offset + n <= Length()), "read inside the image");
    total += n;
    return n;
  }
  uint64_t total = 0;

 private:
  MemoryImageReader inner_;
};

}  // namespace zarn
