// Leftovers of killed saves, as the tests of a save's tidying make and count them.
#pragma once

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>

#include "temp_dir.hpp"

// The files named as a save's temporary file (they end in .new).
inline long leftovers_in(const TempDir& dir) {
  return static_cast<long>(std::count_if(
      std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator(),
      [](const auto& entry) { return entry.path().extension() == ".new"; }));
}

// Counts the names listed before `name` in the folder's own order (a hash of the name on ext4,
// the order of making on others), the record's aside.
inline long listed_before(const TempDir& dir, const std::string& name) {
  long before = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    const std::string listed = entry.path().filename().string();
    if (listed == name) {
      return before;
    }
    before += listed == "scores.txt" ? 0 : 1;
  }
  return -1;
}

// Makes `count` files with `make`, named by `name_of`, and one leftover of the player's listed
// after at least 256 of them: the player's is made again under new names until the folder lists
// it late enough. Returns its name; empty when no name came late enough.
inline std::string a_leftover_listed_after(
    const TempDir& dir, int count, const std::function<std::string(int)>& name_of,
    const std::function<void(const std::filesystem::path&)>& make) {
  const auto mine = [](int attempt) {
    return "scores.txt." + std::to_string(4100000000 + attempt) + "-0.new";
  };
  dir.write(mine(0), "99999 Half");
  for (int i = 0; i < count; ++i) {
    make(dir / name_of(i));
  }
  for (int attempt = 0; attempt < 1000; ++attempt) {
    if (listed_before(dir, mine(attempt)) >= 256) {
      return mine(attempt);
    }
    std::filesystem::remove(dir / mine(attempt));
    dir.write(mine(attempt + 1), "99999 Half");
  }
  return {};
}

// A name shaped like a leftover, as another user may plant it.
inline std::string planted_name(int i) {
  return "scores.txt." + std::to_string(4000000000 + i) + "-0.new";
}
