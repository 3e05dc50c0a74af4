#include "scores/score_file.hpp"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <pthread.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <fstream>
#include <functional>
#include <future>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "expected_text.hpp"
#include "fake_platform.hpp"
#include "game/day_loop.hpp"
#include "leftovers.hpp"
#include "scores/high_score.hpp"
#include "scores/record_file.hpp"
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
  for (const char* text : {"2500 Trader 40", "2500\nTrader\n40\n", "\n \t2500 \t\t Trader\t\n  40",
                           "2500\r\nTrader\r\n40\r\n"}) {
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
    {"a DEL in the name", "2500 Ann\x7fLee 40", 2500, "Ann?Lee", 40},
    // Nor does a C1 control, raw or encoded, nor a byte that is not UTF-8; real letters stay.
    {"bad UTF-8 and C1 controls in the name",
     "2500 Ann\xff\xc2\x9b\x9b\xed\xa0\x80Zo\xc3\xab\xe2\x82\xac 40", 2500,
     "Ann??????Zo\xc3\xab\xe2\x82\xac", 40},
    {"the last C1 control, and overlong forms of C0 and C1 controls",
     "2500 a\xc2\x9f"
     "b\xc0\x80"
     "c\xc1\xbf"
     "d\xe0\x80\x80"
     "e\xe0\x82\x9b"
     "f 40",
     2500, "a?b??c??d???e???f", 40},
    // The first character after the C1 controls is a letter of its own: a no-break space.
    {"a no-break space in the name", "2500 Ann\xc2\xa0Lee 40", 2500, "Ann\xc2\xa0Lee", 40},
    {"lead bytes past UTF-8's", "2500 Ann\xf5\x80\x80\x80Lee 40", 2500, "Ann????Lee", 40},
    {"a long name cut inside a character", "2500 " + std::string(48, 'a') + "\xc3\xa9 40", 2500,
     std::string(48, 'a'), 40},
    // A record is read from the first few KiB only; what lies further is not there.
    {"a record past the first 4 KiB", std::string(4096, ' ') + "2500 Trader 40", 0, "nobody", 0},
    {"a name running past the first 4 KiB", std::string(4090, ' ') + "2500 Trader 40", 2500, "T",
     0},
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
#ifdef _WIN32
  GTEST_SKIP() << "file-size limits are POSIX; the fault tests fail each write of a save here";
#else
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
#endif
}

// What a save leaves in the folder: the names of every file in it, what is in each folder and
// what each link leads to, with the test's folder written as $DIR.
std::string listing(const std::filesystem::path& folder, const std::filesystem::path& root) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    std::string name = entry.path().filename().string();
    if (entry.is_symlink()) {
      std::string target = std::filesystem::read_symlink(entry.path()).string();
      if (target.starts_with(root.string())) {
        target.replace(0, root.string().size(), "$DIR");
      }
      name += " -> " + target;
    } else if (entry.is_directory()) {
      name += "/ (" + listing(entry.path(), root) + ")";
    }
    names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  std::string text;
  for (const std::string& name : names) {
    text += (text.empty() ? "" : ", ") + name;
  }
  return text;
}

// The temporary file a save of this process tries first.
std::string first_temporary_name() {
#ifdef _WIN32
  const auto process = GetCurrentProcessId();
#else
  const auto process = getpid();
#endif
  return "scores.txt." + std::to_string(process) + "-0.new";
}

// Another program that has the record open at the moment of a save (a game starting, a virus
// scanner) only delays it. Windows refuses to replace a file that is open.
TEST(ScoreFile, ARecordOpenElsewhereAtTheMomentOfTheSaveIsStillReplaced) {
  TempDir dir;
  dir.write("scores.txt", "2500 Trader 40\n");
  auto reader = std::make_unique<std::ifstream>(dir / "scores.txt", std::ios::binary);
  ASSERT_TRUE(reader->is_open());
  std::thread closer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    reader.reset();
  });

  const bool stored = scores::store_high_score(dir / "scores.txt", 3000, "Ann", 9);

  closer.join();
  EXPECT_TRUE(stored);
  EXPECT_EQ(dir.read("scores.txt"), "3000 Ann 9\n");
  EXPECT_EQ(listing(dir.path(), dir.path()), "scores.txt");
}

#ifdef _WIN32
// Counts the calls of each kind, failing none.
class CountedCalls final : public scores::FileFaults {
 public:
  int error_for(scores::FileCall call) override {
    ++counts[call];
    return 0;
  }
  std::map<scores::FileCall, int> counts;
};

DWORD attributes_of(const std::filesystem::path& file) { return GetFileAttributesW(file.c_str()); }

