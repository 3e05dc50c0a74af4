#include "commands/trade.hpp"

#include <ostream>

#include "console/console.hpp"
#include "game/arithmetic.hpp"
#include "market/stock_table.hpp"

namespace commands {

namespace {

// What a trade leaves behind, once it is known to fit 32 bits.
struct Trade {
  std::int32_t holdings;
  std::int32_t money;
};

void say(std::ostream& out, const char* line) {
  out << line;
  console::end_line(out);
}

// The slot of a typed stock number, or empty (and the player told) when there is no such stock.
std::optional<std::size_t> stock_slot(std::int32_t number, std::ostream& out) {
  if (number < 1 || number > static_cast<std::int32_t>(market::STOCK_COUNT)) {
    say(out, "There is no such stock. The stocks are numbered 1 to 12.");
    return std::nullopt;
  }
  return static_cast<std::size_t>(number - 1);
}

// Empty (and the player told) when the cost, the holdings or the cash would leave 32 bits.
std::optional<Trade> fitting_trade(std::int64_t cost, std::int64_t holdings, std::int64_t money,
                                   std::ostream& out) {
  const auto new_holdings = game::fit_32(holdings);
  const auto new_money = game::fit_32(money);
  if (!game::fit_32(cost) || !new_holdings || !new_money) {
    say(out, "That trade is too large for this game to count. Nothing was traded.");
    return std::nullopt;
  }
  return Trade{*new_holdings, *new_money};
}

void ask(std::ostream& out, const char* question) {
  say(out, question);
  console::print_marker(out);
}

}  // namespace

bool buy_stock(game::GameState& state, game::Io& io) {
  ask(io.out, "Press the number of the stock you wish to purchase.");
  const auto toBuy = console::ask_number(io.in, io.out);
  if (!toBuy) {
    return false;
  }
  const auto slot = stock_slot(*toBuy, io.out);
  if (!slot) {
    return true;
  }
  const std::int32_t price = state.stock_cost[*slot];
  if (price <= 0) {  // a price is never below 0; the test also keeps the division safe
    say(io.out, "That company is surrently out of business.");
    return true;
  }
  const std::int32_t maxbuyable = state.money / price;
  io.out << "How many? Max :" << maxbuyable;
  console::end_line(io.out);
  console::print_marker(io.out);
  const auto howMany = console::ask_number(io.in, io.out);
  if (!howMany) {
    return false;
  }
  const std::int64_t cost = std::int64_t{*howMany} * price;
  if (cost > state.money) {
    say(io.out, "You can't afford that many");
    return true;
  }
  const auto trade = fitting_trade(cost, std::int64_t{state.stock_num[*slot]} + *howMany,
                                   state.money - cost, io.out);
  if (!trade) {
    return true;
  }
  say(io.out, "Congratulations");
  state.stock_num[*slot] = trade->holdings;
  state.money = trade->money;
  io.out << "You have $" << state.money << " left";
  console::end_line(io.out);
  return true;
}

bool sell_stock(game::GameState& state, game::Io& io) {
  ask(io.out, "Press the number of the stock you wish to sell.");
  const auto toSell = console::ask_number(io.in, io.out);
  if (!toSell) {
    return false;
  }
  const auto slot = stock_slot(*toSell, io.out);
  if (!slot) {
    return true;
  }
  io.out << "How many? You have: " << state.stock_num[*slot];
  console::end_line(io.out);
  console::print_marker(io.out);
  const auto howMany = console::ask_number(io.in, io.out);
  if (!howMany) {
    return false;
  }
  if (state.stock_num[*slot] < *howMany) {
    say(io.out, "You don't have that much stock.");
    return true;
  }
  const std::int64_t proceeds = std::int64_t{state.stock_cost[*slot]} * *howMany;
  const auto trade = fitting_trade(proceeds, std::int64_t{state.stock_num[*slot]} - *howMany,
                                   state.money + proceeds, io.out);
  if (!trade) {
    return true;
  }
  say(io.out, "Congratulations");
  state.stock_num[*slot] = trade->holdings;
  state.money = trade->money;
  io.out << "You now have $" << state.money;
  console::end_line(io.out);
  return true;
}

}  // namespace commands
