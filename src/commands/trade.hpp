// The Buy and Sell commands: shares of one stock against cash at today's price.
#pragma once

#include "game/game_state.hpp"
#include "game/io.hpp"

namespace commands {

// Each runs one whole dialogue and prints its outcome. False only when the input ended in the
// middle of it; nothing has changed then.
bool buy_stock(game::GameState& state, game::Io& io);
bool sell_stock(game::GameState& state, game::Io& io);

}  // namespace commands
