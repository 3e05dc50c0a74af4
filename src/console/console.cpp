/*
 * Turns numbers and dates into the game's wording and reads the player's answers. The wording is
 * written once, in templates, and offered for both a stream and a Text, which gathers output in
 * memory until write_to sends it on. Reads report the end of the input as an empty optional, which
 * callers pass upward to end the game; a mistyped number is dealt with here by asking again.
 */
#include "console/console.hpp"

#include <array>
#include <charconv>
#include <istream>
#include <limits>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

namespace console {

namespace {

// Indexed from 0, so month 1 is entry 0.
constexpr std::array<std::string_view, 12> MONTH_NAMES = {
    "January", "February", "March",     "April",   "May",      "June",
    "July",    "August",   "September", "October", "November", "December"};

// "-2147483648" is the longest.
using Digits = std::array<char, 12>;

// The view points into the caller's digits, which must outlive it. The array holds the longest
// value, so the error code of to_chars needs no test.
std::string_view to_text(Decimal number, Digits& digits) {
  const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), number.value).ptr;
  return {digits.data(), static_cast<std::size_t>(end - digits.data())};
}

// Out may be any type that takes text and a Decimal through <<.
template <typename Out>
void write_number(Out& out, std::int32_t num) {
  switch (num) {
    case 1:
      out << "first";
      break;
    case 2:
      out << "2nd";
      break;
    case 3:
      out << "3rd";
      break;
    default:
      out << decimal(num) << "th";
      break;
  }
}

template <typename Out>
void write_month(Out& out, std::int32_t month) {
  // A month outside 1 to 12 writes nothing, which also keeps the index inside the table.
  if (month >= 1 && month <= 12) {
    out << MONTH_NAMES[static_cast<std::size_t>(month - 1)];
  }
}

// Writes the sign alone, not the number. Zero gets a plus; a negative change gets nothing here,
// since its digits already begin with a minus.
template <typename Out>
void write_change(Out& out, std::int32_t change) {
  if (change >= 0) {
    out << '+';
  }
}

}  // namespace

std::ostream& operator<<(std::ostream& out, Decimal number) {
  Digits digits;
  const std::string_view text = to_text(number, digits);
  // An unformatted write, so the stream's width, fill and locale do not alter the digits.
  return out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

Text& Text::operator<<(Decimal number) {
  Digits digits;
  text_.append(to_text(number, digits));
  return *this;
}

// The text is kept, so a second call would write it again.
void Text::write_to(std::ostream& out) const {
  out.write(text_.data(), static_cast<std::streamsize>(text_.size()));
}

void print_number(std::ostream& out, std::int32_t num) { write_number(out, num); }
void print_number(Text& out, std::int32_t num) { write_number(out, num); }
void print_month(std::ostream& out, std::int32_t month) { write_month(out, month); }
void print_month(Text& out, std::int32_t month) { write_month(out, month); }
void print_change(std::ostream& out, std::int32_t change) { write_change(out, change); }
void print_change(Text& out, std::int32_t change) { write_change(out, change); }

// Ends the line without flushing, so a buffered stream may still hold it.
void end_line(std::ostream& out) { out << '\n'; }

void print_line(std::ostream& out, std::string_view text) {
  out << text;
  end_line(out);
}

void print_marker(std::ostream& out) { out << ">>"; }

std::optional<char> read_letter(std::istream& in) {
  if (!skip_space(in)) {
    return std::nullopt;
  }
  // Takes a single character and leaves the rest of the line for the next read: after "pb", the
  // next letter read is b.
  return static_cast<char>(in.get());
}

NumberRead read_number(std::istream& in) { return read_number_from(in); }

std::optional<std::int32_t> ask_number(std::istream& in, std::ostream& out,
                                       std::string_view expected) {
  for (;;) {
    const NumberRead read = read_number(in);
    switch (read.result) {
      case NumberRead::Result::number:
        return read.value;
      case NumberRead::Result::end_of_input:
        return std::nullopt;
      case NumberRead::Result::not_a_number:
        // Drops the rest of the bad line, so one mistyped line brings one reminder and the next
        // try starts on fresh input. The largest streamsize means no limit on its length.
        in.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
        print_line(out, expected);
        print_marker(out);
        // Leaves only the switch; the loop then reads again.
        break;
    }
  }
}

std::optional<std::string> read_word(std::istream& in) { return read_word_from(in); }

}  // namespace console
