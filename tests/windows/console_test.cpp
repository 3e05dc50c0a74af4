// The Windows console: keys are put into the console's input as a keyboard would put them, and
// the screen is read back from the console's buffer. Runs only with a console of its own.
#include "console/console.hpp"

#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <thread>

#include "console/system_platform.hpp"
#include "temp_dir.hpp"

namespace {

HANDLE keyboard() { return GetStdHandle(STD_INPUT_HANDLE); }
HANDLE screen() { return GetStdHandle(STD_OUTPUT_HANDLE); }

bool has_console() {
  DWORD mode = 0;
  return GetConsoleMode(keyboard(), &mode) != 0 && GetConsoleMode(screen(), &mode) != 0;
}

// Presses and releases the key of each character, as the keyboard driver reports it.
void type(std::wstring_view keys) {
  for (const wchar_t c : keys) {
    INPUT_RECORD records[2]{};
    for (int i = 0; i < 2; ++i) {
      records[i].EventType = KEY_EVENT;
      KEY_EVENT_RECORD& key = records[i].Event.KeyEvent;
      key.bKeyDown = i == 0 ? TRUE : FALSE;
      key.wRepeatCount = 1;
      key.uChar.UnicodeChar = c;
      const SHORT scan = VkKeyScanW(c);
      key.wVirtualKeyCode = c == L'\r' ? VK_RETURN : static_cast<WORD>(scan & 0xff);
      key.wVirtualScanCode = static_cast<WORD>(MapVirtualKeyW(key.wVirtualKeyCode, 0));
    }
    DWORD written = 0;
    ASSERT_NE(WriteConsoleInputW(keyboard(), records, 2, &written), 0);
    ASSERT_EQ(written, 2u);
  }
}

// A key that gives no character, such as Shift, pressed and released.
void press_shift() {
  INPUT_RECORD records[2]{};
  for (int i = 0; i < 2; ++i) {
    records[i].EventType = KEY_EVENT;
    records[i].Event.KeyEvent.bKeyDown = i == 0 ? TRUE : FALSE;
    records[i].Event.KeyEvent.wRepeatCount = 1;
    records[i].Event.KeyEvent.wVirtualKeyCode = VK_SHIFT;
  }
  DWORD written = 0;
  WriteConsoleInputW(keyboard(), records, 2, &written);
}

std::string utf8(std::wstring_view text) {
  std::string bytes(text.size() * 3, '\0');
  bytes.resize(static_cast<std::size_t>(
      WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), bytes.data(),
                          static_cast<int>(bytes.size()), nullptr, nullptr)));
  return bytes;
}

// The whole screen buffer, row after row, with the blanks at the ends of the rows taken off.
std::string screen_text() {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  GetConsoleScreenBufferInfo(screen(), &info);
  std::string text;
  std::wstring row(static_cast<std::size_t>(info.dwSize.X), L' ');
  for (SHORT y = 0; y < info.dwSize.Y; ++y) {
    DWORD read = 0;
    ReadConsoleOutputCharacterW(screen(), row.data(), static_cast<DWORD>(row.size()), COORD{0, y},
                                &read);
    std::string line = utf8(std::wstring_view(row).substr(0, read));
    line.erase(line.find_last_not_of(' ') + 1);
    text += line + "\n";
  }
  text.erase(text.find_last_not_of('\n') + 1);
  return text;
}

// Waits, for at most 20 s, until the screen shows `text`.
bool screen_shows(std::string_view text) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < until) {
    if (screen_text().find(text) != std::string::npos) {
      return true;
    }
    Sleep(20);
  }
  return false;
}

struct Modes {
  DWORD input = 0;
  DWORD output = 0;
  bool operator==(const Modes&) const = default;
};

Modes console_modes() {
  Modes modes;
  GetConsoleMode(keyboard(), &modes.input);
  GetConsoleMode(screen(), &modes.output);
  return modes;
}

class Console : public testing::Test {
 protected:
  void SetUp() override {
    if (!has_console()) {
      // Under Wine, the build runs it in a pseudo-terminal and asks for the console.
      ASSERT_EQ(std::getenv("STOCKGAME_REQUIRE_CONSOLE"), nullptr)
          << "no console: Wine gives one only to a program run in a terminal";
      GTEST_SKIP() << "needs standard input and output on a console";
    }
    FlushConsoleInputBuffer(keyboard());
  }
};

struct Pause {
  console::SystemPlatform* platform;
  std::atomic<int> result{-1};  // -1: still waiting
};

DWORD WINAPI pause_thread(void* argument) {
  auto* pause = static_cast<Pause*>(argument);
  pause->result = pause->platform->wait_for_space("") ? 1 : 0;
  return 0;
}

