/*
 * Copies the game's state into an Account and hands it to the watcher, if there is one. The state
 * is only read, so telling the view can't change the game.
 */
#include "game/watcher.hpp"

#include <algorithm>
#include <limits>

namespace game {

namespace {

constexpr std::int64_t INT64_LOWEST = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t INT64_HIGHEST = std::numeric_limits<std::int64_t>::max();

// A sum of 64-bit values that stops at their limits: twelve holdings of 2^31 shares at 2^31
// dollars would pass them.
std::int64_t saturating_add_64(std::int64_t a, std::int64_t b) {
  // The room left is compared before adding, because the sum itself could overflow, which is
  // undefined for signed values.
  if (b > 0 && a > INT64_HIGHEST - b) {
    return INT64_HIGHEST;
  }
  if (b < 0 && a < INT64_LOWEST - b) {
    return INT64_LOWEST;
  }
  return a + b;
}

}  // namespace

Account account_of(const GameState& state, Moment moment) {
  Account now;
  now.moment = moment;
  now.day = state.day;
  now.monthDay = state.monthDay;
  now.month = state.month;
  now.year = state.year;
  now.money = state.money;
  now.loanOwed = state.loanOwed;
  now.monthlyPay = state.monthlyPay;
  // Widened before the subtraction, as a large debt against negative cash could pass 32 bits.
  now.score = std::int64_t{state.money} - state.loanOwed;
  now.worth = now.score;
  // Starts from the score: with 1000 cash, 1000 owed and 10 shares at 20 dollars, worth is 0 + 200
  // = 200.
  for (std::size_t slot = 0; slot < market::STOCK_COUNT; ++slot) {
    // Each product fits 64 bits: two 32-bit factors.
    now.worth =
        saturating_add_64(now.worth, std::int64_t{state.stock_num[slot]} * state.stock_cost[slot]);
  }
  now.crashed = std::any_of(state.stock_cost.begin(), state.stock_cost.end(),
                            [](std::int32_t price) { return price <= 0; });
  now.prices = state.stock_cost;
  now.changes = state.stock_change_cost;
  now.held = state.stock_num;
  return now;
}

void show_account(Watcher* watcher, const GameState& state, Moment moment) {
  // Without a watcher no Account is built.
  if (watcher != nullptr) {
    watcher->account(account_of(state, moment));
  }
}

}  // namespace game
