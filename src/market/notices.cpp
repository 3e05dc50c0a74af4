/*
 * Turns the day's prices into lines of text for the player. Printing the notices only reads the
 * state, while settling a crash also changes it: the holdings of bottomed-out stocks go to 0 and
 * their payout is added to the money. Neither touches the prices.
 */
#include "market/notices.hpp"

#include <algorithm>
#include <ostream>

#include "console/console.hpp"
#include "game/arithmetic.hpp"
#include "market/stock_table.hpp"

namespace market {

namespace {

// The first stock at the given price, when that price is not 0.
void name_first_at(const game::GameState& state, std::int32_t price, std::string_view notice,
                   std::ostream& out) {
  if (price == 0) {
    return;
  }
  // The callers take the price from this same array, so the search always finds it and the index
  // stays within STOCKS.
  const auto first = std::find(state.stock_cost.begin(), state.stock_cost.end(), price);
  console::Text text;
  text << notice << STOCKS[static_cast<std::size_t>(first - state.stock_cost.begin())].name
       << ".\n";
  text.write_to(out);
}

}  // namespace

void print_market_notices(const game::GameState& state, std::ostream& out) {
  // Of equal highest prices this finds the last, but only the value is passed on and searched for
  // again from the front: with 5, 9, 9 the second stock is named.
  const auto [least, most] = std::minmax_element(state.stock_cost.begin(), state.stock_cost.end());
  name_first_at(state, *least, "!!The least expensive stock is ", out);
  name_first_at(state, *most, "!!The most expensive stock is ", out);
}

void settle_crash(game::GameState& state, std::ostream& out) {
  const auto bottomed_out = [](std::int32_t price) { return price <= 0; };
  if (std::none_of(state.stock_cost.begin(), state.stock_cost.end(), bottomed_out)) {
    return;
  }
  console::print_line(
      out, "The stock market crashed! You must sell all stocks that bottomed out for $1");
  std::int32_t moneygotten = 0;
  for (std::size_t slot = 0; slot < STOCK_COUNT; ++slot) {
    if (!bottomed_out(state.stock_cost[slot])) {
      continue;
    }
    const std::int32_t moneygottenB = state.stock_num[slot];  // $1 a share, whatever its sign
    moneygotten = game::saturating_add(moneygotten, moneygottenB);
    out << "!!" << STOCKS[slot].crash_name << " bottomed out. You get "
        << console::decimal(moneygottenB) << " dollars for all you stock.";
    console::end_line(out);
    // Cleared only after the payout was read from it; left standing, it would be paid again on the
    // next call while the price is still 0.
    state.stock_num[slot] = 0;
  }
  out << "You recieved a total of $" << console::decimal(moneygotten) << " for your stocks.";
  console::end_line(out);
  state.money = game::saturating_add(state.money, moneygotten);
}

}  // namespace market
