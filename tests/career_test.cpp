// The salary ladder and the loan account.
#include "career/career.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "career/loan.hpp"
#include "fake_platform.hpp"

namespace {

// The tests compare whole output with these texts, so every character counts, down to the space
// before a line break.
const std::string HIRED =
    "Your profitability has been noted by major stock brockerage houses and \n"
    "You've been hired for $1000 a month.\n";
const std::string RAISE = "You've recieved a $1000/m raise\n";
const std::string PROMOTED =
    "you've been promoted at your brokerage house, your pay is now $4,500/n.\n";
const std::string PORSCHE = "You bought a Porsche, it looks great.\n";
const std::string DEMOTED =
    "You were fired from your managerial position and will only recieve $2,000/m.\n";
const std::string RAISE_LOST =
    "You lost your raise for low profitability. You will recieve $1000/m\n";
const std::string FIRED = "You were fired from your job. You will recieve $0/m\n";

// One call runs the whole ladder, and each rule sees the pay the rule before it left. With 12000
// and no pay, hiring gives 1000, which qualifies for the raise to 2000, and the promotion then
// fails because it needs 15000. Going down, 1500 at 4500 falls through 2000 and 1000 to 0. Rows
// come in pairs around a threshold, such as 8001 and 8000. Between the two thresholds of a step
// nothing happens: pay of 1000 stays for cash from 2001 to 9999.
TEST(Career, RulesFireInOrderOnTheSalaryTheEarlierOnesLeft) {
  const struct {
    std::int32_t money, pay;
    std::string messages;
    std::int32_t pay_after;
  } rows[] = {
      {1000, 0, "", 0},  // the first day of a game
      {5999, 0, "", 0},
      {6000, 0, HIRED, 1000},
      {9999, 1000, "", 1000},
      {10000, 1000, RAISE, 2000},
      {14999, 2000, "", 2000},
      {15000, 2000, PROMOTED, 4500},
      {12000, 0, HIRED + RAISE, 2000},
      {15000, 0, HIRED + RAISE + PROMOTED, 4500},
      {20000, 0, HIRED + RAISE + PROMOTED + PORSCHE, 4500},
      {20000, 4500, PORSCHE, 4500},
      {8001, 4500, "", 4500},
      {8000, 4500, DEMOTED, 2000},
      {5001, 2000, "", 2000},
      {5000, 2000, RAISE_LOST, 1000},
      {2001, 1000, "", 1000},
      {2000, 1000, FIRED, 0},
      {-1, 1000, FIRED, 0},
      {5000, 4500, DEMOTED + RAISE_LOST, 1000},
      {1500, 4500, DEMOTED + RAISE_LOST + FIRED, 0},
      {2000, 2000, RAISE_LOST + FIRED, 0},
      {-2147483647 - 1, 0, "", 0},
      {2147483647, 4500, PORSCHE, 4500},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::Message() << row.money << " at " << row.pay);
    game::GameState state;
    state.money = row.money;
    state.monthlyPay = row.pay;
    std::ostringstream out;

    career::apply_career_rules(state, out);

    EXPECT_EQ(out.str(), row.messages);
    EXPECT_EQ(state.monthlyPay, row.pay_after);
    // The rules change the pay and never the cash, so even the Porsche costs nothing.
    EXPECT_EQ(state.money, row.money);
  }
}

// The state is carried from day to day and only the stream is new, so a rule that remembered the
// purchase would fail on the second pass.
TEST(Career, ThePorscheComesBackEveryDayAtTheTop) {
  game::GameState state;
  state.money = 25000;
  state.monthlyPay = 4500;
  for (int day = 0; day < 3; ++day) {
    std::ostringstream out;
    career::apply_career_rules(state, out);
    EXPECT_EQ(out.str(), PORSCHE);
  }
}

// The interest loses its cents: 1010 earns 10.10 and becomes 1020, while 99 earns 0.99 and stays
// 99, so a balance below 100 never grows. A negative balance earns nothing. At the top the sum
// stops at the largest 32-bit value: 2147268898 plus 21472688 would pass 2147483647.
TEST(Interest, GrowsByOnePercentInWholeDollars) {
  const struct {
    std::int32_t balance, next;
  } rows[] = {
      {1000, 1010},
      {1010, 1020},
      {1020, 1030},
      {99, 99},
      {1, 1},
      {100, 101},
      {0, 0},
      {-500, -500},
      {5000, 5050},
      {2126008810, 2147268898},
      {2147268898, 2147483647},
      {2147483647, 2147483647},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.balance);
    game::GameState state;
    state.loanOwed = row.balance;
    career::accrue_interest(state);
    EXPECT_EQ(state.loanOwed, row.next);
  }
}

const std::string LOAN_MENU =
    ". What would you like to do? \nThe interest rate is 1% \n"
    "The maximum amout loaned out at one time is $5000 \nT.take out a loan P.pay back loan \n>>";
const std::string TAKE = "How much more would you like to take out? \n>>";
const std::string PAY = "How much would you like to pay back? \n>>";
const std::string TOO_MUCH =
    "Too much, that exceeds $5000 total, including interest. \n"
    "  Only interest can bring your loan above $5000.\n";
