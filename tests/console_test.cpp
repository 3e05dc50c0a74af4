#include "console/console.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "console/line_editor.hpp"
#include "console/streams.hpp"
#include "console/utf8.hpp"

namespace {

using console::NumberRead;
using Result = NumberRead::Result;

TEST(PrintNumber, OnlyOneTwoAndThreeAreSpecial) {
  const struct {
    std::int32_t num;
    const char* text;
  } rows[] = {{1, "first"}, {2, "2nd"},   {3, "3rd"},   {4, "4th"}, {11, "11th"},
              {12, "12th"}, {21, "21th"}, {22, "22th"}, {0, "0th"}, {-1, "-1th"}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.num);
    std::ostringstream out;
    console::print_number(out, row.num);
    EXPECT_EQ(out.str(), row.text);
  }
}

TEST(PrintMonth, NamesOneToTwelveAndNothingElse) {
  const struct {
    std::int32_t month;
    const char* text;
  } rows[] = {{1, "January"}, {9, "September"}, {12, "December"}, {0, ""}, {13, ""}, {-1, ""}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.month);
    std::ostringstream out;
    console::print_month(out, row.month);
    EXPECT_EQ(out.str(), row.text);
  }
}

TEST(PrintChange, PlusOnlyBeforeZeroOrMore) {
  for (const auto& [change, text] : {std::pair{0, "+"}, {5, "+"}, {-1, ""}, {-150, ""}}) {
    SCOPED_TRACE(change);
    std::ostringstream out;
    console::print_change(out, change);
    EXPECT_EQ(out.str(), text);
  }
}

TEST(ReadLetter, TakesOneCharacterAndLeavesTheRestOfTheLine) {
  std::istringstream in("x p\n  \n\t?q");
  EXPECT_EQ(console::read_letter(in), 'x');
  EXPECT_EQ(console::read_letter(in), 'p');
  EXPECT_EQ(console::read_letter(in), '?');  // blank lines ask nothing
  EXPECT_EQ(console::read_letter(in), 'q');
  EXPECT_EQ(console::read_letter(in), std::nullopt);
  EXPECT_EQ(console::read_letter(in), std::nullopt);  // the end stays the end
}

TEST(ReadNumber, Table) {
  const struct {
    const char* input;
    Result result;
    std::int32_t value;
    const char* left;  // what the next read finds
  } rows[] = {
      {"+7\n", Result::number, 7, "\n"},
      {"12abc", Result::number, 12, "abc"},
      {"\n\n  -42 9", Result::number, -42, " 9"},
      {"\r\n\r\n-42\r\n", Result::number, -42, "\r\n"},  // CR LF line ends
      {"007", Result::number, 7, ""},
      {"2147483647", Result::number, 2147483647, ""},
      {"-2147483648", Result::number, INT32_MIN, ""},
      {"2147483648 5", Result::not_a_number, 0, " 5"},
      {"-2147483649", Result::not_a_number, 0, ""},
      {"4294967346", Result::not_a_number, 0, ""},
      {"99999999999999999999999x", Result::not_a_number, 0, "x"},
      {"abc", Result::not_a_number, 0, "abc"},
      {"- 5", Result::not_a_number, 0, " 5"},
      {"+\n", Result::not_a_number, 0, "\n"},
      {"", Result::end_of_input, 0, ""},
      {" \n\t\n", Result::end_of_input, 0, ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.input);
    std::istringstream in(row.input);
    const NumberRead read = console::read_number(in);
    EXPECT_EQ(read.result, row.result);
    if (read.result == Result::number) {
      EXPECT_EQ(read.value, row.value);
    }
    in.clear();
    const std::string left{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_EQ(left, row.left);
  }
}

TEST(ReadWord, StopsAtWhitespaceAndKeepsFortyNineCharacters) {
  const std::string long_name(60, 'n');
  std::istringstream in("  Ann Lee\n" + long_name + " next");
  EXPECT_EQ(console::read_word(in), "Ann");
  EXPECT_EQ(console::read_word(in), "Lee");
  EXPECT_EQ(console::read_word(in), long_name.substr(0, 49));
  EXPECT_EQ(console::read_word(in), "next");  // the cut-off part of the long word is gone
  EXPECT_EQ(console::read_word(in), std::nullopt);
}

TEST(ReadWord, NeverSplitsAUtf8CharacterAtTheCut) {
  const std::string e_acute = "\xc3\xa9";
  const std::string emoji = "\xf0\x9f\x98\x80";
  const struct {
    std::string typed, kept;
  } rows[] = {
      {std::string(48, 'a') + e_acute, std::string(48, 'a')},
      {std::string(47, 'a') + e_acute + "b", std::string(47, 'a') + e_acute},
      {std::string(46, 'a') + emoji, std::string(46, 'a')},
      {std::string(45, 'a') + emoji + "bc", std::string(45, 'a') + emoji},
      {std::string(47, 'a') + emoji, std::string(47, 'a')},
      {std::string(48, 'a') + emoji, std::string(48, 'a')},
      // Bytes that are no UTF-8 at all are cut where the limit falls.
      {std::string(60, '\xff'), std::string(49, '\xff')},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.typed);
    std::istringstream in(row.typed + " next");
    EXPECT_EQ(console::read_word(in), row.kept);
    EXPECT_EQ(console::read_word(in), "next");
  }
}

