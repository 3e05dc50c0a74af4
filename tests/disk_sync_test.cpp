// The calls a save really makes to push its work to the disk, not the fault plan's note of them;
// a folder listed as some file systems list it; and files of another user's, which only root
// could make. This program stands in for fsync, renameat, readdir and fstatat: the game's code,
// linked into it, calls these, which note each call and pass it on to the C library's own (or
// fail it, or change what it tells, when a test says so).
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "leftovers.hpp"
#include "scores/score_file.hpp"
#include "temp_dir.hpp"

namespace {

struct Call {
  enum { sync_file, sync_folder, sync_other, rename } what;
  ino_t inode;  // of what was synced; for a rename, of the file renamed
};

// What the stand-ins saw, and what they are to fail. Only the test's thread makes these calls.
std::vector<Call> calls;
bool fail_file_sync = false;
bool fail_folder_sync = false;
bool hide_file_types = false;  // the listing says DT_UNKNOWN, as some file systems' do
// Names that a look says another user owns (a prefix of theirs); empty for none.
std::string others_names;

template <typename Function>
Function* real(const char* name) {
  return reinterpret_cast<Function*>(dlsym(RTLD_NEXT, name));
}

ino_t inode_of(const std::filesystem::path& file) {
  struct stat info {};
  return stat(file.c_str(), &info) == 0 ? info.st_ino : 0;
}

}  // namespace

extern "C" int fsync(int fd) {
  static auto* const pass_on = real<int(int)>("fsync");
  struct stat info {};
  const bool seen = fstat(fd, &info) == 0;
  const auto what = !seen                   ? Call::sync_other
                    : S_ISREG(info.st_mode) ? Call::sync_file
                    : S_ISDIR(info.st_mode) ? Call::sync_folder
                                            : Call::sync_other;
  calls.push_back({what, info.st_ino});
  if ((what == Call::sync_file && fail_file_sync) ||
      (what == Call::sync_folder && fail_folder_sync)) {
    errno = EIO;
    return -1;
  }
  return pass_on(fd);
}

extern "C" int renameat(int from_folder, const char* from, int to_folder, const char* to) noexcept {
  static auto* const pass_on = real<int(int, const char*, int, const char*) noexcept>("renameat");
  struct stat info {};
  fstatat(from_folder, from, &info, AT_SYMLINK_NOFOLLOW);
  calls.push_back({Call::rename, info.st_ino});
  return pass_on(from_folder, from, to_folder, to);
}

extern "C" int fstatat(int folder, const char* name, struct stat* info, int flags) noexcept {
  static auto* const pass_on = real<int(int, const char*, struct stat*, int) noexcept>("fstatat");
  const int result = pass_on(folder, name, info, flags);
  if (result == 0 && !others_names.empty() && std::string_view(name).starts_with(others_names)) {
    info->st_uid = geteuid() + 1;
  }
  return result;
}

extern "C" dirent* readdir(DIR* folder) {
  static auto* const pass_on = real<dirent*(DIR*)>("readdir");
  dirent* entry = pass_on(folder);
  if (entry != nullptr && hide_file_types) {
    entry->d_type = DT_UNKNOWN;
  }
  return entry;
}

