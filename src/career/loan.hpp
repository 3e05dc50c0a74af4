// The loan account: its daily interest and the Loan command.
#pragma once

#include "game/game_state.hpp"
#include "game/io.hpp"

namespace career {

// One day's interest of 1%, whole dollars, on a balance above 0. The balance stops at the largest
// 32-bit value rather than wrapping.
void accrue_interest(game::GameState& state);

// Takes out more (up to a balance of 5000) or pays back. False only when the input ended in the
// middle of it; nothing has changed then.
bool loan_dialog(game::GameState& state, game::Io& io);

}  // namespace career
