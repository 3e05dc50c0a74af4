#include "commands/menu.hpp"

#include <optional>
#include <ostream>

#include "career/loan.hpp"
#include "commands/trade.hpp"
#include "console/console.hpp"
#include "game/watcher.hpp"
#include "scores/high_score.hpp"

namespace commands {

namespace {

// Each runs one whole dialogue; false when the input ended in the middle of it.
struct Command {
  bool (*run)(game::GameState&, game::Io&);
  game::Moment moment;  // what a view beside the game is told it was, once it is done
};

// The command a letter chooses, in either case; none for any other letter.
std::optional<Command> command_for(char letter) {
  switch (letter) {
    case 'B':
    case 'b':
      return Command{buy_stock, game::Moment::trade};
    case 'S':
    case 's':
      return Command{sell_stock, game::Moment::trade};
    case 'L':
    case 'l':
      return Command{career::loan_dialog, game::Moment::loan};
    case 'H':
    case 'h':
      return Command{scores::save_high_score, game::Moment::save};
    default:
      return std::nullopt;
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
    const auto command = command_for(*whatToDo);
    if (*whatToDo == 'P' || *whatToDo == 'p') {
      doAgain = false;
    } else if (!command) {
      console::print_line(io.out, "Invalid entry. Please try again");
    } else if (!command->run(state, io)) {
      return false;
    } else {
      game::show_account(io.watcher, state, command->moment);
    }
  }
  return true;
}

}  // namespace commands
