// File services: the only place that makes POSIX file calls.
//
// Handles are plain descriptors (-1 = none). Every call reports failure by its
// result; nothing here shows messages.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zarn {

struct FileTimes {
  int64_t accessSec = 0, accessNsec = 0;
  int64_t modifySec = 0, modifyNsec = 0;
};

enum class FileKind { Missing, Regular, Directory, Other };

struct FileStatus {
  FileKind kind = FileKind::Missing;
  uint64_t size = 0;
  uint32_t mode = 0;  // permission bits (07777)
  FileTimes times;
  uint64_t device = 0, inode = 0;  // identity: two names or handles of one file agree
  int error = 0;      // errno of a failed stat
};

namespace fileio {

FileStatus Stat(const std::string& name);
FileStatus StatHandle(int fd);

// True when the owner-write permission bit is clear. Machines here run as
// root, where access() would always grant writing, so the mode bits decide.
bool LacksOwnerWrite(uint32_t mode);

int OpenReadOnly(const std::string& name);    // never blocks on FIFOs or devices
int OpenReadWrite(const std::string& name);
int OpenCreate(const std::string& name);      // read and write, created when missing (mode 0666 & ~umask)
int OpenCreateTruncate(const std::string& name);
int OpenAppendText(const std::string& name);  // for writing at the end, created when missing
void Close(int fd);

bool Seek(int fd, uint64_t offset);
bool SeekEnd(int fd);
// Reads until `size` bytes came or the end of the file; returns the count, or -1.
long ReadFull(int fd, void* buffer, size_t size);
// The same at a file offset, in one call where possible (the file position
// is not used or changed).
long ReadFullAt(int fd, uint64_t offset, void* buffer, size_t size);
// Writes all bytes (retrying short writes); returns the count written, which is
// less than `size` only on failure.
long WriteFull(int fd, const void* buffer, size_t size);
bool Sync(int fd);
bool Truncate(int fd, uint64_t size);
bool SetMode(const std::string& name, uint32_t mode);
bool SetTimes(const std::string& name, const FileTimes& times);
bool Remove(const std::string& name);

// Full path of an existing file, or the empty string.
std::string RealPath(const std::string& name);

// Names matching a pattern with '*' and '?' in its last component, sorted by
// byte order, "." and ".." excluded; each keeps the pattern's directory part.
std::vector<std::string> ExpandPattern(const std::string& pattern);

// Reads a whole small file; false when it cannot be opened or read.
bool ReadWholeFile(const std::string& name, std::string& contents, size_t limit);

}  // namespace fileio
}  // namespace zarn