// Windows refuses to replace a read-only file, and so does a save, at once: it creates nothing
// and tries no move.
TEST(ScoreFile, AReadOnlyRecordIsRefusedAtOnce) {
  TempDir dir;
  dir.write("scores.txt", "2500 Trader 40\n");
  const auto record = dir / "scores.txt";
  ASSERT_NE(SetFileAttributesW(record.c_str(), FILE_ATTRIBUTE_READONLY), 0);
  CountedCalls calls;

  EXPECT_FALSE(scores::store_high_score({record, calls}, 3000, "Ann", 9));

  EXPECT_EQ(calls.counts[scores::FileCall::create], 0);
  EXPECT_EQ(calls.counts[scores::FileCall::rename], 0);
  EXPECT_EQ(dir.read("scores.txt"), "2500 Trader 40\n");
  EXPECT_NE(attributes_of(record) & FILE_ATTRIBUTE_READONLY, 0u);
  EXPECT_EQ(listing(dir.path(), dir.path()), "scores.txt");
  SetFileAttributesW(record.c_str(), FILE_ATTRIBUTE_NORMAL);  // for the folder's removal
}

// The new record keeps the old one's attributes, as a save on POSIX keeps the permissions.
TEST(ScoreFile, ASaveKeepsTheRecordsAttributes) {
  TempDir dir;
  dir.write("scores.txt", "2500 Trader 40\n");
  const auto record = dir / "scores.txt";
  ASSERT_NE(SetFileAttributesW(record.c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE), 0);

  ASSERT_TRUE(scores::store_high_score(record, 3000, "Ann", 9));

  EXPECT_EQ(dir.read("scores.txt"), "3000 Ann 9\n");
  EXPECT_EQ(attributes_of(record) & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE),
            static_cast<DWORD>(FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE));
}

// A record that stays open elsewhere is waited on for about a second, then the save gives up and
// the old record stands.
TEST(ScoreFile, ARecordHeldOpenForGoodFailsTheSaveAfterAWhile) {
  TempDir dir;
  dir.write("scores.txt", "2500 Trader 40\n");
  const std::ifstream reader(dir / "scores.txt", std::ios::binary);
  ASSERT_TRUE(reader.is_open());
  CountedCalls calls;

  EXPECT_FALSE(scores::store_high_score({dir / "scores.txt", calls}, 3000, "Ann", 9));

  EXPECT_GT(calls.counts[scores::FileCall::rename], 1);  // it was tried again
  EXPECT_EQ(dir.read("scores.txt"), "2500 Trader 40\n");
  EXPECT_EQ(listing(dir.path(), dir.path()), "scores.txt");
}

// Opens FILE as another program would, then deletes it: Windows keeps it in the way, waiting to
// be deleted, until the returned handle is closed. INVALID_HANDLE_VALUE when either step fails.
HANDLE hold_and_delete(const std::filesystem::path& file) {
  HANDLE holder = CreateFileW(file.c_str(), GENERIC_READ | DELETE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (holder != INVALID_HANDLE_VALUE && DeleteFileW(file.c_str()) == 0) {
    CloseHandle(holder);
    return INVALID_HANDLE_VALUE;
  }
  return holder;
}

// A record deleted while another program still holds it open stays in the way until that program
// lets go; the save waits for it.
TEST(ScoreFile, ARecordWaitingToBeDeletedIsWaitedFor) {
  TempDir dir;
  dir.write("scores.txt", "2500 Trader 40\n");
  const auto record = dir / "scores.txt";
  HANDLE holder = hold_and_delete(record);
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  std::thread closer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    CloseHandle(holder);
  });

  const bool stored = scores::store_high_score(record, 3000, "Ann", 9);

  closer.join();
  EXPECT_TRUE(stored);
  EXPECT_EQ(dir.read("scores.txt"), "3000 Ann 9\n");
}

// The same, when the holder lets go in the very instant the move is refused: the record is gone
// by the time the save asks why, and the move, tried again, goes through.
TEST(ScoreFile, ARecordLetGoOfAsTheMoveIsRefusedIsReplaced) {
  TempDir dir;
  dir.write("scores.txt", "2500 Trader 40\n");
  const auto record = dir / "scores.txt";
  HANDLE holder = hold_and_delete(record);
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  // Refuses the first move as Windows does while the deleted record is held, and lets go of it.
  class LettingGo final : public scores::FileFaults {
   public:
    explicit LettingGo(HANDLE held) : held_(held) {}
    int error_for(scores::FileCall call) override {
      if (call != scores::FileCall::rename || held_ == nullptr) {
        return 0;
      }
      CloseHandle(held_);
      held_ = nullptr;
      return EACCES;
    }

   private:
    HANDLE held_;
  } calls(holder);

  EXPECT_TRUE(scores::store_high_score({record, calls}, 3000, "Ann", 9));
  EXPECT_EQ(dir.read("scores.txt"), "3000 Ann 9\n");
}
#endif

