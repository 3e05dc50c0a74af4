// libFuzzer target: plays a whole game in-process from the fuzzer's bytes.
//
// The bytes are read as:
//   byte 0            k - 1, the number of clock readings (k from 1 to 8, byte 0 modulo 8)
//   next 4k bytes     the clock readings, little-endian; the clock gives them in turn, round robin
//   the rest          the score file's text, a NUL, then the typed input; with no NUL the whole
//                     rest is typed input and there is no score file
//
// A game ends at the end of its input or after MAX_DAYS pauses. After it, the state must hold
// what every day promises, and nothing but printable text may have reached the screen.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "console/platform.hpp"
#include "game/day_loop.hpp"

namespace {

constexpr int MAX_DAYS = 60;

class FuzzPlatform final : public console::Platform {
 public:
  explicit FuzzPlatform(std::vector<std::uint32_t> ticks) : ticks_(std::move(ticks)) {}
  bool wait_for_space() override { return ++pauses_ <= MAX_DAYS; }
  void clear_screen() override {}
  console::Ticks tick_count() override { return console::Ticks{ticks_[next_++ % ticks_.size()]}; }

 private:
  std::vector<std::uint32_t> ticks_;
  std::size_t next_ = 0;
  int pauses_ = 0;
};

// One folder for the whole run, on a memory file system where there is one: saves push the file
// to the disk, and a fuzzer saves often.
const std::filesystem::path& folder() {
  static const std::filesystem::path path = [] {
    const std::filesystem::path base = std::filesystem::is_directory("/dev/shm")
                                           ? "/dev/shm"
                                           : std::filesystem::temp_directory_path();
    std::string pattern = (base / "stockgame-fuzz-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
      std::perror("mkdtemp");
      std::abort();
    }
    return std::filesystem::path(pattern);
  }();
  return path;
}

void check(bool promise, const char* what) {
  if (!promise) {
    std::fprintf(stderr, "broken promise: %s\n", what);
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (bytes.empty()) {
    return 0;
  }
  const std::size_t k = static_cast<std::uint8_t>(bytes[0]) % 8 + 1;
  bytes.remove_prefix(1);
  std::vector<std::uint32_t> ticks;
  for (std::size_t i = 0; i < k; ++i) {
    std::uint32_t tick = 0;
    for (std::size_t b = 0; b < 4 && !bytes.empty(); ++b) {
      tick |= std::uint32_t{static_cast<std::uint8_t>(bytes[0])} << (8 * b);
      bytes.remove_prefix(1);
    }
    ticks.push_back(tick);
  }

  const std::filesystem::path score_file = folder() / "scores.txt";
  std::error_code ignored;
  std::filesystem::remove_all(score_file, ignored);
  std::filesystem::remove(folder() / "scores.txt.new", ignored);
  const std::size_t nul = bytes.find('\0');
  if (nul != std::string_view::npos) {
    std::ofstream(score_file, std::ios::binary) << bytes.substr(0, nul);
    bytes.remove_prefix(nul + 1);
  }

  std::istringstream in{std::string(bytes)};
  std::ostringstream out;
  FuzzPlatform platform(std::move(ticks));
  game::Io io{in, out, platform, score_file};
  game::GameState state;
  game::run_game(state, io);

  for (const std::int32_t price : state.stock_cost) {
    check(price >= 0, "a price is never below 0");
  }
  check(state.day == 0 || (state.monthDay >= 1 && state.monthDay <= 29), "a month has 29 days");
  check(state.month >= 1 && state.month <= 12, "a year has 12 months");
  check(state.monthlyPay == 0 || state.monthlyPay == 1000 || state.monthlyPay == 2000 ||
            state.monthlyPay == 4500,
        "the salary is on the ladder");
  check(state.highname.size() <= 49, "a name has at most 49 characters");
  for (const char c : out.str()) {
    const auto code = static_cast<unsigned char>(c);
    check(c == '\n' || (code >= 0x20 && code != 0x7f), "only printable text reaches the screen");
  }
  return 0;
}
