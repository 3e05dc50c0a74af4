// The buffers behind the game's standard input and output, the same on every platform: output
// that goes out in whole chunks, and input that hands out the keys kept at a pause before what
// the keyboard or the pipe gives next.
#pragma once

#include <cstddef>
#include <streambuf>
#include <string>
#include <string_view>

namespace console {

// Output gathered into chunks, written when the buffer fills and whenever it is flushed.
class ChunkedOutput : public std::streambuf {
 public:
  ChunkedOutput() { setp(buffer_, buffer_ + sizeof buffer_); }

 protected:
  // Writes all of `bytes`, or ends the game.
  virtual void write_all(std::string_view bytes) = 0;

  int_type overflow(int_type c) override {
    write_out();
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
      *pptr() = traits_type::to_char_type(c);
      pbump(1);
    }
    return traits_type::not_eof(c);
  }

  int sync() override {
    write_out();
    return 0;
  }

 private:
  void write_out() {
    write_all({pbase(), static_cast<std::size_t>(pptr() - pbase())});
    setp(buffer_, buffer_ + sizeof buffer_);
  }

  char buffer_[16384];
};

// Keys as a terminal echoes them with ECHOCTL: a control character, but for the line end and
// the tab, as ^ and the letter (Ctrl-A as ^A, DEL as ^?).
inline std::string echoed_with_carets(std::string_view keys) {
  std::string shown;
  shown.reserve(keys.size());
  for (const char c : keys) {
    const auto code = static_cast<unsigned char>(c);
    if ((code < 0x20 || code == 0x7f) && c != '\n' && c != '\t') {
      shown += '^';
      shown += static_cast<char>(code ^ 0x40);
    } else {
      shown += c;
    }
  }
  return shown;
}

// Input that first hands out the keys a pause kept, a line at a time, each shown as it is read
// since nothing could echo it when it was typed. A kept line with no line end yet is finished
// from the input itself, as the player goes on typing it.
//
// At most MAX_KEPT bytes wait to be read, as a terminal bounds its own input queue: what is typed
// beyond that is dropped, so a paste of any size costs no more memory. The last byte is kept for
// a line end or a space, so a word typed after a full queue never joins the last one kept.
class KeptKeysInput : public std::streambuf {
 public:
  static constexpr std::size_t MAX_KEPT = 4096;

  // The keys that edit what is kept, as a terminal's line editing has them; NONE where a key has
  // no such role.
  struct EditingKeys {
    static constexpr int NONE = -1;
    int erase = NONE;        // takes back the character before it
    int kill = NONE;         // takes back the line
    int end_of_file = NONE;  // the input ends once the keys before it are read
    bool utf8 = false;       // the erase key takes back a whole UTF-8 character
  };

  KeptKeysInput() { kept_.reserve(MAX_KEPT); }

  // Keeps keys typed at a pause, after those kept before, edited by `editing`.
  void keep(std::string_view keys, const EditingKeys& editing) {
    if (kept_at_ > 0) {
      kept_.erase(0, kept_at_);  // what was read already; at most MAX_KEPT bytes move
      kept_at_ = 0;
    }
    for (const char c : keys) {
      if (ends_after_kept_) {
        return;
      }
      const int key = static_cast<unsigned char>(c);
      if (key == editing.erase) {
        erase_character(editing.utf8);
      } else if (key == editing.kill) {
        erase_line();
      } else if (key == editing.end_of_file) {
        ends_after_kept_ = true;
      } else if (kept_.size() < MAX_KEPT - 1 ||
                 ((c == '\n' || c == ' ') && kept_.size() < MAX_KEPT)) {
        kept_ += c;
      }
    }
  }

 protected:
  // Reads what the input has next, waiting for it: 0 at its end or when it can't be read.
  virtual std::size_t read_more(char* into, std::size_t size) = 0;
  // Shows kept keys on the screen, before the input is read again.
  virtual void show(std::string_view keys) = 0;

  int_type underflow() override {
    if (gptr() < egptr()) {
      return traits_type::to_int_type(*gptr());
    }
    if (kept_at_ < kept_.size()) {
      const std::size_t end = kept_.find('\n', kept_at_);
      const std::size_t next = end == std::string::npos ? kept_.size() : end + 1;
      line_.assign(kept_, kept_at_, next - kept_at_);
      kept_at_ = next;
      show(line_);
      if (end == std::string::npos && !ends_after_kept_) {
        char rest[4096];
        const std::size_t got = read_more(rest, sizeof rest);
        line_.append(rest, got);
        // The end of the input, met while finishing the line; a terminal would not say it twice.
        ends_after_kept_ = got == 0;
      }
      setg(line_.data(), line_.data(), line_.data() + line_.size());
      return traits_type::to_int_type(*gptr());
    }
    if (ends_after_kept_) {
      return traits_type::eof();
    }
    const std::size_t got = read_more(buffer_, sizeof buffer_);
    if (got == 0) {
      return traits_type::eof();
    }
    setg(buffer_, buffer_, buffer_ + got);
    return traits_type::to_int_type(*gptr());
  }

 private:
  // Neither reaches back past a line end: a terminal has handed that line over already.
  void erase_character(bool utf8) {
    while (!kept_.empty() && kept_.back() != '\n') {
      const auto c = static_cast<unsigned char>(kept_.back());
      kept_.pop_back();
      if (!utf8 || (c & 0xC0) != 0x80) {
        return;  // a whole character is gone
      }
    }
  }
  void erase_line() {
    while (!kept_.empty() && kept_.back() != '\n') {
      kept_.pop_back();
    }
  }

  std::string kept_;  // kept keys; those before kept_at_ are read already
  std::size_t kept_at_ = 0;
  bool ends_after_kept_ = false;
  std::string line_;  // a kept line, being read
  char buffer_[4096]{};
};

}  // namespace console
