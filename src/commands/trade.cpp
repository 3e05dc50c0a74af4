#include "commands/trade.hpp"

#include <optional>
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

void ask(std::ostream& out, const char* question) {
  say(out, question);
  console::print_marker(out);
}

// The stock the player names: its slot, or none when the input ended (`input_ended`) or the
// number names no stock (the player has been told).
struct StockChoice {
  std::optional<std::size_t> slot;
  bool input_ended = false;
};

StockChoice ask_stock(game::Io& io, const char* question) {
  ask(io.out, question);
  const auto number = console::ask_number(io.in, io.out);
  if (!number) {
    return {std::nullopt, true};
  }
  if (*number < 1 || *number > static_cast<std::int32_t>(market::STOCK_COUNT)) {
    say(io.out, "There is no such stock. The stocks are numbered 1 to 12.");
    return {};
  }
  return {static_cast<std::size_t>(*number - 1)};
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

}  // namespace

bool buy_stock(game::GameState& state, game::Io& io) {
  const StockChoice toBuy = ask_stock(io, "Press the number of the stock you wish to purchase.");
  if (!toBuy.slot) {
    return !toBuy.input_ended;
  }
  const std::size_t slot = *toBuy.slot;
  const std::int32_t price = state.stock_cost[slot];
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
  const auto trade = fitting_trade(cost, std::int64_t{state.stock_num[slot]} + *howMany,
                                   state.money - cost, io.out);
  if (!trade) {
    return true;
  }
  say(io.out, "Congratulations");
  state.stock_num[slot] = trade->holdings;
  state.money = trade->money;
  io.out << "You have $" << state.money << " left";
  console::end_line(io.out);
  return true;
}

bool sell_stock(game::GameState& state, game::Io& io) {
  const StockChoice toSell = ask_stock(io, "Press the number of the stock you wish to sell.");
  if (!toSell.slot) {
    return !toSell.input_ended;
  }
  const std::size_t slot = *toSell.slot;
  io.out << "How many? You have: " << state.stock_num[slot];
  console::end_line(io.out);
  console::print_marker(io.out);
  const auto howMany = console::ask_number(io.in, io.out);
  if (!howMany) {
    return false;
  }
  if (state.stock_num[slot] < *howMany) {
    say(io.out, "You don't have that much stock.");
    return true;
  }
  const std::int64_t proceeds = std::int64_t{state.stock_cost[slot]} * *howMany;
  const auto trade = fitting_trade(proceeds, std::int64_t{state.stock_num[slot]} - *howMany,
                                   state.money + proceeds, io.out);
  if (!trade) {
    return true;
  }
  say(io.out, "Congratulations");
  state.stock_num[slot] = trade->holdings;
  state.money = trade->money;
  io.out << "You now have $" << state.money;
  console::end_line(io.out);
  return true;
}

}  // namespace commands
