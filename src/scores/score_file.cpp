#include "scores/score_file.hpp"

#include <string>

#include "console/tokens.hpp"
#include "console/utf8.hpp"

namespace scores {

namespace {

bool read_integer(console::TextSource& fin, std::int32_t& value) {
  const auto read = console::read_number_from(fin);
  if (read.result != console::NumberRead::Result::number) {
    return false;
  }
  value = read.value;
  return true;
}

// The name is shown on the welcome screen: a control character from a damaged file must not
// reach the terminal, where it could move the cursor or change colours. C1 controls count too
// (some terminals take a raw 0x9B for the start of an escape sequence), and so does every byte
// that is not part of a well-formed UTF-8 character.
std::string printable(std::string_view name) {
  std::string shown;
  while (!name.empty()) {
    const std::size_t length = console::utf8_length(name);
    const auto first = static_cast<unsigned char>(name[0]);
    const bool control =
        (length == 1 && (first < 0x20 || first == 0x7f)) ||
        (length == 2 && first == 0xC2 && static_cast<unsigned char>(name[1]) < 0xA0);
    if (length == 0 || control) {
      shown += '?';
      name.remove_prefix(length == 0 ? 1 : length);
    } else {
      shown += name.substr(0, length);
      name.remove_prefix(length);
    }
  }
  return shown;
}

}  // namespace

RecordText::Found load_high_score(game::GameState& state, const RecordText& record, Load form) {
  if (record.found != RecordText::Found::read) {
    return record.found;
  }
  // The same rules as for typed input, without a stream: this runs every day.
  console::TextSource fin(record.text);
  if (!read_integer(fin, state.highscore) || form == Load::score_only) {
    return record.found;
  }
  if (const auto name = console::read_word_from(fin)) {
    state.highname = printable(*name);
    read_integer(fin, state.highdays);
  }
  return record.found;
}

RecordText::Found load_high_score(game::GameState& state, const ScoreFile& file, Load form) {
  return load_high_score(state, read_record(file), form);
}

RecordText::Found load_high_score(game::GameState& state, const RecordLock& lock, Load form) {
  return load_high_score(state, read_record(lock), form);
}

bool store_high_score(const RecordLock& lock, std::int32_t score, std::string_view name,
                      std::int32_t days) {
  const std::string record =
      std::to_string(score) + ' ' + std::string(name) + ' ' + std::to_string(days) + '\n';
  return replace_file(lock, record);
}

bool store_high_score(const ScoreFile& file, std::int32_t score, std::string_view name,
                      std::int32_t days) {
  const RecordLock lock(file);
  return store_high_score(lock, score, name, days);
}

}  // namespace scores