// Processor time a thread has used, in milliseconds.
double cpu_ms(HANDLE thread) {
  FILETIME created{};
  FILETIME ended{};
  FILETIME kernel{};
  FILETIME user{};
  GetThreadTimes(thread, &created, &ended, &kernel, &user);
  const auto ticks = [](const FILETIME& time) {
    return (static_cast<unsigned long long>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
  };
  return static_cast<double>(ticks(kernel) + ticks(user)) / 10000.0;
}

// The pause ends at the space bar and at no other key, waits without using the processor, leaves
// the console's modes as they were, and hands the other keys to the next question, shown on the
// screen as if they had been typed there.
TEST_F(Console, OnlyTheSpaceBarEndsThePauseAndTheOtherKeysReachTheNextQuestion) {
  const auto platform = console::make_system_platform();
  const Modes before = console_modes();
  Pause pause{platform.get()};
  HANDLE thread = CreateThread(nullptr, 0, pause_thread, &pause, 0, nullptr);
  ASSERT_NE(thread, nullptr);

  type(L"ab");
  press_shift();
  Sleep(500);
  EXPECT_EQ(pause.result.load(), -1) << "a key other than space ended the pause";
  EXPECT_LT(cpu_ms(thread), 50.0) << "the pause kept the processor busy";
  EXPECT_TRUE(console_modes() == before) << "the pause changed the console's modes";

  type(L" ");
  ASSERT_EQ(WaitForSingleObject(thread, 10000), WAIT_OBJECT_0) << "space did not end the pause";
  CloseHandle(thread);
  EXPECT_EQ(pause.result.load(), 1);
  EXPECT_TRUE(console_modes() == before);

  type(L"c\r");
  std::string line;
  std::getline(platform->in(), line);
  // The space that ended the pause stays between the keys before and after it.
  EXPECT_EQ(line.substr(0, line.find('\r')), "ab c");
  EXPECT_TRUE(screen_shows("ab c"));
}

// The keys typed with the space, in the same burst, are kept too.
TEST_F(Console, KeysThatCameWithTheSpaceAreKept) {
  const auto platform = console::make_system_platform();
  type(L" 12\r");
  EXPECT_TRUE(platform->wait_for_space(""));
  int number = 0;
  platform->in() >> number;
  EXPECT_EQ(number, 12);
}

TEST_F(Console, TheClearEmptiesTheScreenAndHomesTheCursor) {
  const auto platform = console::make_system_platform();
  platform->out() << "Some text to clear\nand a second line\n" << std::flush;
  ASSERT_TRUE(screen_shows("Some text to clear"));

  platform->out() << "written just before the clear";
  platform->clear_screen();

  EXPECT_EQ(screen_text(), "");
  CONSOLE_SCREEN_BUFFER_INFO info{};
  ASSERT_NE(GetConsoleScreenBufferInfo(screen(), &info), 0);
  EXPECT_EQ(info.dwCursorPosition.X, 0);
  EXPECT_EQ(info.dwCursorPosition.Y, 0);

  platform->out() << "after" << std::flush;
  EXPECT_EQ(screen_text(), "after");
}

// A console that can't be read any more (its handle gone) ends the game, as the end of the input
// does, instead of spinning at the pause.
TEST_F(Console, APauseOnAKeyboardThatWentAwayEndsTheGame) {
  const HANDLE own = keyboard();
  HANDLE copy = nullptr;
  ASSERT_NE(DuplicateHandle(GetCurrentProcess(), own, GetCurrentProcess(), &copy, 0, FALSE,
                            DUPLICATE_SAME_ACCESS),
            0);
  SetStdHandle(STD_INPUT_HANDLE, copy);
  const auto platform = console::make_system_platform();
  SetStdHandle(STD_INPUT_HANDLE, own);
  CloseHandle(copy);

  EXPECT_FALSE(platform->wait_for_space(""));
  int number = 0;
  EXPECT_FALSE(platform->in() >> number);
}

// What is typed in the console reaches the game as UTF-8, whatever the console's code page, and
// a name is cut at 49 bytes without splitting a character.
TEST_F(Console, TypedTextIsUtf8) {
  const struct {
    const wchar_t* typed;
    std::string read;
  } rows[] = {
      {L"Zo\u00eb", "\x5a\x6f\xc3\xab"},
      {L"\u5f20\u4f1f", "\xe5\xbc\xa0\xe4\xbc\x9f"},
      {L"\U0001F600!", "\xf0\x9f\x98\x80!"},
      {L"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\u00e9", std::string(48, 'a')},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.read);
    const auto platform = console::make_system_platform();
    type(std::wstring(row.typed) + L"\r");
    EXPECT_EQ(console::read_word(platform->in()), row.read);
  }
}

