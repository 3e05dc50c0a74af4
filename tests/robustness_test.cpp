// The real game against bad input, the 32-bit limits, a full disk, a kill in the middle of a save
// and two games saving at once.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/wait.h>
#endif

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <random>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "run_binary.hpp"
#include "scores/record_file.hpp"
#include "scores/score_file.hpp"
#include "temp_dir.hpp"

namespace {

const std::string OLD_RECORD = "2500 Trader 40\n";
const std::regex A_RECORD(R"(-?\d{1,10} [^\s]{1,49} \d{1,10}\n)");

// Money enough for any save: a short sale of Microsoft, then the loan paid off.
const std::string RICH = "b 1 -100 l p 99999 ";

void expect_every_number_fits_32_bits(const std::string& output) {
  static const std::regex number(R"(-?\d+)");
  for (auto it = std::sregex_iterator(output.begin(), output.end(), number);
       it != std::sregex_iterator(); ++it) {
    const std::string digits = it->str();
    ASSERT_LE(digits.size(), 11u) << digits;
    const long long value = std::stoll(digits);
    EXPECT_GE(value, -2147483648LL) << digits;
    EXPECT_LE(value, 2147483647LL) << digits;
  }
}

template <std::size_t N>
std::string with_nuls(const char (&text)[N]) {
  return {text, N - 1};
}

std::string noise(std::size_t size, unsigned seed) {
  static const char keys[] = "bBsSlLhHpPtTx0123456789+- \n\t\x01\x7f\xff";
  std::mt19937 generator(seed);
  std::uniform_int_distribution<std::size_t> pick(0, sizeof keys - 2);
  std::string text(size, ' ');
  for (char& c : text) {
    c = keys[pick(generator)];
  }
  return text;
}

std::string repeated(const std::string& text, int times) {
  std::string result;
  for (int i = 0; i < times; ++i) {
    result += text;
  }
  return result;
}

TEST(BadInput, NeverCrashesWrapsOrDamagesTheRecord) {
  const struct {
    const char* name;
    std::string typed;
  } rows[] = {
      {"letters for a stock number", "b x 3\n2\np\n"},
      {"letters for a quantity", "b 3 abc\n1\np\n"},
      {"lone signs", "s - 3 + 1 p\n"},
      {"a quantity that wraps to 50 elsewhere", "b 3 4294967346\n1\np\n"},
      {"a stock number beyond 64 bits", "b 99999999999999999999 3 1 p\n"},
      {"stock numbers outside 1 to 12", "b 0 s 13 b -1 B 2147483647 p\n"},
      {"loans at the limits", "l t 2147483647 l p -2147483648 l p 2147483647 l x p p\n"},
      {"trades at the limits", "b 1 -2147483648 s 2 -2147483648 b 3 2147483647 p\n"},
      {"a name of 200 characters", RICH + "h " + std::string(200, 'n') + " p\n"},
      {"the end in the middle of a purchase", "b"},
      {"the end after the stock number", "b 3"},
      {"the end in the middle of a sale", "s 3"},
      {"the end in the loan dialogue", "l"},
      {"the end before a loan amount", "l t"},
      {"the end before a payment", "l p -"},
      {"the end before the name", RICH + "h"},
      {"NUL and binary bytes", with_nuls("b\0 3\xff\n1\np\n\0\0h\x1b[2J p")},
      {"noise", noise(100000, 1)},
      {"more noise", noise(100000, 2)},
      {"days at the limits",
       repeated("b 1 -2000000 l p -2000000000 s 2 -2000000000 b 3 2147483647 h X p\n", 400)},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    TempDir dir;
    dir.write("scores.txt", OLD_RECORD);

    const Finished game = run_binary(dir.path(), row.typed);

    ASSERT_TRUE(exited(game));
    EXPECT_EQ(exit_code(game), 0);
    EXPECT_TRUE(game.output.ends_with("\n"));
    expect_every_number_fits_32_bits(game.output);
    const std::string record = dir.read("scores.txt");
    EXPECT_TRUE(record == OLD_RECORD || std::regex_match(record, A_RECORD)) << record;
  }
}

#ifdef _WIN32

// Output that was never written is no success: the game stops with status 1 and says why, once.
// Windows has no SIGPIPE: a pipe whose reader has gone fails the write like any other fault.
TEST(Output, OutputThatCantBeWrittenEndsTheGame) {
  TempDir dir;
  dir.write("scores.txt", OLD_RECORD);
  SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE output_read = nullptr;
  HANDLE output_write = nullptr;
  HANDLE errors_read = nullptr;
  HANDLE errors_write = nullptr;
  ASSERT_NE(CreatePipe(&output_read, &output_write, &inherited, 0), 0);
  ASSERT_NE(CreatePipe(&errors_read, &errors_write, &inherited, 0), 0);
  SetHandleInformation(errors_read, HANDLE_FLAG_INHERIT, 0);
  CloseHandle(output_read);  // nobody reads the game's output
  HANDLE nothing = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited,
                               OPEN_EXISTING, 0, nullptr);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = nothing;
  startup.hStdOutput = output_write;
  startup.hStdError = errors_write;
  std::wstring command = L"\"" + std::filesystem::path(STOCKGAME_BINARY).wstring() + L"\"";
  PROCESS_INFORMATION started{};
  ASSERT_NE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr,
                           dir.path().c_str(), &startup, &started),
            0);
  CloseHandle(nothing);
  CloseHandle(output_write);
  CloseHandle(errors_write);
  std::string errors;
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(errors_read, buffer, sizeof buffer, &got, nullptr) != 0 && got > 0) {
    errors.append(buffer, got);
  }
  CloseHandle(errors_read);
  WaitForSingleObject(started.hProcess, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(started.hProcess, &code);
  CloseHandle(started.hProcess);
  CloseHandle(started.hThread);

  EXPECT_EQ(code, 1u);
  EXPECT_TRUE(errors.starts_with("stockgame: the game's output could not be written: ")) << errors;
  EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
  EXPECT_TRUE(errors.ends_with("\n")) << errors;
  EXPECT_EQ(dir.read("scores.txt"), OLD_RECORD);
}

