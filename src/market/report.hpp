// The daily report of the account, the shares held and the day's prices.
#pragma once

#include <iosfwd>

#include "game/game_state.hpp"

namespace market {

void print_report(const game::GameState& state, std::ostream& out);

}  // namespace market
