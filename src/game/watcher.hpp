// What a view beside the game's own text is told (the web page's account line and chart): the
// account after every change the player sees, the record as the game last read or stored it, and
// that the day's notice of a new high score was given.
// Every figure comes from the game, so the view works out no rule of its own. The terminal and
// Windows games have no such view, and play the same either way.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "game/game_state.hpp"

namespace game {

// When the account is told: as the day's menu opens, and after each command of the menu.
enum class Moment { day, trade, loan, save };

struct Account {
  Moment moment = Moment::day;
  std::int32_t day = 0, monthDay = 0, month = 1, year = 2005;
  std::int32_t money = 0, loanOwed = 0, monthlyPay = 0;
  std::int64_t score = 0;  // cash less loan, which the record is judged by
  std::int64_t worth = 0;  // the score, and the shares held at today's prices
  bool crashed = false;    // a stock is at 0 today: it bottomed out and the market crashed
  PerStock prices{}, changes{}, held{};
};

Account account_of(const GameState& state, Moment moment);

// The record as a full load reads it: score, holder and days.
struct Record {
  std::int32_t score = 0;
  std::string name;
  std::int32_t days = 0;
};

class Watcher {
 public:
  virtual ~Watcher() = default;
  virtual void account(const Account& now) = 0;
  virtual void record(const Record& now) = 0;
  // The day's check printed its invitation to save, just after telling the record it read: the
  // notice stands until the record is told again (the next day's check, or a save that stored).
  virtual void high_score_notice() = 0;
};

// The view of the platform the game was built for: none, but in a web page.
std::unique_ptr<Watcher> make_system_watcher();

// Tells `watcher`, if there is one, the account as it stands.
void show_account(Watcher* watcher, const GameState& state, Moment moment);

}  // namespace game
