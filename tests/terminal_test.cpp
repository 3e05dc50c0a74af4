// The real game in a pseudo-terminal. Between the test and the game stands a keeper process
// that, like a shell, leads the terminal's session and runs the game in a foreground process
// group of its own; unlike a shell it never touches the terminal's modes, so what the test reads
// of them is what the game left behind.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "temp_dir.hpp"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr auto DEADLINE = 10s;

// How the game is started.
struct Start {
  std::vector<int> ignored;            // signals it inherits ignored, as under nohup
  bool nonblocking = false;            // the terminal left non-blocking by another program
  bool utf8 = false;                   // the terminal's line editing knows UTF-8 (IUTF8)
  bool no_end_of_file_key = false;     // as after `stty eof undef`
  bool no_carets = false;              // control keys echoed as they are (`stty -echoctl`)
  std::filesystem::path output;        // the game's standard output goes to this file, if named
  std::optional<std::string> piped;    // the game's standard input is a pipe that holds this
  std::optional<rlim_t> largest_file;  // a limit on the size of the files it writes
};

class TerminalGame {
 public:
  explicit TerminalGame(const std::filesystem::path& folder, const Start& start = {}) {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
      throw std::runtime_error("no pseudo-terminal");
    }
    const std::string name = ptsname(master_);
    slave_ = open(name.c_str(), O_RDWR | O_NOCTTY);
    termios modes{};
    tcgetattr(slave_, &modes);
    if (start.utf8) {
      modes.c_iflag |= IUTF8;
    }
    if (start.no_end_of_file_key) {
      modes.c_cc[VEOF] = _POSIX_VDISABLE;
    }
#ifdef ECHOCTL
    if (start.no_carets) {
      modes.c_lflag &= ~static_cast<tcflag_t>(ECHOCTL);
    }
#endif
    tcsetattr(slave_, TCSANOW, &modes);
    keeper_ = fork();
    if (keeper_ < 0) {
      throw std::runtime_error("fork failed");
    }
    if (keeper_ == 0) {
      keep(folder, name, start);
    }
  }

  ~TerminalGame() {
    if (keeper_ > 0) {
      if (game_group_ > 0) {
        kill(-game_group_, SIGKILL);
      }
      kill(keeper_, SIGKILL);
      waitpid(keeper_, nullptr, 0);
    }
    hang_up();
  }

  TerminalGame(const TerminalGame&) = delete;
  TerminalGame& operator=(const TerminalGame&) = delete;

  // Reads the game's output until `text` appears after what earlier calls matched.
  bool wait_for(std::string_view text) {
    const auto until = Clock::now() + DEADLINE;
    for (;;) {
      const auto at = seen_.find(text, matched_);
      if (at != std::string::npos) {
        matched_ = at + text.size();
        return true;
      }
      if (!read_some(until)) {
        ADD_FAILURE() << "never saw: " << testing::PrintToString(std::string(text))
                      << "\nsaw: " << testing::PrintToString(seen_.substr(matched_));
        return false;
      }
    }
  }

  // The next `size` bytes the game writes, or fewer if they don't come in time.
  std::string next_output(std::size_t size) {
    const auto until = Clock::now() + DEADLINE;
    while (seen_.size() - matched_ < size && read_some(until)) {
    }
    const std::string next = seen_.substr(matched_, size);
    matched_ += next.size();
    return next;
  }

  // Everything the game writes within `span`.
  std::string output_within(std::chrono::milliseconds span) {
    const std::size_t from = seen_.size();
    const auto until = Clock::now() + span;
    while (read_some(until)) {
    }
    matched_ = seen_.size();
    return seen_.substr(from);
  }

  void type(std::string_view keys) {
    while (!keys.empty()) {
      const ssize_t written = write(master_, keys.data(), keys.size());
      ASSERT_GT(written, 0);
      keys.remove_prefix(static_cast<std::size_t>(written));
    }
  }

  termios modes() const {
    termios modes{};
    tcgetattr(slave_, &modes);
    return modes;
  }

  // The foreground process group of the terminal, which is the game's own.
  pid_t game_group() {
    if (game_group_ <= 0 && master_ >= 0) {
      const pid_t group = tcgetpgrp(master_);
      game_group_ = group != keeper_ ? group : -1;
    }
    return game_group_;
  }

  // The game's exit status, or 128 + the signal it died of; -1 if it is still running.
  int wait_exit() {
    const auto until = Clock::now() + DEADLINE;
    while (Clock::now() < until) {
      int status = 0;
      if (waitpid(keeper_, &status, WNOHANG) == keeper_) {
        keeper_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      std::this_thread::sleep_for(10ms);
    }
    return -1;
  }

  void hang_up() {
    for (int* fd : {&master_, &slave_}) {
      if (*fd >= 0) {
        close(*fd);
        *fd = -1;
      }
    }
  }

 private:
  [[noreturn]] void keep(const std::filesystem::path& folder, const std::string& name,
                         const Start& start) {
    close(master_);
    close(slave_);
    setsid();
    const int tty = open(name.c_str(), O_RDWR);  // the session's controlling terminal
    if (tty < 0 || ioctl(tty, TIOCSCTTY, 0) < 0) {
      _exit(125);
    }
    for (const int sig : start.ignored) {
      signal(sig, SIG_IGN);
    }
    if (start.nonblocking) {
      fcntl(tty, F_SETFL, fcntl(tty, F_GETFL) | O_NONBLOCK);
    }
    int pipe_ends[2] = {-1, -1};
    if (start.piped && pipe(pipe_ends) != 0) {
      _exit(125);
    }
    const pid_t game = fork();
    if (game == 0) {
      setpgid(0, 0);
      signal(SIGTTOU, SIG_IGN);
      tcsetpgrp(tty, getpid());
      signal(SIGTTOU, SIG_DFL);
      dup2(tty, STDIN_FILENO);
      dup2(tty, STDOUT_FILENO);
      dup2(tty, STDERR_FILENO);
      close(tty);
      if (!start.output.empty()) {
        const int file = open(start.output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(file, STDOUT_FILENO);
        close(file);
      }
      if (start.piped) {
        dup2(pipe_ends[0], STDIN_FILENO);
        close(pipe_ends[0]);
        close(pipe_ends[1]);
      }
      if (start.largest_file) {
        const rlimit limit{*start.largest_file, *start.largest_file};
        setrlimit(RLIMIT_FSIZE, &limit);
      }
      if (chdir(folder.c_str()) == 0) {
        execl(STOCKGAME_BINARY, STOCKGAME_BINARY, static_cast<char*>(nullptr));
      }
      _exit(127);
    }
    setpgid(game, game);
    if (start.piped) {
      close(pipe_ends[0]);
      // Short enough for the pipe to hold it all at once.
      if (write(pipe_ends[1], start.piped->data(), start.piped->size()) < 0) {
        _exit(125);
      }
      close(pipe_ends[1]);
    }
    int status = 0;
    while (waitpid(game, &status, 0) < 0 && errno == EINTR) {
    }
    _exit(WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status));
  }

  bool read_some(Clock::time_point until) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
    if (left <= 0ms) {
      return false;
    }
    pollfd ready{master_, POLLIN, 0};
    if (poll(&ready, 1, static_cast<int>(left.count())) <= 0) {
      return false;
    }
    char buffer[1024];
    const ssize_t n = read(master_, buffer, sizeof buffer);
    if (n <= 0) {
      return false;
    }
    seen_.append(buffer, static_cast<std::size_t>(n));
    return true;
  }

  int master_ = -1;
  int slave_ = -1;  // kept open so the modes can be read even after the game is gone
  pid_t keeper_ = -1;
  pid_t game_group_ = -1;
  std::string seen_;
  std::size_t matched_ = 0;
};

