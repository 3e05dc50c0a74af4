/*
 * Turns keys, one byte at a time, into an edited line and its echo, and separately works out the
 * cursor's column from bytes already written. LineEditor::feed and ScreenColumn::feed are state
 * machines with the same order: an escape sequence in progress takes the byte first, then a UTF-8
 * character in progress, and only then is the byte looked at afresh. LineEditor records the bytes
 * and columns of each character it accepts, so that erasing can undo exactly what was added.
 * take_line puts the column back to 0, so start_at_column belongs after it and before the next
 * line's first key.
 */
#include "console/line_editor.hpp"

#include "console/utf8.hpp"

namespace console {

namespace {

constexpr char ESC = '\x1b';
constexpr char CTRL_C = '\x03';
constexpr char CTRL_D = '\x04';
constexpr char CTRL_U = '\x15';
constexpr char BACKSPACE = '\x08';
constexpr char DEL = '\x7f';
constexpr std::size_t TAB_STOP = 8;

bool is_continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Expects a whole sequence of 2 to 4 bytes, as both callers check first. The mask strips the
// length bits of the lead byte, and each later byte brings 6 bits: E4 B8 AD gives 0x4, then 0x138,
// then 0x4E2D, which is two columns wide.
char32_t code_point(std::string_view bytes) {
  const auto byte = [bytes](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  char32_t value = bytes.size() == 2   ? byte(0) & 0x1Fu
                   : bytes.size() == 3 ? byte(0) & 0x0Fu
                                       : byte(0) & 0x07u;
  for (std::size_t i = 1; i < bytes.size(); ++i) {
    value = (value << 6) | (byte(i) & 0x3Fu);
  }
  return value;
}

// The columns a terminal gives a character: two for the wide ones of East Asian scripts and for
// emoji, one for the rest.
std::size_t columns_of(char32_t c) {
  const bool wide = (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) ||
                    (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
                    (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
                    (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x1F300 && c <= 0x1F64F) ||
                    (c >= 0x1F900 && c <= 0x1F9FF) || (c >= 0x20000 && c <= 0x3FFFD);
  return wide ? 2 : 1;
}

}  // namespace

LineEditor::Step LineEditor::feed(char key) {
  Step step;
  const auto c = static_cast<unsigned char>(key);
  // Bytes of a sequence return before they can reach the line; otherwise the A of ESC [ A, an
  // arrow key, would be typed into it.
  switch (escape_) {
    case Escape::started:
      escape_ = key == '[' ? Escape::csi : key == 'O' ? Escape::ss3 : Escape::none;
      return step;
    case Escape::csi:
      // Parameters and intermediates, then one final byte from @ to ~.
      if (c >= 0x40 && c <= 0x7E) {
        escape_ = Escape::none;
      }
      return step;
    case Escape::ss3:
      escape_ = Escape::none;
      return step;
    case Escape::none:
      break;
  }
  if (!partial_.empty()) {
    if (is_continuation(c)) {
      partial_ += key;
      if (partial_.size() == utf8_sequence_length(static_cast<unsigned char>(partial_[0]))) {
        add_shown(partial_,
                  utf8_length(partial_) == partial_.size() ? columns_of(code_point(partial_)) : 1,
                  step);
        partial_.clear();
      }
      return step;
    }
    add_shown(partial_, 1, step);  // a character cut short shows as what it is
    // No return here: the key that cut the character short is still to be handled, as a fresh key.
    partial_.clear();
  }
  if (c >= 0x80) {
    if (utf8_sequence_length(c) > 1) {
      partial_ = key;
    } else {
      add_shown(std::string_view(&key, 1), 1, step);  // no byte of UTF-8: kept, as a terminal does
    }
    return step;
  }
  switch (key) {
    case ESC:
      escape_ = Escape::started;
      break;
    case '\r':
    case '\n':
      // Bypasses add, which always leaves one byte free, so Enter works even on a full line.
      line_ += '\n';
      step.echo += '\n';
      step.done = true;
      break;
    case DEL:
    case BACKSPACE:
      erase_character(step);
      break;
    case CTRL_U:
      while (!characters_.empty()) {
        erase_character(step);
      }
      break;
    case CTRL_D:
      // A character cut short by this key was added above, so it already counts as part of the
      // line.
      if (line_.empty()) {
        step.ended = true;
      } else {
        step.done = true;
      }
      break;
    case CTRL_C:
      step.echo += "^C";
      step.ended = true;
      break;
    case '\t':
      // From column 10 the tab takes 8 - 2 = 6 columns, to 16; from column 16 it takes a full 8.
      if (add(std::string_view(&key, 1), TAB_STOP - column_ % TAB_STOP)) {
        step.echo += key;
      }
      break;
    default:
      if (c < 0x20) {
        // The line keeps the raw byte while the screen shows two cells: 0x01 ^ 0x40 is 0x41, so
        // Ctrl-A appears as ^A. One Backspace removes both cells.
        if (add(std::string_view(&key, 1), 2)) {
          const char shown[] = {'^', static_cast<char>(c ^ 0x40)};
          step.echo.append(shown, 2);
        }
      } else {
        add_shown(std::string_view(&key, 1), 1, step);
      }
      break;
  }
  return step;
}

std::string LineEditor::take_line() {
  std::string line = std::move(line_);
  // A moved-from string has no guaranteed content, so it is emptied explicitly.
  line_.clear();
  characters_.clear();
  partial_.clear();
  escape_ = Escape::none;
  column_ = 0;
  return line;
}

void LineEditor::start_at_column(std::size_t column) { column_ = column; }

bool LineEditor::add(std::string_view bytes, std::size_t columns) {
  // The last byte is kept for the line end.
  if (line_.size() + bytes.size() > MAX_LINE - 1) {
    return false;
  }
  line_ += bytes;
  // The byte counts in characters_ must sum to the size of line_, since erase_character cuts the
  // line by them.
  characters_.push_back({bytes.size(), columns});
  column_ += columns;
  return true;
}

// Echoes only what the line accepted, so the screen never shows a character that is not in it.
void LineEditor::add_shown(std::string_view bytes, std::size_t columns, Step& step) {
  if (add(bytes, columns)) {
    step.echo += bytes;
  }
}

// The state outlives the call, so a sequence or character split between two writes is still
// counted once.
void ScreenColumn::feed(std::string_view bytes) {
  for (const char byte : bytes) {
    const auto c = static_cast<unsigned char>(byte);
    if (escape_ == Escape::started) {
      escape_ = byte == '[' ? Escape::csi : Escape::none;
      continue;
    }
    if (escape_ == Escape::csi) {
      if (c >= 0x40 && c <= 0x7E) {
        escape_ = Escape::none;
        // Parameters are not examined: any sequence ending in H counts as column 0, while ESC [ 2
        // J leaves the column alone.
        column_ = byte == 'H' ? 0 : column_;
      }
      continue;
    }
    if (!partial_.empty()) {
      if (is_continuation(c)) {
        partial_ += byte;
        if (partial_.size() == utf8_sequence_length(static_cast<unsigned char>(partial_[0]))) {
          advance(partial_);
          partial_.clear();
        }
        continue;
      }
      column_ += 1;  // a character cut short shows as one
      partial_.clear();
    }
    if (c >= 0x80) {
      if (utf8_sequence_length(c) > 1) {
        partial_ = byte;
      } else {
        column_ += 1;
      }
    } else if (byte == ESC) {
      escape_ = Escape::started;
    } else if (byte == '\n' || byte == '\r') {
      column_ = 0;
    } else if (byte == BACKSPACE) {
      // The column is unsigned, so stepping back from 0 would wrap to a huge value.
      column_ -= column_ > 0 ? 1 : 0;
    } else if (byte == '\t') {
      column_ += TAB_STOP - column_ % TAB_STOP;
    } else if (c >= 0x20 && byte != DEL) {
      column_ += 1;
    }
  }
}

void ScreenColumn::advance(std::string_view character) {
  column_ += utf8_length(character) == character.size() ? columns_of(code_point(character)) : 1;
}

void LineEditor::erase_character(Step& step) {
  if (characters_.empty()) {
    return;
  }
  const Character last = characters_.back();
  characters_.pop_back();
  // Must be read before the resize removes the byte. A tab is always a character of its own, so
  // the last byte is enough to tell.
  const bool tab = line_.back() == '\t';
  line_.resize(line_.size() - last.bytes);
  column_ -= last.columns;
  for (std::size_t column = 0; column < last.columns; ++column) {
    // A tab drew nothing on the cells it passed over.
    step.echo += tab ? "\b" : "\b \b";
  }
}

}  // namespace console
