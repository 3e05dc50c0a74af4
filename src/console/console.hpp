// The small routines every part of the game prints and reads through.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

#include "console/tokens.hpp"

namespace console {

// A number in plain decimal, with a minus sign when negative: `out << console::decimal(n)`.
// Written without the locale machinery, which costs more than the rest of a day's output.
struct Decimal {
  std::int32_t value;
};
inline Decimal decimal(std::int32_t value) { return {value}; }
std::ostream& operator<<(std::ostream& out, Decimal number);

// Text gathered in memory and handed to a stream in one piece. A day's screen is made of dozens
// of small pieces, and each insertion into a stream costs more than its piece does.
class Text {
 public:
  Text() { text_.reserve(1024); }  // room for a day's report

  Text& operator<<(std::string_view piece) {
    text_.append(piece);
    return *this;
  }
  Text& operator<<(char c) {
    text_.push_back(c);
    return *this;
  }
  Text& operator<<(Decimal number);

  void write_to(std::ostream& out) const;

 private:
  std::string text_;
};

// Writes 1, 2 and 3 as "first", "2nd" and "3rd", and every other number followed by "th".
void print_number(std::ostream& out, std::int32_t num);
void print_number(Text& out, std::int32_t num);

// Writes the English name of months 1 to 12, and nothing for any other value.
void print_month(std::ostream& out, std::int32_t month);
void print_month(Text& out, std::int32_t month);

// Writes "+" before a change of 0 or more; a negative change brings its own minus sign.
void print_change(std::ostream& out, std::int32_t change);
void print_change(Text& out, std::int32_t change);

// Ends the line. Output reaches the screen in whole chunks: the stream the game is given is tied
// to its input, so everything written is on the screen before the game waits for the player.
void end_line(std::ostream& out);

// The text, then the line end.
void print_line(std::ostream& out, std::string_view text);

// The input marker: the player types right after it, on the same line.
void print_marker(std::ostream& out);

// Typed input is a stream of whitespace-separated tokens, not of lines. Each read skips
// whitespace first, and leaves whatever it does not take for the next read (see tokens.hpp).

// One character, whatever it is. Empty at the end of input.
std::optional<char> read_letter(std::istream& in);

// An optional sign and decimal digits (see read_number_from).
NumberRead read_number(std::istream& in);

inline constexpr std::string_view ANY_NUMBER =
    "Please type a whole number from -2147483648 to 2147483647.";

// A number for a question already asked. A token that is no number, or one beyond 32 bits, costs
// the rest of its line and is answered with `expected`, the line saying what is expected, and the
// marker again. Empty at the end of input.
std::optional<std::int32_t> ask_number(std::istream& in, std::ostream& out,
                                       std::string_view expected = ANY_NUMBER);

// Every character up to the next whitespace, at most MAX_WORD bytes (see read_word_from).
// Empty at the end of input.
std::optional<std::string> read_word(std::istream& in);

}  // namespace console
