// stockgame: a stock-trading game played one day at a time in a text console.
#include <span>

#include "console/system_platform.hpp"
#include "game/command_line.hpp"
#include "game/day_loop.hpp"
#include "game/watcher.hpp"

int main(int argc, char* argv[]) {
  const auto platform = console::make_system_platform();
  // Through the game's own output, so a help or version that can't be written fails as the game
  // would.
  switch (
      game::read_command_line(std::span<const char* const>(argv, static_cast<std::size_t>(argc)))) {
    case game::Request::help:
      game::write_help(platform->out());
      return 0;
    case game::Request::version:
      game::write_version(platform->out());
      return 0;
    case game::Request::play:
      break;
  }
  const auto watcher = game::make_system_watcher();
  game::Io io{platform->in(), platform->out(), *platform, "scores.txt", watcher.get()};
  game::GameState state;
  game::run_game(state, io);
  return 0;
}
