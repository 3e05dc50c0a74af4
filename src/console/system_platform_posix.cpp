// The POSIX terminal.
//
// Escape sequences written to the screen:
//   ESC [ H    cursor home (top left)
//   ESC [ 2 J  erase the whole screen
//
// The pause waits on the terminal itself: for as long as it waits, the terminal is put into
// non-canonical, no-echo mode and the game blocks until a key arrives, so it uses no processor
// time. Every signal that ends the process during a pause first gives the player's terminal its
// modes back; Ctrl-Z gives them back before stopping and takes them again on resumption. The
// keys typed during a pause, but for the space that ends it, are kept for the questions that
// follow, and since the terminal could not echo them, they are shown when a question reads them.
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <istream>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>

#include "console/streams.hpp"
#include "console/system_platform.hpp"

namespace console {

namespace {

// Shared with the signal handlers, which is why they are globals.
struct termios g_saved_modes;  // the player's own modes, given back when the pause ends
struct termios g_pause_modes;  // non-canonical, no echo
volatile std::sig_atomic_t g_pausing = 0;

// Every signal whose default action ends the process.
constexpr int FATAL_SIGNALS[] = {
    SIGALRM, SIGHUP,  SIGINT,    SIGPIPE, SIGQUIT, SIGTERM,
    SIGUSR1, SIGUSR2, SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ,
#ifdef SIGPOLL
    SIGPOLL,
#endif
};

// The signals whose handlers look at the modes and the pausing mark.
sigset_t guarded_signals() {
  sigset_t set;
  sigemptyset(&set);
  for (const int sig : FATAL_SIGNALS) {
    sigaddset(&set, sig);
  }
  sigaddset(&set, SIGTSTP);
  sigaddset(&set, SIGCONT);
  return set;
}

// While it lives, no guarded signal is handled, so none can see the modes changed without the
// pausing mark or the other way round.
class SignalsHeld {
 public:
  SignalsHeld() {
    const sigset_t guarded = guarded_signals();
    sigprocmask(SIG_BLOCK, &guarded, &previous_);
  }
  ~SignalsHeld() { sigprocmask(SIG_SETMASK, &previous_, nullptr); }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t previous_{};
};

void set_action(int sig, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  action.sa_mask = guarded_signals();  // no handler runs inside another
  action.sa_flags = SA_RESTART;
  sigaction(sig, &action, nullptr);
}

void unblock(int sig) {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

void guard(int sig, void (*handler)(int)) {
  struct sigaction old {};
  sigaction(sig, nullptr, &old);
  if (old.sa_handler != SIG_IGN) {
    set_action(sig, handler);
  }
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

// Puts the handlers above in place for as long as the game runs. Outside a pause they do what
// the signal would have done anyway, so they are installed once instead of at every pause. A
// signal that the player's shell ignores (nohup, for one) stays ignored.
void guard_signals() {
  for (const int sig : FATAL_SIGNALS) {
    guard(sig, on_fatal_signal);
  }
  guard(SIGTSTP, on_stop);
  guard(SIGCONT, on_continue);
}

// While it lives, the terminal is in pause modes, which the handlers above give back when a
// signal stops or ends the game.
class PauseModes {
 public:
  PauseModes() {
    const SignalsHeld held;
    if (tcgetattr(STDIN_FILENO, &g_saved_modes) != 0) {
      return;
    }
    g_pause_modes = g_saved_modes;
    g_pause_modes.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    g_pause_modes.c_cc[VMIN] = 1;
    g_pause_modes.c_cc[VTIME] = 0;
    active_ = tcsetattr(STDIN_FILENO, TCSANOW, &g_pause_modes) == 0;
    g_pausing = active_ ? 1 : 0;
  }

  ~PauseModes() {
    const SignalsHeld held;
    if (active_) {
      tcsetattr(STDIN_FILENO, TCSANOW, &g_saved_modes);
    }
    g_pausing = 0;
  }

  PauseModes(const PauseModes&) = delete;
  PauseModes& operator=(const PauseModes&) = delete;

  bool active() const { return active_; }

  // The player's own modes, as they were when the pause began.
  const termios& player_modes() const { return g_saved_modes; }

 private:
  bool active_ = false;
};

// Waits until `fd` is ready for `events`; false when it can't be waited on.
bool wait_ready(int fd, short events) {
  struct pollfd waiting {
    fd, events, 0
  };
  return poll(&waiting, 1, -1) >= 0 || errno == EINTR;
}

// Reads what standard input has, waiting for it even when another program left the terminal
// or pipe non-blocking. 0 at the end of input, -1 when it can't be read.
ssize_t read_input(char* into, std::size_t size) {
  for (;;) {
    const ssize_t got = read(STDIN_FILENO, into, size);
    if (got >= 0) {
      return got;
    }
    if (errno == EINTR) {
      continue;
    }
    if ((errno == EAGAIN || errno == EWOULDBLOCK) && wait_ready(STDIN_FILENO, POLLIN)) {
      continue;
    }
    return -1;
  }
}

// Whatever the terminal already holds, read without waiting.
void take_waiting_keys(std::string& keys) {
  for (;;) {
    struct pollfd ready {
      STDIN_FILENO, POLLIN, 0
    };
    char buffer[256];
    if (poll(&ready, 1, 0) <= 0 || (ready.revents & POLLIN) == 0) {
      return;
    }
    const ssize_t got = read(STDIN_FILENO, buffer, sizeof buffer);
    if (got <= 0) {
      return;
    }
    keys.append(buffer, static_cast<std::size_t>(got));
  }
}

bool is_key(char c, cc_t key) { return key != _POSIX_VDISABLE && c == static_cast<char>(key); }

// Standard input, read straight from its descriptor. Keys handed over by a pause come first: they
// are edited as the terminal's own line editing would have done, and shown as it would have
// echoed them when a question reads them.
class KeyboardInput final : public KeptKeysInput {
 public:
  explicit KeyboardInput(std::ostream& screen, bool echo)
      : screen_(screen), echo_to_screen_(echo) {}

  void keep(std::string_view keys, const termios& modes) {
    modes_ = modes;
    const bool editing = (modes.c_lflag & ICANON) != 0;
    for (const char c : keys) {
      if (ends_after_kept()) {
        break;
      }
      if (editing && is_key(c, modes.c_cc[VERASE])) {
        erase_kept_character((modes.c_iflag & IUTF8) != 0);
      } else if (editing && is_key(c, modes.c_cc[VKILL])) {
        erase_kept_line();
      } else if (editing && is_key(c, modes.c_cc[VEOF])) {
        end_after_kept();
      } else {
        add_kept(c);
      }
    }
  }

 protected:
  std::size_t read_more(char* into, std::size_t size) override {
    const ssize_t got = read_input(into, size);
    return got > 0 ? static_cast<std::size_t>(got) : 0;
  }

  // As the terminal echoes: control characters as ^X where it is set to show them so.
  void show(std::string_view keys) override {
    if (!echo_to_screen_ || (modes_.c_lflag & ECHO) == 0) {
      return;
    }
    std::string shown;
    for (const char c : keys) {
      const auto code = static_cast<unsigned char>(c);
      const bool control = code < 0x20 || code == 0x7f;
      if (control && c != '\n' && c != '\t' && (modes_.c_lflag & ECHOCTL) != 0) {
        shown += '^';
        shown += static_cast<char>(code ^ 0x40);
      } else {
        shown += c;
      }
    }
    screen_ << shown << std::flush;  // on the screen before the terminal is read again
  }

 private:
  std::ostream& screen_;
  bool echo_to_screen_;
  termios modes_{};
};

// Standard output. A failed write can't be mended and must not pass for success, so it ends the
// game; a closed pipe ends it by SIGPIPE before that, as it does any program. A terminal that has
// gone away is no failure of the game's: what is written to it is dropped, and the game ends at
// its next read, as the input has ended too.
class ScreenOutput final : public ChunkedOutput {
 public:
  explicit ScreenOutput(bool terminal) : terminal_(terminal) {}

 protected:
  void write_all(std::string_view bytes) override {
    while (!bytes.empty()) {
      const ssize_t written = write(STDOUT_FILENO, bytes.data(), bytes.size());
      const bool again =
          written < 0 && (errno == EINTR || ((errno == EAGAIN || errno == EWOULDBLOCK) &&
                                             wait_ready(STDOUT_FILENO, POLLOUT)));
      if (written > 0) {
        bytes.remove_prefix(static_cast<std::size_t>(written));
      } else if (again) {
        continue;
      } else if (written < 0 && errno == EIO && terminal_) {
        return;  // hung up
      } else {
        fail(written < 0 ? errno : EIO);
      }
    }
  }

 private:
  [[noreturn]] static void fail(int error) {
    // Nothing is left to do if standard error fails too.
    (void)std::fprintf(stderr, "stockgame: the game's output could not be written: %s\n",
                       std::strerror(error));
    std::exit(1);
  }

  bool terminal_;
};

class TerminalPlatform final : public SystemPlatform {
 public:
  TerminalPlatform()
      : keyboard_(isatty(STDIN_FILENO) == 1),
        screen_(isatty(STDOUT_FILENO) == 1),
        output_buffer_(screen_),
        output_(&output_buffer_),
        input_buffer_(output_, screen_),
        input_(&input_buffer_) {
    // Output goes out in whole chunks, and all of it before the game reads what the player
    // types: a prompt is on the screen before the game waits for the answer.
    input_.tie(&output_);
    if (keyboard_) {
      guard_signals();
    }
  }

  ~TerminalPlatform() override { output_.flush(); }

  TerminalPlatform(const TerminalPlatform&) = delete;
  TerminalPlatform& operator=(const TerminalPlatform&) = delete;

  std::istream& in() override { return input_; }
  std::ostream& out() override { return output_; }

  bool wait_for_space() override {
    if (!keyboard_) {
      return true;
    }
    output_.flush();
    std::string keys;
    termios player_modes{};
    bool goes_on = true;
    {
      const PauseModes modes;
      if (!modes.active()) {
        return true;
      }
      player_modes = modes.player_modes();
      goes_on = read_until_space(player_modes.c_cc[VEOF], keys);
    }
    input_buffer_.keep(keys, player_modes);
    return goes_on;
  }

  // Goes out with what follows it, in order, so nothing written before it can arrive after it.
  void clear_screen() override {
    if (screen_) {
      output_ << "\x1b[H\x1b[2J";
    }
  }

  Ticks tick_count() override {
    using namespace std::chrono;
    const auto now = duration_cast<milliseconds>(steady_clock::now().time_since_epoch());
    return Ticks{static_cast<std::uint32_t>(now.count())};
  }

 private:
  // Reads keys until a space, keeping every other key, and what came with the space after it.
  // False when the terminal goes away or the end-of-file key is pressed.
  static bool read_until_space(cc_t end_of_file, std::string& keys) {
    for (;;) {
      char buffer[256];
      const ssize_t got = read_input(buffer, sizeof buffer);
      if (got <= 0) {
        return false;
      }
      const std::string_view read(buffer, static_cast<std::size_t>(got));
      for (std::size_t i = 0; i < read.size(); ++i) {
        if (read[i] == ' ') {
          keys += read.substr(i + 1);
          take_waiting_keys(keys);
          return true;
        }
        if (is_key(read[i], end_of_file)) {
          return false;
        }
        keys += read[i];
      }
    }
  }

  bool keyboard_;
  bool screen_;
  ScreenOutput output_buffer_;
  std::ostream output_;
  KeyboardInput input_buffer_;
  std::istream input_;
};

}  // namespace

std::unique_ptr<SystemPlatform> make_system_platform() {
  return std::make_unique<TerminalPlatform>();
}

}  // namespace console