// Keys kept at a pause, then whatever is typed later, read through the kept-keys buffer.
class KeptKeys final : public console::KeptKeysInput {
 public:
  explicit KeptKeys(std::string typed_later) : later_(std::move(typed_later)) {}

  std::string shown;

 protected:
  std::size_t read_more(char* into, std::size_t size) override {
    const std::size_t n = std::min(size, later_.size());
    std::copy_n(later_.begin(), n, into);
    later_.erase(0, n);
    return n;
  }
  void show(std::string_view keys) override { shown += keys; }

 private:
  std::string later_;
};

std::string read_all(std::streambuf& keys) {
  std::istream in(&keys);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

constexpr console::KeptKeysInput::EditingKeys TERMINAL_KEYS{0x7f, 0x15, 0x04, true};

TEST(KeptKeys, AreEditedAsATerminalEditsALineAndShownWhenRead) {
  const struct {
    const char* how;
    std::string kept;   // typed at the pause, the space that ends it included
    std::string later;  // typed after it
    std::string read;   // what the questions read, in order
    std::string shown;  // what is shown for the kept keys
  } rows[] = {
      {"the space stays between words", "b\n1 2\n", "", "b\n1 2\n", "b\n1 2\n"},
      {"the kill key takes the line, the erase key a key",
       "ab\x15"
       "cd\x7f\n ",
       "p\n", "c\n p\n", "c\n "},
      {"the erase key never takes back a line end", "x\n\x7fp\n", "", "x\np\n", "x\np\n"},
      {"the kill key never takes back a line end", "x\n\x15p\n ", "", "x\np\n ", "x\np\n "},
      {"the erase key takes back a whole character", "caf\xc3\xa9\x7f\n", "", "caf\n", "caf\n"},
      {"a line with no end is finished from the input", "a b", "c\n", "a bc\n", "a b"},
      {"the end-of-file key ends the input after the keys before it", " x\x04y", "never read", " x",
       " x"},
      {"the input that ends while a kept line is finished", "ab", "", "ab", "ab"},
      {"a paste keeps what a terminal's queue holds, then a space",
       std::string(10000, 'x') + " p\n", "q\n", std::string(4095, 'x') + " q\n",
       std::string(4095, 'x') + " "},
      {"a full queue still takes a line end", std::string(5000, 'x') + "\nmore\n", "",
       std::string(4095, 'x') + "\n", std::string(4095, 'x') + "\n"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.how);
    KeptKeys keys(row.later);
    keys.keep(row.kept, TERMINAL_KEYS);
    EXPECT_EQ(read_all(keys), row.read);
    EXPECT_EQ(keys.shown, row.shown);
  }
}

TEST(KeptKeys, WithoutUtf8TheEraseKeyTakesBackOneByte) {
  KeptKeys keys("");
  keys.keep("caf\xc3\xa9\x7f\n", {0x7f, 0x15, 0x04, false});
  EXPECT_EQ(read_all(keys), "caf\xc3\n");
}

// What one pause kept and the questions have not read yet comes before what the next one keeps,
// and the queue's bound counts only what is still to be read.
TEST(KeptKeys, AnotherPauseKeepsAfterWhatIsLeft) {
  KeptKeys keys("");
  std::istream in(&keys);
  keys.keep(std::string(4000, 'a') + "\nb", TERMINAL_KEYS);
  std::string line;
  std::getline(in, line);
  EXPECT_EQ(line.size(), 4000u);
  keys.keep(std::string(4100, 'c') + "\n", TERMINAL_KEYS);
  std::getline(in, line);
  EXPECT_EQ(line, "b" + std::string(4094, 'c'));
}

// As a terminal echoes with ECHOCTL, on every platform that shows kept keys.
TEST(KeptKeys, ControlKeysAreShownWithACaretButTheTabAndTheLineEnd) {
  const struct {
    std::string keys, shown;
  } rows[] = {
      {"a\tb", "a\tb"}, {"x\n", "x\n"},    {"\x01", "^A"}, {"\x1b", "^["},
      {"\x7f", "^?"},   {{"\0", 1}, "^@"}, {"\x1f", "^_"}, {"caf\xc3\xa9", "caf\xc3\xa9"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::PrintToString(row.keys));
    EXPECT_EQ(console::echoed_with_carets(row.keys), row.shown);
  }
}

// The UTF-8 rule at its edges, shared by the record, the line editor and the Windows console:
// which bytes make a whole character, and which lead bytes wait for more.
TEST(Utf8, TheLengthOfACharacterAtTheEdgesOfTheRule) {
  const struct {
    std::string bytes;
    std::size_t length;  // of the character they make; 0: none
  } rows[] = {
      {"\x7f", 1},
      {"\x80", 0},      // a continuation byte alone
      {"\xc1\xbf", 0},  // only ever overlong
      {"\xc2\x80", 2},  // the first two-byte character
      {"\xc2\xa0", 2},  // the first one after the C1 controls
      {"\xdf\xbf", 2},
      {"\xe0\x9f\xbf", 0},  // overlong
      {"\xe0\xa0\x80", 3},
      {"\xed\x9f\xbf", 3},  // the last before the surrogates
      {"\xed\xa0\x80", 0},  // a surrogate
      {"\xef\xbf\xbf", 3},
      {"\xf0\x8f\xbf\xbf", 0},  // overlong
      {"\xf0\x90\x80\x80", 4},
      {"\xf4\x8f\xbf\xbf", 4},  // U+10FFFF, the last character
      {"\xf4\x90\x80\x80", 0},  // past it
      {"\xf5\x80\x80\x80", 0},  // no lead byte of UTF-8, nor F6 and F7 after it
      {"\xf7\xbf\xbf\xbf", 0},
      {"\xf8\x88\x80\x80\x80", 0},
      {"\xe4\xb8", 0},  // cut short
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::PrintToString(row.bytes));
    EXPECT_EQ(console::utf8_length(row.bytes), row.length);
    // A lead byte alone waits for the rest where some continuation would make it a character.
    const auto lead = static_cast<unsigned char>(row.bytes[0]);
    const bool leads = lead >= 0xC2 && lead <= 0xF4;
    EXPECT_EQ(console::unfinished_utf8_tail(row.bytes.substr(0, 1)), leads ? 1u : 0u);
  }
}

