/*
 * Checks the game's calendar and its menu from the outside. The calendar tests step a fresh
 * GameState one day at a time and look at the printed dates or the money. The menu tests feed
 * typed text through string streams to commands::run_menu, then compare the whole transcript, the
 * returned flag and sometimes the unread input. No state passes from one test to another.
 */
#include "game/day_loop.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "commands/menu.hpp"
#include "expected_text.hpp"
#include "fake_platform.hpp"

namespace {

// A new state stands before the first day, so one advance gives January first.
std::string date_lines_after(std::int32_t days) {
  game::GameState state;
  for (std::int32_t i = 0; i < days; ++i) {
    game::advance_calendar(state);
  }
  std::ostringstream out;
  game::print_date_lines(state, out);
  return out.str();
}

TEST(Calendar, DateLinesFollowTwentyNineDayMonths) {
  // Twelve months of 29 days make a year of 348: day 348 is December 29th, 349 opens 2006, and
  // 3481 = 10 * 348 + 1 opens 2015.
  const struct {
    std::int32_t day;
    const char* lines;
  } rows[] = {
      {1, "Today is January first, 2005\nToday is your first day.\n"},
      {2, "Today is January 2nd, 2005\nToday is your 2nd day.\n"},
      {29, "Today is January 29th, 2005\nToday is your 29th day.\n"},
      {30, "Today is February first, 2005\nToday is your 30th day.\n"},
      {348, "Today is December 29th, 2005\nToday is your 348th day.\n"},
      {349, "Today is January first, 2006\nToday is your 349th day.\n"},
      {3481, "Today is January first, 2015\nToday is your 3481th day.\n"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.day);
    EXPECT_EQ(date_lines_after(row.day), row.lines);
  }
}

TEST(Calendar, SalaryIsPaidOnlyWhenTheMonthChanges) {
  game::GameState state;
  state.monthlyPay = 1000;
  for (int day = 1; day <= 29; ++day) {
    game::advance_calendar(state);
  }
  EXPECT_EQ(state.money, 1000);
  game::advance_calendar(state);  // day 30, February
  EXPECT_EQ(state.money, 2000);
  game::advance_calendar(state);
  EXPECT_EQ(state.money, 2000);

  state.monthlyPay = 0;
  // Day 59 = 2 * 29 + 1 is the first of March, so this loop crosses a month with no salary set and
  // the money must stay put.
  for (int day = 32; day <= 59; ++day) {
    game::advance_calendar(state);
  }
  EXPECT_EQ(state.month, 3);
  EXPECT_EQ(state.money, 2000);
}

TEST(Calendar, NeitherPaydayNorDayCountWrapsAround) {
  game::GameState state;
  state.day = INT32_MAX;
  // On the 29th the next advance is a payday: 4500 on top of INT32_MAX - 10 must stop at
  // INT32_MAX.
  state.monthDay = 29;
  state.money = INT32_MAX - 10;
  state.monthlyPay = 4500;
  game::advance_calendar(state);
  EXPECT_EQ(state.day, INT32_MAX);
  EXPECT_EQ(state.money, INT32_MAX);
}

struct MenuRun {
  bool passed;
  std::string screen;
  std::string left;
};

// The platform writes to the same stream as the menu, so a screen clear would show in the
// transcript too.
MenuRun run_menu_on(const std::string& typed) {
  std::istringstream in(typed);
  std::ostringstream out;
  FakePlatform platform(out);
  game::Io io{in, out, platform, "unused-scores.txt"};
  game::GameState state;
  const bool passed = commands::run_menu(state, io);
  in.clear();
  // Stream buffer iterators skip no whitespace, so an unread newline shows up in left.
  return {passed, out.str(), {std::istreambuf_iterator<char>(in), {}}};
}

TEST(Menu, PassEndsTheDayInEitherCase) {
  for (const char* typed : {"p\n", "P\n"}) {
    SCOPED_TRACE(typed);
    const MenuRun run = run_menu_on(typed);
    EXPECT_TRUE(run.passed);
    EXPECT_EQ(run.screen, MENU);
    // The menu takes just the letter; the newline stays for whatever reads next.
    EXPECT_EQ(run.left, "\n");
  }
}

TEST(Menu, OtherCharactersAreAnsweredAndAskedAgain) {
  // The blank and the newline between characters are skipped; x, Q, 1 and ? each cost one INVALID
  // and a new menu, making five menus with the first.
  const MenuRun run = run_menu_on("x Q\n1?p\n");
  EXPECT_TRUE(run.passed);
  EXPECT_EQ(run.screen, MENU + INVALID + MENU + INVALID + MENU + INVALID + MENU + INVALID + MENU);
  EXPECT_EQ(run.left, "\n");
}

TEST(Menu, EmptyLinesAskNothingNew) {
  const MenuRun run = run_menu_on("\n   \n\np");
  EXPECT_TRUE(run.passed);
  EXPECT_EQ(run.screen, MENU);
}

// Wherever the input ends, the game ends there: no dialogue goes on and no menu asks again.
TEST(Menu, EndOfInputEndsTheMenu) {
  const std::string buy = "Press the number of the stock you wish to purchase.\n>>";
  const std::string loan =
      "You owe $1000. What would you like to do? \nThe interest rate is 1% \n"
      "The maximum amout loaned out at one time is $5000 \nT.take out a loan P.pay back loan \n>>";
  // Each input stops at a different depth, and the screen must end with the last question asked.
  // After "x" the second menu answers the bad letter, not the end of input.
  const struct {
    const char* typed;
    std::string screen;
  } rows[] = {
      {"x", MENU + INVALID + MENU},
      {"b", MENU + buy},
      {"b 3", MENU + buy + "How many? Max :3\n>>"},
      {"L", MENU + loan},
      {"l t", MENU + loan + "How much more would you like to take out? \n>>"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.typed);
    const MenuRun run = run_menu_on(row.typed);
    EXPECT_FALSE(run.passed);
    EXPECT_EQ(run.screen, row.screen);
  }
}

}  // namespace
