// The rules by which typed input and the score file are read: whitespace-separated tokens. Each
// read skips whitespace first, and leaves whatever it does not take for the next read. They read
// from any source with peek() and get() as std::istream has them, so that a record already in
// memory is read by the same rules without a stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

namespace console {

inline constexpr int END = -1;  // what peek() gives at the end, as std::istream's eof() is

// The C locale's whitespace, whatever locale the process runs in.
inline bool is_space(int c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

inline bool is_digit(int c) { return c >= '0' && c <= '9'; }

// Skips whitespace; false when the input ends before anything else.
template <typename Source>
bool skip_space(Source& in) {
  for (;;) {
    const int c = in.peek();
    if (c == END) {
      return false;
    }
    if (!is_space(c)) {
      return true;
    }
    in.get();
  }
}

struct NumberRead {
  enum class Result { number, not_a_number, end_of_input };
  Result result = Result::end_of_input;
  std::int32_t value = 0;  // meaningful only when result is number
};

// An optional sign and decimal digits, stopping before the first non-digit. Fails with
// not_a_number when no digit follows (a lone sign is used up) or when the digits do not fit
// 32 bits (they are all used up); nothing else is taken in that case.
template <typename Source>
NumberRead read_number_from(Source& in) {
  using Result = NumberRead::Result;
  if (!skip_space(in)) {
    return {Result::end_of_input, 0};
  }
  bool negative = false;
  if (in.peek() == '+' || in.peek() == '-') {
    negative = in.get() == '-';
  }
  if (!is_digit(in.peek())) {
    return {Result::not_a_number, 0};
  }
  // Gather the magnitude in 64 bits; one past INT32_MAX is the most a negative number needs.
  constexpr std::int64_t limit = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
  std::int64_t magnitude = 0;
  bool too_big = false;
  while (is_digit(in.peek())) {
    const int digit = in.get() - '0';
    if (!too_big) {
      magnitude = magnitude * 10 + digit;
      too_big = magnitude > limit;
    }
  }
  if (too_big || (!negative && magnitude == limit)) {
    return {Result::not_a_number, 0};
  }
  return {Result::number, static_cast<std::int32_t>(negative ? -magnitude : magnitude)};
}

// The most bytes a word may hold; the rest of a longer word is read and dropped. The cut never
// splits a UTF-8 character: one that would not fit whole is dropped with the rest.
inline constexpr std::size_t MAX_WORD = 49;

// Every character up to the next whitespace. Empty at the end of input.
template <typename Source>
std::optional<std::string> read_word_from(Source& in) {
  if (!skip_space(in)) {
    return std::nullopt;
  }
  // One byte past the limit is kept for a while: it tells whether the cut splits a character.
  std::string word;
  for (int c = in.peek(); c != END && !is_space(c); c = in.peek()) {
    in.get();
    if (word.size() <= MAX_WORD) {
      word.push_back(static_cast<char>(c));
    }
  }
  if (word.size() > MAX_WORD) {
    // Cut before the UTF-8 character that would be split: a byte after the cut that continues a
    // character (10xxxxxx) moves the cut back to where that character starts, at most 3 bytes.
    std::size_t cut = MAX_WORD;
    const auto continues = [&word](std::size_t i) {
      return (static_cast<unsigned char>(word[i]) & 0xC0) == 0x80;
    };
    while (cut > MAX_WORD - 3 && continues(cut)) {
      --cut;
    }
    word.resize(cut);
  }
  return word;
}

// Characters from text in memory, given as a stream would give them.
class TextSource {
 public:
  explicit TextSource(std::string_view text) : text_(text) {}
  int peek() const { return at_ < text_.size() ? static_cast<unsigned char>(text_[at_]) : END; }
  int get() {
    const int c = peek();
    at_ += at_ < text_.size() ? 1 : 0;
    return c;
  }

 private:
  std::string_view text_;
  std::size_t at_ = 0;
};

}  // namespace console
