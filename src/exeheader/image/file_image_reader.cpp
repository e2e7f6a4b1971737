/*
 * Serves image reads from a file descriptor, cutting each request to the known length and counting
 * the bytes that arrived.
 */
#include "exeheader/image/file_image_reader.h"

#include <algorithm>

#include "platform/file_io.h"

namespace zarn {

size_t FileImageReader::ReadAt(uint64_t offset, void* out, size_t size) {
  if (offset >= length_ || size == 0) return 0;
  size_t n = static_cast<size_t>(std::min<uint64_t>(size, length_ - offset));
  long got = fileio::ReadFullAt(fd_, offset, out, n);
  // A negative result must not reach the unsigned casts below.
  if (got <= 0) return 0;
  bytesRead_ += static_cast<uint64_t>(got);
  return static_cast<size_t>(got);
}

}  // namespace zarn
