// Runs the real game in a folder with its standard input and output connected to pipes, the way
// a script plays it.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#ifdef _WIN32
#include <windows.h>

#include <condition_variable>
#include <mutex>
#include <thread>
#else
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#endif

struct Finished {
  std::string output;
  int status = 0;  // as waitpid gives it; on Windows, the exit code
  bool killed = false;
};

// Whether the game ended by itself rather than by a signal or a kill, and its exit status then.
#ifdef _WIN32
inline bool exited(const Finished& game) { return !game.killed; }
inline int exit_code(const Finished& game) { return game.status; }
#else
inline bool exited(const Finished& game) { return WIFEXITED(game.status); }
inline int exit_code(const Finished& game) { return WEXITSTATUS(game.status); }
#endif

#ifndef _WIN32

// A pipe whose ends are closed in the programs started (pipe2 is not on every system).
inline int pipe_closed_on_exec(int ends[2]) {
  if (pipe(ends) != 0) {
    return -1;
  }
  fcntl(ends[0], F_SETFD, FD_CLOEXEC);
  fcntl(ends[1], F_SETFD, FD_CLOEXEC);
  return 0;
}

// A game under way, fed and read by the test as it goes.
class RunningGame {
 public:
  // Another user to play as; the test must run as root to switch to one.
  struct User {
    uid_t uid;
    gid_t gid;
  };

  // `arguments` follow the program's name on its command line. With `nonblocking_output`, the
  // game's standard output is a pipe left non-blocking, as another program may leave it.
  explicit RunningGame(const std::filesystem::path& folder,
                       const std::vector<std::string>& arguments = {},
                       std::optional<User> user = std::nullopt, bool nonblocking_output = false) {
    std::vector<char*> command_line{const_cast<char*>(STOCKGAME_BINARY)};
    for (const std::string& argument : arguments) {
      command_line.push_back(const_cast<char*>(argument.c_str()));
    }
    command_line.push_back(nullptr);
    int to_game[2];
    int from_game[2];
    if (pipe_closed_on_exec(to_game) != 0 || pipe_closed_on_exec(from_game) != 0) {
      throw std::runtime_error("pipe failed");
    }
    if (nonblocking_output) {
      fcntl(from_game[1], F_SETFL, O_NONBLOCK);
    }
    pid_ = fork();
    if (pid_ < 0) {
      throw std::runtime_error("fork failed");
    }
    if (pid_ == 0) {
      dup2(to_game[0], STDIN_FILENO);
      dup2(from_game[1], STDOUT_FILENO);
      if (user &&
          (setgroups(0, nullptr) != 0 || setgid(user->gid) != 0 || setuid(user->uid) != 0)) {
        _exit(126);
      }
      if (chdir(folder.c_str()) == 0) {
        execv(STOCKGAME_BINARY, command_line.data());
      }
      _exit(127);
    }
    close(to_game[0]);
    close(from_game[1]);
    input_ = to_game[1];
    output_ = from_game[0];
    // A blocking write of a long input could wait for the game while the game waits for us to
    // read its output.
    fcntl(input_, F_SETFL, O_NONBLOCK);
    // The game may stop reading before it has had all its input: never die of a closed pipe.
    old_sigpipe_ = signal(SIGPIPE, SIG_IGN);
  }

  ~RunningGame() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      finish();
    }
    signal(SIGPIPE, old_sigpipe_);
  }

  RunningGame(const RunningGame&) = delete;
  RunningGame& operator=(const RunningGame&) = delete;

  pid_t pid() const { return pid_; }

  void kill() { ::kill(pid_, SIGKILL); }

  // Types `text`, reading the game's output meanwhile so that neither side can block the other.
  void send(std::string_view text) {
    while (!text.empty() && input_ >= 0) {
      pollfd fds[] = {{input_, POLLOUT, 0}, {output_, POLLIN, 0}};
      poll(fds, output_ >= 0 ? 2 : 1, -1);
      if ((fds[1].revents & (POLLIN | POLLHUP)) != 0) {
        read_some();
      }
      if ((fds[0].revents & (POLLOUT | POLLERR)) != 0) {
        const ssize_t n = write(input_, text.data(), text.size());
        if (n < 0 && errno == EAGAIN) {
          continue;
        }
        if (n <= 0) {
          close_input();  // the game has ended
          return;
        }
        text.remove_prefix(static_cast<std::size_t>(n));
      }
    }
  }

  void close_input() {
    if (input_ >= 0) {
      close(input_);
      input_ = -1;
    }
  }

  // Reads until the output so far contains `text`; false when the output ends first.
  // Each call looks only past what the calls before it matched. With a time limit, false too
  // when the text has not come within it.
  bool read_until(std::string_view text,
                  std::chrono::milliseconds limit = std::chrono::milliseconds::max()) {
    const auto until = limit == std::chrono::milliseconds::max()
                           ? std::chrono::steady_clock::time_point::max()
                           : std::chrono::steady_clock::now() + limit;
    for (;;) {
      const auto at = output_so_far_.find(text, matched_);
      if (at != std::string::npos) {
        matched_ = at + text.size();
        return true;
      }
      if (!ready_before(until) || !read_some()) {
        return false;
      }
    }
  }

  // Closes the input, reads the output to its end and waits for the game to exit.
  Finished finish() {
    close_input();
    while (read_some()) {
    }
    Finished finished{output_so_far_, 0};
    if (pid_ > 0) {
      waitpid(pid_, &finished.status, 0);
      pid_ = -1;
    }
    return finished;
  }

 private:
  bool ready_before(std::chrono::steady_clock::time_point until) {
    if (until == std::chrono::steady_clock::time_point::max() || output_ < 0) {
      return true;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        until - std::chrono::steady_clock::now());
    pollfd ready{output_, POLLIN, 0};
    return left.count() > 0 && poll(&ready, 1, static_cast<int>(left.count())) > 0;
  }

  bool read_some() {
    if (output_ < 0) {
      return false;
    }
    char buffer[4096];
    const ssize_t n = read(output_, buffer, sizeof buffer);
    if (n <= 0) {
      close(output_);
      output_ = -1;
      return false;
    }
    output_so_far_.append(buffer, static_cast<std::size_t>(n));
    return true;
  }

  pid_t pid_ = -1;
  int input_ = -1;
  int output_ = -1;
  std::string output_so_far_;
  std::size_t matched_ = 0;
  void (*old_sigpipe_)(int) = SIG_DFL;
};

