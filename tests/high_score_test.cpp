// The daily high-score notice and the High Score save command, against a real score file.
#include "scores/high_score.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "fake_platform.hpp"
#include "temp_dir.hpp"

namespace {

const std::string NOTICE = "!!!!!!You have a new High score! save it!!!!!\n";
const std::string ASK_NAME = "What is your name? \n>>";
const std::string SAVED =
    "Congratulations! You will forever go down as the high-\n"
    "score bearer. Until someone else beats you.\n";
const std::string REFUSED =
    "Your score minus the loan isn't the high score. Keep playing, though! \n"
    "And try to pay off your loan.\n";
const std::string NOT_SAVED = "The high score could not be saved; the old record stands.\n";

game::GameState account(std::int32_t money, std::int32_t loan) {
  game::GameState state;
  state.money = money;
  state.loanOwed = loan;
  state.day = 12;
  return state;
}

// Counts the notices it is told of.
class NoticeWatcher final : public game::Watcher {
 public:
  void account(const game::Account& /*now*/) override {}
  void record(const game::Record& /*now*/) override {}
  void high_score_notice() override { ++notices; }
  int notices = 0;
};

TEST(HighScoreNotice, OnlyWhenCashLessLoanBeatsTheStoredScore) {
  const struct {
    std::int32_t money, loan;
    const char* stored;
    std::string screen;
  } rows[] = {
      {3000, 1000, "1500 Trader 40", NOTICE + "\n"},
      {2500, 1000, "1500 Trader 40", "\n"},  // equal is not beaten
      {2499, 1000, "1500 Trader 40", "\n"},
      {200, 700, "-600 Trader 40", NOTICE + "\n"},
      {200, 700, "0 Trader 40", "\n"},
      {-2147483647 - 1, 2147483647, "-2147483648 Trader 40", "\n"},
      {2147483647, -2147483647 - 1, "2147483647 Trader 40", NOTICE + "\n"},
      // With a loan below zero the notice follows the save: only when the cash that a save
      // stores is at least the record.
      {2970, -3000, "5000 High 5", "\n"},
      {5000, -3000, "5000 High 5", NOTICE + "\n"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.stored);
    TempDir dir;
    dir.write("scores.txt", row.stored);
    game::GameState state = account(row.money, row.loan);
    std::ostringstream out;
    NoticeWatcher watcher;

    scores::check_high_score(state, dir / "scores.txt", out, &watcher);

    EXPECT_EQ(out.str(), row.screen);
    EXPECT_EQ(dir.read("scores.txt"), row.stored);
    // A view beside the game is told of the notice exactly when the game prints it.
    EXPECT_EQ(watcher.notices, row.screen == NOTICE + "\n" ? 1 : 0);
  }
}

TEST(HighScoreNotice, ReadsTheStoredScoreAfreshAndKeepsItWhenTheFileHasNone) {
  TempDir dir;
  game::GameState state = account(3000, 1000);
  state.highscore = 5000;
  std::ostringstream out;

  scores::check_high_score(state, dir / "scores.txt", out);  // no file: 5000 stands
  dir.write("scores.txt", "1500 Trader 40");
  scores::check_high_score(state, dir / "scores.txt", out);

  EXPECT_EQ(out.str(), "\n" + NOTICE + "\n");
  EXPECT_EQ(state.highscore, 1500);
  EXPECT_EQ(state.highname, "nobody");  // only the start-up load sets the name and days
}

struct Save {
  bool went_on;
  std::string screen;
  std::string file;
  std::string left;  // what the save left of the typed input
};

Save save(TempDir& dir, game::GameState& state, const std::string& typed,
          scores::FileFaults& faults = scores::no_faults()) {
  std::istringstream in(typed);
  std::ostringstream out;
  FakePlatform platform(out);
  game::Io io{in, out, platform, {dir / "scores.txt", faults}};
  const bool went_on = scores::save_high_score(state, io);
  in.clear();
  const bool file = std::filesystem::is_regular_file(dir / "scores.txt");
  return {went_on,
          out.str(),
          file ? dir.read("scores.txt") : "<not a file>",
          {std::istreambuf_iterator<char>(in), {}}};
}

TEST(HighScoreSave, StoresTheCashTheNameAndTheDayWhenTheScoreIsMatchedOrBeaten) {
  const struct {
    std::int32_t money, loan;
    const char* stored;
    std::string screen, file;
  } rows[] = {
      {3000, 1000, "1500 Trader 40", ASK_NAME + SAVED, "3000 Ann 12\n"},
      {2500, 1000, "1500 Trader 40", ASK_NAME + SAVED, "2500 Ann 12\n"},
      {2499, 1000, "1500 Trader 40", REFUSED, "1500 Trader 40"},
      {200, 700, "-600 Trader 40", ASK_NAME + SAVED, "200 Ann 12\n"},
      {200, 700, "0 Trader 40", REFUSED, "0 Trader 40"},
      // With a loan below zero the cash is less than cash less loan: the cash that would be
      // stored must match the record too, or the record would go down.
      {2970, -3000, "5000 High 5", REFUSED, "5000 High 5"},
      {4999, -1, "5000 High 5", REFUSED, "5000 High 5"},
      {5000, -3000, "5000 High 5", ASK_NAME + SAVED, "5000 Ann 12\n"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.stored);
    TempDir dir;
    dir.write("scores.txt", row.stored);
    game::GameState state = account(row.money, row.loan);

    const Save done = save(dir, state, "Ann\n");

    EXPECT_TRUE(done.went_on);
    EXPECT_EQ(done.screen, row.screen);
    EXPECT_EQ(done.file, row.file);
    EXPECT_EQ(state.money, row.money);
    EXPECT_EQ(state.loanOwed, row.loan);
  }
}

TEST(HighScoreSave, ASecondSaveTheSameDayNeedsNoLoanOwed) {
  TempDir dir;
  game::GameState state = account(3000, 1000);
  EXPECT_EQ(save(dir, state, "Ann").screen, ASK_NAME + SAVED);
  EXPECT_EQ(save(dir, state, "Bob").screen, REFUSED);  // the file holds 3000 > 3000 - 1000
  EXPECT_EQ(dir.read("scores.txt"), "3000 Ann 12\n");

  state.loanOwed = 0;
  EXPECT_EQ(save(dir, state, "Bob").screen, ASK_NAME + SAVED);
  EXPECT_EQ(dir.read("scores.txt"), "3000 Bob 12\n");
}

TEST(HighScoreSave, TakesOneWordOfAtMost49Characters) {
  TempDir dir;
  game::GameState state = account(3000, 0);

  const Save two_words = save(dir, state, "Ann Lee\np\n");
  EXPECT_EQ(two_words.file, "3000 Ann 12\n");
  EXPECT_EQ(two_words.left, " Lee\np\n");  // the menu takes these as its next letters

  const std::string long_name(60, 'x');
  const Save long_one = save(dir, state, long_name + " p");
  EXPECT_EQ(long_one.file, "3000 " + std::string(49, 'x') + " 12\n");
  EXPECT_EQ(long_one.left, " p");
}

TEST(HighScoreSave, AStoreThatFailsIsReportedAndTheOldRecordStays) {
  TempDir dir;
  std::filesystem::create_directory(dir / "scores.txt");
  game::GameState state = account(3000, 0);

  const Save done = save(dir, state, "Ann");

  EXPECT_TRUE(done.went_on);
  EXPECT_EQ(done.screen, ASK_NAME + NOT_SAVED);
  EXPECT_EQ(done.file, "<not a file>");
  EXPECT_TRUE(std::filesystem::is_directory(dir / "scores.txt"));
  EXPECT_FALSE(std::filesystem::exists(dir / "scores.txt.new"));
}

// Fails the n-th call (counting from 1) of each kind named, with the error given.
class FailingCalls final : public scores::FileFaults {
 public:
  struct Fault {
    scores::FileCall call;
    int nth;
    int error;
  };
  explicit FailingCalls(std::vector<Fault> faults) : faults_(std::move(faults)) {}

