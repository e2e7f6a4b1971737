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
  int64_t changeSec = 0, changeNsec = 0;  // the status change time: any write or mode change moves it
  uint64_t device = 0, inode = 0;  // identity: two names or handles of one file agree
  uint64_t links = 0;              // names the file has; 0 once it was removed or renamed over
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
// Closes and reports whether the system took the file back without an error
// (a delayed write failure shows here on some file systems).
bool CloseChecked(int fd);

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
// The same at a file offset (the file position is not used or changed).
long WriteFullAt(int fd, uint64_t offset, const void* buffer, size_t size);
bool Sync(int fd);
bool Truncate(int fd, uint64_t size);
bool SetMode(const std::string& name, uint32_t mode);
bool SetTimes(const std::string& name, const FileTimes& times);
// Mode and times of the file behind a handle: never of another file that
// has taken the name in the meantime.
bool SetModeHandle(int fd, uint32_t mode);
bool SetTimesHandle(int fd, const FileTimes& times);
bool Remove(const std::string& name);

enum class WholeFileResult {
  Written,
  CannotCreate,  // the file (or a new file beside it) cannot be made: nothing changed
  WriteFailed,   // the bytes could not all be written and flushed: nothing changed
};

// Makes `data` the whole contents of `name`. A regular file (new, or an
// existing one, through a symbolic link if the name is one) is written to a
// new file in the same directory, flushed and renamed over the name, so that
// the name holds either the old or the new contents, never a part; an
// existing file's permission bits carry over. A device or FIFO is written in
// place (opened without blocking); a directory cannot be written.
WholeFileResult WriteWholeFile(const std::string& name, const void* data, size_t size);

// A file that bytes are written into in place (a block file, an appended
// dump) and that is given back as it was found when the write does not
// finish: a file the open created is removed, an existing regular file is cut
// back to its old length. The destructor does that for a write that was
// neither committed nor abandoned (a signal that ends the program meanwhile).
class OutputFile {
 public:
  OutputFile() = default;
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Opens for reading and writing, created when missing; with `append` every
  // write goes to the end. False when it cannot be opened.
  bool Open(const std::string& name, bool append);
  int fd() const { return fd_; }
  uint64_t oldSize() const { return oldSize_; }
  bool created() const { return created_; }
  // Closes; false when the close reported an error, and the file is then
  // given back as it was found. (Flushing is the caller's: Sync.)
  bool Commit();
  // Gives the file back as it was found and closes it.
  void Abandon();
  // Closes without touching the file: nothing was written.
  void Release();

 private:
  int fd_ = -1;
  std::string name_;
  uint64_t oldSize_ = 0;
  uint64_t device_ = 0, inode_ = 0;
  bool created_ = false;
  bool regular_ = false;
};

// Full path of an existing file, or the empty string.
std::string RealPath(const std::string& name);

// Names matching a pattern with '*' and '?' in its last component, sorted by
// byte order, "." and ".." excluded; each keeps the pattern's directory part.
std::vector<std::string> ExpandPattern(const std::string& pattern);

// Reads a whole small file; false when it cannot be opened or read.
bool ReadWholeFile(const std::string& name, std::string& contents, size_t limit);

}  // namespace fileio
}  // namespace zarn
