// Benchmarks: a day through the real day loop, the price moves alone, and whole processes (a
// long scripted game through a pipe, and the start-up to the first prompt), each of the last
// two beside the floor program, so that the figures read as ratios on any machine.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <istream>
#include <ostream>
#include <stdexcept>
#include <string>

#include "console/platform.hpp"
#include "game/day_loop.hpp"
#include "market/prices.hpp"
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
  bool wait_for_space() override { return true; }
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
  if ((input < 0 && pipe2(in_pipe, O_CLOEXEC) != 0) ||
      (from_program < 0 && pipe2(out_pipe, O_CLOEXEC) != 0)) {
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

}  // namespace

BENCHMARK_MAIN();