#else

// A game under way, fed by the test as it goes while a thread of its own reads the output.
class RunningGame {
 public:
  // `arguments` follow the program's name on its command line; none may hold a space or a quote.
  explicit RunningGame(const std::filesystem::path& folder,
                       const std::vector<std::string>& arguments = {}) {
    SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE game_input = nullptr;
    HANDLE game_output = nullptr;
    if (CreatePipe(&game_input, &input_, &inherited, 0) == 0 ||
        CreatePipe(&output_, &game_output, &inherited, 0) == 0) {
      throw std::runtime_error("CreatePipe failed");
    }
    SetHandleInformation(input_, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(output_, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = game_input;
    startup.hStdOutput = game_output;
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    std::wstring command = L"\"" + std::filesystem::path(STOCKGAME_BINARY).wstring() + L"\"";
    for (const std::string& argument : arguments) {
      command += L" " + std::filesystem::path(argument).wstring();
    }
    PROCESS_INFORMATION started{};
    const BOOL made = CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                     folder.c_str(), &startup, &started);
    CloseHandle(game_input);
    CloseHandle(game_output);
    if (made == 0) {
      throw std::runtime_error("CreateProcess failed: error " + std::to_string(GetLastError()));
    }
    CloseHandle(started.hThread);
    process_ = started.hProcess;
    reader_ = std::thread([this] { read_all(); });
  }

  ~RunningGame() {
    if (process_ != nullptr) {
      kill();
      finish();
    }
  }

  RunningGame(const RunningGame&) = delete;
  RunningGame& operator=(const RunningGame&) = delete;

  void kill() {
    if (process_ != nullptr && TerminateProcess(process_, 137) != 0) {
      killed_ = true;
    }
  }

  void send(std::string_view text) {
    while (!text.empty() && input_ != nullptr) {
      DWORD written = 0;
      if (WriteFile(input_, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) == 0) {
        close_input();  // the game has ended
        return;
      }
      text.remove_prefix(written);
    }
  }

  void close_input() {
    if (input_ != nullptr) {
      CloseHandle(input_);
      input_ = nullptr;
    }
  }

  bool read_until(std::string_view text,
                  std::chrono::milliseconds limit = std::chrono::milliseconds::max()) {
    std::unique_lock<std::mutex> lock(mutex_);
    const auto found = [&] { return output_so_far_.find(text, matched_) != std::string::npos; };
    const auto done = [&] { return found() || ended_; };
    if (limit == std::chrono::milliseconds::max()) {
      arrived_.wait(lock, done);
    } else {
      arrived_.wait_for(lock, limit, done);
    }
    const auto at = output_so_far_.find(text, matched_);
    if (at == std::string::npos) {
      return false;
    }
    matched_ = at + text.size();
    return true;
  }

  Finished finish() {
    close_input();
    if (reader_.joinable()) {
      reader_.join();
    }
    Finished finished{output_so_far_, 0, killed_};
    if (process_ != nullptr) {
      WaitForSingleObject(process_, INFINITE);
      DWORD code = 0;
      GetExitCodeProcess(process_, &code);
      finished.status = static_cast<int>(code);
      CloseHandle(process_);
      process_ = nullptr;
    }
    return finished;
  }

 private:
  void read_all() {
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(output_, buffer, sizeof buffer, &got, nullptr) != 0 && got > 0) {
      const std::lock_guard<std::mutex> lock(mutex_);
      output_so_far_.append(buffer, got);
      arrived_.notify_all();
    }
    CloseHandle(output_);
    const std::lock_guard<std::mutex> lock(mutex_);
    ended_ = true;
    arrived_.notify_all();
  }

  HANDLE process_ = nullptr;
  HANDLE input_ = nullptr;
  HANDLE output_ = nullptr;
  bool killed_ = false;
  std::thread reader_;
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::string output_so_far_;
  bool ended_ = false;
  std::size_t matched_ = 0;
};

#endif

inline Finished run_binary(const std::filesystem::path& folder, const std::string& input,
                           const std::vector<std::string>& arguments = {}) {
  RunningGame game(folder, arguments);
  game.send(input);
  return game.finish();
}