#else

// The game with its standard output made by `make_output` in the child, standard input empty and
// standard error read by the test: how it ended, and what it wrote there.
Finished run_with_output(const std::filesystem::path& folder, void (*make_output)(),
                         const char* argument = nullptr) {
  int errors[2];
  if (pipe_closed_on_exec(errors) != 0) {
    throw std::runtime_error("pipe failed");
  }
  const pid_t pid = fork();
  if (pid == 0) {
    const int nothing = open("/dev/null", O_RDONLY);
    dup2(nothing, STDIN_FILENO);
    dup2(errors[1], STDERR_FILENO);
    make_output();
    if (chdir(folder.c_str()) == 0) {
      execl(STOCKGAME_BINARY, STOCKGAME_BINARY, argument, static_cast<char*>(nullptr));
    }
    _exit(127);
  }
  close(errors[1]);
  Finished finished;
  char buffer[4096];
  for (ssize_t n; (n = read(errors[0], buffer, sizeof buffer)) > 0;) {
    finished.output.append(buffer, static_cast<std::size_t>(n));
  }
  close(errors[0]);
  waitpid(pid, &finished.status, 0);
  return finished;
}

// Output that was never written is no success: the game stops with status 1 and says why, once.
// A pipe that nobody reads ends it by SIGPIPE, as it ends any program.
TEST(Output, OutputThatCantBeWrittenEndsTheGame) {
  const struct {
    const char* name;
    void (*make_output)();
    const char* error;  // what standard error ends with; empty: killed by SIGPIPE
  } rows[] = {
      {"a full disk",
       [] {
         const int full = open("/dev/full", O_WRONLY);
         dup2(full, STDOUT_FILENO);
       },
       "No space left on device\n"},
      {"a closed output", [] { close(STDOUT_FILENO); }, "Bad file descriptor\n"},
      {"a pipe nobody reads",
       [] {
         int unread[2];
         if (pipe(unread) == 0) {
           close(unread[0]);
           dup2(unread[1], STDOUT_FILENO);
         }
       },
       ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    TempDir dir;
    dir.write("scores.txt", OLD_RECORD);

    const Finished game = run_with_output(dir.path(), row.make_output);

    if (*row.error == '\0') {
      ASSERT_TRUE(WIFSIGNALED(game.status));
      EXPECT_EQ(WTERMSIG(game.status), SIGPIPE);
      EXPECT_EQ(game.output, "");
    } else {
      ASSERT_TRUE(exited(game));
      EXPECT_EQ(exit_code(game), 1);
      EXPECT_EQ(game.output,
                std::string("stockgame: the game's output could not be written: ") + row.error);
    }
    EXPECT_EQ(dir.read("scores.txt"), OLD_RECORD);
  }
}

// A help or a version that never reached the screen is no success either.
TEST(Output, AHelpOrVersionThatCantBeWrittenFails) {
  for (const char* option : {"--help", "--version"}) {
    SCOPED_TRACE(option);
    TempDir dir;

    const Finished run = run_with_output(
        dir.path(),
        [] {
          const int full = open("/dev/full", O_WRONLY);
          dup2(full, STDOUT_FILENO);
        },
        option);

    ASSERT_TRUE(exited(run));
    EXPECT_EQ(exit_code(run), 1);
    EXPECT_EQ(run.output,
              "stockgame: the game's output could not be written: No space left on device\n");
  }
}

#endif

TEST(ScoreFileSafety, AFullDiskLeavesTheOldRecordAndTheSaveSaysSo) {
#ifdef _WIN32
  GTEST_SKIP() << "file-size limits are POSIX; the fault tests fail each write of a save here";
#else
  TempDir dir;
  dir.write("scores.txt", OLD_RECORD);
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  rlimit full = saved;
  full.rlim_cur = 0;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &full), 0);  // the game inherits it

  const Finished game = run_binary(dir.path(), RICH + "h Ann p\n");

  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &saved), 0);
  ASSERT_TRUE(exited(game));
  EXPECT_EQ(exit_code(game), 0);
  EXPECT_NE(game.output.find("What is your name? \n>>"
                             "The high score could not be saved; the old record stands.\n"),
            std::string::npos);
  EXPECT_EQ(game.output.find("Congratulations! You will"), std::string::npos);
  EXPECT_EQ(dir.read("scores.txt"), OLD_RECORD);
  EXPECT_FALSE(std::filesystem::exists(dir / "scores.txt.new"));