  int error_for(scores::FileCall call) override {
    const int count = ++counts_[call];
    for (const Fault& fault : faults_) {
      if (fault.call == call && fault.nth == count) {
        return fault.error;
      }
    }
    return 0;
  }

 private:
  std::vector<Fault> faults_;
  std::map<scores::FileCall, int> counts_;
};

// Another game stored a higher record while the name was typed, and the read before the name did
// not see it. Whatever goes wrong when the save looks again under the lock, the higher record
// stands. The calls of the save, in order: the read before the name (open 1, failing here); under
// the lock, the look for a link (inspect 1), the folder (open 2), the lock (lock 1), then the
// read again (open 3, inspect 2 to see a regular file, read 1).
TEST(HighScoreSave, ARecordThatCantBeReadUnderTheLockIsNeverSavedOver) {
  using Call = scores::FileCall;
  const struct {
    const char* what;
    FailingCalls::Fault fault;
    std::string screen;
  } rows[] = {
      {"nothing more goes wrong", {Call::open, 0, 0}, ASK_NAME + REFUSED},
      {"the open fails: EIO", {Call::open, 3, EIO}, ASK_NAME + NOT_SAVED},
      {"the open fails: EACCES", {Call::open, 3, EACCES}, ASK_NAME + NOT_SAVED},
      {"the open fails: EMFILE", {Call::open, 3, EMFILE}, ASK_NAME + NOT_SAVED},
      {"the open fails: ENFILE", {Call::open, 3, ENFILE}, ASK_NAME + NOT_SAVED},
      {"the open fails: ENOMEM", {Call::open, 3, ENOMEM}, ASK_NAME + NOT_SAVED},
      {"the file's type can't be seen", {Call::inspect, 2, EIO}, ASK_NAME + NOT_SAVED},
      {"the read fails", {Call::read, 1, EIO}, ASK_NAME + NOT_SAVED},
      {"an interrupted open is made again", {Call::open, 3, EINTR}, ASK_NAME + REFUSED},
      {"an interrupted read is made again", {Call::read, 1, EINTR}, ASK_NAME + REFUSED},
      {"no lock: a link can't be followed", {Call::inspect, 1, EACCES}, ASK_NAME + NOT_SAVED},
      {"no lock: the folder can't be opened", {Call::open, 2, EACCES}, ASK_NAME + NOT_SAVED},
      {"no lock: the lock fails", {Call::lock, 1, ENOLCK}, ASK_NAME + NOT_SAVED},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    TempDir dir;
    dir.write("scores.txt", "99999999 Winner 3\n");
    game::GameState state = account(3000, 0);
    state.highscore = 1500;  // what an earlier load found
    FailingCalls faults({{Call::open, 1, EIO}, row.fault});

    const Save done = save(dir, state, "Ann", faults);

    EXPECT_EQ(done.screen, row.screen);
    EXPECT_EQ(done.file, "99999999 Winner 3\n");
  }
}

// The record read again under the lock is held to the same rule: the cash, which is what would be
// stored, must match it as well as cash less loan.
TEST(HighScoreSave, ACashBelowTheRecordFoundUnderTheLockIsRefused) {
  using Call = scores::FileCall;
  TempDir dir;
  dir.write("scores.txt", "5000 High 5\n");
  game::GameState state = account(4000, -2000);
  state.highscore = 1500;                       // what an earlier load found
  FailingCalls faults({{Call::open, 1, EIO}});  // the read before the name sees no record

  const Save done = save(dir, state, "Ann", faults);

  EXPECT_EQ(done.screen, ASK_NAME + REFUSED);
  EXPECT_EQ(done.file, "5000 High 5\n");
}

// A store that fails at any step leaves the old record and nothing else.
TEST(HighScoreSave, AStoreThatFailsAtAnyStepLeavesTheOldRecordAndNoOtherFile) {
  using Call = scores::FileCall;
  for (const FailingCalls::Fault fault : {
           FailingCalls::Fault{Call::inspect, 3, EIO},  // the look at what will be replaced
           FailingCalls::Fault{Call::create, 1, EACCES},
           FailingCalls::Fault{Call::write, 1, ENOSPC},
           FailingCalls::Fault{Call::sync, 1, EIO},
           FailingCalls::Fault{Call::close, 1, EIO},
           FailingCalls::Fault{Call::rename, 1, EROFS},
       }) {
    SCOPED_TRACE(static_cast<int>(fault.call));
    TempDir dir;
    dir.write("scores.txt", "1500 Trader 40\n");
    game::GameState state = account(3000, 0);
    FailingCalls faults({fault});

    const Save done = save(dir, state, "Ann", faults);

    EXPECT_EQ(done.screen, ASK_NAME + NOT_SAVED);
    EXPECT_EQ(done.file, "1500 Trader 40\n");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                            std::filesystem::directory_iterator()),
              1);
  }
}

TEST(HighScoreSave, TheEndOfInputBeforeTheNameStoresNothing) {
  TempDir dir;
  dir.write("scores.txt", "1500 Trader 40");
  game::GameState state = account(3000, 0);

  const Save done = save(dir, state, "  \n");

  EXPECT_FALSE(done.went_on);
  EXPECT_EQ(done.screen, ASK_NAME);
  EXPECT_EQ(done.file, "1500 Trader 40");
}

}  // namespace
