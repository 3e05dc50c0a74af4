#include "scores/score_file.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <optional>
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

struct BrokenFile {
  const char* name;
  std::optional<std::string> text;  // none: no file at all
  std::int32_t score;
  std::string highname;
  std::int32_t days;
};

// Damaged records, each with what a start-up load makes of it.
const BrokenFile BROKEN_FILES[] = {
    {"no file", std::nullopt, 0, "nobody", 0},
    {"empty", "", 0, "nobody", 0},
    {"no number first", "Trader 2500 40", 0, "nobody", 0},
    {"a score beyond 32 bits", "99999999999 Trader 40", 0, "nobody", 0},
    {"a score alone", "2500", 2500, "nobody", 0},
    {"no days", "2500 Trader", 2500, "Trader", 0},
    {"days that are no number", "2500 Trader forty", 2500, "Trader", 0},
    {"days beyond 32 bits", "2500 Trader 2147483648", 2500, "Trader", 0},
    {"a name of 200 characters", "2500 " + std::string(200, 'n') + " 40", 2500,
     std::string(49, 'n'), 40},
    {"binary bytes", std::string("\x01\x02\xff\x7f\0binary", 11), 0, "nobody", 0},
    // A control character in a name never reaches the terminal.
    {"control characters in the name", "2500 Ann\x1b[2J\x07 40", 2500, "Ann?[2J?", 40},
    {"a NUL in the name", std::string("2500 Ann\0Lee 40", 15), 2500, "Ann?Lee", 40},
};

TEST(ScoreFile, ADamagedFileGivesTheEmptyRecordAsFarAsItFails) {
  for (const BrokenFile& row : BROKEN_FILES) {
    SCOPED_TRACE(row.name);
    TempDir dir;
    if (row.text) {
      dir.write("scores.txt", *row.text);
    }
    const game::GameState state = loaded_from(dir);
    EXPECT_EQ(state.highscore, row.score);
    EXPECT_EQ(state.highname, row.highname);
    EXPECT_EQ(state.highdays, row.days);
  }
}

TEST(ScoreFile, ASaveReplacesADamagedFileCleanly) {
  for (const BrokenFile& row : BROKEN_FILES) {
    SCOPED_TRACE(row.name);
    TempDir dir;
    if (row.text) {
      dir.write("scores.txt", *row.text);
    }
    ASSERT_TRUE(scores::store_high_score(dir / "scores.txt", 3000, "Ann", 9));
    EXPECT_EQ(dir.read("scores.txt"), "3000 Ann 9\n");
    EXPECT_FALSE(std::filesystem::exists(dir / "scores.txt.new"));
  }
}

TEST(ScoreFile, ADirectoryInPlaceOfTheFileIsNoRecordAndIsNeverReplaced) {
  TempDir dir;
  std::filesystem::create_directory(dir / "scores.txt");
  const game::GameState state = loaded_from(dir);
  EXPECT_EQ(state.highscore, 0);
  EXPECT_EQ(state.highname, "nobody");
  EXPECT_FALSE(scores::store_high_score(dir / "scores.txt", 1, "Ann", 1));
  EXPECT_TRUE(std::filesystem::is_directory(dir / "scores.txt"));
  EXPECT_FALSE(std::filesystem::exists(dir / "scores.txt.new"));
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

TEST(ScoreFile, AFullDiskLeavesTheOldRecordWhole) {
  TempDir dir;
  dir.write("scores.txt", "2500 Trader 40\n");
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  rlimit full = saved;
  full.rlim_cur = 0;  // no file may grow: a write fails as on a full disk
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &full), 0);

  const bool stored = scores::store_high_score(dir / "scores.txt", 3000, "Ann", 9);

  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &saved), 0);
  EXPECT_FALSE(stored);
  EXPECT_EQ(dir.read("scores.txt"), "2500 Trader 40\n");
  EXPECT_FALSE(std::filesystem::exists(dir / "scores.txt.new"));
}

TEST(ScoreFile, ATemporaryFileLeftByAKilledGameIsIgnoredAndReplaced) {
  TempDir dir;
  dir.write("scores.txt", "2500 Trader 40\n");
  dir.write("scores.txt.new", "99999 Half");
  EXPECT_EQ(loaded_from(dir).highscore, 2500);

  ASSERT_TRUE(scores::store_high_score(dir / "scores.txt", 3000, "Ann", 9));
  EXPECT_EQ(dir.read("scores.txt"), "3000 Ann 9\n");
  EXPECT_FALSE(std::filesystem::exists(dir / "scores.txt.new"));
}

}  // namespace
