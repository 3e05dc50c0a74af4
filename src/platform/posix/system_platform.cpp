// The POSIX terminal.
//
// Escape sequences written to the screen:
//   ESC [ H    cursor home (top left)
//   ESC [ 2 J  erase the whole screen
//
// The pause waits on the terminal itself: for as long as it waits, the terminal is put into
// non-canonical, no-echo mode and the game blocks until a key arrives, so it uses no processor
// time. Every signal that ends the process during a pause first gives the player's terminal its
// modes back; Ctrl-Z gives them back before stopping and takes them again on resumption, then
// shows the pause's prompt again, since the shell wrote over the screen meanwhile. The
// keys typed during a pause, but for the space that ends it, are kept for the questions that
// follow, and since the terminal could not echo them, they are shown when a question reads them.
#include "console/system_platform.hpp"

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

namespace console {

namespace {

// Shared with the signal handlers, which is why they are globals.
struct termios g_saved_modes;  // the player's own modes, given back when the pause ends
struct termios g_pause_modes;  // non-canonical, no echo
volatile std::sig_atomic_t g_pausing = 0;
// The pause's prompt, for the screen when the game goes on after Ctrl-Z; empty where the output
// is no terminal.
char g_prompt[256];
std::size_t g_prompt_size = 0;

// Every signal whose default action ends the process, those that also dump a core included;
// the real-time signals come on top (see for_each_fatal_signal).
constexpr int FATAL_SIGNALS[] = {
    SIGABRT,   SIGALRM, SIGBUS,  SIGFPE,  SIGHUP,  SIGILL,  SIGINT,    SIGPIPE, SIGPROF, SIGQUIT,
    SIGSEGV,   SIGSYS,  SIGTERM, SIGTRAP, SIGUSR1, SIGUSR2, SIGVTALRM, SIGXCPU, SIGXFSZ,
#ifdef SIGPOLL
    SIGPOLL,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGEMT
    SIGEMT,
#endif
#ifdef SIGLOST
    SIGLOST,
#endif
};

template <typename Visit>
void for_each_fatal_signal(Visit visit) {
  for (const int sig : FATAL_SIGNALS) {
    visit(sig);
  }
#if defined(SIGRTMIN) && defined(SIGRTMAX)
  // Not constants: the C library keeps the first few for itself.
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) {
    visit(sig);
  }
#endif
}

// The signals whose handlers look at the modes and the pausing mark; set once, before any of
// them is handled.
sigset_t g_guarded;

// While it lives, no guarded signal is handled, so none can see the modes changed without the
// pausing mark or the other way round.
class SignalsHeld {
 public:
  SignalsHeld() { sigprocmask(SIG_BLOCK, &g_guarded, &previous_); }
  ~SignalsHeld() { sigprocmask(SIG_SETMASK, &previous_, nullptr); }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t previous_{};
};

void set_action(int sig, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  action.sa_mask = g_guarded;  // no handler runs inside another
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
  // Die of the same signal, so that whoever started the game sees how it ended, and a core is
  // written where the signal asks for one (under the handler's frame, the place it came from).
  set_action(sig, SIG_DFL);
  unblock(sig);
  (void)raise(sig);
}

extern "C" void on_continue(int /*sig*/);

// As much of the prompt as the screen takes without waiting.
void show_prompt_again() {
  for (std::size_t shown = 0; shown < g_prompt_size;) {
    const ssize_t written = write(STDOUT_FILENO, g_prompt + shown, g_prompt_size - shown);
    if (written <= 0) {
      return;
    }
    shown += static_cast<std::size_t>(written);
  }
}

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
  if (g_pausing != 0) {
    show_prompt_again();
  }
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
  sigemptyset(&g_guarded);
  for_each_fatal_signal([](int sig) { sigaddset(&g_guarded, sig); });
  sigaddset(&g_guarded, SIGTSTP);
  sigaddset(&g_guarded, SIGCONT);
  for_each_fatal_signal([](int sig) { guard(sig, on_fatal_signal); });
  guard(SIGTSTP, on_stop);
  guard(SIGCONT, on_continue);
}