// The keys kept at a pause are UTF-8 too, and control keys among them are shown as ^X when a
// question reads them, as a terminal shows them.
TEST_F(Console, KeptKeysAreUtf8AndControlKeysShowAsCarets) {
  const auto platform = console::make_system_platform();
  type(L"Zo\u00eb\x01 \r");
  ASSERT_TRUE(platform->wait_for_space(""));
  EXPECT_EQ(console::read_word(platform->in()), "Zo\xc3\xab\x01");
  EXPECT_TRUE(screen_shows("Zo\xc3\xab^A"));
}

TEST_F(Console, CtrlZAtAPauseEndsTheGame) {
  const auto platform = console::make_system_platform();
  type(L"a\x1a");
  EXPECT_FALSE(platform->wait_for_space(""));
}

// The game's UTF-8 reaches the console as the characters it stands for, even a character whose
// bytes are written in two pieces.
TEST_F(Console, Utf8TextIsShownWhole) {
  const auto platform = console::make_system_platform();
  platform->out() << "caf\xc3" << std::flush;
  platform->out() << "\xa9 \xe5\xbc\xa0\n" << std::flush;
  EXPECT_TRUE(screen_shows("caf\xc3\xa9 \xe5\xbc\xa0"));
}

// Ctrl-Z, then Enter, at a question ends the input, as the console's own programs take it.
TEST_F(Console, CtrlZThenEnterEndsTheInput) {
  const auto platform = console::make_system_platform();
  type(L"7\r\x1a\r");
  int number = 0;
  platform->in() >> number;
  EXPECT_EQ(number, 7);
  platform->in() >> number;
  EXPECT_TRUE(platform->in().eof());
}

// Starts the real game in this console, in `dir`; its process handle, or null.
HANDLE start_game(const TempDir& dir) {
  std::wstring command = L"\"" + std::filesystem::path(STOCKGAME_BINARY).wstring() + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION game{};
  if (CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                     dir.path().c_str(), &startup, &game) == 0) {
    return nullptr;
  }
  CloseHandle(game.hThread);
  return game.hProcess;
}

// The real game in this console: the welcome, the first day, a pass, the second day, and the
// end of the input.
TEST_F(Console, AWholeGame) {
  TempDir dir;
  const HANDLE game = start_game(dir);
  ASSERT_NE(game, nullptr);

  EXPECT_TRUE(screen_shows("Welcome to the stock broking game!"));
  EXPECT_TRUE(screen_shows("Press <space> to continue.\n>>"));
  type(L"x");
  Sleep(300);
  EXPECT_NE(screen_text().find("Welcome"), std::string::npos) << "a key other than space went on";
  EXPECT_EQ(WaitForSingleObject(game, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  type(L" ");
  EXPECT_TRUE(screen_shows("Today is your first day."));
  EXPECT_EQ(screen_text().find("Welcome"), std::string::npos) << "the welcome was not cleared";
  EXPECT_TRUE(screen_shows("&Pass?\n>>x"));  // the key kept from the welcome's pause

  type(L"\r");
  EXPECT_TRUE(screen_shows("Invalid entry. Please try again"));
  type(L"p\r");
  EXPECT_TRUE(screen_shows("Press space bar to continue."));
  type(L" ");
  EXPECT_TRUE(screen_shows("Today is your 2nd day."));
  EXPECT_EQ(screen_text().find("Today is your first day."), std::string::npos);

  type(L"\x1a\r");
  ASSERT_EQ(WaitForSingleObject(game, 20000), WAIT_OBJECT_0)
      << "Ctrl-Z and Enter did not end the game";
  DWORD code = 1;
  GetExitCodeProcess(game, &code);
  CloseHandle(game);
  EXPECT_EQ(code, 0u);
}

// A record saved on any system shows its UTF-8 name in the console, and a name typed in the
// console is saved as UTF-8, the same bytes as on any other system.
TEST_F(Console, ARecordsNameIsUtf8OnScreenAndOnDisk) {
  TempDir dir;
  dir.write("scores.txt", "-5000 Zo\xc3\xab 1\n");
  const HANDLE game = start_game(dir);
  ASSERT_NE(game, nullptr);

  EXPECT_TRUE(screen_shows("acheived by Zo\xc3\xab In 1 days."));
  type(L" ");
  EXPECT_TRUE(screen_shows("&Pass?\n>>"));
  type(L"h\r");
  EXPECT_TRUE(screen_shows("What is your name?"));
  type(L"\u5f20\u00eb\r");
  EXPECT_TRUE(screen_shows("score bearer."));
  type(L"\x1a\r");
  ASSERT_EQ(WaitForSingleObject(game, 20000), WAIT_OBJECT_0);
  CloseHandle(game);
  EXPECT_EQ(dir.read("scores.txt"), "1000 \xe5\xbc\xa0\xc3\xab 1\n");
}

}  // namespace
