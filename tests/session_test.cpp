// Whole games, played from scripted input.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <sstream>
#include <string>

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

TEST(Session, ThreeDaysPassedThenTheInputEnds) {
  TempDir dir;
  dir.write("scores.txt", "2500 Trader 40\n");
  std::istringstream in("p\np\n\np\n");
  std::ostringstream out;
  FakePlatform platform(out);
  game::Io io{in, out, platform, dir / "scores.txt"};
  game::GameState state;

  game::run_game(state, io);

  EXPECT_EQ(out.str(), WELCOME + "<clear>" +                                               //
                           date_lines("first", "first") + MENU + END_OF_DAY + "<clear>" +  //
                           date_lines("2nd", "2nd") + MENU + END_OF_DAY + "<clear>" +      //
                           date_lines("3rd", "3rd") + MENU + END_OF_DAY + "<clear>" +      //
                           date_lines("4th", "4th") + MENU + "\n");
  EXPECT_EQ(platform.pauses, 4);
  EXPECT_EQ(state.day, 4);
  EXPECT_EQ(dir.read("scores.txt"), "2500 Trader 40\n");  // a game is never saved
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

TEST(Binary, PlaysFromAPipeAndEndsCleanlyAtTheEndOfInput) {
  TempDir dir;
  dir.write("scores.txt", "2500 Trader 40");

  const Finished game = run_binary(dir.path(), "x p\np\n");

  EXPECT_EQ(game.output, WELCOME +                                                   //
                             date_lines("first", "first") + MENU + INVALID + MENU +  //
                             END_OF_DAY +                                            //
                             date_lines("2nd", "2nd") + MENU + END_OF_DAY +          //
                             date_lines("3rd", "3rd") + MENU + "\n");
  ASSERT_TRUE(WIFEXITED(game.status));
  EXPECT_EQ(WEXITSTATUS(game.status), 0);
  EXPECT_EQ(dir.read("scores.txt"), "2500 Trader 40");
}

TEST(Binary, StartsWithoutAScoreFile) {
  TempDir dir;
  const Finished game = run_binary(dir.path(), "");
  EXPECT_TRUE(game.output.starts_with("Welcome to the stock broking game! \n"));
  EXPECT_NE(game.output.find("The highest score is $0, acheived by nobody In 0 days."),
            std::string::npos);
  ASSERT_TRUE(WIFEXITED(game.status));
  EXPECT_EQ(WEXITSTATUS(game.status), 0);
  EXPECT_FALSE(std::filesystem::exists(dir / "scores.txt"));
}

}  // namespace
