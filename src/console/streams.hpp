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

// Input that first hands out the keys a pause kept, a line at a time, each shown as it is read
// since nothing could echo it when it was typed. A kept line with no line end yet is finished
// from the input itself, as the player goes on typing it.
class KeptKeysInput : public std::streambuf {
 protected:
  // Reads what the input has next, waiting for it: 0 at its end or when it can't be read.
  virtual std::size_t read_more(char* into, std::size_t size) = 0;
  // Shows kept keys on the screen, before the input is read again.
  virtual void show(std::string_view keys) = 0;

  // The edits a platform makes as it keeps keys.
  void add_kept(char c) { kept_ += c; }
  void erase_kept_character(bool utf8) {
    while (!kept_.empty() && kept_.back() != '\n') {
      const auto c = static_cast<unsigned char>(kept_.back());
      kept_.pop_back();
      if (!utf8 || (c & 0xC0) != 0x80) {
        return;  // a whole character is gone
      }
    }
  }
  void erase_kept_line() {
    while (!kept_.empty() && kept_.back() != '\n') {
      kept_.pop_back();
    }
  }
  // The input ends once the kept keys are read: the end-of-file key was among them.
  void end_after_kept() { ends_after_kept_ = true; }
  bool ends_after_kept() const { return ends_after_kept_; }

  int_type underflow() override {
    if (gptr() < egptr()) {
      return traits_type::to_int_type(*gptr());
    }
    if (!kept_.empty()) {
      const std::size_t end = kept_.find('\n');
      line_ = kept_.substr(0, end == std::string::npos ? std::string::npos : end + 1);
      kept_.erase(0, line_.size());
      show(line_);
      if (end == std::string::npos && !ends_after_kept_) {
        char rest[4096];
        line_.append(rest, read_more(rest, sizeof rest));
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
  std::string kept_;
  bool ends_after_kept_ = false;
  std::string line_;  // a kept line, being read
  char buffer_[4096]{};
};

}  // namespace console
