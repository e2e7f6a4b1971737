/*
 * Supplies the bounds-checked range read shared by all image readers, and the in-memory reader's
 * copy.
 */
#include "exeheader/image/image_reader.h"

#include <algorithm>
#include <cstring>

namespace zarn {

std::vector<uint8_t> ImageReader::ReadRange(uint64_t offset, size_t size) {
  if (offset >= Length()) return {};
  std::vector<uint8_t> out(static_cast<size_t>(std::min<uint64_t>(size, Length() - offset)));
  // Shrinks the buffer to what was really read, so a failed read leaves no zero bytes that look
  // like data.
  out.resize(ReadAt(offset, out.data(), out.size()));
  return out;
}

size_t MemoryImageReader::ReadAt(uint64_t offset, void* out, size_t size) {
  if (offset >= size_) return 0;
  size_t n = static_cast<size_t>(std::min<uint64_t>(size, size_ - offset));
  if (n) std::memcpy(out, data_ + offset, n);
  return n;
}

}  // namespace zarn
