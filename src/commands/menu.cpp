#include "commands/menu.hpp"

#include <ostream>

#include "career/loan.hpp"
#include "commands/trade.hpp"
#include "console/console.hpp"
#include "scores/high_score.hpp"

namespace commands {

bool run_menu(game::GameState& state, game::Io& io) {
  bool doAgain = true;
  while (doAgain) {
    io.out << "Would you like to &Buy, &Sell, &Loan, &High Score save,or &Pass?";
    console::end_line(io.out);
    console::print_marker(io.out);
    const auto whatToDo = console::read_letter(io.in);
    if (!whatToDo) {
      return false;
    }
    switch (*whatToDo) {
      case 'B':
      case 'b':
        if (!buy_stock(state, io)) {
          return false;
        }
        break;
      case 'S':
      case 's':
        if (!sell_stock(state, io)) {
          return false;
        }
        break;
      case 'L':
      case 'l':
        if (!career::loan_dialog(state, io)) {
          return false;
        }
        break;
      case 'H':
      case 'h':
        if (!scores::save_high_score(state, io)) {
          return false;
        }
        break;
      case 'P':
      case 'p':
        doAgain = false;
        break;
      default:
        io.out << "Invalid entry. Please try again";
        console::end_line(io.out);
        break;
    }
  }
  return true;
}

}  // namespace commands
