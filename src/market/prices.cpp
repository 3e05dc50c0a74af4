/*
 * Moves the day's prices in three passes over the per-stock arrays of the state, with each change
 * drawn from a generator seeded by the platform's tick count.
 */
#include "market/prices.hpp"

#include "game/arithmetic.hpp"
#include "market/generator.hpp"
#include "market/stock_table.hpp"

namespace market {

std::int32_t random(console::Platform& platform, std::int32_t lowest, std::int32_t highest) {
  Generator generator = seeded(platform.tick_count().count());
  std::int32_t randomNum = lowest - 1;
  while (randomNum < lowest) {
    // A remainder below lowest is dropped and drawn again: with 10 and 290, a draw of 295 leaves 5
    // and is refused, while 300 leaves 10 and stands.
    randomNum = draw(generator) % highest;
  }
  return randomNum;
}

void move_prices(game::GameState& state, console::Platform& platform) {
  // Every change is drawn before any price moves.
  for (std::size_t slot = 0; slot < STOCK_COUNT; ++slot) {
    const StockInfo& stock = STOCKS[slot];
    state.stock_change_cost[slot] = random(platform, stock.lowest, stock.highest) - stock.offset;
  }
  for (std::size_t slot = 0; slot < STOCK_COUNT; ++slot) {
    state.stock_cost[slot] =
        game::saturating_add(state.stock_cost[slot], state.stock_change_cost[slot]);
  }
  for (std::int32_t& price : state.stock_cost) {
    if (price < 0) {
      price = 0;
    }
  }
}

}  // namespace market
