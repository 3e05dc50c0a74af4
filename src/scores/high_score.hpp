// The daily high-score notice and the High Score save command. Both read the stored score afresh
// and compare it with cash less loan.
#pragma once

#include <iosfwd>

#include "game/game_state.hpp"
#include "game/io.hpp"
#include "game/watcher.hpp"
#include "scores/record_file.hpp"

namespace scores {

// Tells the player when cash less loan beats the stored score; an empty line follows either way.
// A watcher, if there is one, is told the whole record as the check read it.
void check_high_score(game::GameState& state, const ScoreFile& file, std::ostream& out,
                      game::Watcher* watcher = nullptr);

// Stores the cash, a typed name and the day count when cash less loan matches or beats the stored
// score. Another game may save while the name is typed, so the stored score is read again under
// the lock before the store; a save that can't lock, or can't read what it would replace, stores
// nothing and says so. False only when the input ended before the name; nothing is stored then.
bool save_high_score(game::GameState& state, game::Io& io);

}  // namespace scores
