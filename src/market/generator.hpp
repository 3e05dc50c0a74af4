// The pseudo-random generator behind the price moves. It is our own so that a seed gives the
// same draws on every platform and with every compiler: a 64-bit linear congruential generator
// (Knuth's MMIX multiplier and increment) whose draws are the top 15 bits of its state. The seed
// is scrambled first (the SplitMix64 finalizer), because the game seeds from a clock and the
// first draws after neighbouring seeds would otherwise differ by a near-constant step.
#pragma once

#include <cstdint>

namespace market {

struct Generator {
  std::uint64_t state = 0;
};

inline constexpr std::int32_t DRAW_MAX = 32767;

constexpr Generator seeded(std::uint32_t seed) {
  std::uint64_t z = seed + 0x9E3779B97F4A7C15U;
  z = (z ^ (z >> 30U)) * 0xBF58476D1CE4E5B9U;
  z = (z ^ (z >> 27U)) * 0x94D049BB133111EBU;
  return Generator{z ^ (z >> 31U)};
}

// From 0 to DRAW_MAX.
constexpr std::int32_t draw(Generator& generator) {
  generator.state = generator.state * 6364136223846793005U + 1442695040888963407U;
  return static_cast<std::int32_t>(generator.state >> 49U);
}

}  // namespace market