namespace {

class DiskSync : public testing::Test {
 protected:
  void SetUp() override {
    calls.clear();
    fail_file_sync = fail_folder_sync = hide_file_types = false;
    others_names.clear();
    dir.write("scores.txt", "2500 Trader 40\n");
  }
  TempDir dir;
};

// The new file is pushed to the disk before it is renamed over the record, and the folder after,
// so that the rename lasts too: a power cut leaves the old record or the new one, whole.
TEST_F(DiskSync, ASaveSyncsItsFileBeforeTheRenameAndTheFolderAfter) {
  ASSERT_TRUE(scores::store_high_score(dir / "scores.txt", 3000, "Ann", 9));

  ASSERT_EQ(calls.size(), 3u);
  const ino_t record = inode_of(dir / "scores.txt");
  EXPECT_EQ(calls[0].what, Call::sync_file);
  EXPECT_EQ(calls[0].inode, record);  // the file synced is the one that became the record
  EXPECT_EQ(calls[1].what, Call::rename);
  EXPECT_EQ(calls[1].inode, record);
  EXPECT_EQ(calls[2].what, Call::sync_folder);
  EXPECT_EQ(calls[2].inode, inode_of(dir.path()));
  EXPECT_EQ(dir.read("scores.txt"), "3000 Ann 9\n");
}

// A new file that could not be pushed to the disk may be lost: it never replaces the record, and
// the save says it failed.
TEST_F(DiskSync, AFileThatCantBeSyncedNeverReplacesTheRecord) {
  fail_file_sync = true;

  EXPECT_FALSE(scores::store_high_score(dir / "scores.txt", 3000, "Ann", 9));

  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].what, Call::sync_file);
  EXPECT_EQ(dir.read("scores.txt"), "2500 Trader 40\n");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                          std::filesystem::directory_iterator()),
            1);
}

// Some file systems can't sync a folder; the rename has happened all the same, so the save stands.
TEST_F(DiskSync, AFolderThatCantBeSyncedStillHoldsTheNewRecord) {
  fail_folder_sync = true;

  EXPECT_TRUE(scores::store_high_score(dir / "scores.txt", 3000, "Ann", 9));

  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[2].what, Call::sync_folder);
  EXPECT_EQ(dir.read("scores.txt"), "3000 Ann 9\n");
}

// Where the folder's listing tells no file type, only a look at each name shaped like a leftover
// tells what it is: the player's leftover goes, and a FIFO and a link (to a file of the player's)
// named as leftovers stay, the link not followed.
TEST_F(DiskSync, WithNoFileTypesListedOnlyThePlayersLeftoversGo) {
  const std::filesystem::path leftover = dir / "scores.txt.4000000001-0.new";
  const std::filesystem::path fifo = dir / "scores.txt.4000000002-0.new";
  const std::filesystem::path link = dir / "scores.txt.4000000003-0.new";
  dir.write(leftover.filename().string(), "99999 Half");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0666), 0);
  dir.write("notes.txt", "my notes");
  std::filesystem::create_symlink("notes.txt", link);
  hide_file_types = true;

  const bool stored = scores::store_high_score(dir / "scores.txt", 3000, "Ann", 9);

  hide_file_types = false;
  EXPECT_TRUE(stored);
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(leftover)));
  EXPECT_TRUE(std::filesystem::is_fifo(std::filesystem::symlink_status(fifo)));
  EXPECT_TRUE(std::filesystem::is_symlink(std::filesystem::symlink_status(link)));
  EXPECT_EQ(dir.read("notes.txt"), "my notes");
  EXPECT_EQ(dir.read("scores.txt"), "3000 Ann 9\n");
}

// Names shaped like leftovers that another user planted in a shared folder, listed first, count
// for nothing toward what one save removes: it removes the player's own leftover, listed after
// 256 of them, and none of theirs. (The files are the player's; a look says they are another
// user's, as only root could make them so.)
TEST_F(DiskSync, AnotherUsersPlantedNamesDoNotShieldThePlayersLeftover) {
  const std::string mine = a_leftover_listed_after(
      dir, 300, planted_name, [](const auto& name) { std::ofstream(name) << "99999 Theirs"; });
  ASSERT_FALSE(mine.empty()) << "the folder never listed the player's leftover late";
  others_names = planted_name(0).substr(0, 13);  // scores.txt.40..., not the player's 41...
  ASSERT_FALSE(mine.starts_with(others_names));

  const bool stored = scores::store_high_score(dir / "scores.txt", 3000, "Ann", 9);

  others_names.clear();
  EXPECT_TRUE(stored);
  EXPECT_FALSE(std::filesystem::exists(dir / mine));
  EXPECT_EQ(leftovers_in(dir), 300);
}

}  // namespace