bool canonical_with_echo(const termios& modes) {
  return (modes.c_lflag & ICANON) != 0 && (modes.c_lflag & ECHO) != 0;
}

bool pausing(const termios& modes) { return (modes.c_lflag & (ICANON | ECHO)) == 0; }

// Whether the process `pid` is stopped, as /proc tells.
bool stopped(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  const auto end_of_name = line.rfind(')');
  return end_of_name != std::string::npos && line.size() > end_of_name + 2 &&
         line[end_of_name + 2] == 'T';
}

// The game changes modes a moment after it writes, so look until they are as expected.
bool eventually(const std::function<bool()>& holds) {
  const auto until = Clock::now() + DEADLINE;
  while (!holds()) {
    if (Clock::now() > until) {
      return false;
    }
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

class Terminal : public testing::Test {
 protected:
  void SetUp() override { dir_.write("scores.txt", "2500 Trader 40\n"); }

  // Starts the game and waits until its welcome pause is waiting for the space key.
  void start_at_welcome_pause(TerminalGame& game) {
    ASSERT_TRUE(game.wait_for("Press <space> to continue. \r\n>>"));
    ASSERT_TRUE(eventually([&] { return pausing(game.modes()); }));
    ASSERT_GT(game.game_group(), 0);
  }

  // From the welcome pause, plays the first day to its pause.
  void go_to_first_days_pause(TerminalGame& game) {
    game.type(" ");
    ASSERT_TRUE(game.wait_for("&Pass?\r\n>>"));
    game.type("p\n");
    ASSERT_TRUE(game.wait_for("Press space bar to continue.\r\n"));
    ASSERT_TRUE(eventually([&] { return pausing(game.modes()); }));
  }

  TempDir dir_;
};

TEST_F(Terminal, OnlySpaceEndsThePauseWhichClearsTheScreen) {
  TerminalGame game(dir_.path());
  start_at_welcome_pause(game);

  game.type("xq\n");
  EXPECT_EQ(game.output_within(300ms), "");  // no echo, and still waiting
  EXPECT_TRUE(pausing(game.modes()));

  game.type(" ");
  EXPECT_TRUE(game.wait_for("\x1b[H\x1b[2JToday is January first, 2005\r\n"));
  // The keys typed at the pause come to the menu, shown as it reads them: no commands, both; and
  // then the space, which is whitespace to the menu.
  EXPECT_TRUE(game.wait_for("&Pass?\r\n>>xq\r\nInvalid entry. Please try again\r\n"));
  EXPECT_TRUE(game.wait_for("Invalid entry. Please try again\r\n"));
  EXPECT_TRUE(game.wait_for("&Pass?\r\n>> "));
  EXPECT_TRUE(canonical_with_echo(game.modes()));

  game.type("p\n");
  EXPECT_TRUE(game.wait_for("p\r\nPress space bar to continue.\r\n"));
  EXPECT_TRUE(eventually([&] { return pausing(game.modes()); }));
  game.type(" ");
  EXPECT_TRUE(game.wait_for("\x1b[H\x1b[2JToday is January 2nd, 2005\r\n"));
  EXPECT_TRUE(game.wait_for(">>"));
  EXPECT_TRUE(canonical_with_echo(game.modes()));

  game.type("\x04");  // Ctrl-D: the end of input
  EXPECT_EQ(game.wait_exit(), 0);
}

TEST_F(Terminal, DyingOfASignalDuringAPauseGivesTheModesBack) {
  const struct {
    const char* how;
    int signal;
    const char* keys;  // typed to raise it; empty: sent with kill()
  } rows[] = {
      {"Ctrl-C", SIGINT, "\x03"},
      {"Ctrl-\\", SIGQUIT, "\x1c"},
      {"SIGTERM", SIGTERM, ""},
      {"SIGHUP", SIGHUP, ""},
      {"SIGALRM", SIGALRM, ""},
      {"SIGPIPE", SIGPIPE, ""},
      {"SIGUSR1", SIGUSR1, ""},
      {"SIGUSR2", SIGUSR2, ""},
      {"SIGVTALRM", SIGVTALRM, ""},
      {"SIGPROF", SIGPROF, ""},
      {"SIGXCPU", SIGXCPU, ""},
      {"SIGXFSZ", SIGXFSZ, ""},
      {"SIGPOLL", SIGPOLL, ""},
      {"SIGPWR", SIGPWR, ""},
      {"SIGSTKFLT", SIGSTKFLT, ""},
      // Those that dump a core too.
      {"SIGABRT", SIGABRT, ""},
      {"SIGSEGV", SIGSEGV, ""},
      {"SIGBUS", SIGBUS, ""},
      {"SIGFPE", SIGFPE, ""},
      {"SIGILL", SIGILL, ""},
      {"SIGSYS", SIGSYS, ""},
      {"SIGTRAP", SIGTRAP, ""},
      // The real-time signals.
      {"SIGRTMIN", SIGRTMIN, ""},
      {"SIGRTMAX", SIGRTMAX, ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.how);
    TerminalGame game(dir_.path());
    start_at_welcome_pause(game);
    if (*row.keys != '\0') {
      game.type(row.keys);
    } else {
      kill(-game.game_group(), row.signal);
    }
    EXPECT_EQ(game.wait_exit(), 128 + row.signal);
    EXPECT_TRUE(canonical_with_echo(game.modes()));
  }
}

// Every time: a pause may be stopped and resumed again and again.
TEST_F(Terminal, CtrlZGivesTheModesBackUntilTheGameGoesOn) {
  TerminalGame game(dir_.path());
  start_at_welcome_pause(game);

  for (int time = 1; time <= 2; ++time) {
    SCOPED_TRACE(time);
    game.type("\x1a");
    EXPECT_TRUE(eventually([&] { return canonical_with_echo(game.modes()); }));
    // The modes come back an instant before the game stops; a SIGCONT sent in that instant would
    // come before the stop, and leave the game stopped for good, as no shell would.
    EXPECT_TRUE(eventually([&] { return stopped(game.game_group()); }));

    kill(-game.game_group(), SIGCONT);
    EXPECT_TRUE(eventually([&] { return pausing(game.modes()); }));
  }
  game.type(" ");
  EXPECT_TRUE(game.wait_for("Today is January first, 2005\r\n"));
}

// After Ctrl-Z and fg the shell has written over the screen: the pause shows its prompt again,
// and nothing else. A SIGCONT that follows no stop shows nothing.
TEST_F(Terminal, ThePauseShowsItsPromptAgainAfterCtrlZAndFg) {
  for (const bool end_of_day : {false, true}) {
    SCOPED_TRACE(end_of_day ? "the end of a day" : "the welcome");
    TerminalGame game(dir_.path());
    start_at_welcome_pause(game);
    std::string prompt = "Press <space> to continue. \r\n>>";
    if (end_of_day) {
      go_to_first_days_pause(game);
      prompt = "Press space bar to continue.\r\n";
    }
    kill(-game.game_group(), SIGCONT);
    EXPECT_EQ(game.output_within(200ms), "");

    game.type("\x1a");
    ASSERT_TRUE(eventually([&] { return stopped(game.game_group()); }));
    EXPECT_EQ(game.output_within(200ms), "");  // written after fg, not as the game stops
    kill(-game.game_group(), SIGCONT);
    EXPECT_EQ(game.next_output(prompt.size()), prompt);
    EXPECT_EQ(game.output_within(200ms), "");
    EXPECT_TRUE(pausing(game.modes()));

    game.type(" ");
    EXPECT_TRUE(game.wait_for(end_of_day ? "Today is January 2nd, 2005\r\n"
                                         : "Today is January first, 2005\r\n"));
  }
}

// Where the output is a file, the shell wrote nothing over it: after Ctrl-Z and fg the prompt is
// not written again, and the file holds it once.
TEST_F(Terminal, CtrlZAndFgAtAPauseWriteNothingMoreIntoAFile) {
  Start start;
  start.output = dir_.path() / "output.txt";
  TerminalGame game(dir_.path(), start);
  const std::string prompt = "Press <space> to continue. \n>>";
  ASSERT_TRUE(eventually([&] { return pausing(game.modes()); }));
  ASSERT_GT(game.game_group(), 0);

  game.type("\x1a");
  ASSERT_TRUE(eventually([&] { return stopped(game.game_group()); }));
  kill(-game.game_group(), SIGCONT);
  ASSERT_TRUE(eventually([&] { return pausing(game.modes()); }));
  game.type(" ");
  ASSERT_TRUE(eventually([&] { return dir_.read("output.txt").ends_with("&Pass?\n>>"); }));

  const std::string written = dir_.read("output.txt");
  const std::size_t first = written.find(prompt);
  ASSERT_NE(first, std::string::npos);
  EXPECT_EQ(written.find(prompt, first + 1), std::string::npos);
  EXPECT_EQ(written.substr(first + prompt.size(), 28), "Today is January first, 2005");
  game.type("\x04");
  EXPECT_EQ(game.wait_exit(), 0);
}

TEST_F(Terminal, ASignalIgnoredByWhoeverStartedTheGameStaysIgnoredAtAPause) {
  Start start;
  start.ignored = {SIGINT};
  TerminalGame game(dir_.path(), start);
  start_at_welcome_pause(game);
  game.type("\x03");  // Ctrl-C
  EXPECT_EQ(game.output_within(300ms), "");
  EXPECT_TRUE(pausing(game.modes()));
  game.type(" ");
  EXPECT_TRUE(game.wait_for("Today is January first, 2005\r\n"));
}

TEST_F(Terminal, CtrlZAtTheMenuStopsTheGameUntilItGoesOn) {
  TerminalGame game(dir_.path());
  start_at_welcome_pause(game);
  game.type(" ");
  // The menu's marker and the echo of the space kept from the pause: Ctrl-Z typed before that
  // echo would leave the space to come after the game goes on.
  ASSERT_TRUE(game.wait_for("&Pass?\r\n>> "));

  game.type("\x1a");
  EXPECT_TRUE(eventually([&] { return stopped(game.game_group()); }));
  EXPECT_TRUE(canonical_with_echo(game.modes()));

  EXPECT_TRUE(game.wait_for("^Z"));  // the terminal's own echo of the key
  kill(-game.game_group(), SIGCONT);
  EXPECT_EQ(game.output_within(300ms), "");  // no pause's prompt: this is a question
  game.type("p\n");
  EXPECT_TRUE(game.wait_for("Press space bar to continue.\r\n"));
}

// At the welcome pause and at the end of a day.
TEST_F(Terminal, TheEndOfFileKeyAtAPauseEndsTheGame) {
  for (const bool end_of_day : {false, true}) {
    SCOPED_TRACE(end_of_day ? "the end of a day" : "the welcome");
    TerminalGame game(dir_.path());
    start_at_welcome_pause(game);
    if (end_of_day) {
      go_to_first_days_pause(game);
    }
    game.type("\x04");  // Ctrl-D
    EXPECT_EQ(game.wait_exit(), 0);
    EXPECT_EQ(game.output_within(100ms), "\r\n");
    EXPECT_TRUE(canonical_with_echo(game.modes()));
  }
}

// The keys kept at a pause are shown on the terminal only: with the output going to a file, they
// are read but never written into it.
TEST_F(Terminal, KeptKeysAreNotEchoedIntoAFile) {
  const auto output = dir_.path() / "output.txt";
  Start start;
  start.output = output;
  TerminalGame game(dir_.path(), start);
  ASSERT_TRUE(eventually([&] { return pausing(game.modes()); }));
  game.type("xq\n ");
  const auto written = [&] {
    std::ifstream file(output, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  };
  const std::string both =
      "Invalid entry. Please try again\nWould you like to &Buy, &Sell, "
      "&Loan, &High Score save,or &Pass?\n>>Invalid entry. Please try again\n";
  EXPECT_TRUE(eventually([&] { return written().find(both) != std::string::npos; }));
  EXPECT_EQ(written().find("xq"), std::string::npos);
  EXPECT_EQ(game.output_within(300ms), "");  // nor on the terminal, which is not the screen
  game.type("\x04");
  EXPECT_EQ(game.wait_exit(), 0);
}

// The screen is cleared where the output is a terminal, whatever the input is: with the input
// from a pipe, at every pause; with the output to a file, never.
TEST_F(Terminal, TheScreenIsClearedWhereTheOutputIsATerminal) {
  {
    SCOPED_TRACE("input from a pipe");
    Start start;
    start.piped = "p\np\n";
    TerminalGame game(dir_.path(), start);
    EXPECT_TRUE(
        game.wait_for("Press <space> to continue. \r\n>>\x1b[H\x1b[2JToday is January first"));
    EXPECT_TRUE(game.wait_for("Press space bar to continue.\r\n\x1b[H\x1b[2JToday is January 2nd"));
    EXPECT_TRUE(game.wait_for("Press space bar to continue.\r\n\x1b[H\x1b[2JToday is January 3rd"));
    EXPECT_EQ(game.wait_exit(), 0);
  }
  {
    SCOPED_TRACE("output to a file");
    Start start;
    start.output = dir_.path() / "output.txt";
    TerminalGame game(dir_.path(), start);
    ASSERT_TRUE(eventually([&] { return pausing(game.modes()); }));
    game.type(" p\n");
    ASSERT_TRUE(eventually([&] {
      return dir_.read("output.txt").ends_with("Press space bar to continue.\n") &&
             pausing(game.modes());
    }));
    game.type(" \x04");
    EXPECT_EQ(game.wait_exit(), 0);
    const std::string written = dir_.read("output.txt");
    EXPECT_NE(written.find("Today is January 2nd, 2005\n"), std::string::npos);
    EXPECT_EQ(written.find('\x1b'), std::string::npos);
  }
}

// With the end-of-file key undefined (`stty eof undef`), a NUL typed at a pause is a key like any
// other: kept, and shown as ^@ when the menu reads it.
TEST_F(Terminal, WithNoEndOfFileKeyANulAtAPauseIsAnOrdinaryKey) {
  Start start;
  start.no_end_of_file_key = true;
  TerminalGame game(dir_.path(), start);
  start_at_welcome_pause(game);
  game.type(std::string_view("\0\n ", 3));
  EXPECT_TRUE(game.wait_for("\x1b[H\x1b[2JToday is January first, 2005\r\n"));
  EXPECT_TRUE(game.wait_for("&Pass?\r\n>>^@\r\nInvalid entry. Please try again\r\n"));
  EXPECT_TRUE(game.wait_for("&Pass?\r\n>>"));
}

// After a save that stored, was refused or failed, the signals that end the game end it again:
// SIGTERM at the next menu, and Ctrl-C at a later pause, which gives the terminal back.
TEST_F(Terminal, AfterASaveTheSignalsThatEndTheGameWorkAgain) {
  // Money enough for any save: a short sale of Microsoft, then the loan paid off.
  const std::string rich = "b\n1\n-100\nl\np\n99999\n";
  const struct {
    const char* how;
    const char* record;
    std::string keys;
    const char* answer;
    bool full_disk = false;
  } rows[] = {
      {"stored", "2500 Trader 40\n", rich + "h\nAnn\n", "Congratulations! You will"},
      {"refused", "2147483647 Trader 40\n", "h\n", "isn't the high score"},
      {"failed", "2500 Trader 40\n", rich + "h\nAnn\n", "could not be saved", true},
  };
  for (const auto& row : rows) {
    for (const bool at_pause : {false, true}) {
      SCOPED_TRACE(std::string(row.how) + (at_pause ? ", Ctrl-C at a pause" : ", SIGTERM"));
      dir_.write("scores.txt", row.record);
      Start start;
      if (row.full_disk) {
        start.largest_file = 0;
      }
      TerminalGame game(dir_.path(), start);
      start_at_welcome_pause(game);
      game.type(" ");
      ASSERT_TRUE(game.wait_for("&Pass?\r\n>>"));
      game.type(row.keys);
      ASSERT_TRUE(game.wait_for(row.answer));
      ASSERT_TRUE(game.wait_for("&Pass?\r\n>>"));
      if (at_pause) {
        game.type("p\n");
        ASSERT_TRUE(eventually([&] { return pausing(game.modes()); }));
        game.type("\x03");
        EXPECT_EQ(game.wait_exit(), 128 + SIGINT);
        EXPECT_TRUE(canonical_with_echo(game.modes()));
      } else {
        kill(-game.game_group(), SIGTERM);
        EXPECT_EQ(game.wait_exit(), 128 + SIGTERM);
      }
    }
  }
}

TEST_F(Terminal, ANonBlockingTerminalIsWaitedOnAtThePausesAndTheQuestions) {
  Start start;
  start.nonblocking = true;
  TerminalGame game(dir_.path(), start);
  start_at_welcome_pause(game);
  game.type(" ");
  ASSERT_TRUE(game.wait_for("&Pass?\r\n>>"));
  std::this_thread::sleep_for(100ms);  // the question waits, and the input has not ended
  game.type("p\n");
  EXPECT_TRUE(game.wait_for("Press space bar to continue.\r\n"));
  EXPECT_TRUE(eventually([&] { return pausing(game.modes()); }));
  game.type(" ");
  EXPECT_TRUE(game.wait_for("Today is January 2nd, 2005\r\n"));
}

// The keys typed at a pause wait for the next questions, with whatever came after the space, and
// are shown when a question reads them, the erase key having taken back the key before it.
TEST_F(Terminal, KeysTypedAtAPauseAreKeptAndShownWhenRead) {
  TerminalGame game(dir_.path());
  start_at_welcome_pause(game);

  game.type("s\x7fl t 100\n");
  EXPECT_TRUE(game.wait_for("\x1b[H\x1b[2JToday is January first, 2005\r\n"));
  EXPECT_TRUE(game.wait_for("&Pass?\r\n>>l t 100\r\nYou owe $1010."));
  EXPECT_TRUE(game.wait_for("That brings your total owed to 1110\r\n"));
  EXPECT_TRUE(game.wait_for("&Pass?\r\n>>"));

  // A key with no line end yet is shown, and the player ends its line on the terminal.
  game.type("p\n");
  EXPECT_TRUE(eventually([&] { return pausing(game.modes()); }));
  game.type("x x");
  EXPECT_TRUE(game.wait_for("&Pass?\r\n>>x x"));
  EXPECT_EQ(game.output_within(300ms), "");
  game.type("\n");
  EXPECT_TRUE(game.wait_for("\r\nInvalid entry. Please try again\r\n"));
  EXPECT_TRUE(game.wait_for("Invalid entry. Please try again\r\n"));
}

// The space that ends a pause stays between the words typed before and after it.
TEST_F(Terminal, TheSpaceThatEndsAPauseSeparatesWords) {
  TerminalGame game(dir_.path());
  start_at_welcome_pause(game);
  // A loan first, so that two shares are within reach whatever the prices; the only space is
  // the one that ends the pause.
  game.type("l\nt\n3900\nb\n1 2\n");
  EXPECT_TRUE(game.wait_for("That brings your total owed to 4910\r\n"));
  EXPECT_TRUE(
      game.wait_for("&Pass?\r\n>>b\r\nPress the number of the stock you wish to "
                    "purchase.\r\n>>1 2\r\nHow many? Max :"));
  EXPECT_TRUE(game.wait_for("\r\n>>Congratulations\r\nYou have $"));
  EXPECT_TRUE(game.wait_for("&Pass?\r\n>>"));
  game.type("p\n");
  EXPECT_TRUE(eventually([&] { return pausing(game.modes()); }));
  game.type(" ");
  EXPECT_TRUE(game.wait_for("1.Microsoft:  2\r\n"));
}

// The most memory the kernel saw the process use, in KiB.
long peak_kib(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmHWM:", 0) == 0) {
      return std::stol(line.substr(6));
    }
  }
  return -1;
}

// A paste of any size at a pause is read to its end, so the space after it still ends the pause;
// what is kept of it is bounded as a terminal's input queue is, and so is the memory it costs.
TEST_F(Terminal, APasteAtAPauseCostsBoundedMemoryAndTheSpaceStillEndsIt) {
  TerminalGame game(dir_.path());
  start_at_welcome_pause(game);
  const long before = peak_kib(game.game_group());
  ASSERT_GT(before, 0);

  std::string line(1023, 'x');
  line += '\n';
  std::string paste;
  for (int i = 0; i < 16 * 1024; ++i) {
    paste += line;  // 16 MiB
  }
  game.type(paste);
  game.type(" ");
  EXPECT_TRUE(game.wait_for("Today is January first, 2005\r\n"));
  // The 4096 bytes kept: the first four lines, each shown as the menu comes to it.
  const std::string shown = "&Pass?\r\n>>" + line.substr(0, 1023) + "\r\n";
  for (int kept = 0; kept < 4; ++kept) {
    ASSERT_TRUE(game.wait_for(shown));
    for (int invalid = 0; invalid < 1023; ++invalid) {
      ASSERT_TRUE(game.wait_for("Invalid entry. Please try again\r\n"));
    }
  }
  EXPECT_TRUE(game.wait_for("&Pass?\r\n>>"));
  EXPECT_EQ(game.output_within(300ms), "");
  EXPECT_LT(peak_kib(game.game_group()) - before, 8 * 1024);
  game.type("p\n");
  EXPECT_TRUE(game.wait_for("Press space bar to continue.\r\n"));
}

// The kept keys are edited as the terminal's own line editing would have edited them.
TEST_F(Terminal, KeptKeysAreEditedAsTheTerminalWouldHave) {
  const struct {
    const char* how;
    const char* typed;       // at the welcome pause, the space included
    const char* shown;       // from the first menu on
    bool ends = false;       // the game ends there, with status 0
    bool utf8 = false;       // the terminal has IUTF8
    bool no_carets = false;  // the terminal echoes control keys as they are
  } rows[] = {
      {"the kill key takes back the line, the erase key one key",
       "ab\x15"
       "cd\x7f\n ",
       "&Pass?\r\n>>c\r\nInvalid entry. Please try again\r\n"},
      {"control keys are shown as ^X", "\x01\n ",
       "&Pass?\r\n>>^A\r\nInvalid entry. Please try again\r\n"},
#ifdef ECHOCTL
      {"without ECHOCTL, control keys are shown as they are", "\x01\n ",
       "&Pass?\r\n>>\x01\r\nInvalid entry. Please try again\r\n", false, false, true},
#endif
      {"the end-of-file key after the space ends the input", " \x04", "&Pass?\r\n>> \r\n", true},
      {"the erase key never takes back a line end", "x\n\x7fp\n ",
       "&Pass?\r\n>>x\r\nInvalid entry. Please try again\r\n"
       "Would you like to &Buy, &Sell, &Loan, &High Score save,or &Pass?\r\n>>p\r\n"
       "Press space bar to continue.\r\n"},
      {"with IUTF8, the erase key takes back a whole character", "caf\xc3\xa9\x7f\n ",
       "&Pass?\r\n>>caf\r\nInvalid entry. Please try again\r\n", false, true},
      {"without IUTF8, the erase key takes back a byte", "caf\xc3\xa9\x7f\n ",
       "&Pass?\r\n>>caf\xc3\r\nInvalid entry. Please try again\r\n"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.how);
    Start start;
    start.utf8 = row.utf8;
    start.no_carets = row.no_carets;
    TerminalGame game(dir_.path(), start);
    start_at_welcome_pause(game);
    game.type(row.typed);
    EXPECT_TRUE(game.wait_for("\x1b[H\x1b[2JToday is January first, 2005\r\n"));
    EXPECT_TRUE(game.wait_for(row.shown));
    if (row.ends) {
      EXPECT_EQ(game.wait_exit(), 0);
    }
  }
}

// A space typed during one pause, and kept, never ends a later one.
TEST_F(Terminal, AKeptSpaceNeverEndsALaterPause) {
  TerminalGame game(dir_.path());
  start_at_welcome_pause(game);

  game.type(" p\n \n");
  EXPECT_TRUE(game.wait_for("&Pass?\r\n>> p\r\nPress space bar to continue.\r\n"));
  EXPECT_TRUE(eventually([&] { return pausing(game.modes()); }));
  EXPECT_EQ(game.output_within(300ms), "");
  game.type(" ");
  EXPECT_TRUE(game.wait_for("Today is January 2nd, 2005\r\n"));
}

TEST_F(Terminal, TheGameEndsWhenTheTerminalGoesAwayDuringAPause) {
  // As nohup would, so the game sees the terminal go away.
  Start start;
  start.ignored = {SIGHUP};
  TerminalGame game(dir_.path(), start);
  start_at_welcome_pause(game);
  game.hang_up();
  EXPECT_EQ(game.wait_exit(), 0);
}

}  // namespace
