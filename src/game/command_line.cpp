#include "game/command_line.hpp"

#include <ostream>
#include <string_view>

#ifndef STOCKGAME_VERSION
#error "the build defines STOCKGAME_VERSION, from the project's version"
#endif

namespace game {

Request read_command_line(std::span<const char* const> arguments) {
  // arguments[0] is the program's name.
  if (arguments.size() < 2 || arguments[1] == nullptr) {
    return Request::play;
  }
  const std::string_view first = arguments[1];
  if (first == "--help") {
    return Request::help;
  }
  if (first == "--version") {
    return Request::version;
  }
  return Request::play;
}

void write_help(std::ostream& out) {
  out << "Usage: stockgame [--help | --version]\n"
         "\n"
         "A stock-trading game played one day at a time in a text console. Each day\n"
         "you may buy and sell shares of twelve stocks, borrow or pay back money, and\n"
         "save a high score, until you pass to the next day. Type the letter or the\n"
         "number a question asks for and press Enter; press the space bar at a pause.\n"
         "The game ends with Ctrl-C or at the end of its input (Ctrl-D; on Windows,\n"
         "Ctrl-Z then Enter).\n"
         "\n"
         "The best result is kept in scores.txt, in the folder the game is started from.\n"
         "\n"
         "  --help     show this help and exit\n"
         "  --version  show the version and exit\n"
         "\n"
         "Other arguments are ignored. The manual page stockgame(6) and the README say\n"
         "more.\n";
}

void write_version(std::ostream& out) { out << "stockgame " STOCKGAME_VERSION "\n"; }

}  // namespace game
