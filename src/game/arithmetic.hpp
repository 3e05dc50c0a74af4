// The game's amounts are signed 32-bit values. Sums and products are formed in 64 bits, then
// either stop at the 32-bit limits (what the game does on its own: a payday, the day count, a
// price move, interest) or, for what the player asks for (a trade, a loan), are refused with
// OUT_OF_RANGE when they do not fit.
#pragma once

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <limits>

namespace game {

inline constexpr std::int64_t INT32_LOWEST = std::numeric_limits<std::int32_t>::min();
inline constexpr std::int64_t INT32_HIGHEST = std::numeric_limits<std::int32_t>::max();

inline constexpr const char* OUT_OF_RANGE =
    "That is more than this game can count. Nothing was changed.";

constexpr std::int32_t saturating_add(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(std::clamp(std::int64_t{a} + b, INT32_LOWEST, INT32_HIGHEST));
}

constexpr bool all_fit_32(std::initializer_list<std::int64_t> values) {
  return std::all_of(values.begin(), values.end(), [](std::int64_t value) {
    return value >= INT32_LOWEST && value <= INT32_HIGHEST;
  });
}

}  // namespace game
