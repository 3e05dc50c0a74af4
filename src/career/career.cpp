/*
 * Moves the salary along a fixed table of steps according to the cash in hand. A rule that fires
 * prints its message and sets the salary that the later rules test, so the order of the table
 * decides how far one call can go.
 */
#include "career/career.hpp"

#include <array>
#include <ostream>
#include <string_view>

#include "console/console.hpp"

namespace career {

namespace {

struct Rule {
  enum class Cash { at_least, at_most };
  Cash test;
  std::int32_t threshold;
  std::int32_t pay;  // the rule applies only at this salary
  std::string_view message;
  std::int32_t new_pay;
};

using enum Rule::Cash;

// Raises first, then cuts: no day can both raise and cut the salary.
constexpr std::array<Rule, 7> RULES{{
    {at_least, 6000, 0,
     "Your profitability has been noted by major stock brockerage houses and \n"
     "You've been hired for $1000 a month.",
     1000},
    {at_least, 10000, 1000, "You've recieved a $1000/m raise", 2000},
    {at_least, 15000, 2000,
     "you've been promoted at your brokerage house, your pay is now $4,500/n.", 4500},
    {at_least, 20000, 4500, "You bought a Porsche, it looks great.", 4500},
    {at_most, 8000, 4500,
     "You were fired from your managerial position and will only recieve $2,000/m.", 2000},
    {at_most, 5000, 2000, "You lost your raise for low profitability. You will recieve $1000/m",
     1000},
    {at_most, 2000, 1000, "You were fired from your job. You will recieve $0/m", 0},
}};

// The threshold itself counts in both directions: 6000 is enough to be hired, and 2000 is low
// enough to lose a salary of 1000.
bool applies(const Rule& rule, const game::GameState& state) {
  const bool cash =
      rule.test == at_least ? state.money >= rule.threshold : state.money <= rule.threshold;
  return cash && state.monthlyPay == rule.pay;
}

}  // namespace

void apply_career_rules(game::GameState& state, std::ostream& out) {
  // With 20000 in cash and no salary, the first four rules fire in one call: 0 to 1000, to 2000,
  // to 4500, then the Porsche line, which leaves 4500.
  for (const Rule& rule : RULES) {
    if (applies(rule, state)) {
      console::print_line(out, rule.message);
      state.monthlyPay = rule.new_pay;
    }
  }
}

}  // namespace career
