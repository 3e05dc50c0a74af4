// The daily high-score notice and the High Score save command. Both read the stored score afresh
// and compare it with cash less loan.
#pragma once

#include <filesystem>
#include <iosfwd>

#include "game/game_state.hpp"
#include "game/io.hpp"

namespace scores {

// Tells the player when cash less loan beats the stored score; an empty line follows either way.
void check_high_score(game::GameState& state, const std::filesystem::path& file, std::ostream& out);

// Stores the cash, a typed name and the day count when cash less loan matches or beats the stored
// score. False only when the input ended before the name; nothing is stored then.
bool save_high_score(game::GameState& state, game::Io& io);

}  // namespace scores
