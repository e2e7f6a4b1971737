// Real faults for the program to meet: a medium that fills up, system calls
// that fail in the kernel, a user without the right to write, and a whole
// program session over files on such a medium.
#pragma once

#include <sys/resource.h>

#include <csignal>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "support/harness.h"

namespace zarn::test {

// How a full disk is brought about: a small tmpfs mounted for the test and
// filled to the last page (a real ENOSPC), or a file-size limit
// (RLIMIT_FSIZE: writes past it fail with EFBIG) where mounting is not
// allowed.
enum class Medium { Tmpfs, FileSizeLimit };
const char* MediumName(Medium m);

// A directory on the medium. A limit holds the room every file has as on a
// full tmpfs: a file can grow only to the end of its last page.
class FillableDir {
 public:
  FillableDir(Medium medium, const std::string& path);
  ~FillableDir();
  FillableDir(const FillableDir&) = delete;
  FillableDir& operator=(const FillableDir&) = delete;

  // False when a tmpfs could not be mounted here (no privilege).
  bool Available() const { return available_; }
  Medium medium() const { return medium_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }
  std::string Write(const std::string& name, const std::string& bytes) const;

  // From now on nothing grows past `room` bytes: the tmpfs is filled to its
  // last page (room is then page-granular: 0 for a new file, the end of the
  // last page for an existing one), the limit is set to `room`.
  void Fill(uint64_t room);
  void Free();

 private:
  Medium medium_;
  std::string path_;
  bool available_ = false;
  bool mounted_ = false;
  bool filled_ = false;
  struct rlimit oldLimit_ {};
  struct sigaction oldXfsz_ {};
};

// The room a file of `size` bytes has on a full tmpfs: up to its last page's end.
uint64_t PageEnd(uint64_t size);

// Runs `body` in a child process and expects it to end without a failed
// test assertion (the child's failures are printed as usual). `prepare`
// runs in the child first; it returns false when the fault cannot be made
// here, and the test is skipped.
void RunInChild(const std::function<bool()>& prepare, const std::function<void()>& body);

// In the calling process (use in a child): the listed system calls fail with
// `error` from now on. False when the kernel refuses the filter.
bool FailSystemCalls(const std::vector<int>& calls, int error);

// In the calling process (use in a child): drop to the unprivileged user
// 65534. False when that is not possible.
bool BecomeNobody();

// A program over one file of a FillableDir, started in the Hex view.
struct DiskSession : Scenario {
  FillableDir disk;
  std::string file;
  DiskSession(Medium medium, const std::string& bytes);
  bool Shows(const std::string& text) const { return console.ScreenText().find(text) != std::string::npos; }
  std::string Bytes() const { return ReadFileBytes(file); }
  // Records at this point of the script whether the screen shows `text`.
  void Expect(const std::string& text, bool* seen);
  void Goto(uint32_t offset);
};

}  // namespace zarn::test
