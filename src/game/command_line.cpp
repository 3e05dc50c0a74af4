/*
 * Turns the program's arguments into one request and holds the texts that answer help and version.
 * main asks for the request before it makes any game state; for help or version it writes the text
 * to the platform's output and returns 0, and for play it goes on to run the game.
 */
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
    // The size is tested first, so arguments[1] is never read past the end: started with no
    // arguments, the span holds one entry and the game is played.
    return Request::play;
  }
  const std::string_view first = arguments[1];
  if (first == "--help" || first == "-h") {
    return Request::help;
  }
  if (first == "--version") {
    return Request::version;
  }
  // Only the first argument is compared, whole and by exact case: `stockgame x --help` plays.
  return Request::play;
}

void write_help(std::ostream& out) {
  out << "Usage: stockgame [-h | --help | --version]\n"
         "\n"
         "A stock-trading game played one day at a time in a text console. Each day the\n"
         "prices of twelve stocks move; you buy and sell shares, borrow or pay back, and\n"
         "save a high score, as often as you like, until you pass to the next day.\n"
         "\n"
         "Type the letter or the number a question asks for and press Enter:\n"
         "  b          buy: a stock's number, 1 to 12, then how many\n"
         "  s          sell: a stock's number, then how many\n"
         "  l          the loan: then t to take out more, or p to pay some back\n"
         "  h          save a high score under your name (one word)\n"
         "  p          pass to the next day\n"
         "  space bar  go on at a pause\n"
         "  Ctrl-D     end the game, on an empty line or at a pause (on Windows, Ctrl-Z\n"
         "             at a pause, or Ctrl-Z then Enter); Ctrl-C ends it at any time\n"
         "\n"
         "The record is scores.txt in the folder the game is started from; deleting it\n"
         "starts a new record.\n"
         "\n"
         "  -h, --help  show this help and exit\n"
         "  --version   show the version and exit\n"
         "\n"
         "Other arguments are ignored. The manual page stockgame(6) and the README say\n"
         "more.\n";
}

// STOCKGAME_VERSION has to be a quoted string literal, since it is joined to its neighbours at
// compile time.
void write_version(std::ostream& out) { out << "stockgame " STOCKGAME_VERSION "\n"; }

}  // namespace game
