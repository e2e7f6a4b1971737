#include "platform/terminal/terminal.h"

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <strings.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/terminal/mouse_report.h"

namespace zarn {
namespace {

// How long start-up waits for the terminal's answer to the kitty probe.
constexpr int kProbeTimeoutMs = 500;
// How often the Linux console's shift state is polled while waiting.
constexpr int kShiftPollMs = 50;
// Flags pushed for the kitty keyboard protocol: 1 disambiguate, 2 event types
// (press/repeat/release), 4 alternate keys, 8 every key as an escape code (so
// modifier keys alone are reported; never 2 without 8, see the decoder),
// 16 associated text.
constexpr const char* kKittyPush = "\x1b[>31u";

// Ctrl-Z as the decoder delivers it.
constexpr int16_t kSuspendKey = 0x1A;

bool LocaleIsUtf8() {
  const char* current = std::setlocale(LC_CTYPE, nullptr);
  const std::string saved = current != nullptr ? current : "C";
  bool utf8 = false;
  if (std::setlocale(LC_CTYPE, "") != nullptr) {
    const char* codeset = nl_langinfo(CODESET);
    utf8 = codeset != nullptr && (strcasecmp(codeset, "UTF-8") == 0 || strcasecmp(codeset, "utf8") == 0);
  }
  std::setlocale(LC_CTYPE, saved.c_str());
  return utf8;
}

int64_t NowMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

}  // namespace

std::unique_ptr<Terminal> Terminal::Open(std::string& error) {
  const char* term = std::getenv("TERM");
  const int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd >= 0 && isatty(fd)) return std::unique_ptr<Terminal>(new Terminal(fd, fd, true, term, LocaleIsUtf8()));
  const int ttyErrno = fd >= 0 ? ENOTTY : errno;
  if (fd >= 0) close(fd);
  if (isatty(STDIN_FILENO) && isatty(STDOUT_FILENO)) {
    return std::unique_ptr<Terminal>(new Terminal(STDIN_FILENO, STDOUT_FILENO, false, term, LocaleIsUtf8()));
  }
  error = std::string("This program needs a terminal: /dev/tty cannot be opened (") + std::strerror(ttyErrno) +
          ") and standard input and output are not a terminal.";
  return nullptr;
}

std::unique_ptr<Terminal> Terminal::OpenFds(int inFd, int outFd, const char* term, std::string& error) {
  if (!isatty(inFd) || !isatty(outFd)) {
    error = "This program needs a terminal: the given descriptors are not a terminal.";
    return nullptr;
  }
  return std::unique_ptr<Terminal>(new Terminal(inFd, outFd, false, term, LocaleIsUtf8()));
}

Terminal::Terminal(int inFd, int outFd, bool ownsFd, const char* term, bool utf8)
    : inFd_(inFd),
      outFd_(outFd),
      ownsFd_(ownsFd),
      utf8_(utf8),
      decoder_(term::KeyDecoderOptions{utf8, term::RxvtFunctionKeys(term)}),
      renderer_(25, 80, utf8) {
  winsize ws{};
  if ((ioctl(outFd_, TIOCGWINSZ, &ws) == 0 || ioctl(inFd_, TIOCGWINSZ, &ws) == 0) && ws.ws_row > 0 &&
      ws.ws_col > 0) {
    rows_ = ws.ws_row;
    cols_ = ws.ws_col;
  }
  renderer_.SetTerminalSize(rows_, cols_);
  SetScreenSize(std::clamp(rows_, 21, 76), std::clamp(cols_, 80, 132));
  char shiftArg = 6;  // TIOCL_GETSHIFTSTATE: only a Linux virtual console answers
  linuxConsole_ = ioctl(inFd_, TIOCLINUX, &shiftArg) == 0;
  out_.reserve(1 << 16);
  if (pipe2(sigPipe_, O_NONBLOCK | O_CLOEXEC) == 0) InstallSignals();
}

Terminal::~Terminal() {
  RestoreUserScreen();
  RestoreSignals();
  for (int fd : sigPipe_) {
    if (fd >= 0) close(fd);
  }
  if (ownsFd_) close(inFd_);
}

void Terminal::InstallSignals() { signals_.Install(sigPipe_[1]); }

void Terminal::RestoreSignals() { signals_.Restore(); }

void Terminal::SetScreenSize(int rows, int cols) { renderer_.SetProgramSize(rows, cols); }

