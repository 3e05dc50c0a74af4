// The stock table, the generator, the daily price moves and the daily report.
#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <sstream>
#include <string>

#include "fake_platform.hpp"
#include "game/game_state.hpp"
#include "market/generator.hpp"
#include "market/notices.hpp"
#include "market/prices.hpp"
#include "market/report.hpp"
#include "market/stock_table.hpp"

namespace {

// Slots in the order of the stock table, counted from 0, so each is one less than the number the
// report prints: MICROSOFT is 0 and prints as 1, JEEP is 11 and prints as 12. The enum is unscoped
// so that a name can index a PerStock without a cast; moving an entry would make the tests read
// another stock's price.
enum Stock : std::size_t {
  MICROSOFT,
  SONY,
  NINTENDO,
  NASDAQ,
  FORD,
  AOL,
  INTEL,
  AMD,
  ATI,
  NVIDIA,
  CHEVY,
  JEEP
};

// Seeds a new generator on each call, so the result depends on the seed alone. Tests use it to
// predict what the game draws first at a tick, since the tick count is the seed.
std::int32_t first_draw(std::uint32_t seed) {
  market::Generator generator = market::seeded(seed);
  return market::draw(generator);
}

// The first tick count from 0 on whose first draw satisfies the predicate.
template <typename Predicate>
console::Ticks first_tick_where(Predicate predicate) {
  // The search has no upper bound, so a predicate that no draw can meet would loop forever. For
  // draw % 300 == 0, ticks 0 and 1 are passed over: their first draws, 9456 and 19689, leave 156
  // and 189.
  std::uint32_t tick = 0;
  while (!predicate(first_draw(tick))) {
    ++tick;
  }
  return console::Ticks{tick};
}

TEST(Generator, GivesTheSameDrawsForASeedOnEveryPlatform) {
  // Pinned: a game's prices must not depend on the compiler or the platform it was built for.
  const struct {
    std::uint32_t seed;
    std::int32_t draws[5];
  } rows[] = {
      {0, {9456, 6650, 15619, 23578, 23189}},
      {1, {19689, 16279, 3421, 2957, 19080}},
      {123456, {21901, 30377, 13528, 21444, 29772}},
      {4294967295, {16838, 41, 28194, 31721, 22520}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.seed);
    // One generator serves the whole row, so the five values are successive draws and their order
    // matters. A new one for each draw would repeat the first value.
    market::Generator generator = market::seeded(row.seed);
    for (const std::int32_t expected : row.draws) {
      EXPECT_EQ(market::draw(generator), expected);
    }
  }
}

// The lower bound can be drawn and the upper one can't: 0 to 300 must yield both 0 and 299, but
// never 300.
TEST(Random, CoversExactlyItsBoundsOverManyTicks) {
  const struct { std::int32_t lowest, highest; } rows[] = {{0, 300}, {10, 310}, {10, 290}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.highest);
    FakePlatform platform(std::cout);
    // Both start outside what a correct draw can improve on, least too high and most too low, so
    // the first value replaces them.
    std::int32_t least = row.highest;
    std::int32_t most = row.lowest - 1;
    // Each tick gives one sample from its own seed. With at most 300 possible values, 20000
    // samples leave ample room for both ends to turn up.
    for (std::uint32_t tick = 0; tick < 20000; ++tick) {
      platform.ticks = console::Ticks{tick};
      const std::int32_t value = market::random(platform, row.lowest, row.highest);
      least = std::min(least, value);
      most = std::max(most, value);
    }
    EXPECT_EQ(least, row.lowest);
    EXPECT_EQ(most, row.highest - 1);
  }
}

TEST(Random, ALowestTenDrawSkipsSmallRemaindersOfTheSameSequence) {
  FakePlatform platform(std::cout);
  // Picks a tick whose first remainder lies below the lower bound of 10, so that the draw has to
  // be passed over and a later one of the same sequence used.
  platform.ticks = first_tick_where([](std::int32_t draw) { return draw % 310 < 10; });
  const std::int32_t value = market::random(platform, 10, 310);
  EXPECT_GE(value, 10);
  EXPECT_EQ(market::random(platform, 10, 310), value);  // same tick, same seed, same result
  // With a lower bound of 0 nothing is passed over, so at this same tick the small first remainder
  // is itself the result.
  EXPECT_EQ(market::random(platform, 0, 310), first_draw(platform.ticks.count()) % 310);
}

