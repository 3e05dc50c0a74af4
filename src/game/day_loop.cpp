/*
 * Carries a game from loading the record to the last line of output. run_game shows the welcome,
 * then repeats run_day, whose phases all work on the same GameState and write to the same Io. A
 * pause or the menu that returns false stops the day where it stands; that false passes up through
 * run_day and ends the loop, so run_game returns normally.
 */
#include "game/day_loop.hpp"

#include <ostream>
#include <string_view>

#include "career/career.hpp"
#include "career/loan.hpp"
#include "commands/menu.hpp"
#include "console/console.hpp"
#include "game/arithmetic.hpp"
#include "game/watcher.hpp"
#include "market/notices.hpp"
#include "market/prices.hpp"
#include "market/report.hpp"
#include "scores/high_score.hpp"
#include "scores/score_file.hpp"

namespace game {

namespace {

// Every month has the same length, so a year is 12 * 29 = 348 days.
constexpr std::int32_t DAYS_IN_MONTH = 29;
constexpr std::int32_t MONTHS_IN_YEAR = 12;

// The start-up pause's prompt ends in the input marker, though it waits for the space key.
constexpr std::string_view WELCOME_PROMPT = "Press <space> to continue. \n>>";
constexpr std::string_view END_OF_DAY_PROMPT = "Press space bar to continue.\n";

}  // namespace

void run_game(GameState& state, Io& io) {
  scores::load_high_score(state, io.score_file, scores::Load::full);
  if (io.watcher != nullptr) {
    // The watcher gets the record after the load and before the welcome, so both show the same
    // figures.
    io.watcher->record({state.highscore, state.highname, state.highdays});
  }
  if (show_welcome(state, io)) {
    while (state.playing == 1 && run_day(state, io)) {
    }
  }
  // The input ended with the cursor after a prompt; leave the shell a fresh line.
  console::end_line(io.out);
}

bool show_welcome(const GameState& state, Io& io) {
  io.out << "Welcome to the stock broking game! \nProgrammed by Taviquen. \n\n"
         << "The highest score is $" << console::decimal(state.highscore) << ", acheived by "
         << state.highname << " In " << console::decimal(state.highdays) << " days.\n\n"
         << "If you haven't already done so, it would be very advantageous for you to \n"
         << "Maximize this window.\n\n"
         << WELCOME_PROMPT;
  if (!io.platform.wait_for_space(WELCOME_PROMPT)) {
    return false;
  }
  io.platform.clear_screen();
  return true;
}

// The phases run in a fixed order, and each sees at once what those before it changed.
bool run_day(GameState& state, Io& io) {
  // The calendar pays the salary before the career rules run, so a monthlyPay changed by a later
  // phase first counts at the next change of month.
  market::move_prices(state, io.platform);
  advance_calendar(state);
  career::apply_career_rules(state, io.out);
  career::accrue_interest(state);
  print_date_lines(state, io.out);
  market::print_report(state, io.out);
  scores::check_high_score(state, io.score_file, io.out, io.watcher);
  market::print_market_notices(state, io.out);
  market::settle_crash(state, io.out);
  // Told after the crash is settled, so the view shows the account the player takes into the menu.
  show_account(io.watcher, state, Moment::day);
  if (!commands::run_menu(state, io)) {
    return false;
  }
  return end_day(io);
}

void advance_calendar(GameState& state) {
  // The day count stops at INT32_HIGHEST instead of overflowing, while the calendar below goes on
  // turning.
  state.day = saturating_add(state.day, 1);
  ++state.monthDay;
  // The state starts at monthDay 0, so the first call gives 1. On day 30 monthDay reaches 30 and
  // becomes 1 of month 2; day 349 opens the next year.
  if (state.monthDay == DAYS_IN_MONTH + 1) {
    state.monthDay = 1;
    ++state.month;
    if (state.month == MONTHS_IN_YEAR + 1) {
      ++state.year;
      state.month = 1;
    }
    // Inside the month's change, so the turn of the year pays too, once.
    if (state.monthlyPay > 0) {
      state.money = saturating_add(state.money, state.monthlyPay);
    }
  }
}

void print_date_lines(const GameState& state, std::ostream& out) {
  console::Text text;
  text << "Today is ";
  console::print_month(text, state.month);
  text << ' ';
  console::print_number(text, state.monthDay);
  text << ", " << console::decimal(state.year) << "\nToday is your ";
  console::print_number(text, state.day);
  text << " day.\n";
  text.write_to(out);
}

bool end_day(Io& io) {
  io.out << END_OF_DAY_PROMPT;
  if (!io.platform.wait_for_space(END_OF_DAY_PROMPT)) {
    return false;
  }
  io.platform.clear_screen();
  return true;
}

}  // namespace game
