/*
 * Keeps the player's debt: it grows by daily interest and changes through a dialogue that lends or
 * collects. Both branches of the dialogue work out the new balance and cash in 64 bits, test them,
 * and only then hand them to one function that stores and shows them. A refused amount therefore
 * leaves the state as it was.
 */
#include "career/loan.hpp"

#include <ostream>

#include "console/console.hpp"
#include "game/arithmetic.hpp"

namespace career {

namespace {

// Tested only when the player borrows; interest may carry the balance past it.
constexpr std::int32_t LOAN_LIMIT = 5000;

// Sets the new balance and cash and shows the balance; both must fit 32 bits.
void settle(game::GameState& state, std::int64_t balance, std::int64_t money, std::ostream& out) {
  // The casts would silently change a larger value, so both callers run all_fit_32 first.
  state.loanOwed = static_cast<std::int32_t>(balance);
  state.money = static_cast<std::int32_t>(money);
  out << "That brings your total owed to " << console::decimal(state.loanOwed);
  console::end_line(out);
}

bool take_out(game::GameState& state, game::Io& io) {
  io.out << "How much more would you like to take out? \n>>";
  const auto loanout = console::ask_number(io.in, io.out);
  if (!loanout) {
    return false;
  }
  // Widened before the addition, since two 32-bit values can add up to more than 32 bits hold.
  const std::int64_t balance = std::int64_t{state.loanOwed} + *loanout;
  const std::int64_t money = std::int64_t{state.money} + *loanout;
  // The limit itself is allowed: with 4900 owed, 100 more is lent and 101 is refused.
  if (balance > LOAN_LIMIT) {
    console::print_line(io.out,
                        "Too much, that exceeds $5000 total, including interest. \n"
                        "  Only interest can bring your loan above $5000.");
  } else if (!game::all_fit_32({balance, money})) {
    console::print_line(io.out, game::OUT_OF_RANGE);
  } else {
    settle(state, balance, money, io.out);
  }
  // A refusal also returns true, because the result tells only whether the input went on.
  return true;
}

bool pay_back(game::GameState& state, game::Io& io) {
  io.out << "How much would you like to pay back? \n>>";
  const auto typed = console::ask_number(io.in, io.out);
  if (!typed) {
    return false;
  }
  // An overpayment is cut down to the debt: 500 typed against 300 owed takes 300 and leaves a
  // balance of 0.
  const bool too_much = *typed > state.loanOwed;
  const std::int32_t loanin = too_much ? state.loanOwed : *typed;
  const std::int64_t balance = std::int64_t{state.loanOwed} - loanin;
  const std::int64_t money = std::int64_t{state.money} - loanin;
  // Tested before the overpayment message, so the player is not told that money was taken when
  // nothing changes.
  if (!game::all_fit_32({balance, money})) {
    console::print_line(io.out, game::OUT_OF_RANGE);
    return true;
  }
  if (too_much) {
    console::print_line(io.out,
                        "Watch it, next time you offer me more than you owe, I'll take it. \n"
                        "For now, i'll just take what you owe me.");
  }
  settle(state, balance, money, io.out);
  return true;
}

}  // namespace

void accrue_interest(game::GameState& state) {
  // The division drops the cents: 1010 owed becomes 1020, while a balance under 100 does not grow.
  if (state.loanOwed >= 1) {
    state.loanOwed = game::saturating_add(state.loanOwed, state.loanOwed / 100);
  }
}

bool loan_dialog(game::GameState& state, game::Io& io) {
  io.out << "You owe $" << console::decimal(state.loanOwed)
         << ". What would you like to do? \nThe interest rate is 1% \n"
            "The maximum amout loaned out at one time is $5000 \n"
            "T.take out a loan P.pay back loan \n>>";
  const auto whatToDo = console::read_letter(io.in);
  if (!whatToDo) {
    return false;
  }
  switch (*whatToDo) {
    case 'T':
    case 't':
      return take_out(state, io);
    case 'P':
    case 'p':
      return pay_back(state, io);
    default:
      // Any other letter leaves the dialogue with nothing changed, and the menu asks again.
      return true;
  }
}

}  // namespace career
