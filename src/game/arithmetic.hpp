// Sums the game makes on its own (a payday, the day count) stop at the 32-bit limits instead of
// wrapping around.
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>

namespace game {

constexpr std::int32_t saturating_add(std::int32_t a, std::int32_t b) {
  constexpr std::int64_t lowest = std::numeric_limits<std::int32_t>::min();
  constexpr std::int64_t highest = std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(std::clamp(std::int64_t{a} + b, lowest, highest));
}

}  // namespace game
