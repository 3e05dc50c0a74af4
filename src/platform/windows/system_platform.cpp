// The Windows console.
//
// The pause reads the console's input records until the space bar goes down, so it uses no
// processor time while the player reads, and it changes no console mode, so nothing is left to
// give back when Ctrl-C ends the game. The characters of the other keys, and the space itself,
// are kept for the questions that follow, and shown when a question reads them, since nothing
// echoed them.
//
// The clear fills the console's screen buffer with blanks in the current colours and homes the
// cursor, without starting a process.
//
// The game's text is UTF-8 everywhere, as `scores.txt` is: on the console it is read and written
// as the console's own UTF-16 characters, whatever code page the console has, and through pipes
// and files it goes as the same bytes as on any other system. `\n` ends a line.
#include "console/system_platform.hpp"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <istream>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>

#include "console/streams.hpp"
#include "console/utf8.hpp"

namespace console {

namespace {

constexpr char CTRL_Z = '\x1a';  // at a pause it ends the game; at a question, with Enter, too

bool is_high_surrogate(wchar_t c) { return c >= 0xD800 && c <= 0xDBFF; }

bool is_key_down(const INPUT_RECORD& record) {
  return record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown != 0;
}

bool is_space(const INPUT_RECORD& record) {
  return is_key_down(record) && (record.Event.KeyEvent.wVirtualKeyCode == VK_SPACE ||
                                 record.Event.KeyEvent.uChar.UnicodeChar == L' ');
}

bool is_ctrl_z(const INPUT_RECORD& record) {
  return is_key_down(record) &&
         record.Event.KeyEvent.uChar.UnicodeChar == static_cast<wchar_t>(CTRL_Z);
}

bool is_console(HANDLE handle) {
  DWORD mode = 0;
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != 0;
}

// UTF-16, a lone surrogate shown as U+FFFD.
std::string to_utf8(std::wstring_view text) {
  if (text.empty()) {
    return {};
  }
  const int length = static_cast<int>(text.size());
  const int size =
      WideCharToMultiByte(CP_UTF8, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
  std::string bytes(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
  if (size > 0) {
    WideCharToMultiByte(CP_UTF8, 0, text.data(), length, bytes.data(), size, nullptr, nullptr);
  }
  return bytes;
}

// UTF-8, a byte that is no part of a character shown as U+FFFD.
std::wstring to_utf16(std::string_view bytes) {
  if (bytes.empty()) {
    return {};
  }
  const int length = static_cast<int>(bytes.size());
  const int size = MultiByteToWideChar(CP_UTF8, 0, bytes.data(), length, nullptr, 0);
  std::wstring text(static_cast<std::size_t>(size > 0 ? size : 0), L'\0');
  if (size > 0) {
    MultiByteToWideChar(CP_UTF8, 0, bytes.data(), length, text.data(), size);
  }
  return text;
}

// Writes all of `text` to a console; false when it can't.
bool write_console(HANDLE console, std::wstring_view text) {
  while (!text.empty()) {
    DWORD written = 0;
    // The console takes a write of any size, but older ones failed past 64 KiB.
    const DWORD size = static_cast<DWORD>(std::min<std::size_t>(text.size(), 8192));
    if (WriteConsoleW(console, text.data(), size, &written, nullptr) == 0 || written == 0) {
      return false;
    }
    text.remove_prefix(written);
  }
  return true;
}

// The system's own words for an error, in UTF-8, without the full stop and line end.
std::string system_message(DWORD error) {
  wchar_t* text = nullptr;
  const DWORD size = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string message =
      size > 0 && text != nullptr ? to_utf8({text, size}) : "error " + std::to_string(error);
  LocalFree(text);
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                              message.back() == ' ' || message.back() == '.')) {
    message.pop_back();
  }
  return message;
}

// Standard input. Keys handed over by a pause come first, shown when a question reads them. On
// the console, Ctrl-Z ends the input where it stands, as the console's own programs take it.
class KeyboardInput final : public KeptKeysInput {
 public:
  KeyboardInput(HANDLE input, bool console, std::ostream& screen)
      : input_(input), console_(console), screen_(screen) {}

  void keep(std::string_view keys) {
    EditingKeys editing;
    editing.erase = '\b';
    editing.end_of_file = CTRL_Z;
    editing.utf8 = true;
    KeptKeysInput::keep(keys, editing);
  }

