// Whole games, played from scripted input.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "expected_text.hpp"
#include "fake_platform.hpp"
#include "game/day_loop.hpp"
#include "run_binary.hpp"
#include "temp_dir.hpp"

namespace {

const std::string WELCOME = welcome_text("2500", "Trader", "40");

std::string date_lines(const std::string& date, const std::string& ordinal) {
  return "Today is January " + date + ", 2005\nToday is your " + ordinal + " day.\n";
}

// Every holdings line; only Nintendo is ever held in these sessions.
std::string holdings(const std::string& nintendo) {
  return "You have the following stock:\n"
         "1.Microsoft:  0\n"
         "2.Sony:       0\n"
         "3.Nintendo:   " +
         nintendo +
         "\n"
         "4.NASDAQ:     0\n"
         "5.Ford:       0\n"
         "6.AOL:        0\n"
         "7.Intel:      0\n"
         "8.AMD:        0\n"
         "9.ATI:        0\n"
         "10.NVidia:    0\n"
         "11.Chevy:     0\n"
         "12.Jeep:      0\n"
         "\n";
}

// The road of one command: buy two shares of stock 3, pass, and see them the next day. The clock
// stands still, so every day draws the same changes; Nintendo bottoms out on day 2 and the two
// shares are paid off at $1 each.
TEST(Session, BuyTwoSharesPassAndTheNextDayListsThem) {
  TempDir dir;
  dir.write("scores.txt", "2500 Trader 40\n");
  std::istringstream in("b\n3\n2\np\n\np\n");
  std::ostringstream out;
  FakePlatform platform(out);
  game::Io io{in, out, platform, dir / "scores.txt"};
  game::GameState state;

  game::run_game(state, io);

  const std::string expected = WELCOME + R"screen(<clear>Today is January first, 2005
Today is your first day.
You have $1000
You Owe $1010 for you loan.
You have the following stock:
1.Microsoft:  0
2.Sony:       0
3.Nintendo:   0
4.NASDAQ:     0
5.Ford:       0
6.AOL:        0
7.Intel:      0
8.AMD:        0
9.ATI:        0
10.NVidia:    0
11.Chevy:     0
12.Jeep:      0

The prices of stock today are as follows:
1.Microsoft: $251   -149
2.Sony:      $406   +46
3.Nintendo:  $111   -149
4.NASDAQ:    $411   +11
5.Ford:      $226   -154
6.AOL:       $296   +6
7.Intel:     $391   +51
8.AMD:       $311   -19
9.ATI:       $346   +46
10.NVidia:   $341   +51
11.Chevy:    $351   -19
12.Jeep:     $121   -149

!!The least expensive stock is Nintendo.
!!The most expensive stock is NASDAQ.
Would you like to &Buy, &Sell, &Loan, &High Score save,or &Pass?
>>Press the number of the stock you wish to purchase.
>>How many? Max :9
>>Congratulations
You have $778 left
Would you like to &Buy, &Sell, &Loan, &High Score save,or &Pass?
>>Press space bar to continue.
<clear>Today is January 2nd, 2005
Today is your 2nd day.
You have $778
You Owe $1020 for you loan.
You have the following stock:
1.Microsoft:  0
2.Sony:       0
3.Nintendo:   2
4.NASDAQ:     0
5.Ford:       0
6.AOL:        0
7.Intel:      0
8.AMD:        0
9.ATI:        0
10.NVidia:    0
11.Chevy:     0
12.Jeep:      0

The prices of stock today are as follows:
1.Microsoft: $102   -149
2.Sony:      $452   +46
3.Nintendo:  $0     -149
4.NASDAQ:    $422   +11
5.Ford:      $72    -154
6.AOL:       $302   +6
7.Intel:     $442   +51
8.AMD:       $292   -19
9.ATI:       $392   +46
10.NVidia:   $392   +51
11.Chevy:    $332   -19
12.Jeep:     $0     -149

!!The most expensive stock is Sony.
The stock market crashed! You must sell all stocks that bottomed out for $1
!!Nintendo bottomed out. You get 2 dollars for all you stock.
!!Jeep bottomed out. You get 0 dollars for all you stock.
You recieved a total of $2 for your stocks.
Would you like to &Buy, &Sell, &Loan, &High Score save,or &Pass?
>>Press space bar to continue.
<clear>Today is January 3rd, 2005
Today is your 3rd day.
You have $780
You Owe $1030 for you loan.
You have the following stock:
1.Microsoft:  0
2.Sony:       0
3.Nintendo:   0
4.NASDAQ:     0
5.Ford:       0
6.AOL:        0
7.Intel:      0
8.AMD:        0
9.ATI:        0
10.NVidia:    0
11.Chevy:     0
12.Jeep:      0

The prices of stock today are as follows:
1.Microsoft: $0     -149
2.Sony:      $498   +46
3.Nintendo:  $0     -149
4.NASDAQ:    $433   +11
5.Ford:      $0     -154
6.AOL:       $308   +6
7.Intel:     $493   +51
8.AMD:       $273   -19
9.ATI:       $438   +46
10.NVidia:   $443   +51
11.Chevy:    $313   -19
12.Jeep:     $0     -149

!!The most expensive stock is Sony.
The stock market crashed! You must sell all stocks that bottomed out for $1
!!Microsoft bottomed out. You get 0 dollars for all you stock.
!!Nintendo bottomed out. You get 0 dollars for all you stock.
!!Ford bottomed out. You get 0 dollars for all you stock.
!!Jeep bottomed out. You get 0 dollars for all you stock.
You recieved a total of $0 for your stocks.
Would you like to &Buy, &Sell, &Loan, &High Score save,or &Pass?
>>
)screen";
  EXPECT_EQ(out.str(), expected);
  EXPECT_EQ(platform.pauses, 3);
  EXPECT_EQ(state.day, 3);
  EXPECT_EQ(dir.read("scores.txt"), "2500 Trader 40\n");  // a game is never saved
}

