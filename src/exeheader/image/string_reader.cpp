#include "exeheader/image/string_reader.h"

#include <algorithm>
#include <cstring>

namespace zarn {

std::optional<std::string_view> StringReader::FromBlock(uint64_t at, size_t maxLength) const {
  if (at < blockAt_ || at - blockAt_ >= block_.size()) return std::nullopt;
  const char* p = reinterpret_cast<const char*>(block_.data()) + (at - blockAt_);
  const size_t left = std::min(static_cast<size_t>(block_.size() - (at - blockAt_)), maxLength);
  if (const void* nul = std::memchr(p, 0, left))
    return std::string_view(p, static_cast<size_t>(static_cast<const char*>(nul) - p));
  // Without a NUL the string is whole only when it is as long as it may be
  // or the block ends where the region does.
  if (left == maxLength || blockAt_ + block_.size() >= size_) return std::string_view(p, left);
  return std::nullopt;
}

std::string_view StringReader::At(uint64_t at, size_t maxLength) {
  if (at >= size_ || maxLength == 0) return {};
  if (std::optional<std::string_view> s = FromBlock(at, maxLength)) return *s;
  const uint64_t want = std::min<uint64_t>(std::max(BlockSize, maxLength), size_ - at);
  if (spent_ || want > budget_) {
    spent_ = true;
    return {};
  }
  budget_ -= want;
  blockAt_ = at;
  block_ = image_.ReadRange(offset_ + at, static_cast<size_t>(want));
  if (block_.size() < want) size_ = at + block_.size();  // the region ends with the file
  return FromBlock(at, maxLength).value_or(std::string_view());
}

}  // namespace zarn
