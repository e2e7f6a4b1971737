/*
 * Opens dump files and runs the print command as a child process fed through a socket. PrintText
 * finds the program, starts it, sends the text with SendAll, closes its end so that the command
 * sees end of input, and then polls for the exit status. The caller's giveUp can end either wait,
 * and OwnedFd closes the sockets on each way out.
 */
#include "platform/print_command.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

extern char** environ;

namespace zarn::printer {

int OpenDumpFile(const std::string& name, bool append) {
  // O_NONBLOCK makes the open of a FIFO without a reader fail at once.
  int flags = O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC | (append ? O_APPEND : O_TRUNC);
  int fd;
  do {
    fd = ::open(name.c_str(), flags, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd >= 0) {
    int fl = ::fcntl(fd, F_GETFL);
    // Only the open had to be non-blocking; with the flag cleared, later writes wait for a slow
    // reader instead of failing with EAGAIN.
    if (fl >= 0) ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
  }
  return fd;
}

std::string DefaultSearchPath() {
  const char* path = std::getenv("PATH");
  return path && *path ? path : "/usr/local/bin:/usr/bin:/bin";
}

std::string FindPrintCommand(const std::string& searchPath) {
  size_t start = 0;
  while (start <= searchPath.size()) {
    size_t end = searchPath.find(':', start);
    if (end == std::string::npos) end = searchPath.size();
    if (end > start) {
      std::string candidate = searchPath.substr(start, end - start) + "/" + PrintCommandName;
      struct stat st;
      // A directory can pass the X_OK test too, so the file type is checked as well; stat follows
      // symbolic links.
      if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
          ::access(candidate.c_str(), X_OK) == 0)
        return candidate;
    }
    start = end + 1;
  }
  return std::string();
}

namespace {

constexpr int kPollMs = 50;

// A descriptor closed on every way out, a thrown exception included.
struct OwnedFd {
  int fd = -1;
  ~OwnedFd() { Close(); }
  void Close() {
    if (fd >= 0) ::close(fd);
    // The number may be reused once closed, so it is forgotten here and the destructor cannot
    // close it a second time.
    fd = -1;
  }
};

// Sends all bytes without blocking for longer than a poll at a time; a
// reader that went away gives a short count, not SIGPIPE. False when the
// wait was given up.
bool SendAll(int fd, const std::string& text, size_t& done, const std::function<bool()>& giveUp) {
  while (done < text.size()) {
    ssize_t n = ::send(fd, text.data() + done, text.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      done += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // A lasting error such as EPIPE still returns true; the caller recognises it by `done` being
    // less than the text's size.
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) break;
    pollfd pfd{fd, POLLOUT, 0};
    // giveUp is asked only after a full poll interval without room, not while the reader keeps up.
    if (::poll(&pfd, 1, kPollMs) == 0 && giveUp()) return false;
  }
  return true;
}

}  // namespace

PrintResult PrintText(const std::string& text, const std::string& searchPath,
                      const std::function<bool()>& giveUp) {
  std::string command = FindPrintCommand(searchPath);
  if (command.empty()) return PrintResult::NoCommand;
  // A socket pair instead of a pipe: writing to it can be told not to raise
  // SIGPIPE when the command ends early.
  int sv[2];
  // Close-on-exec keeps our end out of the command. If it inherited that end, it would hold its
  // own input open and wait for an end that never comes.
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) return PrintResult::NoCommand;
  OwnedFd ours{sv[0]};
  OwnedFd theirs{sv[1]};
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, sv[1], 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawnattr_init(&attr);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  // A blocked or ignored signal would otherwise stay so in the command, since both settings
  // survive exec.
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  char name[] = "lpr";
  char* argv[] = {name, nullptr};
  pid_t pid = -1;
  int rc = ::posix_spawn(&pid, command.c_str(), &actions, &attr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  // While a copy of the command's end is open here, its exit would not make our sends fail.
  theirs.Close();
  if (rc != 0) return PrintResult::NoCommand;
  size_t sent = 0;
  const bool waited = SendAll(ours.fd, text, sent, giveUp);
  ::shutdown(ours.fd, SHUT_WR);
  // This comes before the wait for exit, because a command that reads to the end of its input
  // would not finish otherwise.
  ours.Close();
  if (!waited) return PrintResult::Abandoned;
  int status = 0;
  for (;;) {
    // WNOHANG returns at once, which leaves room to ask giveUp between checks.
    const pid_t r = ::waitpid(pid, &status, WNOHANG);
    if (r == pid) break;
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) {
      // ECHILD: the child was reaped elsewhere; its text was taken in full.
      if (sent != text.size()) return PrintResult::Failed;
      return errno == ECHILD ? PrintResult::Printed : PrintResult::Failed;
    }
    if (giveUp()) return PrintResult::Abandoned;
    ::poll(nullptr, 0, kPollMs);
  }
  // Text left unsent counts as a failure even when the command exits with 0.
  if (sent != text.size()) return PrintResult::Failed;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? PrintResult::Printed : PrintResult::Failed;
}

}  // namespace zarn::printer