#endif
}

TEST(ScoreFileSafety, AGameKilledInTheMiddleOfASaveNeverLeavesATornRecord) {
  std::mt19937 generator(7);
  std::uniform_int_distribution<int> delay_us(0, 3000);
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE(round);
    TempDir dir;
    dir.write("scores.txt", OLD_RECORD);
    {
      RunningGame game(dir.path());
      game.send(RICH + repeated("h Ann h Bob p\n", 200));
      ASSERT_TRUE(game.read_until("What is your name?"));
      std::this_thread::sleep_for(std::chrono::microseconds(delay_us(generator)));
      game.kill();
      game.finish();
    }
    const std::string record = dir.read("scores.txt");
    EXPECT_TRUE(record == OLD_RECORD || std::regex_match(record, A_RECORD)) << record;
  }
}

#ifndef _WIN32
// The save's own files that games killed in the middle of saves leave. A save holds the signals
// that end the game for the few calls of its store, so a signal that can be caught never leaves
// one; and the next save removes what a killed one left, so after any number of SIGKILLs at most
// the file of the last save killed remains.
TEST(ScoreFileSafety, GamesKilledDuringSavesLeaveAtMostTheLastOnesFile) {
  const struct {
    const char* how;
    int signal;
    long most_left;
  } rows[] = {
      {"SIGTERM", SIGTERM, 0},
      {"SIGINT", SIGINT, 0},
      {"SIGHUP", SIGHUP, 0},
      {"SIGKILL", SIGKILL, 1},
  };
  std::mt19937 generator(11);
  std::uniform_int_distribution<int> delay_us(0, 3000);
  for (const auto& row : rows) {
    SCOPED_TRACE(row.how);
    TempDir dir;
    for (int round = 0; round < 40; ++round) {
      dir.write("scores.txt", OLD_RECORD);  // so that every game's saves are accepted
      RunningGame game(dir.path());
      game.send(RICH + repeated("h Ann h Bob p\n", 200));
      ASSERT_TRUE(game.read_until("What is your name?"));
      std::this_thread::sleep_for(std::chrono::microseconds(delay_us(generator)));
      ::kill(game.pid(), row.signal);
      game.finish();
    }
    const auto left = std::count_if(
        std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator(),
        [](const auto& entry) { return entry.path().extension() == ".new"; });
    EXPECT_LE(left, row.most_left);
    const std::string record = dir.read("scores.txt");
    EXPECT_TRUE(record == OLD_RECORD || std::regex_match(record, A_RECORD)) << record;
  }
}
#endif

#ifndef _WIN32
// Output that another program left non-blocking is waited on when the pipe is full, as a
// blocking one would be: every day arrives, and the game ends as usual.
TEST(Output, ANonBlockingOutputThatFillsIsWaitedOn) {
  TempDir dir;
  RunningGame game(dir.path(), {}, std::nullopt, true);
  game.send(repeated("p\n", 300));
  game.close_input();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the pipe fills meanwhile
  const Finished finished = game.finish();
  ASSERT_TRUE(exited(finished));
  EXPECT_EQ(exit_code(finished), 0);
  std::size_t days = 0;
  for (std::size_t at = 0; (at = finished.output.find("Today is your", at)) != std::string::npos;
       ++at) {
    ++days;
  }
  EXPECT_EQ(days, 301u);  // the day after the last pass shows before the input ends
  EXPECT_GT(finished.output.size(), std::size_t{128} * 1024);  // twice what a pipe holds
}
#endif