// A character split between two writes waits for the rest of its bytes, and only such a one.
TEST(Utf8, AnUnfinishedCharacterAtTheEndWaitsForTheRest) {
  const struct {
    std::string bytes;
    std::size_t waiting;
  } rows[] = {
      {"", 0},
      {"Zo", 0},
      {"Zo\xc3", 1},
      {"Zo\xc3\xab", 0},
      {"\xe4\xb8", 2},
      {"\xe4\xb8\xad", 0},
      {"\xf0\x9f\x98", 3},
      {"\xf0\x9f\x98\x80", 0},
      {"a\x80", 0},          // a stray continuation byte
      {"a\x80\x80\x80", 0},  // more than any character has
      {"a\xff", 0},          // no byte of UTF-8 at all
      {"a\xc0", 0},          // only ever overlong
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::PrintToString(row.bytes));
    EXPECT_EQ(console::unfinished_utf8_tail(row.bytes), row.waiting);
  }
}

// The line editing of a screen with no terminal driver: keys in, what is echoed and the lines
// handed over out.
TEST(LineEditor, EditsALineAsACanonicalTerminalDoes) {
  const struct {
    const char* how;
    std::string keys;
    std::string echo;
    std::vector<std::string> lines;  // handed over, in order
    bool ended = false;              // the keys end the input
  } rows[] = {
      {"Enter hands the line over", "b 3\r", "b 3\n", {"b 3\n"}},
      {"two lines", "p\rq\n", "p\nq\n", {"p\n", "q\n"}},
      {"Backspace takes back a key", "sx\x7fl\r", "sx\b \bl\n", {"sl\n"}},
      {"Backspace takes back a whole character",
       "caf\xc3\xa9\x7f\r",
       "caf\xc3\xa9\b \b\n",
       {"caf\n"}},
      {"a wide character takes two columns back",
       "\xe5\xbc\xa0\x08\r",
       "\xe5\xbc\xa0\b \b\b \b\n",
       {"\n"}},
      {"Backspace on an empty line does nothing",
       "\x7f\x7f"
       "a\r",
       "a\n",
       {"a\n"}},
      {"Ctrl-U takes back the line",
       "ab\x15"
       "c\r",
       "ab\b \b\b \bc\n",
       {"c\n"}},
      {"arrows and function keys are dropped whole",
       "a\x1b[A\x1b[1;5Cb\x1bOPc\r",
       "abc\n",
       {"abc\n"}},
      {"a control key is kept and shown as ^X", "\x01\r", "^A\n", {"\x01\n"}},
      {"Backspace takes back a control key's two columns", "\x01\x7f\r", "^A\b \b\b \b\n", {"\n"}},
      {"Ctrl-D on an empty line is the end", "\x04", "", {}, true},
      {"Ctrl-D hands a line over without its end", "ab\x04", "ab", {"ab"}},
      {"Ctrl-C ends the input", "ab\x03", "ab^C", {}, true},
      {"a character cut short is kept as it is", "\xc3x\r", "\xc3x\n", {"\xc3x\n"}},
      {"a byte that leads no character is one on its own",
       "\xf5\x80\x80\x80\x7f\r",
       "\xf5\x80\x80\x80\b \b\n",
       {"\xf5\x80\x80\n"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.how);
    console::LineEditor editor;
    std::string echo;
    std::vector<std::string> lines;
    bool ended = false;
    for (const char key : row.keys) {
      const auto step = editor.feed(key);
      echo += step.echo;
      if (step.done) {
        lines.push_back(editor.take_line());
      }
      ended = ended || step.ended;
    }
    EXPECT_EQ(echo, row.echo);
    EXPECT_EQ(lines, row.lines);
    EXPECT_EQ(ended, row.ended);
  }
}

// Feeds `keys` to an editor whose line starts at `column`: what it echoes and the lines it hands
// over.
std::pair<std::string, std::vector<std::string>> edit(std::string_view keys,
                                                      std::size_t column = 0) {
  console::LineEditor editor;
  editor.start_at_column(column);
  std::string echo;
  std::vector<std::string> lines;
  for (const char key : keys) {
    const auto step = editor.feed(key);
    echo += step.echo;
    if (step.done) {
      lines.push_back(editor.take_line());
      editor.start_at_column(0);
    }
  }
  return {echo, lines};
}

// A tab reaches the next multiple of 8 columns from the row's start, so Backspace takes back
// as many columns as it took there, and leaves the cursor where the tab found it.
TEST(LineEditor, ATabIsTakenBackByTheColumnsItTook) {
  const struct {
    const char* how;
    std::size_t column;  // where the line starts
    std::string keys;
    std::string echo;
    std::string line;
  } rows[] = {
      {"after the marker", 2, "\t\x7f\r", "\t\b\b\b\b\b\b\n", "\n"},
      {"at the row's start", 0, "\t\x7f\r", "\t\b\b\b\b\b\b\b\b\n", "\n"},
      {"after three letters", 2, "abc\t\x7f\r", "abc\t\b\b\b\n", "abc\n"},
      {"after a tab stop", 6, "ab\t\x7f\r", "ab\t\b\b\b\b\b\b\b\b\n", "ab\n"},
      {"after a wide character", 2, "\xe4\xb8\xad\t\x7f\r", "\xe4\xb8\xad\t\b\b\b\b\n",
       "\xe4\xb8\xad\n"},
      {"a letter after it first", 2, "\tx\x7f\x7f\r", "\tx\b \b\b\b\b\b\b\b\n", "\n"},
      {"taken back with the line", 2, "a\t\x15\r", "a\t\b\b\b\b\b\b \b\n", "\n"},
      {"after a Backspace, from where it left the cursor", 2, "ab\x7f\t\x7f\r",
       "ab\b \b\t\b\b\b\b\b\n", "a\n"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.how);
    const auto [echo, lines] = edit(row.keys, row.column);
    EXPECT_EQ(echo, row.echo);
    EXPECT_EQ(lines, std::vector<std::string>{row.line});
  }
  // A tab stays in the line handed over.
  EXPECT_EQ(edit("a\tb\r", 2).second, std::vector<std::string>{"a\tb\n"});
}

// A line holds at most 4096 bytes with its end, as a terminal's does: keys past that are dropped
// and not echoed, until a Backspace makes room or Enter ends the line.
TEST(LineEditor, ALineHoldsAtMost4096Bytes) {
  const std::string full(4095, 'x');
  const struct {
    const char* how;
    std::string keys;
    std::string echo;
    std::string line;
  } rows[] = {
      {"a paste longer than a line", std::string(5000, 'x') + "\r", full + "\n", full + "\n"},
      {"a Backspace makes room for one more", full + "yz\x7fw\r", full + "\b \bw\n",
       full.substr(1) + "w\n"},
      {"a character that would not fit whole is dropped whole", full.substr(1) + "\xc3\xa9\r",
       full.substr(1) + "\n", full.substr(1) + "\n"},
      {"a control key too", full + "\x01\t\r", full + "\n", full + "\n"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.how);
    const auto [echo, lines] = edit(row.keys);
    EXPECT_EQ(echo, row.echo);
    EXPECT_EQ(lines, std::vector<std::string>{row.line});
  }
  // The next line starts empty.
  EXPECT_EQ(edit(std::string(5000, 'x') + "\rab\r").second,
            (std::vector<std::string>{full + "\n", "ab\n"}));
}

// Where the cursor stands after what the game wrote, as a terminal moves it; the bytes come in
// the pieces given, which may split a character or an escape sequence.
TEST(ScreenColumn, FollowsTheCursorAlongItsRow) {
  const struct {
    const char* how;
    std::vector<std::string> pieces;
    std::size_t column;
  } rows[] = {
      {"a question's marker", {"Would you like to &Buy?\n>>"}, 2},
      {"a carriage return", {"abc\r"}, 0},
      {"a backspace", {"abc\b"}, 2},
      {"a backspace at the row's start", {"\b"}, 0},
      {"tabs", {"ab\t", "\tc"}, 17},
      {"the clear", {"xyz\x1b[H\x1b[2J"}, 0},
      {"the clear, split", {"xyz\x1b", "[", "H\x1b[2", "J"}, 0},
      {"another escape sequence moves nothing", {"ab\x1b[1m"}, 2},
      {"characters of several bytes", {"caf\xc3\xa9"}, 4},
      {"a wide character, split", {"\xe4", "\xb8\xad"}, 2},
      {"a character cut short", {"\xe4\xb8x"}, 2},
      {"a bell", {"a\x07"}, 1},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.how);
    console::ScreenColumn screen;
    for (const std::string& piece : row.pieces) {
      screen.feed(piece);
    }
    EXPECT_EQ(screen.column(), row.column);
  }
}

