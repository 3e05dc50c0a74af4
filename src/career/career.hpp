// The salary ladder: the player's cash hires, raises, promotes, demotes and fires.
#pragma once

#include <iosfwd>

#include "game/game_state.hpp"

namespace career {

// Tests every rule once, in order, each on the salary the rules before it left. Its messages are
// the first lines of the day's screen.
void apply_career_rules(game::GameState& state, std::ostream& out);

}  // namespace career
