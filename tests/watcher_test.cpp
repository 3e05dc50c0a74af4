// What a view beside the game's text is told: the account at every change the player sees, and
// the record as the game read or stored it.
#include "game/watcher.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "fake_platform.hpp"
#include "game/day_loop.hpp"
#include "temp_dir.hpp"

namespace {

constexpr std::int32_t LOWEST = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t HIGHEST = std::numeric_limits<std::int32_t>::max();

TEST(Account, WorthIsTheScoreAndTheSharesAtTodaysPrices) {
  const struct {
    const char* what;
    std::int32_t money, loan;
    game::PerStock held, prices;
    std::int64_t score, worth;
  } rows[] = {
      {"nothing held", 1000, 1010, {}, {400, 360}, -10, -10},
      {"two stocks held", 500, 0, {2, 0, 3}, {100, 50, 10}, 500, 730},
      {"a short sale is owed at today's price", 2000, 1000, {-5}, {40}, 1000, 800},
      {"a loan below zero adds to the score", 100, -3000, {}, {}, 3100, 3100},
      {"a price at 0 is worth nothing", 0, 0, {7}, {0}, 0, 0},
      {"the twelfth stock counts too",
       0,
       0,
       {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3},
       {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 7},
       0,
       21},
      {"the widest score",
       HIGHEST,
       LOWEST,
       {},
       {},
       std::int64_t{HIGHEST} - LOWEST,
       std::int64_t{HIGHEST} - LOWEST},
      {"holdings past 64 bits stop at the limit",
       HIGHEST,
       0,
       {HIGHEST, HIGHEST, HIGHEST, HIGHEST, HIGHEST, HIGHEST},
       {HIGHEST, HIGHEST, HIGHEST, HIGHEST, HIGHEST, HIGHEST},
       HIGHEST,
       std::numeric_limits<std::int64_t>::max()},
      {"and below",
       0,
       HIGHEST,
       {LOWEST, LOWEST, LOWEST, LOWEST, LOWEST, LOWEST},
       {HIGHEST, HIGHEST, HIGHEST, HIGHEST, HIGHEST, HIGHEST},
       -std::int64_t{HIGHEST},
       std::numeric_limits<std::int64_t>::min()},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    game::GameState state;
    state.money = row.money;
    state.loanOwed = row.loan;
    state.stock_num = row.held;
    state.stock_cost = row.prices;
    const game::Account now = game::account_of(state, game::Moment::trade);
    EXPECT_EQ(now.score, row.score);
    EXPECT_EQ(now.worth, row.worth);
    EXPECT_EQ(now.moment, game::Moment::trade);
  }
}

TEST(Account, CarriesTheDayAndEveryStockAsTheStateHoldsThem) {
  game::GameState state;
  state.day = 30;
  state.monthDay = 1;
  state.month = 2;
  state.year = 2006;
  state.monthlyPay = 1000;
  state.stock_change_cost[3] = -150;
  state.stock_num[11] = 4;
  game::Account now = game::account_of(state, game::Moment::day);
  EXPECT_EQ(now.day, 30);
  EXPECT_EQ(now.monthDay, 1);
  EXPECT_EQ(now.month, 2);
  EXPECT_EQ(now.year, 2006);
  EXPECT_EQ(now.monthlyPay, 1000);
  EXPECT_EQ(now.prices, state.stock_cost);
  EXPECT_EQ(now.changes, state.stock_change_cost);
  EXPECT_EQ(now.held, state.stock_num);
  EXPECT_FALSE(now.crashed);

  state.stock_cost[8] = 0;
  EXPECT_TRUE(game::account_of(state, game::Moment::day).crashed);
}

// Notes what it is told, a line each.
class NotingWatcher final : public game::Watcher {
 public:
  void account(const game::Account& now) override {
    static const char* const MOMENTS[] = {"day", "trade", "loan", "save"};
    told.push_back(std::string("account ") + MOMENTS[static_cast<int>(now.moment)] + " day " +
                   std::to_string(now.day) + " cash " + std::to_string(now.money) + " owed " +
                   std::to_string(now.loanOwed) + " held " + std::to_string(now.held[0]));
  }
  void record(const game::Record& now) override {
    told.push_back("record " + std::to_string(now.score) + " " + now.name + " " +
                   std::to_string(now.days));
  }
  void high_score_notice() override { told.push_back("notice"); }
  std::vector<std::string> told;
};

// A game beside a record, played from `typed`, with a watcher noting what it is told.
struct WatchedGame {
  WatchedGame(const std::string& record, const std::string& typed)
      : in(typed), platform(out), io{in, out, platform, dir / "scores.txt", &watcher} {
    dir.write("scores.txt", record);
  }
  TempDir dir;
  std::istringstream in;
  std::ostringstream out;
  FakePlatform platform;
  NotingWatcher watcher;
  game::Io io;
  game::GameState state;
};

// The record as the game loads it at start-up and each day, and as a save stores it; the account
// as each day's menu opens and after each command, whatever the command's outcome; nothing after
// an invalid letter, the pass, or a save that the end of the input cut short. The clock stands
// still, so each day's prices are known: stock 1 costs 251 on the first day and 102 on the next.
TEST(Watcher, IsToldTheRecordAndTheAccountAtEachChangeThePlayerSees) {
  WatchedGame game("-2000 Trader 40\n", "b 1 2 x l t 100 l p 5000 h Ann p s 1 1 h\n");

  game::run_game(game.state, game.io);

  const std::vector<std::string> told = {
      "record -2000 Trader 40",
      "record -2000 Trader 40",
      "notice",
      "account day day 1 cash 1000 owed 1010 held 0",
      "account trade day 1 cash 498 owed 1010 held 2",
      "account loan day 1 cash 598 owed 1110 held 2",
      "account loan day 1 cash -512 owed 0 held 2",
      "record -512 Ann 1",
      "account save day 1 cash -512 owed 0 held 2",
      "record -512 Ann 1",
      "account day day 2 cash -512 owed 0 held 2",
      "account trade day 2 cash -410 owed 0 held 1",
  };
  EXPECT_EQ(game.watcher.told, told);
}

// A save that could not store the record tells no view that the player holds it: the record is
// still the one before.
TEST(Watcher, IsToldNoRecordThatASaveFailedToStore) {
  WatchedGame game("", "b 1 -10 h Ann\n");
  std::filesystem::remove(game.dir / "scores.txt");
  std::filesystem::create_directory(game.dir / "scores.txt");

  game::run_game(game.state, game.io);

  ASSERT_NE(game.out.str().find("The high score could not be saved"), std::string::npos);
  for (const std::string& line : game.watcher.told) {
    EXPECT_EQ(line.find("Ann"), std::string::npos) << line;
  }
}

// A record that another game stored meanwhile is told whole, as the day's check reads it; the
// game's own name and days stay the start-up's, as the welcome showed them.
TEST(Watcher, IsToldTheRecordAnotherGameStored) {
  WatchedGame game("2500 Trader 40\n", "p\n");
  ASSERT_TRUE(game::show_welcome(game.state, game.io));
  game.dir.write("scores.txt", "9000 Other 7\n");

  ASSERT_TRUE(game::run_day(game.state, game.io));

  EXPECT_EQ(game.watcher.told.front(), "record 9000 Other 7");
  EXPECT_EQ(game.state.highscore, 9000);
  EXPECT_EQ(game.state.highname, "nobody");
}

}  // namespace
