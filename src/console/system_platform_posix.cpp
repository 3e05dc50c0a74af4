// The POSIX terminal.
//
// Escape sequences written to the screen:
//   ESC [ H    cursor home (top left)
//   ESC [ 2 J  erase the whole screen
//
// The pause waits on the terminal itself: for as long as it waits, the terminal is put into
// non-canonical, no-echo mode and the game blocks in read() until a space arrives, so it uses no
// processor time. Whatever ends the process during a pause (Ctrl-C, SIGTERM, SIGHUP, SIGQUIT)
// first gives the player's terminal its modes back; Ctrl-Z gives them back before stopping and
// takes them again on resumption.
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <ostream>

#include "console/system_platform.hpp"

namespace console {

namespace {

// Shared with the signal handlers, which is why they are globals.
struct termios g_saved_modes;  // the player's own modes, given back when the pause ends
struct termios g_pause_modes;  // non-canonical, no echo
volatile std::sig_atomic_t g_pausing = 0;

constexpr int FATAL_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

void set_action(int sig, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  sigaction(sig, &action, nullptr);
}

void unblock(int sig) {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

extern "C" void on_fatal_signal(int sig) {
  if (g_pausing != 0) {
    tcsetattr(STDIN_FILENO, TCSANOW, &g_saved_modes);
  }
  // Die of the same signal, so that whoever started the game sees how it ended.
  set_action(sig, SIG_DFL);
  unblock(sig);
  (void)raise(sig);
}

extern "C" void on_continue(int /*sig*/);

extern "C" void on_stop(int sig) {
  const int saved_errno = errno;
  if (g_pausing != 0) {
    tcsetattr(STDIN_FILENO, TCSANOW, &g_saved_modes);
  }
  set_action(sig, SIG_DFL);
  unblock(sig);
  (void)raise(sig);  // stops here until SIGCONT
  set_action(sig, on_stop);
  on_continue(SIGCONT);
  errno = saved_errno;
}

extern "C" void on_continue(int /*sig*/) {
  const int saved_errno = errno;
  if (g_pausing != 0) {
    tcsetattr(STDIN_FILENO, TCSANOW, &g_pause_modes);
  }
  errno = saved_errno;
}

// While it lives, the terminal is in pause modes and the handlers above guard it. A signal
// that the player's shell ignores (nohup, for one) stays ignored.
class PauseModes {
 public:
  PauseModes() {
    if (tcgetattr(STDIN_FILENO, &g_saved_modes) != 0) {
      return;
    }
    g_pause_modes = g_saved_modes;
    g_pause_modes.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    g_pause_modes.c_cc[VMIN] = 1;
    g_pause_modes.c_cc[VTIME] = 0;

    for (std::size_t i = 0; i < std::size(FATAL_SIGNALS); ++i) {
      guard(FATAL_SIGNALS[i], on_fatal_signal, old_fatal_[i]);
    }
    guard(SIGTSTP, on_stop, old_stop_);
    guard(SIGCONT, on_continue, old_continue_);

    g_pausing = 1;
    active_ = tcsetattr(STDIN_FILENO, TCSANOW, &g_pause_modes) == 0;
    if (!active_) {
      g_pausing = 0;
    }
  }

  ~PauseModes() {
    if (active_) {
      tcsetattr(STDIN_FILENO, TCSANOW, &g_saved_modes);
    }
    g_pausing = 0;
    for (std::size_t i = 0; i < std::size(FATAL_SIGNALS); ++i) {
      sigaction(FATAL_SIGNALS[i], &old_fatal_[i], nullptr);
    }
    sigaction(SIGTSTP, &old_stop_, nullptr);
    sigaction(SIGCONT, &old_continue_, nullptr);
  }

  PauseModes(const PauseModes&) = delete;
  PauseModes& operator=(const PauseModes&) = delete;

  bool active() const { return active_; }

 private:
  static void guard(int sig, void (*handler)(int), struct sigaction& old) {
    sigaction(sig, nullptr, &old);
    if (old.sa_handler != SIG_IGN) {
      set_action(sig, handler);
    }
  }

  bool active_ = false;
  struct sigaction old_fatal_[std::size(FATAL_SIGNALS)]{};
  struct sigaction old_stop_ {};
  struct sigaction old_continue_ {};
};

// Reads keys until a space; false when the terminal goes away. Reads one key at a time so that
// whatever the player types after the space stays in the terminal for the next question.
bool read_until_space() {
  for (;;) {
    char key = 0;
    const ssize_t got = read(STDIN_FILENO, &key, 1);
    if (got == 1) {
      if (key == ' ') {
        return true;
      }
      continue;
    }
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      struct pollfd waiting {
        STDIN_FILENO, POLLIN, 0
      };
      if (poll(&waiting, 1, -1) >= 0 || errno == EINTR) {
        continue;
      }
    }
    return false;
  }
}

class TerminalPlatform final : public Platform {
 public:
  explicit TerminalPlatform(std::ostream& out)
      : out_(out), keyboard_(isatty(STDIN_FILENO) == 1), screen_(isatty(STDOUT_FILENO) == 1) {}

  bool wait_for_space() override {
    if (!keyboard_) {
      return true;
    }
    out_.flush();
    const PauseModes modes;
    if (!modes.active()) {
      return true;
    }
    return read_until_space();
  }

  void clear_screen() override {
    if (screen_) {
      out_ << "\x1b[H\x1b[2J" << std::flush;
    }
  }

  Ticks tick_count() override {
    using namespace std::chrono;
    const auto now = duration_cast<milliseconds>(steady_clock::now().time_since_epoch());
    return Ticks{static_cast<std::uint32_t>(now.count())};
  }

 private:
  std::ostream& out_;
  bool keyboard_;
  bool screen_;
};

}  // namespace

std::unique_ptr<Platform> make_system_platform(std::ostream& out) {
  return std::make_unique<TerminalPlatform>(out);
}

}  // namespace console
