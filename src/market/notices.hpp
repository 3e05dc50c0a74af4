// The day's market news: the cheapest and the dearest stock, and the payout of every stock that
// bottomed out.
#pragma once

#include <iosfwd>

#include "game/game_state.hpp"

namespace market {

// Names the least and the most expensive stock, the lowest number among equals. A stock at 0 is
// never named, and while any stock is at 0 none is the least expensive.
void print_market_notices(const game::GameState& state, std::ostream& out);

// Pays $1 a share for the holdings of every stock at 0, and clears them.
void settle_crash(game::GameState& state, std::ostream& out);

}  // namespace market
