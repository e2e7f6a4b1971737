// NUL-terminated strings of one region of an image (a string table), read
// in large blocks and kept while the next strings fall into the same block.
// All readers of one image share a budget of bytes, so that a table that
// lies cannot make them read more than that.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "exeheader/image/image_reader.h"

namespace zarn {

class StringReader {
 public:
  static constexpr size_t BlockSize = 64 * 1024;

  StringReader(ImageReader& image, uint64_t offset, uint64_t size, uint64_t& budget)
      : image_(image), offset_(offset), size_(size), budget_(budget) {}

  // The string at `at` (relative to the region), at most `maxLength` bytes;
  // it ends at a NUL, at the end of the region or at the end of the file.
  // Empty when `at` lies outside the region or the budget is spent.
  std::string_view At(uint64_t at, size_t maxLength);
  bool spent() const { return spent_; }

 private:
  std::optional<std::string_view> FromBlock(uint64_t at, size_t maxLength) const;

  ImageReader& image_;
  uint64_t offset_, size_;
  uint64_t& budget_;
  bool spent_ = false;
  uint64_t blockAt_ = 0;  // relative to the region
  std::vector<uint8_t> block_;
};

}  // namespace zarn