 protected:
  std::size_t read_more(char* into, std::size_t size) override {
    if (ended_) {
      return 0;
    }
    const std::size_t got = console_ ? read_console(into, size) : read_file(into, size);
    if (got == 0) {
      ended_ = true;
      return 0;
    }
    if (console_) {
      const std::string_view read(into, got);
      if (const std::size_t end = read.find(CTRL_Z); end != std::string_view::npos) {
        ended_ = true;
        return end;
      }
    }
    return got;
  }

  // As the POSIX terminal echoes them: control keys as ^X.
  void show(std::string_view keys) override {
    screen_ << echoed_with_carets(keys) << std::flush;  // before the console is read again
  }

 private:
  std::size_t read_file(char* into, std::size_t size) {
    DWORD got = 0;
    if (ReadFile(input_, into, static_cast<DWORD>(size), &got, nullptr) == 0) {
      return 0;
    }
    return got;
  }

  // A line of the console's own line input, as UTF-8, handed out as far as `size` allows.
  std::size_t read_console(char* into, std::size_t size) {
    while (line_at_ == line_.size()) {
      wchar_t typed[4096];
      DWORD got = 0;
      if (ReadConsoleW(input_, typed, 4096, &got, nullptr) == 0 || got == 0) {
        return 0;
      }
      std::wstring_view text(typed, got);
      // The first half of a pair waits for the second, which the next read brings.
      std::wstring whole = held_ + std::wstring(text);
      held_.clear();
      if (is_high_surrogate(whole.back())) {
        held_ = whole.back();
        whole.pop_back();
      }
      line_ = to_utf8(whole);
      line_at_ = 0;
    }
    const std::size_t n = std::min(size, line_.size() - line_at_);
    line_.copy(into, n, line_at_);
    line_at_ += n;
    return n;
  }

  HANDLE input_;
  bool console_;
  std::ostream& screen_;
  bool ended_ = false;
  std::string line_;  // read from the console, as UTF-8; what is before line_at_ is handed out
  std::size_t line_at_ = 0;
  std::wstring held_;
};

// Standard output. A failed write can't be mended and must not pass for success, so it ends the
// game with status 1 and one line on standard error.
class ScreenOutput final : public ChunkedOutput {
 public:
  ScreenOutput(HANDLE output, bool console) : output_(output), console_(console) {}

 protected:
  void write_all(std::string_view bytes) override {
    if (console_) {
      // A character split between two chunks waits for the rest of its bytes.
      std::string text = unfinished_ + std::string(bytes);
      const std::size_t tail = unfinished_utf8_tail(text);
      unfinished_ = text.substr(text.size() - tail);
      text.resize(text.size() - tail);
      if (!write_console(output_, to_utf16(text))) {
        fail(GetLastError());
      }
      return;
    }
    while (!bytes.empty()) {
      DWORD written = 0;
      if (WriteFile(output_, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) ==
          0) {
        fail(GetLastError());
      }
      if (written == 0) {
        fail(ERROR_WRITE_FAULT);
      }
      bytes.remove_prefix(written);
    }
  }

 private:
  [[noreturn]] static void fail(DWORD error) {
    const std::string line =
        "stockgame: the game's output could not be written: " + system_message(error) + "\n";
    // Nothing is left to do if standard error fails too.
    const HANDLE errors = GetStdHandle(STD_ERROR_HANDLE);
    if (is_console(errors)) {
      (void)write_console(errors, to_utf16(line));
    } else {
      DWORD ignored = 0;
      (void)WriteFile(errors, line.data(), static_cast<DWORD>(line.size()), &ignored, nullptr);
    }
    ExitProcess(1);
  }

  HANDLE output_;
  bool console_;
  std::string unfinished_;  // the first bytes of a character that the next chunk completes
};

// The characters of pressed keys, handed on as UTF-8 a batch at a time, as the console's line
// input would have given them.
class KeyCharacters {
 public:
  // Adds the character of a key that went down, if it has one.
  void add(const INPUT_RECORD& record) {
    if (!is_key_down(record)) {
      return;
    }
    wchar_t c = is_space(record) ? L' ' : record.Event.KeyEvent.uChar.UnicodeChar;
    if (c == 0) {
      return;  // a key with no character: Shift, an arrow
    }
    if (c == L'\r') {
      c = L'\n';
    }
    const WORD repeat = record.Event.KeyEvent.wRepeatCount;
    keys_.append(repeat == 0 ? 1 : repeat, c);
  }

