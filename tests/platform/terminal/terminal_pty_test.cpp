// The Terminal on a pseudo-terminal: this test plays the terminal on the
// master side, answers the start-up probe and reads what the program sends.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "platform/keys.h"
#include "platform/terminal/terminal.h"

namespace zarn {
namespace {

using Kind = KeyEvent::Kind;
using Clock = std::chrono::steady_clock;

class PtyPeer {
 public:
  // reply: what the "terminal" answers to the probe (CSI ?u CSI c).
  explicit PtyPeer(std::string reply, int rows = 25, int cols = 80) : reply_(std::move(reply)) {
    winsize ws{};
    ws.ws_row = static_cast<unsigned short>(rows);
    ws.ws_col = static_cast<unsigned short>(cols);
    if (openpty(&master_, &slave_, nullptr, nullptr, &ws) != 0) throw std::runtime_error("openpty");
    reader_ = std::thread([this] { Read(); });
  }
  ~PtyPeer() {
    stop_ = true;
    if (reader_.joinable()) reader_.join();
    if (slave_ >= 0) close(slave_);
    if (master_ >= 0) close(master_);
  }

  int slave() const { return slave_; }
  int master() const { return master_; }

  void Type(const std::string& bytes) { ASSERT_EQ(write(master_, bytes.data(), bytes.size()), ssize_t(bytes.size())); }

  std::string Output() {
    std::lock_guard<std::mutex> lock(mutex_);
    return output_;
  }

  // Waits until the output contains text (after position from).
  bool WaitOutput(const std::string& text, size_t from = 0, int timeoutMs = 2000) {
    const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (Clock::now() < end) {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        if (output_.find(text, from) != std::string::npos) return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }

  void CloseMaster() {
    stop_ = true;
    reader_.join();
    close(master_);
    master_ = -1;
  }

 private:
  void Read() {
    while (!stop_) {
      pollfd pfd{master_, POLLIN, 0};
      if (poll(&pfd, 1, 10) <= 0 || (pfd.revents & POLLIN) == 0) continue;
      char buf[4096];
      const ssize_t n = read(master_, buf, sizeof buf);
      if (n <= 0) continue;
      bool probe = false;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        const size_t before = output_.size();
        output_.append(buf, static_cast<size_t>(n));
        probe = output_.find("\x1b[c", before >= 2 ? before - 2 : 0) != std::string::npos;
      }
      if (probe && !reply_.empty()) {
        [[maybe_unused]] ssize_t w = write(master_, reply_.data(), reply_.size());
      }
    }
  }

