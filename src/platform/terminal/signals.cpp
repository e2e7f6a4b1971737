/*
 * Turns ordinary signals into bytes on a pipe, so that the work they ask for is done by the loop
 * reading the pipe and not inside a handler. Faults cannot wait for that loop: their handler
 * writes a prepared sequence and resets the tty modes itself, provided ArmCrashRestore has filled
 * the record beforehand. Install notes a disposition before replacing it, and Restore puts back
 * just those it replaced.
 */
#include "platform/terminal/signals.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <iterator>
#include <cstring>

namespace zarn::term {
namespace {

// A signal handler can reach nothing but process-wide state: these records
// are the only mutable globals of the program, written before the handlers
// are installed and read by them.
volatile sig_atomic_t gSignalPipe = -1;

struct CrashRestore {
  volatile sig_atomic_t armed = 0;
  int fd = -1;
  char text[160] = {};
  size_t length = 0;
  struct termios modes {};
};
CrashRestore gCrash;
// Indexed by signal number, a copy of what Install found for the fault signals, since OnCrash has
// no access to the object's old_.
struct sigaction gCrashOld[NSIG];

constexpr int kEventSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGTSTP, SIGCONT, SIGWINCH};
constexpr int kEndSignals[] = {SIGTERM, SIGHUP,  SIGQUIT,   SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM,
                               SIGPROF, SIGXCPU, SIGIO,     SIGPWR,  SIGSTKFLT};
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS};
constexpr int kIgnoredSignals[] = {SIGXFSZ, SIGPIPE};

bool In(const int* list, size_t n, int sig) {
  for (size_t i = 0; i < n; ++i)
    if (list[i] == sig) return true;
  return false;
}

extern "C" void OnSignal(int sig) {
  // write may change errno, which the interrupted code may be about to test.
  const int savedErrno = errno;
  const int fd = gSignalPipe;
  if (fd >= 0) {
    const auto b = static_cast<unsigned char>(sig);
    [[maybe_unused]] ssize_t n = write(fd, &b, 1);
  }
  errno = savedErrno;
}

extern "C" void OnCrash(int sig) {
  if (gCrash.armed) {
    // Cleared before any output, so a second fault during the restore goes straight to the old
    // disposition.
    gCrash.armed = 0;
    size_t done = 0;
    while (done < gCrash.length) {
      const ssize_t n = write(gCrash.fd, gCrash.text + done, gCrash.length - done);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    tcsetattr(gCrash.fd, TCSANOW, &gCrash.modes);
  }
  // Delivered again once this handler returns, with the disposition from
  // before (the default: the process dies).
  sigaction(sig, &gCrashOld[sig], nullptr);
  raise(sig);
}

}  // namespace

bool EndsProgram(int sig) {
  // SIGRTMIN is a run-time value in glibc, so the real-time signals are tested as a range and not
  // listed in a table.
  return In(kEndSignals, std::size(kEndSignals), sig) || (sig >= SIGRTMIN && sig <= SIGRTMAX);
}

void SignalHandlers::Install(int pipeFd) {
  // A second pass would record our own handlers in old_, and Restore would then bring those back.
  if (installed_) return;
  pipeFd_ = pipeFd;
  gSignalPipe = pipeFd;
  struct sigaction viaPipe {};
  viaPipe.sa_handler = OnSignal;
  sigemptyset(&viaPipe.sa_mask);
  viaPipe.sa_flags = SA_RESTART;
  struct sigaction crash {};
  crash.sa_handler = OnCrash;
  sigemptyset(&crash.sa_mask);
  crash.sa_flags = 0;
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  for (int sig = 1; sig < NSIG; ++sig) {
    const struct sigaction* use = nullptr;
    if (In(kEventSignals, std::size(kEventSignals), sig) || EndsProgram(sig)) {
      use = &viaPipe;
    } else if (In(kCrashSignals, std::size(kCrashSignals), sig)) {
      use = &crash;
    } else if (In(kIgnoredSignals, std::size(kIgnoredSignals), sig)) {
      use = &ignore;
    }
    if (use == nullptr || sigaction(sig, nullptr, &old_[sig]) != 0) continue;
    // A signal the user ignores (nohup) stays ignored.
    if (old_[sig].sa_handler == SIG_IGN && use == &viaPipe) continue;
    // Must precede the sigaction below: a fault may arrive as soon as OnCrash is installed.
    if (use == &crash) gCrashOld[sig] = old_[sig];
    saved_[sig] = sigaction(sig, use, nullptr) == 0;
  }
  installed_ = true;
}

void SignalHandlers::Restore() {
  if (!installed_) return;
  for (int sig = 1; sig < NSIG; ++sig) {
    if (saved_[sig]) sigaction(sig, &old_[sig], nullptr);
    saved_[sig] = false;
  }
  // A later Install on another object may have redirected the pipe; its descriptor is left alone.
  if (gSignalPipe == pipeFd_) gSignalPipe = -1;
  installed_ = false;
}

void ArmCrashRestore(int fd, const std::string& leaveSequence, const termios& userModes) {
  // Disarmed while the fields change and armed last, so a fault midway never uses a half-filled
  // record.
  gCrash.armed = 0;
  gCrash.fd = fd;
  gCrash.length = std::min(leaveSequence.size(), sizeof gCrash.text);
  std::memcpy(gCrash.text, leaveSequence.data(), gCrash.length);
  gCrash.modes = userModes;
  gCrash.armed = 1;
}

void DisarmCrashRestore() { gCrash.armed = 0; }

void DieBySignal(int sig) {
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(sig, &dfl, nullptr);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  // If blocked, the raised signal would stay pending and the process would leave through _exit,
  // for SIGTERM (15) with status 143 and not as killed by a signal.
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(sig);
  _exit(128 + sig);  // a signal whose default is not to end the process
}

}  // namespace zarn::term
