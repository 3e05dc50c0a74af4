// libFuzzer target: plays a whole game in-process from the fuzzer's bytes.
//
// The bytes are read as:
//   byte 0            k - 1, the number of clock readings (k from 1 to 8, byte 0 modulo 8), and f,
//                     the length of the fault plan (byte 0 divided by 8, from 0 to 31)
//   next 4k bytes     the clock readings, little-endian; the clock gives them in turn, round robin
//   next f bytes      the fault plan: each call on the score file takes the next byte, round
//                     robin, and fails when it names an error (see ERRORS); no plan, no failures
//   next byte         the scene: what stands in the scratch folder besides the text (see Scene)
//   the rest          the score file's text, a NUL, then the typed input; with no NUL the whole
//                     rest is typed input and there is no score file
//
// A game ends at the end of its input or after MAX_DAYS pauses. After it, the state must hold
// what every day promises, and nothing but printable text may have reached the screen. Before
// every file operation and at the end, the record must hold what the fuzzer wrote or one
// well-formed record, and nothing but the scene may be in its folders: a failed save leaves no
// file behind, and a save removes what a killed one left.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "console/platform.hpp"
#include "game/day_loop.hpp"
#include "scores/record_file.hpp"
#include "temp_dir.hpp"

namespace {

constexpr int MAX_DAYS = 60;

class FuzzPlatform final : public console::Platform {
 public:
  explicit FuzzPlatform(std::vector<std::uint32_t> ticks) : ticks_(std::move(ticks)) {}
  bool wait_for_space(std::string_view /*prompt*/) override { return ++pauses_ <= MAX_DAYS; }
  void clear_screen() override {}
  console::Ticks tick_count() override { return console::Ticks{ticks_[next_++ % ticks_.size()]}; }