  std::string reply_;
  int master_ = -1;
  int slave_ = -1;
  std::thread reader_;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::string output_;
};

std::unique_ptr<Terminal> OpenOn(PtyPeer& peer, const char* term = "xterm-256color") {
  std::string error;
  auto t = Terminal::OpenFds(peer.slave(), peer.slave(), term, error);
  EXPECT_NE(t, nullptr) << error;
  return t;
}

TEST(TerminalPty, RefusesWhatIsNotATerminal) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  std::string error;
  EXPECT_EQ(Terminal::OpenFds(fds[0], fds[1], nullptr, error), nullptr);
  EXPECT_NE(error.find("terminal"), std::string::npos);
  close(fds[0]);
  close(fds[1]);
}

TEST(TerminalPty, StartAndEndOnAPlainTerminal) {
  PtyPeer peer("\x1b[?64;1;2c");
  termios before{};
  ASSERT_EQ(tcgetattr(peer.slave(), &before), 0);
  auto t = OpenOn(peer);
  EXPECT_EQ(t->Rows(), 25);
  EXPECT_EQ(t->Cols(), 80);
  t->SaveUserScreen();
  EXPECT_FALSE(t->KittyKeyboard());
  termios raw{};
  ASSERT_EQ(tcgetattr(peer.slave(), &raw), 0);
  EXPECT_EQ(raw.c_lflag & (ICANON | ECHO | ISIG), 0u);
  EXPECT_EQ(raw.c_iflag & (IXON | ICRNL), 0u);
  ASSERT_TRUE(peer.WaitOutput("\x1b[?25h"));  // the end of the first paint
  const std::string start = peer.Output();
  EXPECT_EQ(start.rfind("\x1b[?1049h\x1b[?1036h\x1b[>4;1m", 0), 0u) << start;
  EXPECT_NE(start.find("\x1b[?u\x1b[c"), std::string::npos);
  EXPECT_NE(start.find("\x1b[2J"), std::string::npos);
  EXPECT_EQ(start.find("\x1b[>31u"), std::string::npos);

  t->RestoreUserScreen();
  ASSERT_TRUE(peer.WaitOutput("\x1b[?1049l"));
  const std::string all = peer.Output();
  const std::string end = all.substr(start.size());
  // Mouse reporting goes off whether or not it was asked for.
  EXPECT_EQ(start.find("\x1b[?1000h"), std::string::npos);
  EXPECT_EQ(end, "\x1b[?1006l\x1b[?1000l\x1b[>4;0m\x1b[?1036l\x1b[?7h\x1b[r\x1b[0m\x1b[0 q\x1b[?25h\x1b[?1049l");
  termios after{};
  ASSERT_EQ(tcgetattr(peer.slave(), &after), 0);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
  // Idempotent, also from the destructor.
  t->RestoreUserScreen();
  t.reset();
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_EQ(peer.Output(), all);
}

TEST(TerminalPty, KittyKeyboardIsPushedAndPopped) {
  PtyPeer peer("\x1b[?0u\x1b[?62;c");
  auto t = OpenOn(peer, "xterm-kitty");
  t->SaveUserScreen();
  EXPECT_TRUE(t->KittyKeyboard());
  ASSERT_TRUE(peer.WaitOutput("\x1b[?25h"));
  const std::string start = peer.Output();
  const size_t alt = start.find("\x1b[?1049h");
  const size_t push = start.find("\x1b[>31u");
  ASSERT_NE(push, std::string::npos) << start;
  EXPECT_LT(alt, push);
  // A lone Ctrl press and release.
  peer.Type("\x1b[57442u");
  KeyEvent e;
  ASSERT_TRUE(t->ReadKey(e, 2000));
  EXPECT_EQ(e.kind, Kind::ShiftChange);
  EXPECT_EQ(e.shiftState, ShiftCtrl);
  peer.Type("\x1b[57442;5:3u");
  ASSERT_TRUE(t->ReadKey(e, 2000));
  EXPECT_EQ(e.kind, Kind::ShiftChange);
  EXPECT_EQ(e.shiftState, 0);
  t->RestoreUserScreen();
  ASSERT_TRUE(peer.WaitOutput("\x1b[?1049l", start.size()));
  const std::string end = peer.Output().substr(start.size());
  EXPECT_EQ(end.rfind("\x1b[<u", 0), 0u) << end;
}

TEST(TerminalPty, MouseReportsWhenAskedFor) {
  PtyPeer peer("\x1b[?1;2c");
  auto t = OpenOn(peer);
  t->SetMouseReporting(true);  // before start-up: sent with the other modes
  t->SaveUserScreen();
  ASSERT_TRUE(peer.WaitOutput("\x1b[?25h"));
  const std::string start = peer.Output();
  EXPECT_NE(start.find("\x1b[?1049h"), std::string::npos);
  EXPECT_NE(start.find("\x1b[?1000h\x1b[?1006h"), std::string::npos) << start;
  peer.Type("\x1b[<65;10;3M");
  KeyEvent e;
  ASSERT_TRUE(t->ReadKey(e, 2000));
  EXPECT_EQ(e.kind, Kind::Mouse);
  EXPECT_EQ(e.mouse, (MouseReport{MouseButton::WheelDown, true, 2, 9}));
  // Switched off while running: at once.
  t->SetMouseReporting(false);
  ASSERT_TRUE(peer.WaitOutput("\x1b[?1006l\x1b[?1000l", start.size()));
  t->SetMouseReporting(true);
  ASSERT_TRUE(peer.WaitOutput("\x1b[?1000h\x1b[?1006h", start.size() + 16));
  t->RestoreUserScreen();
}

TEST(TerminalPty, KeysBreakEscAndTimeouts) {
  PtyPeer peer("\x1b[?1;2c");
  auto t = OpenOn(peer);
  t->SaveUserScreen();
  KeyEvent e;
  peer.Type("\x1b[1;5P");
  ASSERT_TRUE(t->ReadKey(e, 2000));
  EXPECT_EQ(e.kind, Kind::Key);
  EXPECT_EQ(e.code, KeyCtrlF(1));
  EXPECT_EQ(e.shiftState, ShiftCtrl);

  peer.Type("\x03");
  ASSERT_TRUE(t->ReadKey(e, 2000));
  EXPECT_EQ(e.kind, Kind::Break);

  // A lone Esc comes out after the short timeout, not at once and not late.
  const auto start = Clock::now();
  peer.Type("\x1b");
  ASSERT_TRUE(t->ReadKey(e, 2000));
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
  EXPECT_EQ(e.code, KeyEsc);
  EXPECT_GE(ms, 20);
  EXPECT_LT(ms, 400);

  const auto idle = Clock::now();
  EXPECT_FALSE(t->ReadKey(e, 60));
  EXPECT_GE(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - idle).count(), 55);
  EXPECT_FALSE(t->ReadKey(e, 0));

