// Benchmarks: a day through the real day loop, the price moves alone, and whole processes (a
// long scripted game through a pipe, and the start-up to the first prompt), each of the last
// two beside the floor program, so that the figures read as ratios on any machine; a paste at a
// pause in a terminal, beside the same bytes through a pipe; and a save in a folder crowded with
// names that only look like what killed saves leave.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <pty.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fstream>
#include <istream>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>

#include "console/platform.hpp"
#include "game/day_loop.hpp"
#include "market/prices.hpp"
#include "run_binary.hpp"
#include "scores/record_file.hpp"
#include "scores/score_file.hpp"
#include "temp_dir.hpp"

namespace {

// Output that goes nowhere, through a buffer as the game's real output does.
class NullBuffer final : public std::streambuf {
 public:
  NullBuffer() { setp(buffer_, buffer_ + sizeof buffer_); }

 protected:
  int_type overflow(int_type c) override {
    setp(buffer_, buffer_ + sizeof buffer_);
    return traits_type::not_eof(c);
  }

 private:
  char buffer_[4096];
};

// Input that passes every day: "p" and a line end, for ever.
class PassingInput final : public std::streambuf {
 protected:
  int_type underflow() override {
    setg(pass_, pass_, pass_ + 2);
    return traits_type::to_int_type(*gptr());
  }

 private:
  char pass_[2] = {'p', '\n'};
};

// No keyboard to wait on and no screen to clear; the clock moves a millisecond at each reading.
class ScriptPlatform final : public console::Platform {
 public:
  bool wait_for_space(std::string_view /*prompt*/) override { return true; }
  void clear_screen() override {}
  console::Ticks tick_count() override { return console::Ticks{++ticks_}; }

 private:
  std::uint32_t ticks_ = 0;
};

void BM_Day(benchmark::State& state) {
  NullBuffer sink;
  std::ostream out(&sink);
  PassingInput passing;
  std::istream in(&passing);
  ScriptPlatform platform;
  game::Io io{in, out, platform, "no-such-folder/scores.txt"};
  game::GameState game;
  for (auto _ : state) {
    benchmark::DoNotOptimize(game::run_day(game, io));
  }
}
BENCHMARK(BM_Day);

void BM_MovePrices(benchmark::State& state) {
  ScriptPlatform platform;
  game::GameState game;
  for (auto _ : state) {
    market::move_prices(game, platform);
    benchmark::DoNotOptimize(game.stock_cost);
  }
}
BENCHMARK(BM_MovePrices);

constexpr int SCRIPTED_DAYS = 100000;

// Starts `program` (with one `argument`, or none) in `folder`, its standard input from `input` (a
// file, or -1: a pipe given back in `to_program`) and its output to /dev/null (or -1: a pipe given
// back in `from_program`).
pid_t start(const char* program, const char* argument, const std::filesystem::path& folder,
            int input, int& to_program, int& from_program) {
  int in_pipe[2] = {-1, -1};
  int out_pipe[2] = {-1, -1};
  if ((input < 0 && pipe_closed_on_exec(in_pipe) != 0) ||
      (from_program < 0 && pipe_closed_on_exec(out_pipe) != 0)) {
    throw std::runtime_error("pipe failed");
  }
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(input >= 0 ? input : in_pipe[0], STDIN_FILENO);
    dup2(out_pipe[1] >= 0 ? out_pipe[1] : open("/dev/null", O_WRONLY), STDOUT_FILENO);
    if (chdir(folder.c_str()) == 0) {
      execl(program, program, argument, static_cast<char*>(nullptr));
    }
    _exit(127);
  }
  if (input < 0) {
    close(in_pipe[0]);
    to_program = in_pipe[1];
  }
  if (out_pipe[0] >= 0) {
    close(out_pipe[1]);
    from_program = out_pipe[0];
  }
  return pid;
}