 private:
  std::vector<std::uint32_t> ticks_;
  std::size_t next_ = 0;
  int pauses_ = 0;
};

// One folder for the whole run, on a memory file system where there is one: saves push the file
// to the disk, and a fuzzer saves often. It is removed when the run ends.
const std::filesystem::path& folder() {
  static const TempDir folder(std::filesystem::is_directory("/dev/shm")
                                  ? "/dev/shm"
                                  : std::filesystem::temp_directory_path());
  return folder.path();
}

void check(bool promise, const char* what) {
  if (!promise) {
    std::fprintf(stderr, "broken promise: %s\n", what);
    std::abort();
  }
}

std::string contents(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Reads an optional minus and 1 to 10 digits that fit 32 bits, as a save writes a number.
bool take_number(std::string_view& text) {
  const std::size_t sign = text.starts_with('-') ? 1 : 0;
  std::size_t end = sign;
  while (end < text.size() && end - sign <= 10 && text[end] >= '0' && text[end] <= '9') {
    ++end;
  }
  if (end == sign || end - sign > 10) {
    return false;
  }
  const long long value = std::stoll(std::string(text.substr(0, end)));
  text.remove_prefix(end);
  return value >= INT32_MIN && value <= INT32_MAX;
}

// "<score> <name> <days>\n", as a save writes it.
bool is_record(std::string_view text) {
  if (!take_number(text) || !text.starts_with(' ')) {
    return false;
  }
  text.remove_prefix(1);
  const std::size_t name = text.find_first_of(" \t\n\v\f\r");
  if (name == 0 || name > 49 || name == std::string_view::npos || text[name] != ' ') {
    return false;
  }
  text.remove_prefix(name + 1);
  return take_number(text) && text == "\n";
}

// The score a record's text begins with, read as the game reads it: within its first
// MAX_RECORD_BYTES, whitespace, an optional sign and digits; none when there is no number or it
// does not fit 32 bits.
std::optional<long long> score_of(std::string_view text) {
  text = text.substr(0, std::min(text.size(), scores::MAX_RECORD_BYTES));
  const auto space = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
  while (!text.empty() && space(text.front())) {
    text.remove_prefix(1);
  }
  const bool negative = text.starts_with('-');
  if (negative || text.starts_with('+')) {
    text.remove_prefix(1);
  }
  long long value = 0;
  bool digits = false;
  for (; !text.empty() && text.front() >= '0' && text.front() <= '9'; text.remove_prefix(1)) {
    digits = true;
    value = std::min(value * 10 + (text.front() - '0'), 1LL << 40);
  }
  value = negative ? -value : value;
  if (!digits || value < INT32_MIN || value > INT32_MAX) {
    return std::nullopt;
  }
  return value;
}

// What the scene byte puts in the scratch folder: what stands in the record's place (the low
// three bits), and beside the file that a save writes.
enum class Place { file, link, chain, dangling, fifo, folder, loop };
struct Scene {
  Place place = Place::file;
  bool names_taken = false;  // every name a save could give its file is taken, by a FIFO
  bool leftover = false;     // a file that a killed save left
};

Scene scene_of(std::uint8_t byte) {
  constexpr Place PLACES[8] = {Place::file, Place::link,   Place::chain, Place::dangling,
                               Place::fifo, Place::folder, Place::loop,  Place::file};
  return {PLACES[byte % 8], (byte & 8) != 0, (byte & 16) != 0};
}

// The record as the fuzzer made it, to compare with what the game leaves.
struct Record {
  std::filesystem::path file;                  // as the game names it
  std::filesystem::path written;               // the file a save writes: where the links lead
  std::optional<std::string> first;            // none: nothing there
  bool writable = true;                        // a save may succeed
  std::vector<std::filesystem::path> scenery;  // may stand anywhere in the folders
  mutable std::optional<std::string> seen;     // what the last check found in the record
};

std::string temporary_name(const std::filesystem::path& written, int attempt) {
  return written.filename().string() + "." + std::to_string(getpid()) + "-" +
         std::to_string(attempt) + ".new";
}

// Clears the scratch folder and makes the scene in it.
Record make_scene(const Scene& scene, const std::optional<std::string_view>& text) {
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(folder())) {
    std::filesystem::remove_all(entry.path(), ignored);
  }
  const std::filesystem::path inner = folder() / "inner";
  Record record{folder() / "scores.txt", folder() / "scores.txt", std::nullopt, true, {}, {}};
  const auto write = [&](const std::filesystem::path& file) {
    if (text) {
      record.first = std::string(*text);
      record.seen = record.first;
      std::ofstream(file, std::ios::binary) << *record.first;
    }
  };
  switch (scene.place) {
    case Place::file:
      write(record.file);
      break;
    case Place::link:
    case Place::chain:
    case Place::dangling:
      std::filesystem::create_directory(inner);
      record.written = inner / "record.txt";
      record.scenery = {record.file, inner};
      if (scene.place == Place::chain) {
        std::filesystem::create_symlink("inner/../between", record.file);
        std::filesystem::create_symlink("inner/record.txt", folder() / "between");
        record.scenery.push_back(folder() / "between");
      } else {
        std::filesystem::create_symlink("inner/record.txt", record.file);
      }
      if (scene.place != Place::dangling) {
        write(record.written);
      }
      break;
    case Place::fifo:
      mkfifo(record.file.c_str(), 0600);
      record.writable = false;
      record.scenery = {record.file};
      break;
    case Place::folder:
      std::filesystem::create_directory(record.file);
      record.writable = false;
      record.scenery = {record.file};
      break;
    case Place::loop:
      std::filesystem::create_symlink("scores.txt", record.file);
      record.writable = false;
      record.scenery = {record.file};
      break;
  }
  const std::filesystem::path beside = record.written.parent_path();
  if (scene.names_taken && record.writable) {
    for (int attempt = 0; attempt < 100; ++attempt) {
      const auto name = beside / temporary_name(record.written, attempt);
      mkfifo(name.c_str(), 0600);
      record.scenery.push_back(name);
    }
    record.writable = false;
  }
  if (scene.leftover) {
    const auto name = beside / (record.written.filename().string() + ".1-0.new");
    std::ofstream(name) << "99999 Half";
    record.scenery.push_back(name);
  }
  return record;
}

void check_record(const Record& record) {
  std::error_code error;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder(), error)) {
    const bool known = entry.path() == record.written ||
                       std::find(record.scenery.begin(), record.scenery.end(), entry.path()) !=
                           record.scenery.end();
    check(known, "a save leaves no other file behind");
  }
  if (!std::filesystem::is_regular_file(record.written, error)) {
    check(!record.first || !record.writable, "a record is never removed");
    return;
  }
  const std::string now = contents(record.written);
  check(now == record.first || is_record(now), "the record is as it was, or one whole record");
  // Between two checks at most one save is made: what replaced a record with a score holds one
  // at least as high.
  if (record.seen && now != *record.seen) {
    if (const auto before = score_of(*record.seen)) {
      const auto after = score_of(now);
      check(after && *after >= *before, "a save never lowers the record");
    }
  }
  record.seen = now;
}

