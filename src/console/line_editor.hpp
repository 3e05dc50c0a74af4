// The line editing of a terminal, for a screen that has none of its own (a web page's terminal):
// keys go in one at a time, and out come the bytes to echo and, at Enter, the finished line, as a
// canonical terminal with echo would give them:
//   - a printable key (any byte of a UTF-8 character) is added to the line and echoed;
//   - Enter ends the line, which is handed over with a line end;
//   - Backspace takes back the last whole character, Ctrl-U the whole line;
//   - Ctrl-D hands the line over as it stands, and on an empty line is the end of the input;
//   - Ctrl-C is the end of the input wherever it comes, shown as ^C;
//   - another control key is added to the line and shown as ^X;
//   - an escape sequence (an arrow, a function key) is dropped whole.
//
// Bytes echoed to take a character back from the screen:
//   BS SP BS   once for a character one column wide, twice for a wide one (CJK, emoji)
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace console {

class LineEditor {
 public:
  struct Step {
    std::string echo;    // to the screen, at once
    bool done = false;   // the line is handed over: take it with take_line()
    bool ended = false;  // the end of the input: nothing more will be read
  };

  Step feed(char key);

  // The finished line, with its line end unless Ctrl-D handed it over; the editor starts afresh.
  std::string take_line();

 private:
  enum class Escape { none, started, csi, ss3 };

  void add(std::string_view bytes, std::size_t columns, Step& step);
  void erase_character(Step& step);

  struct Character {
    std::size_t bytes;    // in line_
    std::size_t columns;  // on the screen
  };
  std::string line_;
  std::vector<Character> characters_;
  std::string partial_;  // the first bytes of a UTF-8 character still coming
  Escape escape_ = Escape::none;
};

}  // namespace console