  // Repeats of the key delivered last that come in while the program is
  // busy with it (a key held down) are dropped; keys typed after them stay.
  peer.Type("\x1b[B");
  ASSERT_TRUE(t->ReadKey(e, 2000));
  EXPECT_EQ(e.code, KeyDown);
  peer.Type("\x1b[B\x1b[B\x1b[Bbb");
  for (int i = 0; i < 200 && !t->KeyWaiting(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_TRUE(t->KeyWaiting());
  t->DropHeldRepeats();
  ASSERT_TRUE(t->ReadKey(e, 2000));
  EXPECT_EQ(e.code, 'b');
  t->DropHeldRepeats();  // a character typed twice is not a repeat to drop
  ASSERT_TRUE(t->ReadKey(e, 2000));
  EXPECT_EQ(e.code, 'b');
  EXPECT_FALSE(t->KeyWaiting());
  peer.Type("c");
  ASSERT_TRUE(t->ReadKey(e, 2000));
  EXPECT_EQ(e.code, 'c');
}

// Keys that arrive together (a paste, a burst over a slow link) are all
// delivered, however many, and so is a key after them.
TEST(TerminalPty, BurstsAndLongPastesLoseNoKey) {
  PtyPeer peer("\x1b[?1;2c");
  auto t = OpenOn(peer);
  t->SaveUserScreen();
  KeyEvent e;
  peer.Type("\x1b[B\x1b[B\x1b[B\x1b[B\x1b[B");
  for (int i = 0; i < 5; ++i) {
    ASSERT_TRUE(t->ReadKey(e, 2000)) << i;
    EXPECT_EQ(e.code, KeyDown) << i;
    t->DropHeldRepeats();
  }
  EXPECT_FALSE(t->ReadKey(e, 50));

  // Far more than the key queue holds; the writer blocks while the tty is
  // full, as a terminal does.
  const std::string paste = std::string(20000, 'a') + "\x1bOP";
  std::thread writer([&] {
    size_t done = 0;
    while (done < paste.size()) {
      const ssize_t n = write(peer.master(), paste.data() + done, paste.size() - done);
      if (n > 0) done += static_cast<size_t>(n);
      else if (n < 0 && errno != EINTR && errno != EAGAIN) break;
    }
  });
  int letters = 0;
  bool f1 = false;
  while (!f1 && t->ReadKey(e, 5000)) {
    if (e.code == 'a') ++letters;
    f1 = e.code == KeyF(1);
    t->DropHeldRepeats();
  }
  writer.join();
  EXPECT_EQ(letters, 20000);
  EXPECT_TRUE(f1);
}

TEST(TerminalPty, SignalsBecomeEvents) {
  PtyPeer peer("\x1b[?1;2c");
  auto t = OpenOn(peer);
  t->SaveUserScreen();
  KeyEvent e;
  raise(SIGINT);
  ASSERT_TRUE(t->ReadKey(e, 2000));
  EXPECT_EQ(e.kind, Kind::Break);

  // A size change repaints the whole picture at the new size.
  const Cell cells[3] = {{'X', 0x1E}, {'Y', 0x1E}, {0xC4, 0x1E}};
  t->Show(2, 3, cells, 3);
  t->Flush();
  ASSERT_TRUE(peer.WaitOutput("XY\u2500"));
  const size_t mark = peer.Output().size();
  winsize ws{};
  ws.ws_row = 30;
  ws.ws_col = 100;
  ASSERT_EQ(ioctl(peer.master(), TIOCSWINSZ, &ws), 0);
  raise(SIGWINCH);
  ASSERT_TRUE(t->ReadKey(e, 2000));  // the program hears of the new size
  EXPECT_EQ(e.kind, Kind::Resize);
  ASSERT_TRUE(peer.WaitOutput("XY\u2500", mark));
  EXPECT_NE(peer.Output().find("\x1b[2J", mark), std::string::npos);
  EXPECT_EQ(t->Rows(), 30);
  EXPECT_EQ(t->Cols(), 100);
  EXPECT_FALSE(t->ReadKey(e, 50));

  // A write past a file-size limit must fail, not end the program.
  raise(SIGXFSZ);
  raise(SIGPIPE);
  EXPECT_FALSE(t->ReadKey(e, 50));

  // Every signal that would end the program ends it through the program's
  // own way out, carrying the first such signal.
  raise(SIGUSR1);
  ASSERT_TRUE(t->ReadKey(e, 2000));
  EXPECT_EQ(e.kind, Kind::Terminate);
  EXPECT_EQ(e.code, SIGUSR1);
  raise(SIGTERM);
  ASSERT_TRUE(t->ReadKey(e, 0));  // and it stays that way
  EXPECT_EQ(e.kind, Kind::Terminate);
  EXPECT_EQ(e.code, SIGUSR1);
}

TEST(TerminalPty, EndingSignalsEachBecomeATerminateEvent) {
  for (int sig : {SIGTERM, SIGHUP, SIGQUIT, SIGALRM, SIGUSR2, SIGRTMIN + 3}) {
    PtyPeer peer("\x1b[?1;2c");
    auto t = OpenOn(peer);
    t->SaveUserScreen();
    raise(sig);
    KeyEvent e;
    ASSERT_TRUE(t->ReadKey(e, 2000)) << sig;
    EXPECT_EQ(e.kind, Kind::Terminate) << sig;
    EXPECT_EQ(e.code, sig);
  }
}

// A fault cannot run the program's way out: the handler gives the screen
// and the tty modes back itself, and the process dies by the fault (an
// abort, as a failed check or an uncaught exception ends a program).
TEST(TerminalPty, AFaultGivesTheTerminalBack) {
  PtyPeer peer("\x1b[?1;2c");
  termios before{};
  ASSERT_EQ(tcgetattr(peer.slave(), &before), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    struct rlimit noCore {};
    setrlimit(RLIMIT_CORE, &noCore);
    std::string error;
    auto t = Terminal::OpenFds(peer.slave(), peer.slave(), "xterm-256color", error);
    if (!t) _exit(3);
    t->SaveUserScreen();
    t->SetMouseReporting(true);
    raise(SIGABRT);
    _exit(4);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_EQ(WTERMSIG(status), SIGABRT);
  ASSERT_TRUE(peer.WaitOutput("\x1b[?1049l"));
  EXPECT_NE(peer.Output().find("\x1b[?25h\x1b[?1049l"), std::string::npos);
  EXPECT_NE(peer.Output().find("\x1b[?1006l\x1b[?1000l"), std::string::npos);
  termios after{};
  ASSERT_EQ(tcgetattr(peer.slave(), &after), 0);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
}

TEST(TerminalPty, HangupEndsTheProgram) {
  PtyPeer peer("\x1b[?1;2c");
  auto t = OpenOn(peer);
  t->SaveUserScreen();
  peer.CloseMaster();
  KeyEvent e;
  ASSERT_TRUE(t->ReadKey(e, 2000));
  EXPECT_EQ(e.kind, Kind::Terminate);
  t->Show(0, 0, nullptr, 0);
  t->Flush();  // writing to a terminal that is gone must not hang or crash
}

TEST(TerminalPty, BeepRingsTheBell) {
  PtyPeer peer("\x1b[?1;2c");
  auto t = OpenOn(peer);
  t->SaveUserScreen();
  const size_t mark = peer.Output().size();
  t->Beep();
  EXPECT_TRUE(peer.WaitOutput("\a", mark));
  const int64_t s = t->MonotonicSeconds();
  EXPECT_GE(s, 0);
  EXPECT_LE(t->MonotonicSeconds() - s, 1);
}

}  // namespace
}  // namespace zarn