void Terminal::UpdateSize() {
  winsize ws{};
  if ((ioctl(outFd_, TIOCGWINSZ, &ws) == 0 || ioctl(inFd_, TIOCGWINSZ, &ws) == 0) && ws.ws_row > 0 &&
      ws.ws_col > 0) {
    renderer_.SetTerminalSize(ws.ws_row, ws.ws_col);
    if (ws.ws_row != rows_ || ws.ws_col != cols_) {
      rows_ = ws.ws_row;
      cols_ = ws.ws_col;
      resizePending_ = true;
    }
  }
}

void Terminal::SetRawModes() {
  struct termios raw = userModes_;
  raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF);
  raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  raw.c_cflag |= CS8;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  tcsetattr(inFd_, TCSANOW, &raw);
}

void Terminal::Enter(bool probe) {
  if (entered_ || gone_) return;
  if (!haveUserModes_) {
    if (tcgetattr(inFd_, &userModes_) != 0) return;
    haveUserModes_ = true;
  }
  SetRawModes();
  entered_ = true;
  out_.clear();
  // Alternate screen, Alt sends ESC, modifyOtherKeys 1, no autowrap.
  out_ += "\x1b[?1049h\x1b[?1036h\x1b[>4;1m\x1b[?7l";
  if (probe && !probed_) {
    out_ += "\x1b[?u\x1b[c";
    WritePending();
    ProbeKitty();
    probed_ = true;
  }
  if (kitty_) out_ += kKittyPush;
  if (mouse_) out_ += term::MouseOnSequence;
  term::ArmCrashRestore(outFd_, LeaveSequence(), userModes_);
  UpdateSize();
  renderer_.Invalidate();
  Flush();
}

std::string Terminal::LeaveSequence() const {
  std::string text;
  if (kitty_) text += "\x1b[<u";  // before leaving the alternate screen: it has its own stack
  // The renderer keeps its scroll region set: back to the whole screen.
  // Mouse reporting off whether or not it was on: a terminal must never be
  // left sending reports to the shell.
  text += term::MouseOffSequence;
  text += "\x1b[>4;0m\x1b[?1036l\x1b[?7h\x1b[r\x1b[0m\x1b[0 q\x1b[?25h\x1b[?1049l";
  return text;
}

void Terminal::ProbeKitty() {
  const int64_t deadline = NowMs() + kProbeTimeoutMs;
  while (decoder_.Replies().primaryDaCount == 0 && !gone_) {
    const int64_t left = deadline - NowMs();
    if (left <= 0) break;
    pollfd pfd{inFd_, POLLIN, 0};
    const int n = poll(&pfd, 1, static_cast<int>(left));
    if (n < 0 && errno != EINTR) break;
    if (n > 0 && !ReadInput()) gone_ = true;
  }
  kitty_ = decoder_.Replies().kittyBeforeDa;
}

void Terminal::Leave() {
  if (!entered_) return;
  entered_ = false;
  term::DisarmCrashRestore();
  out_ = LeaveSequence();
  WritePending();
  tcsetattr(inFd_, TCSADRAIN, &userModes_);
  renderer_.Invalidate();
}

void Terminal::SetMouseReporting(bool on) {
  if (on == mouse_) return;
  mouse_ = on;
  if (!entered_) return;  // Enter sends it
  out_ += on ? term::MouseOnSequence : term::MouseOffSequence;
  WritePending();
}

void Terminal::SaveUserScreen() {
  wanted_ = true;
  Enter(true);
}

void Terminal::RestoreUserScreen() {
  wanted_ = false;
  Leave();
}