// 100,000 days passed from a script file, the output to /dev/null; no score file, as for a new
// player.
void BM_ScriptedDays(benchmark::State& state, const char* program, const char* argument) {
  const TempDir dir;
  {
    std::ofstream script(dir / "script");
    for (int day = 0; day < SCRIPTED_DAYS; ++day) {
      script << "p\n";
    }
  }
  for (auto _ : state) {
    const int input = open((dir / "script").c_str(), O_RDONLY);
    int unused_in = -1;
    int output = 0;  // to /dev/null
    const pid_t pid = start(program, argument, dir.path(), input, unused_in, output);
    close(input);
    waitpid(pid, nullptr, 0);
  }
  state.counters["days"] = SCRIPTED_DAYS;
}
BENCHMARK_CAPTURE(BM_ScriptedDays, game, STOCKGAME_BINARY, nullptr)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);
BENCHMARK_CAPTURE(BM_ScriptedDays, floor, STOCKGAME_FLOOR, nullptr)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);
BENCHMARK_CAPTURE(BM_ScriptedDays, floor_rereading, STOCKGAME_FLOOR, "--reread")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);

// From the start of the process until its first prompt has come through the pipe.
void BM_StartUp(benchmark::State& state, const char* program) {
  const TempDir dir;
  for (auto _ : state) {
    int to_program = -1;
    int from_program = -1;
    const pid_t pid = start(program, nullptr, dir.path(), -1, to_program, from_program);
    std::string seen;
    char buffer[4096];
    for (ssize_t n; seen.find(">>") == std::string::npos &&
                    (n = read(from_program, buffer, sizeof buffer)) > 0;) {
      seen.append(buffer, static_cast<std::size_t>(n));
    }
    state.PauseTiming();
    close(to_program);
    while (read(from_program, buffer, sizeof buffer) > 0) {
    }
    close(from_program);
    waitpid(pid, nullptr, 0);
    state.ResumeTiming();
  }
}
BENCHMARK_CAPTURE(BM_StartUp, game, STOCKGAME_BINARY)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime()
    ->Iterations(200);
BENCHMARK_CAPTURE(BM_StartUp, floor, STOCKGAME_FLOOR)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime()
    ->Iterations(200);

// What a paste at a pause costs: 16 MiB of lines of x, then the space, typed into the game's
// terminal at its welcome pause, and `p` to pass the day; beside the same bytes through a pipe.
// The figures are the game's own processor time and, in the terminal, its peak memory.
constexpr std::size_t PASTE_BYTES = 16 * 1024 * 1024;

std::string paste() {
  std::string line(1023, 'x');
  line += '\n';
  std::string bytes;
  bytes.reserve(PASTE_BYTES);
  while (bytes.size() < PASTE_BYTES) {
    bytes += line;
  }
  return bytes;
}

void write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = write(fd, bytes.data(), bytes.size());
    if (written <= 0) {
      throw std::runtime_error("write failed");
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

// Reads from `fd` until `text` has come.
void read_until(int fd, std::string_view text) {
  std::string seen;
  char buffer[65536];
  while (seen.find(text) == std::string::npos) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) {
      throw std::runtime_error("the game ended early");
    }
    seen.append(buffer, static_cast<std::size_t>(n));
    seen.erase(0, seen.size() > 4096 ? seen.size() - 4096 : 0);
  }
}

// The processor time of a game that has ended. Its peak memory is read from /proc while it runs:
// what wait4 reports counts the benchmark's own pages, copied into the child before the exec.
void report_processor_time(benchmark::State& state, const rusage& used) {
  const auto seconds = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
  };
  state.counters["cpu_s"] = seconds(used.ru_utime) + seconds(used.ru_stime);
}

double peak_mib(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmHWM:", 0) == 0) {
      return std::stod(line.substr(6)) / 1024.0;
    }
  }
  return -1;
}

