// The line editing of a terminal, for a screen that has none of its own (a web page's terminal):
// keys go in one at a time, and out come the bytes to echo and, at Enter, the finished line, as a
// canonical terminal with echo would give them:
//   - a printable key (any byte of a UTF-8 character) is added to the line and echoed;
//   - a line holds at most MAX_LINE bytes with its end, as a terminal's does: keys past that are
//     dropped, unechoed, until Enter, Backspace or Ctrl-U;
//   - Enter ends the line, which is handed over with a line end;
//   - Backspace takes back the last whole character, Ctrl-U the whole line;
//   - Ctrl-D hands the line over as it stands, and on an empty line is the end of the input;
//   - Ctrl-C is the end of the input wherever it comes, shown as ^C;
//   - another control key is added to the line and shown as ^X;
//   - an escape sequence (an arrow, a function key) is dropped whole.
//
// A tab moves the cursor to the next multiple of 8 columns from the row's start, so its width
// depends on the column where the line began (after the question's marker, say).
//
// Bytes echoed to take a character back from the screen:
//   BS SP BS   once for a character one column wide, twice for a wide one (CJK, emoji)
//   BS         once for each column a tab took
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace console {

class LineEditor {
 public:
  static constexpr std::size_t MAX_LINE = 4096;

  struct Step {
    std::string echo;    // to the screen, at once
    bool done = false;   // the line is handed over: take it with take_line()
    bool ended = false;  // the end of the input: nothing more will be read
  };

  Step feed(char key);

  // The finished line, with its line end unless Ctrl-D handed it over; the editor starts afresh.
  std::string take_line();

  // Where the cursor stands on its row when the next line begins; 0 unless told.
  void start_at_column(std::size_t column);

  // No key of the line being edited has come yet.
  bool empty() const { return line_.empty() && partial_.empty() && escape_ == Escape::none; }

 private:
  enum class Escape { none, started, csi, ss3 };

  // False, and nothing added, when the line has no room for the bytes.
  bool add(std::string_view bytes, std::size_t columns);
  void add_shown(std::string_view bytes, std::size_t columns, Step& step);
  void erase_character(Step& step);

  struct Character {
    std::size_t bytes;    // in line_
    std::size_t columns;  // on the screen
  };
  std::string line_;
  std::vector<Character> characters_;
  std::string partial_;  // the first bytes of a UTF-8 character still coming
  Escape escape_ = Escape::none;
  std::size_t column_ = 0;  // where the cursor stands on its row
};

// Where a terminal's cursor stands on its row after the bytes written to it, so that a line's
// editing knows where the line begins: a line end or a carriage return takes it to the row's
// start, and so does the cursor's home (ESC [ H, the only move the game writes); a backspace
// takes it one column back, a tab to the next multiple of 8, a character as many columns as the
// character takes, and another escape sequence or control character nowhere. Like a terminal's
// line discipline, it knows nothing of the width of the screen.
class ScreenColumn {
 public:
  void feed(std::string_view bytes);
  std::size_t column() const { return column_; }

 private:
  enum class Escape { none, started, csi };
  void advance(std::string_view character);

  std::size_t column_ = 0;
  std::string partial_;  // the first bytes of a UTF-8 character still coming
  Escape escape_ = Escape::none;
};

}  // namespace console
