// The process's signals while a Terminal is in charge of the screen.
//
//  * SIGINT, SIGTERM, SIGHUP, SIGTSTP, SIGCONT, SIGWINCH and every other
//    signal whose default action would end the program (SIGQUIT, SIGUSR1,
//    SIGALRM, SIGXCPU, the real-time signals, ...) only write their number
//    into the Terminal's self-pipe: the program ends (or suspends, or lays
//    out again) at its next look at the keyboard, with the file and the
//    terminal put back, and then dies by the signal that asked for it.
//  * SIGXFSZ and SIGPIPE are ignored: a write past a file-size limit or into
//    a pipe without a reader fails with an error the program reports.
//  * Faults (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS) give
//    the terminal back at once from the handler (async-signal-safe calls
//    only), then take their usual course.
#pragma once

#include <signal.h>
#include <termios.h>

#include <string>

namespace zarn::term {

// True for a signal that ends the program through the self-pipe (SIGTERM,
// SIGHUP, SIGQUIT, SIGUSR1, ...), false for SIGINT (the Break key) and the
// signals that do not end it.
bool EndsProgram(int sig);

class SignalHandlers {
 public:
  SignalHandlers() = default;
  SignalHandlers(const SignalHandlers&) = delete;
  SignalHandlers& operator=(const SignalHandlers&) = delete;
  ~SignalHandlers() { Restore(); }

  // Installs the dispositions above; signal numbers go to pipeFd.
  void Install(int pipeFd);
  // Puts back the dispositions found by Install.
  void Restore();

 private:
  struct sigaction old_[NSIG] {};
  bool saved_[NSIG] = {};
  bool installed_ = false;
  int pipeFd_ = -1;
};

// What a fault sends to the terminal and the tty modes it sets before the
// process dies; armed while the program's screen is up.
void ArmCrashRestore(int fd, const std::string& leaveSequence, const termios& userModes);
void DisarmCrashRestore();

// Ends the process by `sig` with its default action, so that the parent sees
// it (a shell shows 128 + sig).
[[noreturn]] void DieBySignal(int sig);

}  // namespace zarn::term
