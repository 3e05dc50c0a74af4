// The Windows console.
//
// The pause reads the console's input records one at a time until the space bar goes down, so it
// uses no processor time while the player reads, and it changes no console mode, so nothing is
// left to give back when Ctrl-C ends the game. The characters of the other keys are kept for the
// questions that follow, and shown when a question reads them, since nothing echoed them.
//
// The clear fills the console's screen buffer with blanks in the current colours and homes the
// cursor, without starting a process.
//
// The game's text goes out as the same bytes as anywhere else: `\n` ends a line.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <istream>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>

#include "console/streams.hpp"
#include "console/system_platform.hpp"

namespace console {

namespace {

constexpr char CTRL_Z = '\x1a';  // typed at a question, then Enter, it ends the input

bool is_console(HANDLE handle) {
  DWORD mode = 0;
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != 0;
}

std::string system_message(DWORD error) {
  char* text = nullptr;
  const DWORD size = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<char*>(&text), 0, nullptr);
  std::string message =
      size > 0 && text != nullptr ? std::string(text, size) : "error " + std::to_string(error);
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
    // The keys are bytes of the console's input code page; a character of several bytes goes
    // whole when that page is UTF-8.
    EditingKeys editing;
    editing.erase = '\b';
    editing.end_of_file = CTRL_Z;
    editing.utf8 = GetConsoleCP() == CP_UTF8;
    KeptKeysInput::keep(keys, editing);
  }

 protected:
  std::size_t read_more(char* into, std::size_t size) override {
    if (ended_) {
      return 0;
    }
    DWORD got = 0;
    if (ReadFile(input_, into, static_cast<DWORD>(size), &got, nullptr) == 0 || got == 0) {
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

  void show(std::string_view keys) override {
    screen_ << keys << std::flush;  // on the screen before the console is read again
  }

 private:
  HANDLE input_;
  bool console_;
  std::ostream& screen_;
  bool ended_ = false;
};

// Standard output. A failed write can't be mended and must not pass for success, so it ends the
// game with status 1 and one line on standard error.
class ScreenOutput final : public ChunkedOutput {
 public:
  explicit ScreenOutput(HANDLE output) : output_(output) {}

 protected:
  void write_all(std::string_view bytes) override {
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
    DWORD ignored = 0;
    // Nothing is left to do if standard error fails too.
    (void)WriteFile(GetStdHandle(STD_ERROR_HANDLE), line.data(), static_cast<DWORD>(line.size()),
                    &ignored, nullptr);
    ExitProcess(1);
  }

  HANDLE output_;
};

class ConsolePlatform final : public SystemPlatform {
 public:
  ConsolePlatform()
      : input_handle_(GetStdHandle(STD_INPUT_HANDLE)),
        output_handle_(GetStdHandle(STD_OUTPUT_HANDLE)),
        keyboard_(is_console(input_handle_)),
        screen_(is_console(output_handle_)),
        output_buffer_(output_handle_),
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

  bool wait_for_space() override {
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
  // much is typed, so that the space is seen. False when the console can't be read any more.
  bool keep_keys_until_space() {
    KeyCharacters keys;
    bool space = false;
    while (!space) {
      INPUT_RECORD records[128];
      DWORD got = 0;
      if (ReadConsoleInputW(input_handle_, records, 128, &got) == 0 || got == 0) {
        return false;
      }
      for (DWORD i = 0; i < got; ++i) {
        space = space || is_space(records[i]);
        keys.add(records[i]);
      }
      input_buffer_.keep(keys.take());
    }
    // Whatever the console already holds, read without waiting.
    DWORD waiting = 0;
    while (GetNumberOfConsoleInputEvents(input_handle_, &waiting) != 0 && waiting > 0) {
      INPUT_RECORD records[128];
      DWORD got = 0;
      if (ReadConsoleInputW(input_handle_, records, 128, &got) == 0 || got == 0) {
        break;
      }
      for (DWORD i = 0; i < got; ++i) {
        keys.add(records[i]);
      }
      input_buffer_.keep(keys.take());
    }
    input_buffer_.keep(keys.take_all());
    return true;
  }

  static bool is_space(const INPUT_RECORD& record) {
    return record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown != 0 &&
           (record.Event.KeyEvent.wVirtualKeyCode == VK_SPACE ||
            record.Event.KeyEvent.uChar.UnicodeChar == L' ');
  }

  // The characters of pressed keys, handed on in the console's input code page as its line
  // input would have given them, a batch at a time.
  class KeyCharacters {
   public:
    void add(const INPUT_RECORD& record) {
      if (record.EventType != KEY_EVENT || record.Event.KeyEvent.bKeyDown == 0) {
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
      const bool split = !keys_.empty() && keys_.back() >= 0xD800 && keys_.back() <= 0xDBFF;
      const std::wstring whole = keys_.substr(0, keys_.size() - (split ? 1 : 0));
      keys_.erase(0, whole.size());
      return in_input_code_page(whole);
    }

    std::string take_all() {
      std::string bytes = in_input_code_page(keys_);
      keys_.clear();
      return bytes;
    }

   private:
    static std::string in_input_code_page(const std::wstring& keys) {
      if (keys.empty()) {
        return {};
      }
      const UINT page = GetConsoleCP();
      const int size = WideCharToMultiByte(page, 0, keys.data(), static_cast<int>(keys.size()),
                                           nullptr, 0, nullptr, nullptr);
      std::string bytes(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
      if (size > 0) {
        WideCharToMultiByte(page, 0, keys.data(), static_cast<int>(keys.size()), bytes.data(), size,
                            nullptr, nullptr);
      }
      return bytes;
    }

    std::wstring keys_;
  };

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