// The balance line still follows this one, because the payment is cut down to the debt and goes
// through.
const std::string WATCH_IT =
    "Watch it, next time you offer me more than you owe, I'll take it. \n"
    "For now, i'll just take what you owe me.\n";
const std::string OUT_OF_RANGE = "That is more than this game can count. Nothing was changed.\n";

// What the player types is not echoed into the output, so the expected pieces join with nothing
// between them.
std::string owed(const std::string& balance) { return "You owe $" + balance + LOAN_MENU; }
std::string total(const std::string& balance) {
  return "That brings your total owed to " + balance + "\n";
}

// Taking out adds the amount to both balance and cash, and paying back subtracts it from both. The
// limit is tested on the resulting balance, and only when taking out: 5050 plus 0 is refused, 5050
// minus 50 passes, and a payment of -3000 lifts 4000 to 7000. An over-payment becomes the balance
// itself, so 2000 against 1010 leaves 5000 - 1010 = 3990. With a balance of -200, even 0 is too
// much, and cash rises by 200. A result outside 32 bits leaves both fields alone.
TEST(Loan, EachDialogueAndTheStateItLeaves) {
  const struct {
    const char* name;
    std::int32_t balance, money;
    const char* typed;
    std::string dialogue;
    std::int32_t balance_after, money_after;
  } rows[] = {
      {"up to the limit", 4000, 100, "t 1000", owed("4000") + TAKE + total("5000"), 5000, 1100},
      {"one over the limit", 4000, 100, "T\n1001\n", owed("4000") + TAKE + TOO_MUCH, 4000, 100},
      {"above the limit by interest: nothing", 5050, 100, "t 0", owed("5050") + TAKE + TOO_MUCH,
       5050, 100},
      {"above the limit by interest: a negative amount", 5050, 100, "t -50",
       owed("5050") + TAKE + total("5000"), 5000, 50},
      {"a negative amount below 0", 100, 100, "t -300", owed("100") + TAKE + total("-200"), -200,
       -200},
      {"exact pay-back", 1010, 100, "p 1010", owed("1010") + PAY + total("0"), 0, -910},
      {"over-pay", 1010, 5000, "P 2000", owed("1010") + PAY + WATCH_IT + total("0"), 0, 3990},
      {"nothing owed: 0 is no over-pay", 0, 5000, "p 0", owed("0") + PAY + total("0"), 0, 5000},
      {"a balance below 0 is settled", -200, 5000, "p 0",
       owed("-200") + PAY + WATCH_IT + total("0"), 0, 5200},
      {"a negative payment borrows past the limit", 4000, 0, "p -3000",
       owed("4000") + PAY + total("7000"), 7000, 3000},
      {"another letter", 1010, 100, "x", owed("1010"), 1010, 100},
      {"letters for an amount", 1010, 100, "t ten\n10",
       owed("1010") + TAKE + "Please type a whole number from -2147483648 to 2147483647.\n>>" +
           total("1020"),
       1020, 110},
      {"cash above 32 bits", 0, 2147483000, "t 1000", owed("0") + TAKE + OUT_OF_RANGE, 0,
       2147483000},
      {"a balance below 32 bits", -2147483000, 0, "t -1000",
       owed("-2147483000") + TAKE + OUT_OF_RANGE, -2147483000, 0},
      {"a payment that lifts the balance above 32 bits", 2147483000, 0, "p -1000",
       owed("2147483000") + PAY + OUT_OF_RANGE, 2147483000, 0},
      {"over-pay that would take cash below 32 bits", 1000, -2147483000, "p 5000",
       owed("1000") + PAY + OUT_OF_RANGE, 1000, -2147483000},
      {"a loan up to the largest cash", 0, 2147482647, "t 1000", owed("0") + TAKE + total("1000"),
       1000, 2147483647},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    game::GameState state;
    state.loanOwed = row.balance;
    state.money = row.money;
    std::istringstream in(row.typed);
    std::ostringstream out;
    FakePlatform platform(out);
    game::Io io{in, out, platform, "scores.txt"};

    // True means that the input lasted, not that money moved: refused amounts and unknown letters
    // return it too.
    EXPECT_TRUE(career::loan_dialog(state, io));

    EXPECT_EQ(out.str(), row.dialogue);
    EXPECT_EQ(state.loanOwed, row.balance_after);
    EXPECT_EQ(state.money, row.money_after);
  }
}

// The input stops before the letter, after it, after its line end, and after a bare sign.
TEST(Loan, TheEndOfInputInTheMiddleOfTheDialogueChangesNothing) {
  for (const char* typed : {"", "t", "p\n", "t -"}) {
    SCOPED_TRACE(typed);
    game::GameState state;
    std::istringstream in(typed);
    std::ostringstream out;
    FakePlatform platform(out);
    game::Io io{in, out, platform, "scores.txt"};

    EXPECT_FALSE(career::loan_dialog(state, io));

    // The test sets neither field, so 1000 is what a new state starts with, and a change to those
    // starting values must be repeated here.
    EXPECT_EQ(state.loanOwed, 1000);
    EXPECT_EQ(state.money, 1000);
  }
}

}  // namespace