// Fails the calls on the score file that the fuzzer's plan says, and checks the record before each
// open: every load and every save starts with one, so each save is checked by the next file
// operation or by the check at the end.
class FuzzFaults final : public scores::FileFaults {
 public:
  FuzzFaults(std::string_view plan, const Record& record) : plan_(plan), record_(record) {}

  int error_for(scores::FileCall call) override {
    if (call == scores::FileCall::open) {
      check_record(record_);
    }
    if (plan_.empty()) {
      return 0;
    }
    // A call that a signal interrupts is made again; an interruption never follows another, so
    // that a plan of them alone still ends.
    static constexpr int ERRORS[16] = {0,   0,      0,      0,      0,      0,     0,      EINTR,
                                       EIO, EACCES, ENOSPC, EMFILE, ENOMEM, EROFS, EDQUOT, ENOLCK};
    int error = ERRORS[static_cast<std::uint8_t>(plan_[next_++ % plan_.size()]) % 16];
    if (error == EINTR && interrupted_) {
      error = 0;
    }
    interrupted_ = error == EINTR;
    return error;
  }

 private:
  std::string_view plan_;
  const Record& record_;
  std::size_t next_ = 0;
  bool interrupted_ = false;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (bytes.empty()) {
    return 0;
  }
  const std::size_t k = static_cast<std::uint8_t>(bytes[0]) % 8 + 1;
  const std::size_t f = static_cast<std::uint8_t>(bytes[0]) / 8;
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

  const std::string_view plan = bytes.substr(0, f);
  bytes.remove_prefix(plan.size());
  const Scene scene = scene_of(bytes.empty() ? 0 : static_cast<std::uint8_t>(bytes[0]));
  bytes.remove_prefix(bytes.empty() ? 0 : 1);

  std::optional<std::string_view> text;
  const std::size_t nul = bytes.find('\0');
  if (nul != std::string_view::npos) {
    text = bytes.substr(0, nul);
    bytes.remove_prefix(nul + 1);
  }
  const Record record = make_scene(scene, text);

  std::istringstream in{std::string(bytes)};
  std::ostringstream out;
  FuzzPlatform platform(std::move(ticks));
  FuzzFaults faults(plan, record);
  game::Io io{in, out, platform, {record.file, faults}};
  game::GameState state;
  game::run_game(state, io);

  check_record(record);
  const bool saved = out.str().find("Congratulations! You will") != std::string::npos;
  std::error_code error;
  if (!saved && std::filesystem::is_regular_file(record.written, error)) {
    check(contents(record.written) == record.first.value_or(""), "only a save that says so stores");
  }
  check(!saved || record.writable, "nothing is stored where a record can't be written");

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