void Terminal::Suspend() {
  const bool wasEntered = entered_;
  Leave();
  struct sigaction dfl {};
  struct sigaction mine {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(SIGTSTP, &dfl, &mine);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(SIGTSTP);  // stops here until SIGCONT
  sigaction(SIGTSTP, &mine, nullptr);
  if (wasEntered && wanted_) Enter(false);
}

void Terminal::Resume() {
  if (!wanted_) return;
  if (!entered_) {
    Enter(false);
    return;
  }
  // Stopped from outside: the shell may have changed the tty and drawn on
  // the screen. Put our modes back and repaint.
  SetRawModes();
  out_ += "\x1b[?1049h\x1b[?1036h\x1b[>4;1m\x1b[?7l";
  if (mouse_) out_ += term::MouseOnSequence;
  Repaint();
}

void Terminal::Repaint() {
  UpdateSize();
  renderer_.Invalidate();
  if (entered_) Flush();
}

void Terminal::Show(int row, int col, const Cell* cells, int count) { renderer_.Put(row, col, cells, count); }

void Terminal::SetCursor(int row, int col) { renderer_.SetCursor(row, col); }

void Terminal::SetCursorVisible(bool visible) { renderer_.SetCursorVisible(visible); }

void Terminal::SetCursorShape(bool big) { renderer_.SetCursorShape(big); }

void Terminal::Flush() {
  if (entered_) {
    if (TooSmall()) {
      ShowSizeNotice();
    } else {
      if (noticeShown_) {
        noticeShown_ = false;
        renderer_.Invalidate();  // the whole picture again
      }
      renderer_.Render(out_);
    }
  }
  WritePending();
}

// In place of a picture that would be cut off: what is wrong and what to do,
// in words wrapped to the terminal's width, until it is large enough again.
void Terminal::ShowSizeNotice() {
  if (noticeShown_ && noticeRows_ == rows_ && noticeCols_ == cols_) return;
  noticeShown_ = true;
  noticeRows_ = rows_;
  noticeCols_ = cols_;
  const std::string text = "Zarn needs a terminal of at least " + std::to_string(minCols_) + " x " +
                           std::to_string(minRows_) + " cells; this one is " + std::to_string(cols_) + " x " +
                           std::to_string(rows_) + ". Make it larger to go on.";
  out_ += "\x1b[0m\x1b[?25l\x1b[H\x1b[2J";
  std::string line;
  int row = 0;
  auto endLine = [&] {
    if (row > 0) out_ += "\r\n";
    out_ += line;
    line.clear();
    ++row;
  };
  size_t at = 0;
  while (at < text.size() && row < rows_) {
    size_t end = text.find(' ', at);
    if (end == std::string::npos) end = text.size();
    std::string word = text.substr(at, end - at);
    at = end + 1;
    if (!line.empty() && static_cast<int>(line.size() + 1 + word.size()) > cols_) endLine();
    if (row >= rows_) break;
    if (!line.empty()) line += ' ';
    line += word.substr(0, static_cast<size_t>(cols_));
  }
  if (!line.empty() && row < rows_) endLine();
}

void Terminal::WritePending() {
  WriteAll(out_.data(), out_.size());
  out_.clear();
}

void Terminal::WriteAll(const char* data, size_t size) {
  while (size > 0 && !gone_) {
    const ssize_t n = write(outFd_, data, size);
    if (n > 0) {
      data += n;
      size -= static_cast<size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && errno == EAGAIN) {
      pollfd pfd{outFd_, POLLOUT, 0};
      poll(&pfd, 1, 100);
    } else {
      gone_ = true;  // EIO and the like: the terminal is gone
    }
  }
}

void Terminal::PollShiftState() {
  char arg = 6;
  if (ioctl(inFd_, TIOCLINUX, &arg) != 0) return;
  const uint16_t shift = term::ShiftFromLinuxState(static_cast<uint8_t>(arg));
  decoder_.SetPolledShift(shift);
  if (shift != lastShift_) {
    lastShift_ = shift;
    shiftPending_ = true;
  }
}

bool Terminal::ReadInput() {
  uint8_t buf[256];
  // Never more than the key queue can take: the rest of a long paste waits
  // in the tty until the program has taken the keys before it.
  const size_t room = std::min(sizeof buf, decoder_.Room());
  if (room == 0) return true;
  const ssize_t n = read(inFd_, buf, room);
  if (n > 0) {
    if (linuxConsole_) PollShiftState();  // so that Ctrl-F1 (sent as F1) gets its Ctrl
    decoder_.SetStamp(delivered_);
    decoder_.Feed(buf, static_cast<size_t>(n));
    if (decoder_.Pending()) pendingSince_ = NowMs();
    return true;
  }
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return true;
  return false;  // end of file or EIO: the terminal went away
}

void Terminal::HandleSignals() {
  unsigned char sigs[32];
  for (;;) {
    const ssize_t n = read(sigPipe_[0], sigs, sizeof sigs);
    if (n <= 0) return;
    for (ssize_t i = 0; i < n; ++i) {
      switch (sigs[i]) {
        case SIGINT: breakPending_ = true; break;
        case SIGTSTP: Suspend(); break;
        case SIGCONT: Resume(); break;
        case SIGWINCH: Repaint(); break;
        default:
          // The first signal that asked for the end is the one to die by.
          if (term::EndsProgram(sigs[i]) && terminateSignal_ == 0) terminateSignal_ = sigs[i];
          break;
      }
    }
  }
}

// One round of waiting: signals, input, the Esc timeout, the shift state.
void Terminal::Pump(int waitMs) {
  pollfd fds[2] = {{inFd_, POLLIN, 0}, {sigPipe_[0], POLLIN, 0}};
  const int nfds = sigPipe_[0] >= 0 ? 2 : 1;
  const int n = gone_ ? poll(fds + 1, nfds - 1, waitMs) : poll(fds, nfds, waitMs);
  if (n > 0) {
    if (!gone_ && (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0 && !ReadInput()) gone_ = true;
    if (nfds == 2 && (fds[1].revents & POLLIN) != 0) HandleSignals();
  }
  if (decoder_.Pending() && NowMs() - pendingSince_ >= term::EscTimeoutMs) decoder_.ResolveTimeout();
  if (linuxConsole_ && entered_) PollShiftState();
}

bool Terminal::TakeEvent(KeyEvent& event) {
  if (terminateSignal_ != 0 || gone_) {
    event = KeyEvent{KeyEvent::Kind::Terminate, static_cast<int16_t>(terminateSignal_), 0};
    return true;
  }
  if (breakPending_) {
    breakPending_ = false;
    event = KeyEvent{KeyEvent::Kind::Break, 0, ShiftCtrl};
    return true;
  }
  if (shiftPending_) {
    shiftPending_ = false;
    event = KeyEvent{KeyEvent::Kind::ShiftChange, 0, lastShift_};
    return true;
  }
  if (resizePending_) {
    resizePending_ = false;
    event = KeyEvent{KeyEvent::Kind::Resize, 0, 0};
    return true;
  }
  while (decoder_.Next(event)) {
    if (event.kind == KeyEvent::Kind::Key && event.code == kSuspendKey) {
      Suspend();
      continue;
    }
    // Keys typed blind while the size notice is up are not acted on.
    if (entered_ && TooSmall() && event.kind != KeyEvent::Kind::Break) continue;
    if (linuxConsole_ && event.kind != KeyEvent::Kind::ShiftChange) event.shiftState |= lastShift_;
    if (event.kind == KeyEvent::Kind::Key) {
      lastKey_ = event.code;
      ++delivered_;
    }
    return true;
  }
  return false;
}

bool Terminal::ReadKey(KeyEvent& event, int timeoutMs) {
  const int64_t start = NowMs();
  for (;;) {
    if (TakeEvent(event)) return true;
    const int64_t now = NowMs();
    int64_t wait = -1;
    if (timeoutMs >= 0) {
      wait = start + timeoutMs - now;
      if (wait <= 0) {
        Pump(0);
        return TakeEvent(event);
      }
    }
    if (decoder_.Pending()) {
      const int64_t escWait = std::max<int64_t>(0, pendingSince_ + term::EscTimeoutMs - now);
      wait = wait < 0 ? escWait : std::min(wait, escWait);
    }
    if (linuxConsole_ && entered_) wait = wait < 0 ? kShiftPollMs : std::min<int64_t>(wait, kShiftPollMs);
    Pump(static_cast<int>(wait));
  }
}

bool Terminal::TooSmall() const { return rows_ < minRows_ || cols_ < minCols_; }

bool Terminal::KeyWaiting() {
  Pump(0);
  if (terminateSignal_ != 0 || gone_ || breakPending_ || shiftPending_) return true;
  return decoder_.HasEvent();
}

void Terminal::DropHeldRepeats() {
  // Take in what has arrived since; it is stamped as having come while the
  // program handled its last key.
  while (!gone_ && decoder_.Room() > 0) {
    pollfd pfd{inFd_, POLLIN, 0};
    if (poll(&pfd, 1, 0) <= 0 || (pfd.revents & (POLLIN | POLLHUP | POLLERR)) == 0) break;
    if (!ReadInput()) gone_ = true;
  }
  decoder_.DiscardRepeats(lastKey_, delivered_);
}

void Terminal::Beep() {
  out_ += '\a';
  Flush();
}

int64_t Terminal::MonotonicSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec);
}

}  // namespace zarn
