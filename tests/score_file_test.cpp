#include "scores/score_file.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "expected_text.hpp"
#include "fake_platform.hpp"
#include "game/day_loop.hpp"
#include "temp_dir.hpp"

namespace {

game::GameState loaded_from(const TempDir& dir) {
  game::GameState state;
  scores::load_high_score(state, dir / "scores.txt", scores::Load::full);
  return state;
}

TEST(ScoreFile, WelcomeShowsTheStoredRecord) {
  std::istringstream in;
  std::ostringstream out;
  FakePlatform platform(out);
  game::Io io{in, out, platform, STOCKGAME_FIXTURES "/trader_scores.txt"};
  game::GameState state;
  scores::load_high_score(state, io.score_file, scores::Load::full);

  EXPECT_TRUE(game::show_welcome(state, io));
  EXPECT_EQ(out.str(), welcome_text("2500", "Trader", "40") + "<clear>");
  EXPECT_EQ(platform.pauses, 1);
}

TEST(ScoreFile, AnyWhitespaceSeparatesTheValues) {
  for (const char* text :
       {"2500 Trader 40", "2500\nTrader\n40\n", "\n \t2500 \t\t Trader\t\n  40"}) {
    SCOPED_TRACE(text);
    TempDir dir;
    dir.write("scores.txt", text);
    const game::GameState state = loaded_from(dir);
    EXPECT_EQ(state.highscore, 2500);
    EXPECT_EQ(state.highname, "Trader");
    EXPECT_EQ(state.highdays, 40);
  }
}

TEST(ScoreFile, MissingOrBrokenFileGivesTheEmptyRecordAsFarAsItFails) {
  const struct {
    const char* text;  // nullptr: no file at all
    std::int32_t score;
    const char* name;
    std::int32_t days;
  } rows[] = {
      {nullptr, 0, "nobody", 0},
      {"", 0, "nobody", 0},
      {"Trader 2500 40", 0, "nobody", 0},
      {"99999999999 Trader 40", 0, "nobody", 0},
      {"2500", 2500, "nobody", 0},
      {"2500 Trader", 2500, "Trader", 0},
      {"2500 Trader forty", 2500, "Trader", 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text ? row.text : "(no file)");
    TempDir dir;
    if (row.text != nullptr) {
      dir.write("scores.txt", row.text);
    }
    const game::GameState state = loaded_from(dir);
    EXPECT_EQ(state.highscore, row.score);
    EXPECT_EQ(state.highname, row.name);
    EXPECT_EQ(state.highdays, row.days);
  }
}

TEST(ScoreFile, ALongerNameIsCutToFortyNineCharacters) {
  TempDir dir;
  dir.write("scores.txt", "10 " + std::string(60, 'a') + " 7\n");
  const game::GameState state = loaded_from(dir);
  EXPECT_EQ(state.highname, std::string(49, 'a'));
  EXPECT_EQ(state.highdays, 7);
}

TEST(ScoreFile, StoreReplacesTheRecordAndLoadsBack) {
  TempDir dir;
  dir.write("scores.txt", "123456789 SomeoneWithAVeryLongNameIndeed 99999\n");
  const std::string name49(49, 'z');
  ASSERT_TRUE(scores::store_high_score(dir / "scores.txt", -150, name49, 12));

  const game::GameState state = loaded_from(dir);
  EXPECT_EQ(state.highscore, -150);
  EXPECT_EQ(state.highname, name49);
  EXPECT_EQ(state.highdays, 12);
  EXPECT_EQ(dir.read("scores.txt"), "-150 " + name49 + " 12\n");
}

TEST(ScoreFile, ScoreOnlyLoadReadsTheScoreAfreshAndNothingElse) {
  TempDir dir;
  dir.write("scores.txt", "2500 Trader 40");
  game::GameState state = loaded_from(dir);

  ASSERT_TRUE(scores::store_high_score(dir / "scores.txt", 3000, "Ann", 9));
  scores::load_high_score(state, dir / "scores.txt", scores::Load::score_only);
  EXPECT_EQ(state.highscore, 3000);
  EXPECT_EQ(state.highname, "Trader");
  EXPECT_EQ(state.highdays, 40);

  dir.write("scores.txt", "not a number");
  scores::load_high_score(state, dir / "scores.txt", scores::Load::score_only);
  EXPECT_EQ(state.highscore, 3000);
  std::filesystem::remove(dir / "scores.txt");
  scores::load_high_score(state, dir / "scores.txt", scores::Load::score_only);
  EXPECT_EQ(state.highscore, 3000);
}

TEST(ScoreFile, StoreThatCannotWriteSaysSo) {
  TempDir dir;
  std::filesystem::create_directory(dir / "scores.txt");
  EXPECT_FALSE(scores::store_high_score(dir / "scores.txt", 1, "Ann", 1));
}

}  // namespace
