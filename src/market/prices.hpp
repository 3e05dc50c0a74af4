// The daily price moves.
#pragma once

#include <cstdint>

#include "console/platform.hpp"
#include "game/game_state.hpp"

namespace market {

// From lowest to highest - 1, for 0 <= lowest < highest. The generator is seeded afresh from
// the tick count on every call, so calls within the same millisecond start from the same draw.
std::int32_t random(console::Platform& platform, std::int32_t lowest, std::int32_t highest);

// Draws every stock's change for the day, adds it to the price and lifts negative prices to 0.
// The change keeps its drawn value even where the price could not fall that far.
void move_prices(game::GameState& state, console::Platform& platform);

}  // namespace market
