// The game's amounts are signed 32-bit values. Sums and products are formed in 64 bits, then
// either stop at the 32-bit limits (what the game does on its own: a payday, the day count, a
// price move) or are refused when they do not fit (what the player asks for: a trade).
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>

namespace game {

inline constexpr std::int64_t INT32_LOWEST = std::numeric_limits<std::int32_t>::min();
inline constexpr std::int64_t INT32_HIGHEST = std::numeric_limits<std::int32_t>::max();

constexpr std::int32_t saturating_add(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(std::clamp(std::int64_t{a} + b, INT32_LOWEST, INT32_HIGHEST));
}

// The value, when it fits 32 bits.
constexpr std::optional<std::int32_t> fit_32(std::int64_t value) {
  if (value < INT32_LOWEST || value > INT32_HIGHEST) {
    return std::nullopt;
  }
  return static_cast<std::int32_t>(value);
}

}  // namespace game