// Splits a whole game's output into the screens the player saw, one per clear.
std::vector<std::string> screens(const std::string& output) {
  std::vector<std::string> result;
  std::size_t start = 0;
  for (std::size_t clear; (clear = output.find("<clear>", start)) != std::string::npos;) {
    result.push_back(output.substr(start, clear - start));
    start = clear + 7;
  }
  result.push_back(output.substr(start));
  return result;
}

// Borrow up to the limit, sell Sony short to lift cash to 9456, and pass a month of days: hired
// the next day, then the salary paid on the first of February lifts cash past the raise the same
// day.
TEST(Session, AMonthOfDaysWithAJobAndAPayday) {
  TempDir dir;
  std::string typed = "l t 3990 b 2 -11 p";
  for (int day = 2; day <= 30; ++day) {
    typed += " p";
  }
  std::istringstream in(typed);
  std::ostringstream out;
  FakePlatform platform(out);
  game::Io io{in, out, platform, dir / "scores.txt"};
  game::GameState state;

  game::run_game(state, io);

  const std::vector<std::string> days = screens(out.str());
  ASSERT_EQ(days.size(), 32u);  // the welcome, then days 1 to 31
  EXPECT_NE(days[1].find("You owe $1010. What would you like to do? \n"), std::string::npos);
  EXPECT_NE(days[1].find(">>How many? Max :12\n>>Congratulations\nYou have $9456 left\n"),
            std::string::npos);
  EXPECT_TRUE(days[2].starts_with(
      "Your profitability has been noted by major stock brockerage houses and \n"
      "You've been hired for $1000 a month.\n"
      "Today is January 2nd, 2005\nToday is your 2nd day.\n"
      "You have $9456\nYou are being paid $1000 a month.\nYou Owe $5050 for you loan.\n"))
      << days[2];
  for (std::size_t day = 3; day <= 29; ++day) {
    SCOPED_TRACE(day);
    EXPECT_TRUE(days[day].starts_with("Today is January ")) << days[day];  // no career news
    EXPECT_NE(days[day].find("You have $9456\nYou are being paid $1000 a month.\n"),
              std::string::npos);
  }
  EXPECT_TRUE(
      days[30].starts_with("You've recieved a $1000/m raise\n"
                           "Today is February first, 2005\nToday is your 30th day.\n"
                           "You have $10456\nYou are being paid $2000 a month.\n"))
      << days[30];
  EXPECT_TRUE(days[31].starts_with("Today is February 2nd, 2005\n")) << days[31];
  EXPECT_EQ(state.money, 10456);
  EXPECT_EQ(state.monthlyPay, 2000);
  EXPECT_EQ(state.stock_num[1], -11);
  EXPECT_FALSE(std::filesystem::exists(dir / "scores.txt"));
}

