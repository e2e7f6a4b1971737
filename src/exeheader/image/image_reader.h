// Positioned reads of an executable image: all that the ELF and PE parsers
// and the symbol reader see of a file. They read only the ranges they need,
// so a large file is never read whole, and a test hands them bytes in memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zarn {

class ImageReader {
 public:
  virtual ~ImageReader() = default;
  virtual uint64_t Length() const = 0;
  // Copies up to `size` bytes from `offset` into `out`; returns the count,
  // which is short at the end of the image (0 from its end on) or after a
  // failed read. Never reads past Length().
  virtual size_t ReadAt(uint64_t offset, void* out, size_t size) = 0;

  // True when all `size` bytes at `offset` came.
  bool ReadExact(uint64_t offset, void* out, size_t size) { return ReadAt(offset, out, size) == size; }
  // Up to `size` bytes at `offset`, fewer at the end of the image.
  std::vector<uint8_t> ReadRange(uint64_t offset, size_t size);
  // True when [offset, offset + size) lies inside the image (no overflow).
  bool Holds(uint64_t offset, uint64_t size) const {
    return offset <= Length() && size <= Length() - offset;
  }
};

// An image held in memory (tests, fuzz targets).
class MemoryImageReader final : public ImageReader {
 public:
  MemoryImageReader(const void* data, size_t size) : data_(static_cast<const uint8_t*>(data)), size_(size) {}
  explicit MemoryImageReader(const std::string& bytes) : MemoryImageReader(bytes.data(), bytes.size()) {}
  explicit MemoryImageReader(const std::vector<uint8_t>& bytes) : MemoryImageReader(bytes.data(), bytes.size()) {}
  uint64_t Length() const override { return size_; }
  size_t ReadAt(uint64_t offset, void* out, size_t size) override;

 private:
  const uint8_t* data_;
  size_t size_;
};

}  // namespace zarn
