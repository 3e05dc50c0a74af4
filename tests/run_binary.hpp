// Runs the real game in a folder with its standard input and output connected to pipes, the way
// a script plays it.
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <stdexcept>
#include <string>

struct Finished {
  std::string output;
  int status = 0;  // as waitpid gives it
};

inline Finished run_binary(const std::filesystem::path& folder, const std::string& input) {
  int to_game[2];
  int from_game[2];
  if (pipe(to_game) != 0 || pipe(from_game) != 0) {
    throw std::runtime_error("pipe failed");
  }
  const pid_t pid = fork();
  if (pid < 0) {
    throw std::runtime_error("fork failed");
  }
  if (pid == 0) {
    dup2(to_game[0], STDIN_FILENO);
    dup2(from_game[1], STDOUT_FILENO);
    close(to_game[0]);
    close(to_game[1]);
    close(from_game[0]);
    close(from_game[1]);
    if (chdir(folder.c_str()) == 0) {
      execl(STOCKGAME_BINARY, STOCKGAME_BINARY, static_cast<char*>(nullptr));
    }
    _exit(127);
  }
  close(to_game[0]);
  close(from_game[1]);

  // The game may stop reading before it has had all of it: never die of a closed pipe here.
  const auto old_pipe = signal(SIGPIPE, SIG_IGN);
  for (std::size_t sent = 0; sent < input.size();) {
    const ssize_t n = write(to_game[1], input.data() + sent, input.size() - sent);
    if (n <= 0) {
      break;
    }
    sent += static_cast<std::size_t>(n);
  }
  close(to_game[1]);
  signal(SIGPIPE, old_pipe);

  Finished finished;
  char buffer[4096];
  for (ssize_t n; (n = read(from_game[0], buffer, sizeof buffer)) > 0;) {
    finished.output.append(buffer, static_cast<std::size_t>(n));
  }
  close(from_game[0]);
  waitpid(pid, &finished.status, 0);
  return finished;
}
