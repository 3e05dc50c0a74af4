// stockgame: a stock-trading game played one day at a time in a text console.
#include <iostream>

#include "console/system_platform.hpp"
#include "game/day_loop.hpp"

int main() {
  // Every prompt must be on the screen before the game waits for the player.
  std::cout << std::unitbuf;
  const auto platform = console::make_system_platform(std::cout);
  game::Io io{std::cin, std::cout, *platform, "scores.txt"};
  game::GameState state;
  game::run_game(state, io);
  return 0;
}