// Every stock moved in one tick starts from the same seed, so rows with the same bounds get the
// same value and their changes differ only by their offsets. At tick 0 the first draw is 9456 and
// 9456 % 300 is 156: Microsoft changes by 156 - 150 = 6, and Ford by 1.
TEST(MovePrices, StocksWithRelatedRowsMoveTogetherWithinOneTick) {
  FakePlatform platform(std::cout);
  for (std::uint32_t tick = 0; tick < 2000; ++tick) {
    SCOPED_TRACE(tick);
    platform.ticks = console::Ticks{tick};
    game::GameState state;
    market::move_prices(state, platform);
    const game::PerStock& change = state.stock_change_cost;
    EXPECT_EQ(change[NINTENDO], change[MICROSOFT]);
    EXPECT_EQ(change[JEEP], change[MICROSOFT]);
    EXPECT_EQ(change[FORD], change[MICROSOFT] - 5);
    EXPECT_EQ(change[ATI], change[SONY]);
    EXPECT_EQ(change[NVIDIA], change[INTEL]);
    const std::int32_t draw = first_draw(tick);
    // The guards here and below leave out remainders under 10. A row whose lowest is 10 passes
    // over such a draw and takes another, while a row starting at 0 keeps it, so the two would no
    // longer be a fixed distance apart. At tick 0 all three guards let the check run.
    if (draw % 290 >= 10) {
      EXPECT_EQ(change[NASDAQ], change[AOL] + 5);
    }
    if (draw % 310 >= 10) {
      EXPECT_EQ(change[INTEL], change[SONY] + 5);
    }
    if (draw % 320 >= 10) {
      EXPECT_EQ(change[AMD], change[CHEVY]);
    }
  }
}

TEST(MovePrices, TheFirstDayShowsTheInitialPricesPlusItsChanges) {
  FakePlatform platform(std::cout);
  game::GameState state;
  // Holdings of both signs, compared again at the end: a price move must leave the shares alone.
  state.stock_num = {1, -2, 3, 0, 0, 0, 0, 0, 0, 0, 0, 7};
  const game::PerStock holdings = state.stock_num;

  market::move_prices(state, platform);

  const std::int32_t initial[] = {400, 360, 260, 400, 380, 290, 340, 330, 300, 290, 370, 270};
  for (std::size_t slot = 0; slot < market::STOCK_COUNT; ++slot) {
    SCOPED_TRACE(slot + 1);
    const market::StockInfo& stock = market::STOCKS[slot];
    EXPECT_EQ(state.stock_cost[slot], initial[slot] + state.stock_change_cost[slot]);
    // A change is the drawn value less the stock's offset, so its range is the table's range
    // shifted down by that offset, with the upper end still excluded.
    EXPECT_GE(state.stock_change_cost[slot], stock.lowest - stock.offset);
    EXPECT_LT(state.stock_change_cost[slot], stock.highest - stock.offset);
  }
  EXPECT_EQ(state.stock_num, holdings);
}

TEST(MovePrices, AFallBelowZeroStopsAtZeroButTheChangeKeepsItsDrawnValue) {
  FakePlatform platform(std::cout);
  // A remainder of 0 is the lowest value Microsoft and Nintendo can draw, which gives both their
  // largest fall, 0 - 150 = -150.
  platform.ticks = first_tick_where([](std::int32_t draw) { return draw % 300 == 0; });
  game::GameState state;
  state.stock_cost[MICROSOFT] = 100;
  state.stock_cost[NINTENDO] = 150;

  market::move_prices(state, platform);

  // The price would be 100 - 150 = -50 and is held at 0, yet the change stays -150, not the -100
  // that the price really lost.
  EXPECT_EQ(state.stock_change_cost[MICROSOFT], -150);
  EXPECT_EQ(state.stock_cost[MICROSOFT], 0);
  EXPECT_EQ(state.stock_cost[NINTENDO], 0);  // lands on 0 exactly
}

