#include "commands/menu.hpp"

#include <ostream>

#include "career/loan.hpp"
#include "commands/trade.hpp"
#include "console/console.hpp"
#include "scores/high_score.hpp"

namespace commands {

namespace {

// Each runs one whole dialogue; false when the input ended in the middle of it.
using Command = bool (*)(game::GameState&, game::Io&);

// The command a letter chooses, in either case; none for any other letter.
Command command_for(char letter) {
  switch (letter) {
    case 'B':
    case 'b':
      return buy_stock;
    case 'S':
    case 's':
      return sell_stock;
    case 'L':
    case 'l':
      return career::loan_dialog;
    case 'H':
    case 'h':
      return scores::save_high_score;
    default:
      return nullptr;
  }
}

}  // namespace

bool run_menu(game::GameState& state, game::Io& io) {
  bool doAgain = true;
  while (doAgain) {
    io.out << "Would you like to &Buy, &Sell, &Loan, &High Score save,or &Pass?\n>>";
    const auto whatToDo = console::read_letter(io.in);
    if (!whatToDo) {
      return false;
    }
    const Command command = command_for(*whatToDo);
    if (*whatToDo == 'P' || *whatToDo == 'p') {
      doAgain = false;
    } else if (command == nullptr) {
      console::print_line(io.out, "Invalid entry. Please try again");
    } else if (!command(state, io)) {
      return false;
    }
  }
  return true;
}

}  // namespace commands