// While it lives, the terminal is in pause modes, which the handlers above give back when a
// signal stops or ends the game.
class PauseModes {
 public:
  // `prompt` is shown again after Ctrl-Z, where the screen is a terminal.
  PauseModes(std::string_view prompt, bool screen) {
    const SignalsHeld held;
    g_prompt_size = screen ? prompt.copy(g_prompt, sizeof g_prompt) : 0;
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

// ECHOCTL is no POSIX flag, though Linux, macOS and the BSDs all have it; without it, a terminal
// echoes control characters as they are.
bool echoes_with_carets(const termios& modes) {
#ifdef ECHOCTL
  return (modes.c_lflag & ECHOCTL) != 0;
#else
  (void)modes;
  return false;
#endif
}

bool is_key(char c, cc_t key) { return key != _POSIX_VDISABLE && c == static_cast<char>(key); }

int editing_key(cc_t key) {
  return key != _POSIX_VDISABLE ? key : KeptKeysInput::EditingKeys::NONE;
}

// Standard input, read straight from its descriptor. Keys handed over by a pause come first: they
// are edited as the terminal's own line editing would have done, and shown as it would have
// echoed them when a question reads them.
class KeyboardInput final : public KeptKeysInput {
 public:
  explicit KeyboardInput(std::ostream& screen, bool echo)
      : screen_(screen), echo_to_screen_(echo) {}

  // The player's modes, as a pause found them: they say how the keys it keeps are edited and
  // shown.
  void use_modes(const termios& modes) {
    modes_ = modes;
    editing_ = {};
    if ((modes.c_lflag & ICANON) != 0) {
      editing_.erase = editing_key(modes.c_cc[VERASE]);
      editing_.kill = editing_key(modes.c_cc[VKILL]);
      editing_.end_of_file = editing_key(modes.c_cc[VEOF]);
#ifdef IUTF8  // Linux and macOS; not POSIX, and not every BSD
      editing_.utf8 = (modes.c_iflag & IUTF8) != 0;
#endif
    }
  }

  void keep(std::string_view keys) { KeptKeysInput::keep(keys, editing_); }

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
    if (echoes_with_carets(modes_)) {
      screen_ << echoed_with_carets(keys);
    } else {
      screen_ << keys;
    }
    screen_.flush();  // on the screen before the terminal is read again
  }

 private:
  std::ostream& screen_;
  bool echo_to_screen_;
  termios modes_{};
  EditingKeys editing_;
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

  bool wait_for_space(std::string_view prompt) override {
    if (!keyboard_) {
      return true;
    }
    output_.flush();
    const PauseModes modes(prompt, screen_);
    if (!modes.active()) {
      return true;
    }
    input_buffer_.use_modes(modes.player_modes());
    return keep_keys_until_space(modes.player_modes().c_cc[VEOF]);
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
  // Reads keys until a space, keeping the others, the space itself in its place and what came
  // with it. The keyboard is read to the end, however much is typed, so that the space is seen.
  // False when the terminal goes away or the end-of-file key is pressed before the space.
  bool keep_keys_until_space(cc_t end_of_file) {
    for (;;) {
      char buffer[4096];
      const ssize_t got = read_input(buffer, sizeof buffer);
      if (got <= 0) {
        return false;
      }
      const std::string_view typed(buffer, static_cast<std::size_t>(got));
      for (std::size_t i = 0; i < typed.size(); ++i) {
        if (is_key(typed[i], end_of_file)) {
          return false;
        }
        if (typed[i] == ' ') {
          input_buffer_.keep(typed);
          keep_waiting_keys();
          return true;
        }
      }
      input_buffer_.keep(typed);
    }
  }

  // Keeps whatever the terminal already holds, read without waiting.
  void keep_waiting_keys() {
    for (;;) {
      struct pollfd ready {
        STDIN_FILENO, POLLIN, 0
      };
      if (poll(&ready, 1, 0) <= 0 || (ready.revents & POLLIN) == 0) {
        return;
      }
      char buffer[4096];
      const ssize_t got = read(STDIN_FILENO, buffer, sizeof buffer);
      if (got <= 0) {
        return;
      }
      input_buffer_.keep({buffer, static_cast<std::size_t>(got)});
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
