// The daily command menu.
#pragma once

#include "game/game_state.hpp"
#include "game/io.hpp"

namespace commands {

// Asks for commands until the player passes (true) or the input ends (false).
bool run_menu(game::GameState& state, game::Io& io);

}  // namespace commands
