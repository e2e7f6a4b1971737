/*
 * Sets up real kernel-level faults and queues the key scripts that meet them. A FillableDir goes
 * from Write through Fill to Free, and its destructor calls Free too, because a file-size limit
 * and an ignored signal belong to the whole process and would reach later tests. The system call
 * filter and the change of user cannot be undone, so they belong in the child that RunInChild
 * forks, whose exit status carries the outcome back to the parent.
 */
#include "faults/fault_support.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <grp.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <fstream>

namespace zarn::test {

namespace {

constexpr uint64_t PageSize = 4096;
// Small: filling it takes a moment, and the largest test file fits.
constexpr const char* TmpfsOptions = "size=1m,mode=0777";
// The exit status of a child that could not set up its fault.
constexpr int SkipStatus = 77;

}  // namespace

const char* MediumName(Medium m) { return m == Medium::Tmpfs ? "Tmpfs" : "FileSizeLimit"; }

// Rounds up to a whole page: 4000 gives 4096, 4096 stays 4096, and 0 stays 0.
uint64_t PageEnd(uint64_t size) { return (size + PageSize - 1) / PageSize * PageSize; }

FillableDir::FillableDir(Medium medium, const std::string& path) : medium_(medium), path_(path) {
  ::mkdir(path_.c_str(), 0777);
  if (medium_ == Medium::Tmpfs) {
    mounted_ = ::mount("zarn-faults", path_.c_str(), "tmpfs", 0, TmpfsOptions) == 0;
    available_ = mounted_;
  } else {
    available_ = true;
  }
}

FillableDir::~FillableDir() {
  Free();
  if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
}

std::string FillableDir::Write(const std::string& name, const std::string& bytes) const {
  std::string f = File(name);
  std::ofstream out(f, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return f;
}

void FillableDir::Fill(uint64_t room) {
  // A second Fill without Free is ignored; otherwise oldLimit_ would be overwritten with the
  // lowered limit and Free could not restore the real one.
  if (filled_) return;
  filled_ = true;
  if (medium_ == Medium::Tmpfs) {
    int fd = ::open(File(".filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    static const char block[PageSize] = {};
    while (::write(fd, block, sizeof block) > 0) {
    }
    // Once a whole block no longer fits, single bytes use up what is left.
    while (::write(fd, block, 1) > 0) {
    }
    ::close(fd);
    return;
  }
  struct sigaction ignore {};
  // The default action of SIGXFSZ ends the process; with it ignored, the write returns EFBIG
  // instead.
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGXFSZ, &ignore, &oldXfsz_);
  ::getrlimit(RLIMIT_FSIZE, &oldLimit_);
  struct rlimit limit = oldLimit_;
  // The hard limit stays, so Free can raise the soft one again without privilege.
  limit.rlim_cur = static_cast<rlim_t>(room);
  ::setrlimit(RLIMIT_FSIZE, &limit);
}

void FillableDir::Free() {
  if (!filled_) return;
  filled_ = false;
  if (medium_ == Medium::Tmpfs) {
    ::unlink(File(".filler").c_str());
    return;
  }
  ::setrlimit(RLIMIT_FSIZE, &oldLimit_);
  ::sigaction(SIGXFSZ, &oldXfsz_, nullptr);
}

void RunInChild(const std::function<bool()>& prepare, const std::function<void()>& body) {
  // Text still buffered at the fork would be printed by both processes.
  std::fflush(stdout);
  std::fflush(stderr);
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (!prepare()) ::_exit(SkipStatus);
    body();
    std::fflush(stdout);
    ::_exit(::testing::Test::HasFailure() ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status)) << "the child ended by signal " << WTERMSIG(status);
  if (WEXITSTATUS(status) == SkipStatus) GTEST_SKIP() << "the fault cannot be made here";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the child's checks failed (see above)";
}

bool FailSystemCalls(const std::vector<int>& calls, int error) {
#if defined(__x86_64__)
  std::vector<sock_filter> prog;
  prog.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)));
  // On a match, skips the next instruction; calls of another architecture are allowed, since their
  // numbers mean different calls.
  prog.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0));
  prog.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
  prog.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)));
  for (int call : calls) {
    // A match falls through to the error return; a mismatch skips it and tries the next call.
    prog.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<uint32_t>(call), 0, 1));
    prog.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (static_cast<uint32_t>(error) & SECCOMP_RET_DATA)));
  }
  prog.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
  sock_fprog fprog{static_cast<unsigned short>(prog.size()), prog.data()};
  // Without this, the kernel refuses a filter from an unprivileged process.
  if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return false;
  return ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &fprog) == 0;
#else
  (void)calls, (void)error;
  return false;
#endif
}

bool BecomeNobody() {
  if (::getuid() != 0) return false;
  // The user goes last: after setuid the process may no longer change its groups.
  return ::setgroups(0, nullptr) == 0 && ::setgid(65534) == 0 && ::setuid(65534) == 0;
}

DiskSession::DiskSession(Medium medium, const std::string& bytes) : disk(medium, dir.File("disk")) {
  ::chmod(dir.path().c_str(), 0777);
  if (disk.Available()) file = disk.Write("f.bin", bytes);
  console.Key(KeyEnter);  // Text -> Hex
}

void DiskSession::Expect(const std::string& text, bool* seen) {
  // The pointer is written when the script reaches this step, so the bool must outlive Run.
  console.Then([this, text, seen] { *seen = Shows(text); });
}

void DiskSession::Goto(uint32_t offset) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%X", offset);
  console.Key(KeyF(5));
  console.Type(buf);
  console.Key(KeyEnter);
}

}  // namespace zarn::test