void BM_PasteAtPause(benchmark::State& state, bool pasting) {
  const TempDir dir;
  const std::string bytes = pasting ? paste() : std::string();
  for (auto _ : state) {
    int terminal = -1;
    const pid_t pid = forkpty(&terminal, nullptr, nullptr, nullptr);
    if (pid == 0) {
      if (chdir(dir.path().c_str()) == 0) {
        execl(STOCKGAME_BINARY, STOCKGAME_BINARY, static_cast<char*>(nullptr));
      }
      _exit(127);
    }
    read_until(terminal, "Press <space> to continue. \r\n>>");
    const int game_side = open(ptsname(terminal), O_RDWR | O_NOCTTY);
    const auto wait_for_line_editing = [&](bool on) {
      termios modes{};
      while (tcgetattr(game_side, &modes) == 0 && ((modes.c_lflag & ICANON) != 0) != on) {
        usleep(1000);
      }
    };
    wait_for_line_editing(false);  // the pause holds the terminal
    write_all(terminal, bytes);
    write_all(terminal, " ");
    wait_for_line_editing(true);  // the pause is over: the rest is typed at the questions
    close(game_side);
    write_all(terminal, "p\n");
    read_until(terminal, "Press space bar to continue.");
    state.counters["peak_MiB"] = peak_mib(pid);
    kill(pid, SIGKILL);
    rusage used{};
    wait4(pid, nullptr, 0, &used);
    close(terminal);
    report_processor_time(state, used);
  }
}
BENCHMARK_CAPTURE(BM_PasteAtPause, paste, true)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_PasteAtPause, no_paste, false)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_PasteThroughPipe(benchmark::State& state) {
  const TempDir dir;
  const std::string bytes = paste() + " p\n";
  for (auto _ : state) {
    int to_program = -1;
    int output = 0;  // to /dev/null
    const pid_t pid = start(STOCKGAME_BINARY, nullptr, dir.path(), -1, to_program, output);
    write_all(to_program, bytes);
    close(to_program);
    rusage used{};
    wait4(pid, nullptr, 0, &used);
    report_processor_time(state, used);
  }
}
BENCHMARK(BM_PasteThroughPipe)->Unit(benchmark::kMillisecond)->Iterations(1);

// Notes when the first call of a save is made with the signals that end the game held. The hold
// begins with the creation of the save's file (a test checks which calls it covers), so only
// those calls ask for the mask: a call to ask it for each of 100,000 listed names would be most
// of what is timed.
class TimedCalls final : public scores::FileFaults {
 public:
  int error_for(scores::FileCall call) override {
    if (call != scores::FileCall::create || held_since) {
      return 0;
    }
    sigset_t mask;
    sigprocmask(SIG_BLOCK, nullptr, &mask);
    if (sigismember(&mask, SIGINT) == 1) {
      held_since = std::chrono::steady_clock::now();
    }
    return 0;
  }
  std::optional<std::chrono::steady_clock::time_point> held_since;
};

// What another user of a shared folder can plant beside the record, named as a killed save names
// its file: none of it is ever removed.
enum Planted : std::int64_t { FIFOS, FILES_OF_ANOTHER_USER };

// A save in a folder beside `state.range(0)` planted names of the kind `state.range(1)`. The
// figures: how long the whole save takes, and how long it holds Ctrl-C and the other signals that
// end the game. Files of another user's need root, to give them away.
void BM_SaveBesideLeftovers(benchmark::State& state) {
  const passwd* nobody = getpwnam("nobody");
  if (state.range(1) == FILES_OF_ANOTHER_USER && (geteuid() != 0 || nobody == nullptr)) {
    state.SkipWithError("needs root, to give files to the user nobody");
    return;
  }
  const TempDir dir;
  dir.write("scores.txt", "1 Trader 1\n");
  for (std::int64_t i = 0; i < state.range(0); ++i) {
    const auto name = dir / ("scores.txt." + std::to_string(i) + "-0.new");
    const bool made = state.range(1) == FIFOS
                          ? mkfifo(name.c_str(), 0600) == 0
                          : (dir.write(name.filename().string(), "99999 Theirs"),
                             chown(name.c_str(), nobody->pw_uid, nobody->pw_gid) == 0);
    if (!made) {
      throw std::runtime_error("a planted name could not be made");
    }
  }
  sync();  // the first save would push all those new names to the disk, and be charged for it
  double held_ms = 0;
  for (auto _ : state) {
    TimedCalls calls;
    if (!scores::store_high_score({dir / "scores.txt", calls}, 3000, "Ann", 9)) {
      throw std::runtime_error("the save failed");
    }
    const auto end = std::chrono::steady_clock::now();
    held_ms = std::max(
        held_ms, std::chrono::duration<double, std::milli>(end - calls.held_since.value()).count());
  }
  state.counters["held_ms_at_most"] = held_ms;
}
BENCHMARK(BM_SaveBesideLeftovers)
    ->ArgNames({"planted", "kind"})
    ->Args({0, FIFOS})
    ->Args({100000, FIFOS})
    ->Args({100000, FILES_OF_ANOTHER_USER})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(20);

}  // namespace

BENCHMARK_MAIN();
