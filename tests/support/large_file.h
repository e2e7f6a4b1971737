// Large test files made cheaply: a sparse file of any length (its holes read
// as zeros) with a few stretches of given bytes.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "support/harness.h"

namespace zarn::test {

// The largest file the viewer opens: 4 GB less one byte.
constexpr uint64_t LargestFile = 0xFFFFFFFFull;

struct Stretch {
  uint64_t offset;
  std::string bytes;
};

inline std::string WriteSparse(const TempDir& dir, const std::string& name, uint64_t size,
                               const std::vector<Stretch>& stretches = {}) {
  std::string path = dir.File(name);
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
  if (fd < 0 || ::ftruncate(fd, static_cast<off_t>(size)) != 0) throw std::runtime_error("sparse file");
  for (const Stretch& s : stretches)
    if (::pwrite(fd, s.bytes.data(), s.bytes.size(), static_cast<off_t>(s.offset)) !=
        static_cast<ssize_t>(s.bytes.size()))
      throw std::runtime_error("sparse file write");
  ::close(fd);
  return path;
}

// `count` bytes of the file at `offset`.
inline std::string ReadAt(const std::string& path, uint64_t offset, size_t count) {
  std::string out(count, '\0');
  int fd = ::open(path.c_str(), O_RDONLY);
  ssize_t n = fd < 0 ? -1 : ::pread(fd, out.data(), count, static_cast<off_t>(offset));
  if (fd >= 0) ::close(fd);
  out.resize(n < 0 ? 0 : static_cast<size_t>(n));
  return out;
}

inline uint64_t FileSize(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY);
  off_t n = fd < 0 ? -1 : ::lseek(fd, 0, SEEK_END);
  if (fd >= 0) ::close(fd);
  return n < 0 ? 0 : static_cast<uint64_t>(n);
}

}  // namespace zarn::test