TEST(Session, TheGameEndsWhenTheKeyboardGoesAwayDuringAPause) {
  std::istringstream in("p\np\n");
  std::ostringstream out;
  FakePlatform platform(out);
  platform.keyboard_present = false;
  game::Io io{in, out, platform, "no-such-folder/scores.txt"};
  game::GameState state;

  game::run_game(state, io);

  EXPECT_EQ(platform.pauses, 1);
  EXPECT_EQ(state.day, 0);
  EXPECT_TRUE(
      out.str().ends_with("The highest score is $0, acheived by nobody In 0 days.\n\n"
                          "If you haven't already done so, it would be very advantageous "
                          "for you to \nMaximize this window.\n\n"
                          "Press <space> to continue. \n>>\n"));
}

std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    lines.push_back(line);
  }
  return lines;
}

const std::regex PRICE_LINE(R"((\d+\.\w+: +\$)(\d+)( +)([+-]\d+))");

// The real binary reads the real clock, so its prices can't be known in advance: each price line
// keeps its label and shows "<price>" for its figures, and the market news that follows from the
// prices (the notices and any crash) is left out. The rest of the screen compares whole.
std::string mask_market(const std::string& screen) {
  std::string masked;
  for (const std::string& line : split_lines(screen)) {
    if (line.starts_with("!!The ") || line.find(" bottomed out. You get ") != std::string::npos ||
        line.starts_with("The stock market crashed!") ||
        line.starts_with("You recieved a total of $")) {
      continue;
    }
    std::smatch match;
    masked += std::regex_match(line, match, PRICE_LINE) ? match[1].str() + "<price>" : line;
    masked += '\n';
  }
  return masked;
}

const std::string MASKED_PRICES =
    "The prices of stock today are as follows:\n"
    "1.Microsoft: $<price>\n"
    "2.Sony:      $<price>\n"
    "3.Nintendo:  $<price>\n"
    "4.NASDAQ:    $<price>\n"
    "5.Ford:      $<price>\n"
    "6.AOL:       $<price>\n"
    "7.Intel:     $<price>\n"
    "8.AMD:       $<price>\n"
    "9.ATI:       $<price>\n"
    "10.NVidia:   $<price>\n"
    "11.Chevy:    $<price>\n"
    "12.Jeep:     $<price>\n";

TEST(Binary, PlaysFromAPipeAndEndsCleanlyAtTheEndOfInput) {
  TempDir dir;
  dir.write("scores.txt", "2500 Trader 40");

  const Finished game = run_binary(dir.path(), "x p\np\n");

  const auto day = [](const std::string& ordinal, const std::string& loan) {
    return date_lines(ordinal, ordinal) + "You have $1000\nYou Owe $" + loan + " for you loan.\n" +
           holdings("0") + MASKED_PRICES + "\n";
  };
  EXPECT_EQ(mask_market(game.output), WELCOME + day("first", "1010") + MENU + INVALID + MENU +
                                          END_OF_DAY + day("2nd", "1020") + MENU + END_OF_DAY +
                                          day("3rd", "1030") + MENU + "\n");
  ASSERT_TRUE(exited(game));
  EXPECT_EQ(exit_code(game), 0);
  EXPECT_EQ(dir.read("scores.txt"), "2500 Trader 40");
}

struct Price {
  std::int32_t price;
  std::int32_t change;
};

// The twelve price lines that follow the heading at or after line `from`.
std::vector<Price> prices_after(const std::vector<std::string>& lines, std::size_t from) {
  std::vector<Price> prices;
  auto heading = std::find(lines.begin() + static_cast<std::ptrdiff_t>(from), lines.end(),
                           "The prices of stock today are as follows:");
  for (auto line = heading + 1; line != lines.end() && prices.size() < 12; ++line) {
    std::smatch match;
    if (!std::regex_match(*line, match, PRICE_LINE)) {
      ADD_FAILURE() << "not a price line: " << *line;
      break;
    }
    const std::string price = match[2].str();
    // The sign of the change stands in column 21 for every price below 10000.
    EXPECT_EQ(match[1].length(), 14) << *line;
    EXPECT_EQ(match[4].first - line->begin() + 1, price.size() < 5 ? 21 : 17 + price.size())
        << *line;
    prices.push_back({std::stoi(price), std::stoi(match[4].str())});
  }
  EXPECT_EQ(prices.size(), 12u);
  return prices;
}

