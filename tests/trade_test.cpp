// The Buy and Sell commands, each case one whole dialogue and the state it leaves.
#include "commands/trade.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "commands/menu.hpp"
#include "fake_platform.hpp"

namespace {

// Each text is compared byte for byte with the output. The prompts end in ">>" without a newline,
// and typed input never appears in the output, so the next message follows on the same line, as in
// ">>Congratulations".
const std::string BUY = "Press the number of the stock you wish to purchase.\n>>";
const std::string SELL = "Press the number of the stock you wish to sell.\n>>";
// Answers a quantity that can't be read as a 32-bit number, after which the quantity is read again
// within the same command. The bounds are the whole std::int32_t range, negatives included,
// because negative quantities are legal trades.
const std::string AGAIN = "Please type a whole number from -2147483648 to 2147483647.\n>>";
// Answers a stock number that can't be read at all and asks again, whereas a readable number
// outside 1 to 12 gets NO_STOCK and ends the command.
const std::string WHICH_STOCK = "Please type a stock number from 1 to 12.\n>>";
const std::string NO_STOCK = "There is no such stock. The stocks are numbered 1 to 12.\n";
const std::string TOO_LARGE = "That is more than this game can count. Nothing was changed.\n";

// One row of the table: the state before, the input, and the exact output and state expected
// after.
struct Case {
  const char* name;
  char command;                         // b or s
  std::int32_t money, price, holdings;  // of stock 3
  const char* typed;
  std::string dialogue;
  std::int32_t money_after, holdings_after;
  // Has to stay the last member, so that rows trading stock 3 can leave it out of their braces and
  // take the default.
  std::size_t stock = 3;  // the stock traded, whose price and holdings are given
};

TEST(Trade, EachDialogueAndTheStateItLeaves) {
  // Two groups of rows need arithmetic. With cash -250 at price 100 the max is -2, as -2.5
  // truncates toward zero; buying -2 costs -200, which is more than -250, so it is refused, while
  // -3 costs -300 and leaves 50. At the limits, -715827883 shares at 3 cost -2147483649, one below
  // the 32-bit range, though the cash left would be just 1: the cost itself has to fit, not only
  // the result. 4294967346 is 2^32 + 50, so a wrapped read would show up as a purchase of 50.
  const Case cases[] = {
      {"max shown, all cash spent", 'b', 1000, 125, 0, "3\n8\n",
       BUY + "How many? Max :8\n>>Congratulations\nYou have $0 left\n", 0, 8},
      {"one more than the cash pays for", 'b', 1000, 125, 0, "3\n9\n",
       BUY + "How many? Max :8\n>>You can't afford that many\n", 1000, 0},
      {"max rounds down", 'b', 1000, 300, 2, "3\n3\n",
       BUY + "How many? Max :3\n>>Congratulations\nYou have $100 left\n", 100, 5},
      {"cash below the price", 'b', 99, 100, 0, "3\n1\n",
       BUY + "How many? Max :0\n>>You can't afford that many\n", 99, 0},
      {"negative cash: max truncates toward zero", 'b', -250, 100, 0, "3\n-2\n",
       BUY + "How many? Max :-2\n>>You can't afford that many\n", -250, 0},
      {"negative cash: a larger negative quantity", 'b', -250, 100, 0, "3\n-3\n",
       BUY + "How many? Max :-2\n>>Congratulations\nYou have $50 left\n", 50, -3},
      {"bottomed out: no quantity asked", 'b', 1000, 0, 4, "3\n",
       BUY + "That company is surrently out of business.\n", 1000, 4},
      {"nothing bought with no cash", 'b', 0, 40, 0, "3\n0\n",
       BUY + "How many? Max :0\n>>Congratulations\nYou have $0 left\n", 0, 0},
      {"nothing bought with debts", 'b', -1, 40, 0, "3\n0\n",
       BUY + "How many? Max :0\n>>You can't afford that many\n", -1, 0},
      {"buying a negative quantity", 'b', -200, 40, 0, "3\n-5\n",
       BUY + "How many? Max :-5\n>>Congratulations\nYou have $0 left\n", 0, -5},
      {"+7 reads as 7", 'b', 1000, 100, 0, "3 +7\n",
       BUY + "How many? Max :10\n>>Congratulations\nYou have $300 left\n", 300, 7},
      {"selling all", 's', 10, 40, 7, "3\n7\n",
       SELL + "How many? You have: 7\n>>Congratulations\nYou now have $290\n", 290, 0},
      {"selling one more than held", 's', 10, 40, 7, "3\n8\n",
       SELL + "How many? You have: 7\n>>You don't have that much stock.\n", 10, 7},
      {"selling a bottomed-out stock", 's', 10, 0, 7, "3\n7\n",
       SELL + "How many? You have: 7\n>>Congratulations\nYou now have $10\n", 10, 0},
      {"selling a negative quantity", 's', 100, 40, 0, "3\n-5\n",
       SELL + "How many? You have: 0\n>>Congratulations\nYou now have $-100\n", -100, 5},
      {"selling nothing while short", 's', 100, 40, -1, "3\n0\n",
       SELL + "How many? You have: -1\n>>You don't have that much stock.\n", 100, -1},
      {"stock number 0", 'b', 1000, 100, 0, "0\n", BUY + NO_STOCK, 1000, 0},
      {"stock number 13", 's', 1000, 100, 0, "13\n", SELL + NO_STOCK, 1000, 0},
      {"stock number -1", 's', 1000, 100, 0, "-1\n", SELL + NO_STOCK, 1000, 0},
      {"letters cost their whole line", 'b', 1000, 100, 0, "abc 3\n3\nx\n2\n",
       BUY + WHICH_STOCK + "How many? Max :10\n>>" + AGAIN +
           "Congratulations\nYou have $800 left\n",
       800, 2},
      {"a lone sign", 's', 0, 100, 5, "-\n3\n+\n1\n",
       SELL + WHICH_STOCK + "How many? You have: 5\n>>" + AGAIN +
           "Congratulations\nYou now have $100\n",
       100, 4},
      {"a quantity beyond 32 bits never wraps", 'b', 10000, 100, 0, "3\n4294967346\n1\n",
       BUY + "How many? Max :100\n>>" + AGAIN + "Congratulations\nYou have $9900 left\n", 9900, 1},
      {"a cost below 32 bits", 'b', 0, 1000, 0, "3\n-3000000\n",
       BUY + "How many? Max :0\n>>" + TOO_LARGE, 0, 0},
      {"a cost beyond 32 bits though the cash would fit", 'b', -2147483647 - 1, 3, 0,
       "3\n-715827883\n", BUY + "How many? Max :-715827882\n>>" + TOO_LARGE, -2147483647 - 1, 0},
      {"cash above 32 bits", 'b', 2147483000, 1000, 0, "3\n-1\n",
       BUY + "How many? Max :2147483\n>>" + TOO_LARGE, 2147483000, 0},
      {"holdings above 32 bits", 'b', 10, 1, 2147483647, "3\n1\n",
       BUY + "How many? Max :10\n>>" + TOO_LARGE, 10, 2147483647},
      {"proceeds above 32 bits", 's', 0, 1000, 3000000, "3\n3000000\n",
       SELL + "How many? You have: 3000000\n>>" + TOO_LARGE, 0, 3000000},
      {"holdings below 32 bits", 'b', 10, 1, -2147483647 - 1, "3\n-1\n",
       BUY + "How many? Max :10\n>>" + TOO_LARGE, 10, -2147483647 - 1},
      {"right at the 32-bit limits", 's', 0, 1, -2147483647 - 1, "3\n-2147483648\n",
       SELL + "How many? You have: -2147483648\n>>Congratulations\nYou now have $-2147483648\n",
       -2147483647 - 1, 0},
      {"cash below 32 bits", 's', -2147483000, 1000, 0, "3\n-1\n",
       SELL + "How many? You have: 0\n>>" + TOO_LARGE, -2147483000, 0},
      {"cash up to the largest amount", 's', 2147483547, 100, 1, "3\n1\n",
       SELL + "How many? You have: 1\n>>Congratulations\nYou now have $2147483647\n", 2147483647,
       0},
      {"buying the last stock", 'b', 1000, 100, 0, "12\n2\n",
       BUY + "How many? Max :10\n>>Congratulations\nYou have $800 left\n", 800, 2, 12},
      {"selling the last stock", 's', 0, 100, 5, "12\n5\n",
       SELL + "How many? You have: 5\n>>Congratulations\nYou now have $500\n", 500, 0, 12},
  };
  // Each row gets its own state and streams, so no trade carries over into the next row.
  for (const Case& c : cases) {
    // Adds the row's name to a failure message, as all rows share the same expectation lines.
    SCOPED_TRACE(c.name);
    game::GameState state;
    state.money = c.money;
    // Players count stocks from 1 and the arrays from 0: stock 3 is slot 2 and stock 12 is slot
    // 11.
    const std::size_t slot = c.stock - 1;
    state.stock_cost[slot] = c.price;
    state.stock_num[slot] = c.holdings;
    // Copied after the row's values are set, so the checks below compare with the state just
    // before the trade.
    const game::GameState before = state;
    std::istringstream in(c.typed);
    std::ostringstream out;
    FakePlatform platform(out);
    game::Io io{in, out, platform, "scores.txt"};

    // The result says whether the dialogue ran to its end, not whether a trade took place: a
    // refusal, an unknown stock and an amount too large all return true.
    const bool done =
        c.command == 'b' ? commands::buy_stock(state, io) : commands::sell_stock(state, io);

    EXPECT_TRUE(done);
    // Comparing the whole text also catches a prompt that is missing, repeated or out of order.
    EXPECT_EQ(out.str(), c.dialogue);
    EXPECT_EQ(state.money, c.money_after);
    EXPECT_EQ(state.stock_num[slot], c.holdings_after);
    // A trade booked to the wrong slot, such as a neighbour's, would show here.
    for (std::size_t other = 0; other < market::STOCK_COUNT; ++other) {
      if (other != slot) {
        EXPECT_EQ(state.stock_num[other], before.stock_num[other]);
      }
    }
    // Trading never moves a price, that of the traded stock included.
    EXPECT_EQ(state.stock_cost, before.stock_cost);
  }
}

// The rows stop before the stock number, before the quantity, and after an unreadable quantity,
// where the command asks again and finds nothing left to read.
TEST(Trade, TheEndOfInputInTheMiddleOfADialogueChangesNothing) {
  const struct {
    char command;
    const char* typed;
  } rows[] = {{'b', ""}, {'b', "3\n"}, {'b', "3\nabc"}, {'s', "3"}, {'s', "3\n-"}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.typed);
    // Stock 3 needs a default price other than 0 here, since buying at 0 ends the command with
    // true before a quantity is asked.
    game::GameState state;
    const game::GameState before = state;
    std::istringstream in(row.typed);
    std::ostringstream out;
    FakePlatform platform(out);
    game::Io io{in, out, platform, "scores.txt"};

    const bool done =
        row.command == 'b' ? commands::buy_stock(state, io) : commands::sell_stock(state, io);

    // False is how the caller learns that the input has run out, as opposed to a refused trade.
    EXPECT_FALSE(done);
    EXPECT_EQ(state.money, before.money);
    EXPECT_EQ(state.stock_num, before.stock_num);
  }
}

