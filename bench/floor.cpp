// The floor: about the least a C++ program can do to play the game's days from a script. It reads
// the script in chunks and answers each "p" with a screen like a day's (twelve holdings, prices
// and changes, the account and the date, formatted with to_chars from a few draws of a simple
// generator) written in one call. The benchmarks run it beside the game, so that their figures
// can be read as ratios. With --reread it also opens "scores.txt" every day and reads it when it
// is there, as the game's rules ask of the game, so that the two make the same system calls.
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

constexpr std::array<std::string_view, 12> LABELS = {
    "1.Microsoft:  ", "2.Sony:       ", "3.Nintendo:   ", "4.NASDAQ:     ",
    "5.Ford:       ", "6.AOL:        ", "7.Intel:      ", "8.AMD:        ",
    "9.ATI:        ", "10.NVidia:    ", "11.Chevy:     ", "12.Jeep:      "};

void put(std::string& out, std::int32_t value) {
  char digits[12];
  out.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
}

void write_all(std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = write(STDOUT_FILENO, text.data(), text.size());
    if (n <= 0) {
      return;
    }
    text.remove_prefix(static_cast<std::size_t>(n));
  }
}

}  // namespace

int main(int argc, char** argv) {
  const bool reread = argc > 1 && std::string_view(argv[1]) == "--reread";
  write_all(
      "Welcome to the stock broking game! \nProgrammed by Taviquen. \n\n"
      "The highest score is $0, acheived by nobody In 0 days.\n\n"
      "If you haven't already done so, it would be very advantageous for you to \n"
      "Maximize this window.\n\nPress <space> to continue. \n>>");
  std::array<std::int32_t, 12> prices{400, 360, 260, 400, 380, 290, 340, 330, 300, 290, 370, 270};
  std::uint64_t seed = 12345;
  std::int32_t day = 0;
  std::string screen;
  char script[4096];
  for (ssize_t got; (got = read(STDIN_FILENO, script, sizeof script)) > 0;) {
    for (ssize_t i = 0; i < got; ++i) {
      if (script[i] != 'p') {
        continue;
      }
      ++day;
      if (reread) {
        const int record = open("scores.txt", O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (record >= 0) {
          char text[4096];
          (void)read(record, text, sizeof text);
          close(record);
        }
      }
      screen.clear();
      screen += "Press space bar to continue.\nToday is January ";
      put(screen, day % 29 + 1);
      screen += ", 2005\nToday is your ";
      put(screen, day);
      screen +=
          "th day.\nYou have $1000\nYou Owe $1010 for you loan.\nYou have the following stock:\n";
      for (const std::string_view label : LABELS) {
        screen += label;
        screen += "0\n";
      }
      screen += "\nThe prices of stock today are as follows:\n";
      for (std::size_t s = 0; s < prices.size(); ++s) {
        seed = seed * 6364136223846793005u + 1442695040888963407u;
        const auto change = static_cast<std::int32_t>((seed >> 33) % 300) - 150;
        prices[s] = prices[s] + change < 0 ? 0 : prices[s] + change;
        screen += LABELS[s].substr(0, 13);
        screen += '$';
        put(screen, prices[s]);
        screen += "   ";
        if (change >= 0) {
          screen += '+';
        }
        put(screen, change);
        screen += '\n';
      }
      screen +=
          "\n\n!!The least expensive stock is AOL.\n!!The most expensive stock is NASDAQ.\n"
          "Would you like to &Buy, &Sell, &Loan, &High Score save,or &Pass?\n>>";
      write_all(screen);
    }
  }
  write_all("\n");
  return 0;
}