TEST(Binary, BuysAShareAndSeesItTheNextDayAtTheMovedPrice) {
  TempDir dir;

  const Finished game = run_binary(dir.path(), "b\n3\n1\np\n");

  const std::vector<std::string> lines = split_lines(game.output);
  const std::vector<Price> day1 = prices_after(lines, 0);
  ASSERT_EQ(day1.size(), 12u);
  const std::int32_t nintendo = day1[2].price;
  const std::string bought = "How many? Max :" + std::to_string(1000 / nintendo) +
                             "\n>>Congratulations\nYou have $" + std::to_string(1000 - nintendo) +
                             " left\n";
  EXPECT_NE(game.output.find(MENU + "Press the number of the stock you wish to purchase.\n>>" +
                             bought + MENU + END_OF_DAY),
            std::string::npos)
      << game.output;

  const auto day2_start = std::find(lines.begin(), lines.end(), "Today is your 2nd day.");
  ASSERT_NE(day2_start, lines.end());
  const auto day2_line = static_cast<std::size_t>(day2_start - lines.begin());
  EXPECT_EQ(lines[day2_line + 1], "You have $" + std::to_string(1000 - nintendo));
  EXPECT_EQ(lines[day2_line + 6], "3.Nintendo:   1");
  const std::vector<Price> day2 = prices_after(lines, day2_line);
  ASSERT_EQ(day2.size(), 12u);
  for (std::size_t slot = 0; slot < 12; ++slot) {
    SCOPED_TRACE(slot + 1);
    EXPECT_EQ(day2[slot].price, std::max(day1[slot].price + day2[slot].change, 0));
  }
  ASSERT_TRUE(exited(game));
  EXPECT_EQ(exit_code(game), 0);
}

TEST(Binary, ALoanAShortSaleTheWholeCareerAndAHighScore) {
  TempDir dir;

  const Finished game = run_binary(dir.path(), "l t 3990 b 1 -100 p h Ann h p\n");

  ASSERT_TRUE(exited(game));
  EXPECT_EQ(exit_code(game), 0);
  const std::vector<Price> day1 = prices_after(split_lines(game.output), 0);
  ASSERT_EQ(day1.size(), 12u);
  const std::string cash = std::to_string(4990 + 100 * day1[0].price);
  EXPECT_EQ(dir.read("scores.txt"), cash + " Ann 2\n");

  // Day 2, from the career news at its top to its pause, every phase in its place.
  std::string holdings_then = holdings("0");
  holdings_then.replace(holdings_then.find("1.Microsoft:  0"), 15, "1.Microsoft:  -100");
  const std::string day2 =
      "Your profitability has been noted by major stock brockerage houses and \n"
      "You've been hired for $1000 a month.\n"
      "You've recieved a $1000/m raise\n"
      "you've been promoted at your brokerage house, your pay is now $4,500/n.\n"
      "You bought a Porsche, it looks great.\n" +
      date_lines("2nd", "2nd") + "You have $" + cash +
      "\nYou are being paid $4500 a month.\nYou Owe $5050 for you loan.\n" + holdings_then +
      MASKED_PRICES + "!!!!!!You have a new High score! save it!!!!!\n\n" + MENU +
      "What is your name? \n>>"
      "Congratulations! You will forever go down as the high-\n"
      "score bearer. Until someone else beats you.\n" +
      MENU +
      "Your score minus the loan isn't the high score. Keep playing, though! \n"
      "And try to pay off your loan.\n" +
      MENU + END_OF_DAY;
  const std::string masked = mask_market(game.output);
  const std::size_t day2_start = masked.find(END_OF_DAY) + END_OF_DAY.size();
  EXPECT_EQ(masked.substr(day2_start, day2.size()), day2);
  // The market news comes right after the empty line that ends the high-score check.
  EXPECT_NE(game.output.find("save it!!!!!\n\n!!The "), std::string::npos);
}

