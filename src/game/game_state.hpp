// The one record of a running game. Every phase of a day reads and changes it in place.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "market/stock_table.hpp"

namespace game {

// Slot n-1 holds stock number n.
using PerStock = std::array<std::int32_t, market::STOCK_COUNT>;

struct GameState {
  // The record from the score file. A missing or unreadable file leaves this empty record.
  std::int32_t highscore = 0;
  std::string highname = "nobody";  // one word of at most 49 characters
  std::int32_t highdays = 0;

  std::int32_t playing = 1;  // nothing in the game ever ends it

  std::int32_t day = 0;       // days played; 1 during the first day
  std::int32_t monthDay = 0;  // 1 to 29 from the first day on
  std::int32_t month = 1;     // 1 to 12
  std::int32_t year = 2005;

  PerStock stock_num{};                            // shares held
  std::int32_t money = 1000;                       // cash, dollars
  std::int32_t loanOwed = 1000;                    // dollars
  std::int32_t monthlyPay = 0;                     // salary, paid at each change of month
  PerStock stock_cost = market::initial_prices();  // today's price, dollars; never below 0
  PerStock stock_change_cost{};                    // today's change of price, dollars
};

}  // namespace game