TEST(ScoreFileSafety, ALowerScoreNeverReplacesAHigherOneSavedAnInstantEarlier) {
  TempDir dir;
  dir.write("scores.txt", OLD_RECORD);
  // This test plays the other game: it holds the lock while the game is about to save, and
  // stores a higher record in that moment.
  auto lock = std::make_unique<scores::RecordLock>(dir / "scores.txt");
  RunningGame game(dir.path());
  game.send(RICH + "h Ann p\n");
  ASSERT_TRUE(game.read_until("What is your name? \n>>"));
  ASSERT_TRUE(scores::store_high_score(*lock, 2147483647, "Winner", 3));
  game.close_input();
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(dir.read("scores.txt"), "2147483647 Winner 3\n");  // the game waits for the lock

  lock.reset();
  const Finished finished = game.finish();

  EXPECT_NE(finished.output.find(
                "What is your name? \n>>"
                "Your score minus the loan isn't the high score. Keep playing, though! \n"
                "And try to pay off your loan.\n"),
            std::string::npos);
  EXPECT_EQ(dir.read("scores.txt"), "2147483647 Winner 3\n");
  ASSERT_TRUE(exited(finished));
  EXPECT_EQ(exit_code(finished), 0);
}

// Eight games, each saving again and again at once: they take turns, so every save either stores
// or is refused, none fails, and the record ends as the best game's cash under that game's name.
void expect_games_saving_at_once_take_turns(
    const TempDir& dir, const std::function<std::unique_ptr<RunningGame>()>& start) {
  constexpr int GAMES = 8;
  std::vector<std::unique_ptr<RunningGame>> games;
  for (int i = 0; i < GAMES; ++i) {
    games.push_back(start());
  }
  for (int i = 0; i < GAMES; ++i) {
    games[static_cast<std::size_t>(i)]->send(RICH + repeated("h P" + std::to_string(i) + " ", 20) +
                                             "p\n");
  }

  static const std::regex cash_after_the_sale(R"(You have \$(\d+) left)");
  std::int64_t best = 0;
  std::vector<std::int64_t> money;
  std::vector<bool> stored;
  for (const auto& game : games) {
    const Finished finished = game->finish();
    ASSERT_TRUE(exited(finished));
    EXPECT_EQ(finished.output.find("could not be saved"), std::string::npos) << finished.output;
    std::smatch match;
    ASSERT_TRUE(std::regex_search(finished.output, match, cash_after_the_sale));
    money.push_back(std::stoll(match[1]) - 1010);  // the first day's loan, paid back in full
    best = std::max(best, money.back());
    stored.push_back(finished.output.find("Congratulations! You will") != std::string::npos);
  }

  const std::string record = dir.read("scores.txt");
  std::smatch match;
  ASSERT_TRUE(std::regex_match(record, match, std::regex(R"((\d+) P(\d) 1\n)"))) << record;
  const auto holder = static_cast<std::size_t>(std::stoi(match[2]));
  EXPECT_EQ(std::stoll(match[1]), best);
  EXPECT_EQ(money[holder], best);
  EXPECT_TRUE(stored[holder]);
}

TEST(ScoreFileSafety, GamesSavingAtOnceTakeTurns) {
  TempDir dir;
  dir.write("scores.txt", OLD_RECORD);
  expect_games_saving_at_once_take_turns(dir,
                                         [&] { return std::make_unique<RunningGame>(dir.path()); });
}

// The same, played by a user who can't open a lock file that another user left in a shared
// folder.
TEST(ScoreFileSafety, GamesOfAnotherUserTakeTurnsThoughALockFileOfAnotherStandsInTheFolder) {
#ifdef _WIN32
  GTEST_SKIP() << "plays as the POSIX user nobody; GamesSavingAtOnceTakeTurns covers the lock here";
#else
  const passwd* nobody = getpwnam("nobody");
  if (geteuid() != 0 || nobody == nullptr) {
    GTEST_SKIP() << "needs root, to play as the user nobody";
  }
  const RunningGame::User player{nobody->pw_uid, nobody->pw_gid};
  TempDir dir;
  std::filesystem::permissions(dir.path(), std::filesystem::perms::all);
  dir.write("scores.txt", OLD_RECORD);
  dir.write("scores.txt.lock", "");
  std::filesystem::permissions(dir / "scores.txt.lock", std::filesystem::perms::owner_read |
                                                            std::filesystem::perms::owner_write);
  {
    // The build may lie in a folder closed to other users.
    RunningGame probe(dir.path(), {}, player);
    const Finished tried = probe.finish();
    if (!exited(tried) || exit_code(tried) != 0) {
      GTEST_SKIP() << "the user nobody can't run the game from here";
    }
  }
  expect_games_saving_at_once_take_turns(dir, [&] {
    return std::make_unique<RunningGame>(dir.path(), std::vector<std::string>{}, player);
  });
#endif
}

}  // namespace
