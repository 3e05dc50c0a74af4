/*
 * Runs the two trading dialogues, which share one path: ask for a stock, ask for a count, work out
 * cost, holdings and cash in 64 bits, then commit them together or not at all. Each dialogue makes
 * its own check first, cash for a purchase and holdings for a sale. The boolean they return
 * separates ended input from everything else, so a refused trade still returns true and the menu
 * carries on.
 */
#include "commands/trade.hpp"

#include <optional>
#include <ostream>

#include "console/console.hpp"
#include "game/arithmetic.hpp"
#include "market/stock_table.hpp"

namespace commands {

namespace {

void ask(std::ostream& out, const char* question) {
  console::print_line(out, question);
  console::print_marker(out);
}

// The stock the player names: its slot, or none when the input ended (`input_ended`) or the
// number names no stock (the player has been told).
struct StockChoice {
  // When this is empty, input_ended tells the caller whether to stop the game's input loop or just
  // return to the menu.
  std::optional<std::size_t> slot;
  bool input_ended = false;
};

StockChoice ask_stock(game::Io& io, const char* question) {
  ask(io.out, question);
  const auto number =
      console::ask_number(io.in, io.out, "Please type a stock number from 1 to 12.");
  if (!number) {
    return {std::nullopt, true};
  }
  // Tested while the number is still signed; 0 less one, turned into a size_t, would be a huge
  // index.
  if (*number < 1 || *number > static_cast<std::int32_t>(market::STOCK_COUNT)) {
    console::print_line(io.out, "There is no such stock. The stocks are numbered 1 to 12.");
    return {};
  }
  // The player counts from 1 and the arrays from 0, so stock 12 is slot 11.
  return {static_cast<std::size_t>(*number - 1)};
}

// Makes the trade, or refuses it (and tells the player) when the cost, the holdings or the cash
// would leave 32 bits.
bool trade(game::GameState& state, std::size_t slot, std::int64_t cost, std::int64_t holdings,
           std::int64_t money, std::ostream& out) {
  // All three values are tested before the first write, so cash and holdings cannot get out of
  // step. The cost is tested too, though it is not stored.
  if (!game::all_fit_32({cost, holdings, money})) {
    console::print_line(out, game::OUT_OF_RANGE);
    return false;
  }
  console::print_line(out, "Congratulations");
  state.stock_num[slot] = static_cast<std::int32_t>(holdings);
  state.money = static_cast<std::int32_t>(money);
  return true;
}

}  // namespace

bool buy_stock(game::GameState& state, game::Io& io) {
  const StockChoice toBuy = ask_stock(io, "Press the number of the stock you wish to purchase.");
  if (!toBuy.slot) {
    return !toBuy.input_ended;
  }
  const std::size_t slot = *toBuy.slot;
  const std::int32_t price = state.stock_cost[slot];
  if (price <= 0) {  // a price is never below 0; the test also keeps the division safe
    console::print_line(io.out, "That company is surrently out of business.");
    return true;
  }
  // Whole shares only: 1000 in cash at a price of 300 shows 3. The figure is just a hint; the cost
  // test below is what decides.
  const std::int32_t maxbuyable = state.money / price;
  io.out << "How many? Max :" << console::decimal(maxbuyable);
  console::end_line(io.out);
  console::print_marker(io.out);
  const auto howMany = console::ask_number(io.in, io.out);
  if (!howMany) {
    return false;
  }
  // In 64 bits, 10,000,000 shares at 400 cost 4,000,000,000 and are refused; a 32-bit product
  // would overflow before the comparison.
  const std::int64_t cost = std::int64_t{*howMany} * price;
  if (cost > state.money) {
    console::print_line(io.out, "You can't afford that many");
    return true;
  }
  if (!trade(state, slot, cost, std::int64_t{state.stock_num[slot]} + *howMany, state.money - cost,
             io.out)) {
    // The player has already been told why by trade.
    return true;
  }
  io.out << "You have $" << console::decimal(state.money) << " left";
  console::end_line(io.out);
  return true;
}

bool sell_stock(game::GameState& state, game::Io& io) {
  const StockChoice toSell = ask_stock(io, "Press the number of the stock you wish to sell.");
  if (!toSell.slot) {
    return !toSell.input_ended;
  }
  const std::size_t slot = *toSell.slot;
  io.out << "How many? You have: " << console::decimal(state.stock_num[slot]);
  console::end_line(io.out);
  console::print_marker(io.out);
  const auto howMany = console::ask_number(io.in, io.out);
  if (!howMany) {
    return false;
  }
  // Selling the whole holding is allowed; one share more is refused.
  if (state.stock_num[slot] < *howMany) {
    console::print_line(io.out, "You don't have that much stock.");
    return true;
  }
  // Widened before multiplying, so that a sale too large for 32 bits reaches the range test in
  // trade with its true value.
  const std::int64_t proceeds = std::int64_t{state.stock_cost[slot]} * *howMany;
  if (!trade(state, slot, proceeds, std::int64_t{state.stock_num[slot]} - *howMany,
             state.money + proceeds, io.out)) {
    return true;
  }
  // Read after trade has stored it, so this is the cash with the proceeds included.
  io.out << "You now have $" << console::decimal(state.money);
  console::end_line(io.out);
  return true;
}

}  // namespace commands
