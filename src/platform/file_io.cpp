/*
 * Wraps POSIX file calls so that callers see plain results instead of interrupted or partial
 * operations. The open functions go through OpenWith, and the read and write loops carry on until
 * the full size, the end of the file or an error. Two ways of replacing data build on these:
 * WriteWholeFile prepares a temporary file and renames it over the target, while OutputFile writes
 * in place and remembers enough at Open to undo a failed write. Failure details stay in errno,
 * except where FileStatus stores them.
 */
#include "platform/file_io.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>

namespace zarn::fileio {

namespace {

FileStatus FromStat(const struct stat& st) {
  FileStatus s;
  if (S_ISREG(st.st_mode))
    s.kind = FileKind::Regular;
  else if (S_ISDIR(st.st_mode))
    s.kind = FileKind::Directory;
  else
    s.kind = FileKind::Other;
  s.size = static_cast<uint64_t>(st.st_size);
  // The mask drops the file type bits: a regular file's 0100644 becomes 0644.
  s.mode = st.st_mode & 07777;
  s.times.accessSec = st.st_atim.tv_sec;
  s.times.accessNsec = st.st_atim.tv_nsec;
  s.times.modifySec = st.st_mtim.tv_sec;
  s.times.modifyNsec = st.st_mtim.tv_nsec;
  s.changeSec = st.st_ctim.tv_sec;
  s.changeNsec = st.st_ctim.tv_nsec;
  s.device = st.st_dev;
  s.inode = st.st_ino;
  s.links = st.st_nlink;
  return s;
}

// An open interrupted by a signal is simply repeated. O_CLOEXEC keeps the descriptor from leaking
// into programs started later.
int OpenWith(const std::string& name, int flags, mode_t mode = 0) {
  int fd;
  do {
    fd = ::open(name.c_str(), flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

}  // namespace

FileStatus Stat(const std::string& name) {
  struct stat st;
  if (::stat(name.c_str(), &st) != 0) {
    FileStatus s;
    s.error = errno;
    // ENOTDIR counts as missing because a path that runs through a non-directory, such as
    // file.txt/x, names nothing. Other failures, such as a denied search permission, give Other,
    // so callers must look at error to tell them from a device.
    s.kind = (errno == ENOENT || errno == ENOTDIR) ? FileKind::Missing : FileKind::Other;
    return s;
  }
  return FromStat(st);
}

FileStatus StatHandle(int fd) {
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    FileStatus s;
    s.error = errno;
    s.kind = FileKind::Other;
    return s;
  }
  return FromStat(st);
}

bool LacksOwnerWrite(uint32_t mode) { return (mode & S_IWUSR) == 0; }

int OpenReadOnly(const std::string& name) {
  // O_NONBLOCK keeps a FIFO without a writer from hanging the open; it is
  // cleared again so that reads of regular files behave normally.
  int fd = OpenWith(name, O_RDONLY | O_NONBLOCK);
  if (fd >= 0) {
    int fl = ::fcntl(fd, F_GETFL);
    if (fl >= 0) ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
  }
  return fd;
}

// O_NONBLOCK keeps the open itself from waiting on a special file; it makes no difference to reads
// and writes of regular files.
int OpenReadWrite(const std::string& name) { return OpenWith(name, O_RDWR | O_NONBLOCK); }

int OpenCreate(const std::string& name) { return OpenWith(name, O_RDWR | O_CREAT, 0666); }

int OpenCreateTruncate(const std::string& name) {
  return OpenWith(name, O_WRONLY | O_CREAT | O_TRUNC, 0666);
}

int OpenAppendText(const std::string& name) {
  return OpenWith(name, O_WRONLY | O_CREAT | O_APPEND, 0666);
}

void Close(int fd) {
  if (fd >= 0) ::close(fd);
}

bool CloseChecked(int fd) {
  if (fd < 0) return true;
  // After EINTR the descriptor is gone on this system: retrying could close
  // another one. The interruption is not a write failure.
  return ::close(fd) == 0 || errno == EINTR;
}

bool Seek(int fd, uint64_t offset) {
  return ::lseek(fd, static_cast<off_t>(offset), SEEK_SET) == static_cast<off_t>(offset);
}

bool SeekEnd(int fd) { return ::lseek(fd, 0, SEEK_END) >= 0; }

// Reads until `size` bytes came or the end of the file; `read(at, room)`
// reads at byte `at` of the buffer.
template <typename ReadFn>
long ReadLoop(void* buffer, size_t size, ReadFn read) {
  size_t done = 0;
  auto* p = static_cast<char*>(buffer);
  while (done < size) {
    ssize_t n = read(p + done, done, size - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      // An error gives -1 even if some bytes had already arrived, whereas the end of the file
      // gives the short count.
      return -1;
    }
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return static_cast<long>(done);
}

long ReadFull(int fd, void* buffer, size_t size) {
  // The loop's byte count is ignored here because read() advances the file position by itself.
  return ReadLoop(buffer, size, [fd](char* to, size_t, size_t room) { return ::read(fd, to, room); });
}

long ReadFullAt(int fd, uint64_t offset, void* buffer, size_t size) {
  // pread leaves the file position alone, so each round adds the bytes already read: starting at
  // 1000 with 300 done, the next round reads at 1300.
  return ReadLoop(buffer, size, [fd, offset](char* to, size_t done, size_t room) {
    return ::pread(fd, to, room, static_cast<off_t>(offset + done));
  });
}

long WriteFull(int fd, const void* buffer, size_t size) {
  size_t done = 0;
  const auto* p = static_cast<const char*>(buffer);
  while (done < size) {
    ssize_t n = ::write(fd, p + done, size - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      // Unlike the read loop, a failed write keeps the count reached so far, so callers detect
      // failure by comparing the result with size.
      break;
    }
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return static_cast<long>(done);
}

long WriteFullAt(int fd, uint64_t offset, const void* buffer, size_t size) {
  size_t done = 0;
  const auto* p = static_cast<const char*>(buffer);
  while (done < size) {
    ssize_t n = ::pwrite(fd, p + done, size - done, static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return static_cast<long>(done);
}

bool Sync(int fd) {
  // Pipes and terminals cannot be synchronised; that is not a failure.
  if (::fsync(fd) == 0) return true;
  // EINVAL is how fsync reports a descriptor that cannot be synchronised. Errors such as EIO still
  // count as failures.
  return errno == EINVAL || errno == EROFS;
}

bool Truncate(int fd, uint64_t size) {
  int r;
  do {
    r = ::ftruncate(fd, static_cast<off_t>(size));
  } while (r != 0 && errno == EINTR);
  return r == 0;
}

bool SetMode(const std::string& name, uint32_t mode) { return ::chmod(name.c_str(), mode) == 0; }

bool SetTimes(const std::string& name, const FileTimes& t) {
  struct timespec ts[2];
  // utimensat and futimens both expect the access time first and the modification time second.
  ts[0].tv_sec = static_cast<time_t>(t.accessSec);
  ts[0].tv_nsec = static_cast<long>(t.accessNsec);
  ts[1].tv_sec = static_cast<time_t>(t.modifySec);
  ts[1].tv_nsec = static_cast<long>(t.modifyNsec);
  return ::utimensat(AT_FDCWD, name.c_str(), ts, 0) == 0;
}

bool SetModeHandle(int fd, uint32_t mode) { return ::fchmod(fd, mode) == 0; }

bool SetTimesHandle(int fd, const FileTimes& t) {
  struct timespec ts[2];
  ts[0].tv_sec = static_cast<time_t>(t.accessSec);
  ts[0].tv_nsec = static_cast<long>(t.accessNsec);
  ts[1].tv_sec = static_cast<time_t>(t.modifySec);
  ts[1].tv_nsec = static_cast<long>(t.modifyNsec);
  return ::futimens(fd, ts) == 0;
}

bool Remove(const std::string& name) { return ::unlink(name.c_str()) == 0; }

namespace {

uint32_t NewFileMode() {
  // The umask can be read only by setting it, so it is set to 0 and put back at once. A mask of
  // 022 gives 0644.
  mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

// Opens an existing device or FIFO for writing without waiting for a reader.
int OpenInPlace(const std::string& name) {
  int fd = OpenWith(name, O_WRONLY | O_NONBLOCK);
  if (fd >= 0) {
    int fl = ::fcntl(fd, F_GETFL);
    if (fl >= 0) ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
  }
  return fd;
}

}  // namespace

// Special files are written directly, since a rename would replace the device or FIFO with a
// regular file. For the rest, the order is mode, contents, sync, close, rename: the target name
// changes only after the new file is complete.
WholeFileResult WriteWholeFile(const std::string& name, const void* data, size_t size) {
  struct stat st;
  const bool exists = ::stat(name.c_str(), &st) == 0;
  if (exists && !S_ISREG(st.st_mode)) {
    if (S_ISDIR(st.st_mode)) return WholeFileResult::CannotCreate;
    int fd = OpenInPlace(name);
    if (fd < 0) return WholeFileResult::CannotCreate;
    bool ok = WriteFull(fd, data, size) == static_cast<long>(size) && Sync(fd);
    // CloseChecked stands first so that the descriptor is closed even when the write has failed.
    ok = CloseChecked(fd) && ok;
    return ok ? WholeFileResult::Written : WholeFileResult::WriteFailed;
  }
  // The name may be a symbolic link: the file it leads to gets the contents.
  std::string target = exists ? RealPath(name) : name;
  // If the path cannot be resolved, the name is used as given.
  if (target.empty()) target = name;
  size_t cut = target.find_last_of('/');
  std::string dir = cut == std::string::npos ? std::string() : target.substr(0, cut + 1);
  std::string base = cut == std::string::npos ? target : target.substr(cut + 1);
  // The temporary file sits in the target's directory because rename cannot cross file systems:
  // a/b.txt gives a/.b.txt.XXXXXX. mkostemp replaces the X's in this string, so temp then holds
  // the real name for the rename or unlink.
  std::string temp = dir + "." + base + ".XXXXXX";
  int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return WholeFileResult::CannotCreate;
  // mkostemp creates the file with mode 0600, so the wanted mode is set explicitly, before the
  // file becomes visible under the target name.
  bool ok = ::fchmod(fd, exists ? (st.st_mode & 07777) : NewFileMode()) == 0;
  ok = ok && WriteFull(fd, data, size) == static_cast<long>(size) && Sync(fd);
  ok = CloseChecked(fd) && ok;
  ok = ok && ::rename(temp.c_str(), target.c_str()) == 0;
  if (!ok) {
    ::unlink(temp.c_str());
    return WholeFileResult::WriteFailed;
  }
  // The new name in the directory reaches the disk too (best effort: not
  // every file system can flush a directory).
  int dfd = OpenWith(dir.empty() ? "." : dir, O_RDONLY | O_DIRECTORY);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  return WholeFileResult::Written;
}

OutputFile::~OutputFile() {
  // Commit, Abandon and Release each set fd_ to -1, so only a write still in progress is undone
  // here.
  if (fd_ >= 0) Abandon();
}

bool OutputFile::Open(const std::string& name, bool append) {
  name_ = name;
  const int mode = O_RDWR | (append ? O_APPEND : 0);
  // O_EXCL makes the open succeed only if this call creates the file, which settles created_
  // without a gap between checking and creating. An existing file is then opened by the second
  // call.
  fd_ = OpenWith(name, mode | O_CREAT | O_EXCL | O_NONBLOCK, 0666);
  created_ = fd_ >= 0;
  if (fd_ < 0 && errno == EEXIST) fd_ = OpenWith(name, mode | O_NONBLOCK);
  if (fd_ < 0) return false;
  int fl = ::fcntl(fd_, F_GETFL);
  if (fl >= 0) ::fcntl(fd_, F_SETFL, fl & ~O_NONBLOCK);
  FileStatus st = StatHandle(fd_);
  regular_ = st.kind == FileKind::Regular;
  // This is the length that undoing returns to. If the stat fails, regular_ is false and the file
  // is never truncated.
  oldSize_ = created_ ? 0 : st.size;
  device_ = st.device;
  inode_ = st.inode;
  return true;
}

bool OutputFile::Commit() {
  if (fd_ < 0) return false;
  bool ok = CloseChecked(fd_);
  // Cleared at once, so that the destructor cannot close a descriptor number that may since belong
  // to another file.
  fd_ = -1;
  if (ok) return true;
  // Closed with an error: the bytes may not have reached the file. It is
  // given back by name, and only while the name still leads to it.
  FileStatus named = Stat(name_);
  // With the handle gone, only the name is left to work with; device and inode show whether it
  // still means the same file.
  if (named.error == 0 && named.device == device_ && named.inode == inode_) {
    if (created_)
      ::unlink(name_.c_str());
    else if (regular_)
      ::truncate(name_.c_str(), static_cast<off_t>(oldSize_));
  }
  return false;
}

void OutputFile::Abandon() {
  if (fd_ < 0) return;
  if (created_) {
    // Removed only while the name still leads to the file created here.
    FileStatus named = Stat(name_);
    if (named.error == 0 && named.device == device_ && named.inode == inode_) ::unlink(name_.c_str());
  } else if (regular_ && StatHandle(fd_).size > oldSize_) {
    // The handle is still open, so the cut reaches the right file whatever its name now leads to.
    // Only growth is undone: a file of 100 bytes grown to 160 goes back to 100.
    Truncate(fd_, oldSize_);
  }
  ::close(fd_);
  fd_ = -1;
}

void OutputFile::Release() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

std::string RealPath(const std::string& name) {
  char* r = ::realpath(name.c_str(), nullptr);
  // With a null buffer realpath allocates the result itself, hence the free below.
  if (!r) return std::string();
  std::string s(r);
  std::free(r);
  return s;
}

std::vector<std::string> ExpandPattern(const std::string& pattern) {
  std::vector<std::string> out;
  size_t cut = pattern.find_last_of('/');
  std::string dirPart = cut == std::string::npos ? std::string() : pattern.substr(0, cut + 1);
  std::string namePart = cut == std::string::npos ? pattern : pattern.substr(cut + 1);
  DIR* d = ::opendir(dirPart.empty() ? "." : dirPart.c_str());
  if (!d) return out;
  while (struct dirent* e = ::readdir(d)) {
    std::string n = e->d_name;
    // Hidden (dot) files match like any other; only "." and ".." and
    // directories are left out.
    if (n == "." || n == "..") continue;
    if (::fnmatch(namePart.c_str(), n.c_str(), 0) != 0) continue;
    std::string full = dirPart + n;
    struct stat st;
    // stat follows symbolic links, so links to directories and links that lead nowhere are left
    // out too.
    if (::stat(full.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) continue;
    out.push_back(full);
  }
  ::closedir(d);
  // readdir returns names in no particular order.
  std::sort(out.begin(), out.end());
  return out;
}

bool ReadWholeFile(const std::string& name, std::string& contents, size_t limit) {
  int fd = OpenReadOnly(name);
  if (fd < 0) return false;
  FileStatus st = StatHandle(fd);
  // Special files are refused because their size does not tell how much there is to read. A file
  // of exactly limit bytes is still accepted.
  if (st.kind != FileKind::Regular || st.size > limit) {
    Close(fd);
    return false;
  }
  contents.resize(st.size);
  long n = ReadFull(fd, contents.data(), contents.size());
  Close(fd);
  // By now contents has been resized, so a failure here leaves it altered, unlike the earlier
  // ones.
  if (n < 0) return false;
  // Fewer bytes arrive if the file shrank after the stat; the string is cut to what was read.
  // Bytes added since then are not read.
  contents.resize(static_cast<size_t>(n));
  return true;
}

}  // namespace zarn::fileio