  // The characters so far, but for the first half of a pair that the next batch completes.
  std::string take() {
    const bool split = !keys_.empty() && is_high_surrogate(keys_.back());
    const std::size_t whole = keys_.size() - (split ? 1 : 0);
    std::string bytes = to_utf8(std::wstring_view(keys_).substr(0, whole));
    keys_.erase(0, whole);
    return bytes;
  }

  std::string take_all() {
    std::string bytes = to_utf8(keys_);
    keys_.clear();
    return bytes;
  }

 private:
  std::wstring keys_;
};

class ConsolePlatform final : public SystemPlatform {
 public:
  ConsolePlatform()
      : input_handle_(GetStdHandle(STD_INPUT_HANDLE)),
        output_handle_(GetStdHandle(STD_OUTPUT_HANDLE)),
        keyboard_(is_console(input_handle_)),
        screen_(is_console(output_handle_)),
        output_buffer_(output_handle_, screen_),
        output_(&output_buffer_),
        input_buffer_(input_handle_, keyboard_, output_),
        input_(&input_buffer_) {
    // A prompt is on the screen before the game waits for its answer.
    input_.tie(&output_);
  }

  ~ConsolePlatform() override { output_.flush(); }

  ConsolePlatform(const ConsolePlatform&) = delete;
  ConsolePlatform& operator=(const ConsolePlatform&) = delete;

  std::istream& in() override { return input_; }
  std::ostream& out() override { return output_; }

  // Nothing writes over the console while the game waits: Windows stops no program.
  bool wait_for_space(std::string_view /*prompt*/) override {
    if (!keyboard_) {
      return true;
    }
    output_.flush();
    return keep_keys_until_space();
  }

  void clear_screen() override {
    if (!screen_) {
      return;
    }
    output_.flush();  // what was written before the clear is cleared with the rest
    CONSOLE_SCREEN_BUFFER_INFO screen{};
    if (GetConsoleScreenBufferInfo(output_handle_, &screen) == 0) {
      return;
    }
    const DWORD cells = static_cast<DWORD>(screen.dwSize.X) * static_cast<DWORD>(screen.dwSize.Y);
    const COORD home{0, 0};
    DWORD done = 0;
    FillConsoleOutputCharacterW(output_handle_, L' ', cells, home, &done);
    FillConsoleOutputAttribute(output_handle_, screen.wAttributes, cells, home, &done);
    SetConsoleCursorPosition(output_handle_, home);
  }

  Ticks tick_count() override { return Ticks{static_cast<std::uint32_t>(GetTickCount())}; }

 private:
  // Reads input records until the space bar goes down, keeping the characters of the other keys,
  // the space itself in its place, and what came with it. The console is read to the end, however
  // much is typed, so that the space is seen. False when the console can't be read any more, or
  // when Ctrl-Z comes before the space.
  bool keep_keys_until_space() {
    KeyCharacters keys;
    bool space = false;
    DWORD waiting = 0;
    // Until the space, wait for keys; after it, take only what the console already holds.
    while (!space || (GetNumberOfConsoleInputEvents(input_handle_, &waiting) != 0 && waiting > 0)) {
      INPUT_RECORD records[128];
      DWORD got = 0;
      if (ReadConsoleInputW(input_handle_, records, 128, &got) == 0 || got == 0) {
        if (!space) {
          return false;
        }
        break;
      }
      for (DWORD i = 0; i < got; ++i) {
        if (!space && is_ctrl_z(records[i])) {
          return false;
        }
        space = space || is_space(records[i]);
        keys.add(records[i]);
      }
      input_buffer_.keep(keys.take());
    }
    input_buffer_.keep(keys.take_all());
    return true;
  }

  HANDLE input_handle_;
  HANDLE output_handle_;
  bool keyboard_;
  bool screen_;
  ScreenOutput output_buffer_;
  std::ostream output_;
  KeyboardInput input_buffer_;
  std::istream input_;
};

}  // namespace

std::unique_ptr<SystemPlatform> make_system_platform() {
  return std::make_unique<ConsolePlatform>();
}

}  // namespace console
