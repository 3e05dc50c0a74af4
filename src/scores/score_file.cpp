#include "scores/score_file.hpp"

#include <sstream>
#include <string>

#include "console/tokens.hpp"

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

// The length of the well-formed UTF-8 character that `text` starts with, or 0 when it starts
// with none (a stray continuation byte, an overlong form, a surrogate, a cut-off sequence).
std::size_t utf8_length(std::string_view text) {
  const auto byte = [text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) {
    return 1;
  }
  std::size_t length = 0;
  unsigned char low = 0x80;  // the range of the second byte, narrower after some leads
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    low = lead == 0xE0 ? 0xA0 : low;
    high = lead == 0xED ? 0x9F : high;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    low = lead == 0xF0 ? 0x90 : low;
    high = lead == 0xF4 ? 0x8F : high;
  } else {
    return 0;
  }
  if (text.size() < length || byte(1) < low || byte(1) > high) {
    return 0;
  }
  for (std::size_t i = 2; i < length; ++i) {
    if (byte(i) < 0x80 || byte(i) > 0xBF) {
      return 0;
    }
  }
  return length;
}

// The name is shown on the welcome screen: a control character from a damaged file must not
// reach the terminal, where it could move the cursor or change colours. C1 controls count too
// (some terminals take a raw 0x9B for the start of an escape sequence), and so does every byte
// that is not part of a well-formed UTF-8 character.
std::string printable(std::string_view name) {
  std::string shown;
  while (!name.empty()) {
    const std::size_t length = utf8_length(name);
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

RecordText::Found load_high_score(game::GameState& state, const ScoreFile& file, Load form) {
  RecordText record = read_record(file);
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

bool store_high_score(const ScoreFile& file, std::int32_t score, std::string_view name,
                      std::int32_t days) {
  std::ostringstream record;
  record << score << ' ' << name << ' ' << days << '\n';
  return replace_file(file, record.str());
}

}  // namespace scores
