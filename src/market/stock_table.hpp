// The twelve stocks of the market, in the order the player numbers them: stock n is row n-1 of
// this table and slot n-1 of every per-stock array.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace market {

inline constexpr std::size_t STOCK_COUNT = 12;

struct StockInfo {
  std::string_view name;        // in the report and the notices
  std::string_view crash_name;  // on its line of a crash, where ATI goes by its longer name
  std::int32_t initial_price;   // dollars
  // The day's change is random(lowest, highest) - offset, from lowest - offset to
  // highest - 1 - offset.
  std::int32_t lowest;
  std::int32_t highest;
  std::int32_t offset;
};

// clang-format off
inline constexpr std::array<StockInfo, STOCK_COUNT> STOCKS{{
    // name       crash name   price  lowest highest offset
    {"Microsoft", "Microsoft", 400,   0,     300,    150},
    {"Sony",      "Sony",      360,   0,     310,    155},
    {"Nintendo",  "Nintendo",  260,   0,     300,    150},
    {"NASDAQ",    "NASDAQ",    400,   10,    290,    140},
    {"Ford",      "Ford",      380,   0,     300,    155},
    {"AOL",       "AOL",       290,   0,     290,    145},
    {"Intel",     "Intel",     340,   10,    310,    150},
    {"AMD",       "AMD",       330,   10,    320,    160},
    {"ATI",       "ATI Tech",  300,   0,     310,    155},
    {"NVidia",    "NVidia",    290,   10,    310,    150},
    {"Chevy",     "Chevy",     370,   0,     320,    160},
    {"Jeep",      "Jeep",      270,   0,     300,    150},
}};
// clang-format on

constexpr std::array<std::int32_t, STOCK_COUNT> initial_prices() {
  std::array<std::int32_t, STOCK_COUNT> prices{};
  for (std::size_t slot = 0; slot < STOCK_COUNT; ++slot) {
    prices[slot] = STOCKS[slot].initial_price;
  }
  return prices;
}

}  // namespace market