// A loan below zero lifts cash less loan above the cash, and a save stores the cash: the save that
// would put $-1000 in place of a record of $-100 is refused, though cash less loan beats the
// record, and the file stays as it was. The day's notice follows the save: given on the first day,
// before the loan, when the cash beat the record too, and not on the next.
TEST(Binary, ASaveThatWouldLowerTheRecordIsRefusedAndNoNoticeInvitesIt) {
  TempDir dir;
  dir.write("scores.txt", "-100 High 5\n");

  const Finished game = run_binary(dir.path(), "l t -2000\nh\np\nh\n");

  ASSERT_TRUE(exited(game));
  EXPECT_EQ(exit_code(game), 0);
  const std::string refused =
      "Your score minus the loan isn't the high score. Keep playing, though! \n"
      "And try to pay off your loan.\n";
  EXPECT_EQ(mask_market(game.output),
            welcome_text("-100", "High", "5") + date_lines("first", "first") +
                "You have $1000\nYou Owe $1010 for you loan.\n" + holdings("0") + MASKED_PRICES +
                "!!!!!!You have a new High score! save it!!!!!\n\n" + MENU +
                "You owe $1010. What would you like to do? \nThe interest rate is 1% \n"
                "The maximum amout loaned out at one time is $5000 \n"
                "T.take out a loan P.pay back loan \n>>"
                "How much more would you like to take out? \n>>"
                "That brings your total owed to -990\n" +
                MENU + refused + MENU + END_OF_DAY + date_lines("2nd", "2nd") +
                "You have $-1000\nYou Owe $-990 for you loan.\n" + holdings("0") + MASKED_PRICES +
                "\n" + MENU + refused + MENU + "\n");
  EXPECT_EQ(dir.read("scores.txt"), "-100 High 5\n");
}

// Output goes out in chunks, but never later than the moment the game waits: each answer is typed
// only once its question has come through the pipe, so a question held back fails this.
TEST(Binary, EveryQuestionComesThroughBeforeTheGameWaitsForItsAnswer) {
  using namespace std::chrono_literals;
  TempDir dir;
  dir.write("scores.txt", "-99999 Nobody 1\n");
  RunningGame game(dir.path());
  const struct {
    const char* question;
    const char* answer;
  } steps[] = {
      {"&Pass?\n>>", "b\n"},        {"purchase.\n>>", "1\n"},
      {"How many? Max :", ""},      {"\n>>", "-100\n"},
      {"&Pass?\n>>", "s\n"},        {"sell.\n>>", "x\n"},
      {"from 1 to 12.\n>>", "1\n"}, {"How many? You have: -100\n>>", "0\n"},
      {"&Pass?\n>>", "l\n"},        {"pay back loan \n>>", "t\n"},
      {"take out? \n>>", "ten\n"},  {"2147483647.\n>>", "10\n"},
      {"&Pass?\n>>", "h\n"},        {"What is your name? \n>>", "Ann\n"},
      {"&Pass?\n>>", "q\n"},        {"Invalid entry. Please try again\n", ""},
      {"&Pass?\n>>", "p\n"},        {"Today is January 2nd, 2005\n", ""},
      {"&Pass?\n>>", ""},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.question);
    ASSERT_TRUE(game.read_until(step.question, 10s));
    game.send(step.answer);
  }
  const Finished finished = game.finish();
  ASSERT_TRUE(exited(finished));
  EXPECT_EQ(exit_code(finished), 0);
}

TEST(Binary, StartsWithoutAScoreFile) {
  TempDir dir;
  const Finished game = run_binary(dir.path(), "");
  EXPECT_TRUE(game.output.starts_with("Welcome to the stock broking game! \n"));
  EXPECT_NE(game.output.find("The highest score is $0, acheived by nobody In 0 days."),
            std::string::npos);
  ASSERT_TRUE(exited(game));
  EXPECT_EQ(exit_code(game), 0);
  EXPECT_FALSE(std::filesystem::exists(dir / "scores.txt"));
}

}  // namespace
