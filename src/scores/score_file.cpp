#include "scores/score_file.hpp"

#include <fstream>
#include <sstream>
#include <string>

#include "console/console.hpp"
#include "scores/record_file.hpp"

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

// The name is shown on the welcome screen: a control character from a damaged file must not
// reach the terminal, where it could move the cursor or change colours.
std::string printable(std::string name) {
  for (char& c : name) {
    const auto code = static_cast<unsigned char>(c);
    if (code < 0x20 || code == 0x7f) {
      c = '?';
    }
  }
  return name;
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
  state.highname = printable(*name);
  read_integer(fin, state.highdays);
}

bool store_high_score(const std::filesystem::path& file, std::int32_t score, std::string_view name,
                      std::int32_t days) {
  std::ostringstream record;
  record << score << ' ' << name << ' ' << days << '\n';
  return replace_file(file, record.str());
}

}  // namespace scores
