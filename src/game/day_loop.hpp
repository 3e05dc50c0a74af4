// The start-up and the endless day loop.
#pragma once

#include "game/game_state.hpp"
#include "game/io.hpp"

namespace game {

// Loads the record, welcomes the player and plays day after day until the input ends (or the
// keyboard goes away), then ends the last line.
void run_game(GameState& state, Io& io);

// The welcome text with the stored record, and the pause that follows it. False when the
// keyboard went away during the pause.
bool show_welcome(const GameState& state, Io& io);

// One day, every phase in its order. False when the input ended during it.
bool run_day(GameState& state, Io& io);

// The calendar step, with the salary paid at each change of month.
void advance_calendar(GameState& state);

void print_date_lines(const GameState& state, std::ostream& out);

// The end-of-day prompt and pause. False when the keyboard went away during the pause.
bool end_day(Io& io);

}  // namespace game
