// stockgame: a stock-trading game played one day at a time in a text console.
#include "console/system_platform.hpp"
#include "game/day_loop.hpp"

int main() {
  const auto platform = console::make_system_platform();
  game::Io io{platform->in(), platform->out(), *platform, "scores.txt"};
  game::GameState state;
  game::run_game(state, io);
  return 0;
}
