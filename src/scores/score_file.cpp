#include "scores/score_file.hpp"

#include <fstream>

#include "console/console.hpp"

namespace scores {

namespace {

bool read_integer(std::istream& fin, std::int32_t& value) {
  const auto read = console::read_number(fin);
  if (read.result != console::NumberRead::Result::number) {
    return false;
  }
  value = read.value;
  return true;
}

}  // namespace

void load_high_score(game::GameState& state, const std::filesystem::path& file, Load form) {
  std::ifstream fin(file);
  if (!fin || !read_integer(fin, state.highscore) || form == Load::score_only) {
    return;
  }
  const auto name = console::read_word(fin);
  if (!name) {
    return;
  }
  state.highname = *name;
  read_integer(fin, state.highdays);
}

bool store_high_score(const std::filesystem::path& file, std::int32_t score, std::string_view name,
                      std::int32_t days) {
  // The record is written beside the file and then moved over it, so the old record stays whole
  // until the new one is complete.
  std::filesystem::path temporary = file;
  temporary += ".new";
  std::ofstream fout(temporary, std::ios::trunc);
  if (!fout.is_open()) {
    return false;
  }
  fout << score << ' ' << name << ' ' << days << '\n';
  fout.close();
  std::error_code error;
  if (fout) {
    std::filesystem::rename(temporary, file, error);
    if (!error) {
      return true;
    }
  }
  std::filesystem::remove(temporary, error);
  return false;
}

}  // namespace scores