// A game that dies while it holds the lock, never to release it, doesn't stop later saves.
TEST(ScoreFile, ALockWhoseHolderDiedNeverBlocksTheNextSave) {
  TempDir dir;
  const std::filesystem::path record = dir / "scores.txt";
#ifdef _WIN32
  // The lock belongs to the thread that took it; it is abandoned when that thread ends.
  std::thread([&] { EXPECT_TRUE((new scores::RecordLock(record))->held()); }).join();
#else
  const pid_t holder = fork();
  ASSERT_GE(holder, 0);
  if (holder == 0) {
    _exit((new scores::RecordLock(record))->held() ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(holder, &status, 0), holder);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
#endif

  auto next = std::async(std::launch::async, [&] { return scores::RecordLock(record).held(); });
  ASSERT_EQ(next.wait_for(std::chrono::seconds(10)), std::future_status::ready)
      << "the dead game's lock still blocks";
  EXPECT_TRUE(next.get());
  EXPECT_TRUE(scores::store_high_score(record, 3000, "Ann", 9));
  EXPECT_EQ(dir.read("scores.txt"), "3000 Ann 9\n");
}

// What killed saves left is never read, and on POSIX the next save, under the lock, removes it:
// the regular files named as a save names its own, and nothing else.
TEST(ScoreFile, TemporaryFilesLeftByKilledGamesAreNeverReadAndTheNextSaveRemovesThem) {
  TempDir dir;
  dir.write("scores.txt", "2500 Trader 40\n");
  dir.write("scores.txt.new", "99999 Half");
  dir.write(first_temporary_name(), "88888 Half");
  dir.write("scores.txt.4242-7.new", "77777 Half");
  dir.write("scores.txt.4242-x.new", "66666 Other");
  dir.write("other.txt.4242-7.new", "55555 Other");
  // Names a player may give files of their own, close to a leftover's but none.
  dir.write("scores.txt-2024-1.new", "44444 Mine");
  dir.write("scores.txtX1-2.new", "33333 Mine");
  dir.write("scores.txt.12345678901-0.new", "22222 Mine");  // longer than any process id
  dir.write("scores.txt.1-2.new.old", "11111 Mine");
  EXPECT_EQ(loaded_from(dir).highscore, 2500);

  ASSERT_TRUE(scores::store_high_score(dir / "scores.txt", 3000, "Ann", 9));
  EXPECT_EQ(dir.read("scores.txt"), "3000 Ann 9\n");
  EXPECT_EQ(dir.read("scores.txt.new"), "99999 Half");
#ifdef _WIN32
  std::vector<std::string> left = {"other.txt.4242-7.new",         "scores.txt",
                                   first_temporary_name(),         "scores.txt.4242-7.new",
                                   "scores.txt.4242-x.new",        "scores.txt.new",
                                   "scores.txt-2024-1.new",        "scores.txtX1-2.new",
                                   "scores.txt.12345678901-0.new", "scores.txt.1-2.new.old"};
  std::sort(left.begin(), left.end());
  std::string expected;
  for (const std::string& name : left) {
    expected += (expected.empty() ? "" : ", ") + name;
  }
  EXPECT_EQ(listing(dir.path(), dir.path()), expected);
#else
  EXPECT_EQ(listing(dir.path(), dir.path()),
            "other.txt.4242-7.new, scores.txt, scores.txt-2024-1.new, scores.txt.1-2.new.old, "
            "scores.txt.12345678901-0.new, scores.txt.4242-x.new, "
            "scores.txt.new, scores.txtX1-2.new");
#endif
}

const std::string RECORD = "2500 Trader 40\n";
const std::string NEW_RECORD = "3000 Ann 12\n";
constexpr const char* SAVED =
    "Congratulations! You will forever go down as the high-\n"
    "score bearer. Until someone else beats you.\n";
constexpr const char* NOT_SAVED = "The high score could not be saved; the old record stands.\n";

#ifndef _WIN32
void make_fifo(const TempDir& dir, std::string_view name) {
  ASSERT_EQ(mkfifo((dir / name).c_str(), 0666), 0);
}

void make_link(const TempDir& dir, std::string_view name, const std::filesystem::path& target) {
  std::filesystem::create_symlink(target, dir / name);
}

#endif

void make_sparse(const TempDir& dir, std::string_view name, std::string_view start,
                 std::uintmax_t size) {
  dir.write(name, start);
  std::filesystem::resize_file(dir / name, size);
}

// Ann saves with $3000 and no loan on day 12; the screen of the High Score command.
std::string save_as_ann(game::GameState& state, const scores::ScoreFile& file) {
  std::istringstream in("Ann");
  std::ostringstream out;
  FakePlatform platform(out);
  game::Io io{in, out, platform, file};
  state.money = 3000;
  state.loanOwed = 0;
  state.day = 12;
  EXPECT_TRUE(scores::save_high_score(state, io));
  return out.str();
}

// What can stand in the record's place or beside it, with what the start-up load shows and what
// the High Score command does there. No case may hang, and no file but the record (or the file
// its link leads to) may change.
struct Neighbour {
  const char* name;
  std::function<void(const TempDir&)> make;
  std::int32_t score;  // what the start-up load gives
  std::string holder;
  bool saved;
  std::string after;                // the folder's listing after the save (empty: varies)
  std::string stored_in;            // the file that holds the new record (empty: none does)
  std::string stored = NEW_RECORD;  // what that file holds
};

TEST(ScoreFile, WhatStandsInTheRecordsPlaceOrBesideIt) {
  const std::string temporary = first_temporary_name();
  std::vector<Neighbour> rows = {
      {"a folder named scores.txt",
       [](const TempDir& dir) { std::filesystem::create_directory(dir / "scores.txt"); }, 0,
       "nobody", false, "scores.txt/ ()", "", ""},
      {"folders named like temporary files",
       [&](const TempDir& dir) {
         dir.write("scores.txt", RECORD);
         std::filesystem::create_directory(dir / "scores.txt.new");
         std::filesystem::create_directory(dir / temporary);
       },
       2500, "Trader", true, "scores.txt, " + temporary + "/ (), scores.txt.new/ ()", "scores.txt"},
      {"a huge file",
       [](const TempDir& dir) { make_sparse(dir, "scores.txt", RECORD, std::uintmax_t{1} << 30); },
       2500, "Trader", true, "scores.txt", "scores.txt"},
  };
#ifndef _WIN32
  rows.insert(
      rows.end(),
      {
          {"a FIFO named scores.txt", [](const TempDir& dir) { make_fifo(dir, "scores.txt"); }, 0,
           "nobody", false, "scores.txt", "", ""},
          {"FIFOs named like temporary files",
           [&](const TempDir& dir) {
             dir.write("scores.txt", RECORD);
             make_fifo(dir, "scores.txt.new");
             make_fifo(dir, temporary);
           },
           2500, "Trader", true, "scores.txt, " + temporary + ", scores.txt.new", "scores.txt"},
          {"links named like temporary files",
           [&](const TempDir& dir) {
             dir.write("scores.txt", RECORD);
             std::filesystem::create_directory(dir / "other");
             dir.write("other/victim.txt", "precious");
             make_link(dir, "scores.txt.new", dir / "other/victim.txt");
             make_link(dir, temporary, "other/victim.txt");
           },
           2500, "Trader", true,
           "other/ (victim.txt), scores.txt, " + temporary +
               " -> other/victim.txt, scores.txt.new -> $DIR/other/victim.txt",
           "scores.txt"},
          {"a link to a record kept elsewhere",
           [](const TempDir& dir) {
             std::filesystem::create_directory(dir / "kept");
             dir.write("kept/record.txt", RECORD);
             make_link(dir, "scores.txt", "kept/record.txt");
           },
           2500, "Trader", true, "kept/ (record.txt), scores.txt -> kept/record.txt",
           "kept/record.txt"},
          {"a chain of links, one of them absolute",
           [](const TempDir& dir) {
             std::filesystem::create_directory(dir / "kept");
             dir.write("kept/record.txt", RECORD);
             make_link(dir, "kept/middle", "record.txt");
             make_link(dir, "scores.txt", dir / "kept/middle");
           },
           2500, "Trader", true,
           "kept/ (middle -> record.txt, record.txt), scores.txt -> $DIR/kept/middle",
           "kept/record.txt"},
          {"a link to a record not made yet",
           [](const TempDir& dir) {
             std::filesystem::create_directory(dir / "kept");
             make_link(dir, "scores.txt", "kept/record.txt");
           },
           0, "nobody", true, "kept/ (record.txt), scores.txt -> kept/record.txt",
           "kept/record.txt"},
          // A twin of /dev/null of the test's own, so that a fault here can't harm the real one.
          {"a link to a device",
           [](const TempDir& dir) {
             if (mknod((dir / "null").c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
               std::filesystem::create_directory(dir / "null");  // not allowed: a folder stands in
             }
             make_link(dir, "scores.txt", "null");
           },
           0, "nobody", false, "", "", ""},
          {"a link that leads to itself",
           [](const TempDir& dir) { make_link(dir, "scores.txt", "scores.txt"); }, 0, "nobody",
           false, "scores.txt -> scores.txt", "", ""},
      });
#endif
  for (const Neighbour& row : rows) {
    SCOPED_TRACE(row.name);
    TempDir dir;
    row.make(dir);

    game::GameState state = loaded_from(dir);
    EXPECT_EQ(state.highscore, row.score);
    EXPECT_EQ(state.highname, row.holder);

    EXPECT_EQ(save_as_ann(state, dir / "scores.txt"),
              std::string("What is your name? \n>>") + (row.saved ? SAVED : NOT_SAVED));
    // The store alone, without the checks of the save around it, is as careful.
    EXPECT_EQ(scores::store_high_score(dir / "scores.txt", 3000, "Ann", 12), row.saved);
    if (!row.after.empty()) {
      EXPECT_EQ(listing(dir.path(), dir.path()), row.after);
    }
    if (!row.stored_in.empty()) {
      EXPECT_EQ(dir.read(row.stored_in), row.stored);
    }
    if (std::filesystem::exists(dir / "other/victim.txt")) {
      EXPECT_EQ(dir.read("other/victim.txt"), "precious");
    }
  }
}

// In a folder shared by all (sticky and writable by all, like /tmp), a link that another user
// left is not followed, so nobody can point the player's save at a file of the player's.
// In a folder that every user may write to and that has the sticky bit, a link is followed only
// when it belongs to the player or to the folder's owner, as the kernel itself follows them there.
TEST(ScoreFile, ALinkThatAnotherUserLeftInASharedFolderIsNotFollowed) {
#ifdef _WIN32
  GTEST_SKIP() << "POSIX users, sticky folders and links; a save on Windows follows no link";
#else
  const passwd* nobody = getpwnam("nobody");
  if (geteuid() != 0 || nobody == nullptr) {
    GTEST_SKIP() << "needs root, to leave a link as the user nobody";
  }
  const struct {
    const char* how;
    bool link_theirs;    // the link belongs to nobody, not to the player
    bool folder_theirs;  // the folder belongs to nobody
    mode_t folder_mode;
    bool followed;
  } rows[] = {
      {"another user's link", true, false, 01777, false},
      {"the player's own link", false, false, 01777, true},
      {"the link of the folder's owner", true, true, 01777, true},
      // Not shared: only its owner may write in the one, and the other has no sticky bit.
      {"another user's link, in a sticky folder of its owner's alone", true, false, 01755, true},
      {"another user's link, in a folder writable by all but not sticky", true, false, 0777, true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.how);
    TempDir dir;
    std::filesystem::create_directory(dir / "shared");
    ASSERT_EQ(chmod((dir / "shared").c_str(), row.folder_mode), 0);
    dir.write("precious.txt", RECORD);
    make_link(dir, "shared/scores.txt", dir / "precious.txt");
    if (row.link_theirs) {
      ASSERT_EQ(lchown((dir / "shared/scores.txt").c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    }
    if (row.folder_theirs) {
      ASSERT_EQ(chown((dir / "shared").c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    }

    game::GameState state;
    EXPECT_EQ(save_as_ann(state, dir / "shared/scores.txt"),
              std::string("What is your name? \n>>") + (row.followed ? SAVED : NOT_SAVED));
    EXPECT_EQ(dir.read("precious.txt"), row.followed ? NEW_RECORD : RECORD);
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "shared/scores.txt"));
  }
#endif
}

#ifndef _WIN32
// A save keeps the record's permission bits, whatever the player's umask.
TEST(ScoreFile, ASaveKeepsThePermissions) {
  for (const auto mode : {0600, 0666, 0640, 0604}) {
    SCOPED_TRACE(mode);
    TempDir dir;
    dir.write("scores.txt", RECORD);
    ASSERT_EQ(chmod((dir / "scores.txt").c_str(), static_cast<mode_t>(mode)), 0);
    ASSERT_TRUE(scores::store_high_score(dir / "scores.txt", 3000, "Ann", 12));
    struct stat info {};
    ASSERT_EQ(stat((dir / "scores.txt").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, static_cast<mode_t>(mode));
  }
}

// A save through a link takes the lock of the folder that the link leads to: it waits while that
// folder is locked, and not while the link's own folder is.
TEST(ScoreFile, ASaveThroughALinkWaitsForTheLockOfTheTargetsFolder) {
  TempDir dir;
  std::filesystem::create_directory(dir / "links");
  std::filesystem::create_directory(dir / "real");
  dir.write("real/scores.txt", RECORD);
  make_link(dir, "links/scores.txt", "../real/scores.txt");
  const auto save = [&] {
    return std::async(std::launch::async, [&] {
      return scores::store_high_score(dir / "links/scores.txt", 3000, "Ann", 12);
    });
  };
  {
    const scores::RecordLock links_folder(dir / "links/other.txt");
    ASSERT_TRUE(links_folder.held());
    auto saved = save();
    ASSERT_EQ(saved.wait_for(std::chrono::seconds(10)), std::future_status::ready)
        << "the save waited for the link's folder";
    EXPECT_TRUE(saved.get());
  }
  {
    auto target_folder = std::make_unique<scores::RecordLock>(dir / "real/scores.txt");
    ASSERT_TRUE(target_folder->held());
    auto saved = save();
    EXPECT_EQ(saved.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout)
        << "the save did not wait for the target's folder";
    target_folder.reset();
    EXPECT_TRUE(saved.get());
  }
  EXPECT_EQ(dir.read("real/scores.txt"), NEW_RECORD);
}

class FailingPermissions final : public scores::FileFaults {
 public:
  int error_for(scores::FileCall call) override {
    return call == scores::FileCall::permissions ? EPERM : 0;
  }
};

// Runs `act` before the n-th call of one kind, as if another program acted at that moment, and
// fails that call with `error` where one is given.
class ActingCalls final : public scores::FileFaults {
 public:
  ActingCalls(scores::FileCall call, int nth, std::function<void()> act, int error = 0)
      : call_(call), nth_(nth), act_(std::move(act)), error_(error) {}
  int error_for(scores::FileCall call) override {
    if (call == call_ && ++count_ == nth_) {
      act_();
      return error_;
    }
    return 0;
  }

 private:
  scores::FileCall call_;
  int nth_;
  std::function<void()> act_;
  int error_;
  int count_ = 0;
};

// The folder that a save locks is the folder it writes in, from start to end, whatever happens
// to the path meanwhile: the record is replaced in that folder, and no file is left anywhere.
TEST(ScoreFile, ASaveWorksOnTheFolderItLockedWhateverHappensToThePath) {
  using Call = scores::FileCall;
  const struct {
    const char* how;
    Call when;
    int nth;
    std::function<void(const TempDir&)> act;
    std::string listing;  // of the whole folder afterwards
  } rows[] = {
      {"the link to the folder turns to another once the lock is taken", Call::lock, 1,
       [](const TempDir& dir) {
         std::filesystem::remove(dir / "folder");
         make_link(dir, "folder", "other");
       },
       "folder -> other, other/ (scores.txt), real/ (scores.txt)"},
      {"the folder is renamed as the save's file is created", Call::create, 1,
       [](const TempDir& dir) { std::filesystem::rename(dir / "real", dir / "moved"); },
       "folder -> real, moved/ (scores.txt), other/ (scores.txt)"},
      {"the folder is renamed as the new record is renamed into place", Call::rename, 1,
       [](const TempDir& dir) { std::filesystem::rename(dir / "real", dir / "moved"); },
       "folder -> real, moved/ (scores.txt), other/ (scores.txt)"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.how);
    TempDir dir;
    std::filesystem::create_directory(dir / "real");
    std::filesystem::create_directory(dir / "other");
    dir.write("real/scores.txt", RECORD);
    dir.write("other/scores.txt", "1 Other 1\n");
    make_link(dir, "folder", "real");
    ActingCalls calls(row.when, row.nth, [&] { row.act(dir); });

    EXPECT_TRUE(scores::store_high_score({dir / "folder/scores.txt", calls}, 3000, "Ann", 12));

    EXPECT_EQ(listing(dir.path(), dir.path()), row.listing);
    EXPECT_EQ(dir.read("other/scores.txt"), "1 Other 1\n");
    const auto locked =
        std::filesystem::exists(dir / "moved") ? "moved/scores.txt" : "real/scores.txt";
    EXPECT_EQ(dir.read(locked), NEW_RECORD);
  }
}

// What is read under the lock is the file the lock found: a link to a higher record that takes
// the record's place meanwhile is not followed, and the save stores nothing.
TEST(ScoreFile, ALinkThatTakesTheRecordsPlaceOnceLockedIsNotFollowed) {
  TempDir dir;
  dir.write("scores.txt", RECORD);
  dir.write("higher.txt", "99999 High 1\n");
  ActingCalls calls(scores::FileCall::lock, 1, [&] {
    std::filesystem::remove(dir / "scores.txt");
    make_link(dir, "scores.txt", "higher.txt");
  });

  game::GameState state;
  EXPECT_EQ(save_as_ann(state, {dir / "scores.txt", calls}),
            std::string("What is your name? \n>>") + NOT_SAVED);

  EXPECT_EQ(listing(dir.path(), dir.path()), "higher.txt, scores.txt -> higher.txt");
  EXPECT_EQ(dir.read("higher.txt"), "99999 High 1\n");
}

// The kernel follows a chain of up to 40 links, and so does a save: with 40 the start-up reads the
// record at the chain's end and a save replaces it; with 41 neither reaches it.
TEST(ScoreFile, AChainOfFortyLinksIsFollowedAndOneOfFortyOneIsNot) {
  for (const int links : {40, 41}) {
    SCOPED_TRACE(links);
    TempDir dir;
    dir.write("record.txt", RECORD);
    const auto link = [](int nth) {
      return nth == 1 ? "scores.txt" : "link" + std::to_string(nth);
    };
    for (int nth = 1; nth <= links; ++nth) {
      make_link(dir, link(nth), nth == links ? "record.txt" : link(nth + 1));
    }
    const bool followed = links == 40;

    game::GameState state = loaded_from(dir);
    EXPECT_EQ(state.highscore, followed ? 2500 : 0);
    EXPECT_EQ(save_as_ann(state, dir / "scores.txt"),
              std::string("What is your name? \n>>") + (followed ? SAVED : NOT_SAVED));
    EXPECT_EQ(dir.read("record.txt"), followed ? NEW_RECORD : RECORD);
  }
}

// Notes each call of a save, in order, by whether the signals that end the game were held for it.
class HeldCalls final : public scores::FileFaults {
 public:
  int error_for(scores::FileCall call) override {
    sigset_t mask;
    pthread_sigmask(SIG_BLOCK, nullptr, &mask);
    (sigismember(&mask, SIGINT) == 1 ? held : free).push_back(call);
    return 0;
  }
  std::vector<scores::FileCall> held;
  std::vector<scores::FileCall> free;
};

// Files named as a killed save names its own, with a process id no process has.
void leave_leftovers(const TempDir& dir, int count) {
  for (int i = 0; i < count; ++i) {
    dir.write("scores.txt." + std::to_string(4000000000 + i) + "-0.new", "99999 Half");
  }
}

// Saves in a folder beside `count` leftovers of the player's own, noting the calls.
HeldCalls save_beside_leftovers(const TempDir& dir, int count) {
  dir.write("scores.txt", RECORD);
  leave_leftovers(dir, count);
  HeldCalls calls;
  EXPECT_TRUE(scores::store_high_score({dir / "scores.txt", calls}, 3000, "Ann", 12));
  EXPECT_EQ(dir.read("scores.txt"), NEW_RECORD);
  return calls;
}

// A save holds Ctrl-C and the other signals that end the game for the calls that must not be
// cut, and for nothing else, however many leftovers the folder holds: it creates its file, writes
// it and pushes it to the disk, renames it over the record and then pushes the folder to the
// disk, so that the rename lasts too.
TEST(ScoreFile, ASaveHoldsTheSignalsOnlyForTheCallsThatMustNotBeCut) {
  using Call = scores::FileCall;
  const std::vector<Call> held = {Call::create, Call::permissions, Call::write, Call::sync,
                                  Call::close,  Call::rename,      Call::sync};
  for (const int leftovers : {0, 1000}) {
    SCOPED_TRACE(leftovers);
    const TempDir dir;
    EXPECT_EQ(save_beside_leftovers(dir, leftovers).held, held);
  }
}

// The work one save spends on leftovers does not grow with their number; the player's own go a
// few saves later.
TEST(ScoreFile, OneSaveSpendsBoundedWorkOnLeftovers) {
  using Call = scores::FileCall;
  std::vector<long> looked_at;
  for (const int leftovers : {500, 3000}) {
    SCOPED_TRACE(leftovers);
    const TempDir dir;
    const HeldCalls calls = save_beside_leftovers(dir, leftovers);
    looked_at.push_back(std::count(calls.free.begin(), calls.free.end(), Call::inspect));
    EXPECT_EQ(leftovers_in(dir), leftovers - 256);  // the bound, and no fewer

    for (int save = 0; save < 20 && leftovers_in(dir) > 0; ++save) {
      ASSERT_TRUE(scores::store_high_score(dir / "scores.txt", 3000, "Ann", 12));
    }
    EXPECT_EQ(leftovers_in(dir), 0);
  }
  EXPECT_EQ(looked_at[0], looked_at[1]);
}

// Another user of a shared folder can plant names shaped like leftovers by the thousand, and no
// save ever removes them. Listed first, they must not shield the player's own leftover: the next
// save removes it, and leaves every planted name.
TEST(ScoreFile, PlantedNamesListedFirstDoNotShieldThePlayersLeftover) {
  const passwd* nobody = getpwnam("nobody");
  const bool root = geteuid() == 0 && nobody != nullptr;
  const struct {
    const char* what;
    bool needs_root;
    std::function<void(const std::filesystem::path&)> plant;
  } rows[] = {
      {"FIFOs", false, [](const auto& name) { ASSERT_EQ(mkfifo(name.c_str(), 0666), 0); }},
      {"links", false,
       [](const auto& name) { std::filesystem::create_symlink("scores.txt", name); }},
      {"files of another user's", true,
       [nobody](const auto& name) {
         std::ofstream(name) << "99999 Theirs";
         ASSERT_EQ(chown(name.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
       }},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    if (row.needs_root && !root) {
      // DiskSync.AnotherUsersPlantedNamesDoNotShieldThePlayersLeftover plays it without root.
      std::cout << "not tried here, as it needs root: " << row.what << "\n";
      continue;
    }
    TempDir dir;
    dir.write("scores.txt", RECORD);
    const std::string mine = a_leftover_listed_after(dir, 300, planted_name, row.plant);
    ASSERT_FALSE(mine.empty()) << "the folder never listed the player's leftover late";

    ASSERT_TRUE(scores::store_high_score(dir / "scores.txt", 3000, "Ann", 12));

    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(dir / mine)));
    EXPECT_EQ(leftovers_in(dir), 300);
    EXPECT_EQ(dir.read("scores.txt"), NEW_RECORD);
  }
}

// Only names shaped like leftovers count toward what one save looks at: beside hundreds of the
// player's other files, listed first, one save removes the leftover.
TEST(ScoreFile, OtherFilesOfThePlayersCountForNothing) {
  TempDir dir;
  dir.write("scores.txt", RECORD);
  const auto note = [](int i) { return "notes-" + std::to_string(1000 + i) + ".txt"; };
  const std::string mine = a_leftover_listed_after(
      dir, 300, note, [](const auto& name) { std::ofstream(name) << "my notes"; });
  ASSERT_FALSE(mine.empty()) << "the folder never listed the player's leftover late";

  ASSERT_TRUE(scores::store_high_score(dir / "scores.txt", 3000, "Ann", 12));

  EXPECT_EQ(leftovers_in(dir), 0);
  EXPECT_EQ(dir.read(note(299)), "my notes");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                          std::filesystem::directory_iterator()),
            301);
}

// A file named exactly as a leftover but of another user's stays, though the player may remove it
// (as root may, or the folder's owner): nothing of another user's is ever removed.
TEST(ScoreFile, ALeftoverOfAnotherUsersStays) {
  const passwd* nobody = getpwnam("nobody");
  if (geteuid() != 0 || nobody == nullptr) {
    GTEST_SKIP() << "needs root, to give a file to the user nobody";
  }
  TempDir dir;
  dir.write("scores.txt", RECORD);
  dir.write("scores.txt.4242-0.new", "99999 Theirs");
  ASSERT_EQ(chown((dir / "scores.txt.4242-0.new").c_str(), nobody->pw_uid, nobody->pw_gid), 0);
  dir.write("scores.txt.4242-1.new", "88888 Mine");

  ASSERT_TRUE(scores::store_high_score(dir / "scores.txt", 3000, "Ann", 12));

  EXPECT_EQ(listing(dir.path(), dir.path()), "scores.txt, scores.txt.4242-0.new");
  EXPECT_EQ(dir.read("scores.txt.4242-0.new"), "99999 Theirs");
}

// Each system has its own error for the same fault, and each is taken as that fault: a link met
// where none may be followed (the read under the lock, the third open of a save), and a folder
// that can't be locked. The save says it could not be saved, and changes nothing.
TEST(ScoreFile, EachSystemsErrorForTheSameFaultFailsTheSaveAlike) {
  using Call = scores::FileCall;
  const struct {
    const char* what;
    Call call;
    int nth;
    int error;
  } rows[] = {
      {"a link, as Linux and macOS say it", Call::open, 3, ELOOP},
      {"a link, as FreeBSD says it", Call::open, 3, EMLINK},
#ifdef EFTYPE
      {"a link, as NetBSD says it", Call::open, 3, EFTYPE},
#endif
      {"no lock on this file system", Call::lock, 1, ENOLCK},
      {"no lock of this kind", Call::lock, 1, EOPNOTSUPP},
      {"no lock for this file", Call::lock, 1, EINVAL},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    TempDir dir;
    dir.write("scores.txt", RECORD);
    ActingCalls calls(
        row.call, row.nth, [] {}, row.error);

    game::GameState state;
    EXPECT_EQ(save_as_ann(state, {dir / "scores.txt", calls}),
              std::string("What is your name? \n>>") + NOT_SAVED);

    EXPECT_EQ(dir.read("scores.txt"), RECORD);
    EXPECT_EQ(listing(dir.path(), dir.path()), "scores.txt");
  }
}

// A record whose permissions can't be given to the new file is not replaced: the save fails,
// and leaves nothing.
TEST(ScoreFile, PermissionsThatCantBeKeptFailTheSave) {
  TempDir dir;
  dir.write("scores.txt", RECORD);
  FailingPermissions calls;
  EXPECT_FALSE(scores::store_high_score({dir / "scores.txt", calls}, 3000, "Ann", 12));
  EXPECT_EQ(dir.read("scores.txt"), RECORD);
  EXPECT_EQ(listing(dir.path(), dir.path()), "scores.txt");
}
#endif

// The descriptors the process has open (its handles, on Windows).
long open_descriptors() {
#ifdef _WIN32
  DWORD count = 0;
  GetProcessHandleCount(GetCurrentProcess(), &count);
  return static_cast<long>(count);
#else
  long open = 0;
  for (int fd = 0; fd < 4096; ++fd) {
    open += fcntl(fd, F_GETFD) != -1 ? 1 : 0;
  }
  return open;
#endif
}

// A game's saves leave nothing open: five saves in one game, each with its reads of the record,
// its lock, its look for leftovers (one is there) and its new file, and the process has the
// descriptors it had before.
TEST(ScoreFile, AGamesSavesLeaveNoDescriptorOpen) {
  TempDir dir;
  dir.write("scores.txt", "-1000 Low 1\n");
  dir.write("scores.txt.4000000000-0.new", "99999 Half");
  std::istringstream in("l p 1010 h Ann h Bob h Cy h Dee h Eve p\n");
  std::ostringstream out;
  FakePlatform platform(out);
  game::Io io{in, out, platform, dir / "scores.txt"};
  game::GameState state;
  const long before = open_descriptors();

  game::run_game(state, io);

  EXPECT_EQ(open_descriptors(), before);
  const std::string screen = out.str();
  long saves = 0;
  for (auto at = screen.find(SAVED); at != std::string::npos; at = screen.find(SAVED, at + 1)) {
    ++saves;
  }
  EXPECT_EQ(saves, 5);
  EXPECT_EQ(dir.read("scores.txt"), "-10 Eve 1\n");
}

}  // namespace