TEST(Menu, BuyAndSellReturnToTheMenuWhateverTheirOutcome) {
  game::GameState state;
  // With the default cash of 1000, a price of 100 gives the max of 10 expected below.
  state.stock_cost[0] = 100;
  // Four commands and a pass: buy 2 of stock 1, try to sell 9, try stock 0, sell 1. Letters work
  // in either case, and one line may hold several answers.
  std::istringstream in("B 1 2 s 1 9 b 0 S 1 1 p");
  std::ostringstream out;
  FakePlatform platform(out);
  game::Io io{in, out, platform, "scores.txt"};

  EXPECT_TRUE(commands::run_menu(state, io));

  const std::string menu = "Would you like to &Buy, &Sell, &Loan, &High Score save,or &Pass?\n>>";
  // The menu appears five times, once before each command and once before the pass, which prints
  // nothing more. Cash goes from 1000 to 800 and then 900, the two refusals between costing
  // nothing.
  EXPECT_EQ(
      out.str(),
      menu + BUY + "How many? Max :10\n>>Congratulations\nYou have $800 left\n" + menu + SELL +
          "How many? You have: 2\n>>You don't have that much stock.\n" + menu + BUY + NO_STOCK +  //
          menu + SELL + "How many? You have: 2\n>>Congratulations\nYou now have $900\n" + menu);
  EXPECT_EQ(state.stock_num[0], 1);
}

}  // namespace