std::string utf8_of(char32_t c) {
  std::string bytes;
  if (c < 0x800) {
    bytes = {static_cast<char>(0xC0 | (c >> 6))};
  } else if (c < 0x10000) {
    bytes = {static_cast<char>(0xE0 | (c >> 12)), static_cast<char>(0x80 | ((c >> 6) & 0x3F))};
  } else {
    bytes = {static_cast<char>(0xF0 | (c >> 18)), static_cast<char>(0x80 | ((c >> 12) & 0x3F)),
             static_cast<char>(0x80 | ((c >> 6) & 0x3F))};
  }
  return bytes + static_cast<char>(0x80 | (c & 0x3F));
}

// Backspace takes back as many columns as the character took: two for each kind of wide
// character a terminal shows, one for the others beside them.
TEST(LineEditor, BackspaceTakesBackTheColumnsOfTheCharacter) {
  const struct {
    char32_t character;
    std::size_t columns;
  } rows[] = {
      {U'\u00e9', 1},                      // é
      {U'\u1100', 2},                      // Hangul Jamo
      {U'\u115f', 2},     {U'\u1160', 1},  // a Jamo vowel, joined to the one before
      {U'\u2e7f', 1},     {U'\u2e80', 2},  // CJK radicals
      {U'\u4e2d', 2},                      // 中
      {U'\ua4cf', 2},                      // the end of Yi
      {U'\ua4d0', 1},                      // Lisu
      {U'\uac00', 2},                      // 가, Hangul syllables
      {U'\ud7a3', 2},     {U'\uf900', 2},  // CJK compatibility ideographs
      {U'\ufe30', 2},                      // CJK compatibility forms
      {U'\uff21', 2},                      // Ａ, full width
      {U'\uff61', 1},                      // ｡, half width
      {U'\uffe0', 2},                      // ￠
      {U'\U0001f300', 2},                  // 🌀
      {U'\U0001f600', 2},                  // 😀
      {U'\U0001f914', 2},                  // 🤔
      {U'\U00020000', 2},                  // 𠀀, CJK extension B
      {U'\U0003fffd', 2},
  };
  for (const auto& row : rows) {
    const std::string bytes = utf8_of(row.character);
    SCOPED_TRACE(bytes);
    console::LineEditor editor;
    std::string echo;
    for (const char key : bytes + "\x7f") {
      echo += editor.feed(key).echo;
    }
    std::string erased;
    for (std::size_t column = 0; column < row.columns; ++column) {
      erased += "\b \b";
    }
    EXPECT_EQ(echo, bytes + erased);
    EXPECT_EQ(editor.take_line(), "");
  }
}

}  // namespace