TEST(MovePrices, ABottomedOutStockRisesAgainByItsChange) {
  FakePlatform platform(std::cout);
  for (std::uint32_t tick = 0; tick < 200; ++tick) {
    SCOPED_TRACE(tick);
    platform.ticks = console::Ticks{tick};
    game::GameState state;
    // Replaces the initial prices of a new state with zeros, so each new price is the change
    // alone, or 0 when the change is negative.
    state.stock_cost = {};

    market::move_prices(state, platform);

    for (std::size_t slot = 0; slot < market::STOCK_COUNT; ++slot) {
      EXPECT_EQ(state.stock_cost[slot], std::max(state.stock_change_cost[slot], 0));
    }
  }
}

// Returns the exact text printed for the given prices; the rest of the state keeps its defaults.
std::string notices_for(const game::PerStock& prices) {
  game::GameState state;
  state.stock_cost = prices;
  std::ostringstream out;
  market::print_market_notices(state, out);
  return out.str();
}

// A tie goes to the lowest slot. A stock at 0 silences the least expensive notice, even though
// others still have a price, and when all are at 0 the other notice goes too.
TEST(Notices, NameTheCheapestAndTheDearestWithTheLowestNumberAmongEquals) {
  const struct {
    const char* name;
    game::PerStock prices;
    const char* notices;
  } rows[] = {
      {"initial prices",
       {400, 360, 260, 400, 380, 290, 340, 330, 300, 290, 370, 270},
       "!!The least expensive stock is Nintendo.\n!!The most expensive stock is Microsoft.\n"},
      {"a tie for the lowest",
       {100, 100, 200, 200, 200, 200, 200, 200, 200, 200, 200, 300},
       "!!The least expensive stock is Microsoft.\n!!The most expensive stock is Jeep.\n"},
      {"all equal",
       {50, 50, 50, 50, 50, 50, 50, 50, 50, 50, 50, 50},
       "!!The least expensive stock is Microsoft.\n!!The most expensive stock is Microsoft.\n"},
      {"one at 0",
       {100, 100, 200, 200, 200, 200, 0, 200, 200, 999, 200, 300},
       "!!The most expensive stock is NVidia.\n"},
      {"all at 0", {}, ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(notices_for(row.prices), row.notices);
  }
}

TEST(Notices, EveryStockHasItsOwnName) {
  const char* const names[] = {"Microsoft", "Sony", "Nintendo", "NASDAQ", "Ford",  "AOL",
                               "Intel",     "AMD",  "ATI",      "NVidia", "Chevy", "Jeep"};
  for (std::size_t slot = 0; slot < market::STOCK_COUNT; ++slot) {
    SCOPED_TRACE(names[slot]);
    game::PerStock prices;
    prices.fill(200);
    prices[slot] = 1;
    const std::string name = names[slot];
    // The other eleven stocks tie at 200 and the first of them is named. That is Microsoft, unless
    // Microsoft is the odd one out, when it is Sony.
    const std::string first_other = slot == 0 ? "Sony" : "Microsoft";
    EXPECT_EQ(notices_for(prices), "!!The least expensive stock is " + name +
                                       ".\n!!The most expensive stock is " + first_other + ".\n");
    prices.fill(200);
    prices[slot] = 201;
    EXPECT_EQ(notices_for(prices), "!!The least expensive stock is " + first_other +
                                       ".\n!!The most expensive stock is " + name + ".\n");
  }
}

TEST(Crash, NothingHappensWhileNoPriceIsZero) {
  game::GameState state;
  state.stock_num.fill(5);
  std::ostringstream out;

  market::settle_crash(state, out);

  EXPECT_EQ(out.str(), "");
  EXPECT_EQ(state.money, 1000);
  EXPECT_EQ(state.stock_num[0], 5);
}

// The lines must come in table order, though AOL is set to 0 last here. A stock with no shares is
// still listed, and shares owed are paid for: 10 + 0 + 25 - 7 = 28, added to the starting 1000.
// Microsoft keeps its 3 shares because its price isn't 0.
TEST(Crash, PaysADollarAShareForEveryStockAtZero) {
  game::GameState state;
  state.stock_cost[SONY] = 0;
  state.stock_cost[ATI] = 0;
  state.stock_cost[JEEP] = 0;
  state.stock_cost[AOL] = 0;
  state.stock_num = {3, 10, 0, 0, 0, 0, 0, 0, 25, 0, 0, -7};
  std::ostringstream out;

  market::settle_crash(state, out);

  EXPECT_EQ(out.str(),
            "The stock market crashed! You must sell all stocks that bottomed out for $1\n"
            "!!Sony bottomed out. You get 10 dollars for all you stock.\n"
            "!!AOL bottomed out. You get 0 dollars for all you stock.\n"
            "!!ATI Tech bottomed out. You get 25 dollars for all you stock.\n"
            "!!Jeep bottomed out. You get -7 dollars for all you stock.\n"
            "You recieved a total of $28 for your stocks.\n");
  EXPECT_EQ(state.money, 1028);
  EXPECT_EQ(state.stock_num, (game::PerStock{3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(state.stock_cost[SONY], 0);  // it stays at 0 until tomorrow's move
}

// Two full holdings would pay 4294967294, beyond 32 bits, so the total stops at 2147483647. Adding
// that to the starting 1000 must stop at the same limit.
TEST(Crash, ThePayoutStopsAtTheLargestAmountInsteadOfWrapping) {
  game::GameState state;
  state.stock_cost[MICROSOFT] = 0;
  state.stock_cost[SONY] = 0;
  state.stock_num[MICROSOFT] = 2147483647;
  state.stock_num[SONY] = 2147483647;
  std::ostringstream out;

  market::settle_crash(state, out);

  EXPECT_TRUE(out.str().ends_with("You recieved a total of $2147483647 for your stocks.\n"));
  EXPECT_EQ(state.money, 2147483647);
}

TEST(Report, LaysOutTheAccountHoldingsAndPrices) {
  game::GameState state;
  state.money = -250;
  state.loanOwed = 0;
  // No salary, so its line is left out, while a loan of 0 is still printed.
  state.monthlyPay = 0;
  state.stock_num = {0, 5, -3, 0, 0, 0, 0, 0, 25, 0, 0, 1000000};
  // Prices of one to five digits and of ten try the column's width. A price is padded to four
  // characters and two spaces follow, so the changes line up as far as $1234; longer prices push
  // the change to the right but keep the two spaces.
  state.stock_cost = {9, 10, 99, 100, 999, 1000, 12345, 0, 400, 5, 1234, 2147483647};
  // Changes of 0 are included because they print with a plus sign, as +0.
  state.stock_change_cost = {-150, 0, 12, -1, 149, -3, 7, -150, 12, -150, 0, 159};
  std::ostringstream out;

  market::print_report(state, out);

  EXPECT_EQ(out.str(),
            "You have $-250\n"
            "You Owe $0 for you loan.\n"
            "You have the following stock:\n"
            "1.Microsoft:  0\n"
            "2.Sony:       5\n"
            "3.Nintendo:   -3\n"
            "4.NASDAQ:     0\n"
            "5.Ford:       0\n"
            "6.AOL:        0\n"
            "7.Intel:      0\n"
            "8.AMD:        0\n"
            "9.ATI:        25\n"
            "10.NVidia:    0\n"
            "11.Chevy:     0\n"
            "12.Jeep:      1000000\n"
            "\n"
            "The prices of stock today are as follows:\n"
            "1.Microsoft: $9     -150\n"
            "2.Sony:      $10    +0\n"
            "3.Nintendo:  $99    +12\n"
            "4.NASDAQ:    $100   -1\n"
            "5.Ford:      $999   +149\n"
            "6.AOL:       $1000  -3\n"
            "7.Intel:     $12345  +7\n"
            "8.AMD:       $0     -150\n"
            "9.ATI:       $400   +12\n"
            "10.NVidia:   $5     -150\n"
            "11.Chevy:    $1234  +0\n"
            "12.Jeep:     $2147483647  +159\n");
}

TEST(Report, ShowsTheSalaryOnlyWhenThereIsOne) {
  game::GameState state;
  state.monthlyPay = 1000;
  std::ostringstream out;

  market::print_report(state, out);

  // Only the start is compared, enough to place the salary line between the cash and the loan. The
  // 1000 for cash and for the loan are the defaults of a new state.
  EXPECT_TRUE(out.str().starts_with(
      "You have $1000\nYou are being paid $1000 a month.\nYou Owe $1000 for you loan.\n"
      "You have the following stock:\n1.Microsoft:  0\n"))
      << out.str();
}

}  // namespace
