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
  std::ofstream fout(file, std::ios::trunc);
  fout << score << ' ' << name << ' ' << days << '\n';
  fout.close();
  return static_cast<bool>(fout);
}

}  // namespace scores
