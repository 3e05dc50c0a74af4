// The game compiled to WebAssembly: in a web page, its terminal (xterm.js); under Node, standard
// input and output. The other side is the host, a JavaScript object that the page, or the Node
// glue, puts at Module.host (web/main.js, web/host_node.js); these calls are all the game asks
// of it. Waiting for keys suspends the game with Asyncify and gives the page back its thread, so
// a pause uses no processor time.
//
// A page's terminal has no line discipline: in a page the game edits and echoes a question's line
// itself, as a canonical terminal would (see LineEditor), and keeps the keys typed at a pause,
// shown when a question reads them, exactly as on a POSIX terminal.
//
// Escape sequences written to the screen, in a page only:
//   ESC [ H    cursor home (top left)
//   ESC [ 2 J  erase the whole screen
#include "console/system_platform.hpp"

#include <emscripten.h>

#include <algorithm>
#include <cstdlib>
#include <istream>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>

#include "console/line_editor.hpp"
#include "console/streams.hpp"

// clang-format off
EM_JS(int, host_interactive, (), { return Module.host.interactive ? 1 : 0; });

// 0 when written; 2 when written and the screen has more still to show than it should hold, so
// the game waits (host_drain) before it next reads, as a terminal's write would block; 1, with a
// line on standard error, when the output can't be written.
EM_JS(int, host_write, (const char* bytes, int size), {
  try {
    return Module.host.write(HEAPU8.slice(bytes, bytes + size)) ? 2 : 0;
  } catch (error) {
    Module.host.fail("stockgame: the game's output could not be written: " + error.message);
    return 1;
  }
});

// Returns once the screen has shown most of what it was given.
EM_ASYNC_JS(void, host_drain, (), {
  if (Module.host.drain) {
    await Module.host.drain();
  }
});

// The screen was cleared: a pause has ended, and a game is under way.
EM_JS(void, host_cleared, (), {
  if (Module.host.cleared) {
    Module.host.cleared();
  }
});

// Up to `size` bytes typed, waiting for them when `wait`; -1 at the end of the input.
EM_ASYNC_JS(int, host_read, (char* into, int size, int wait), {
  const bytes = await Module.host.read(size, wait !== 0);
  if (bytes === null) {
    return -1;
  }
  HEAPU8.set(bytes, into);
  return bytes.length;
});

EM_JS(double, host_now, (), { return Module.host.now(); });

// The game is over: the page says how to play again.
EM_JS(void, host_end, (), {
  if (Module.host.end) {
    Module.host.end();
  }
});
// clang-format on

namespace console {

namespace {

constexpr char CTRL_C = '\x03';
constexpr char CTRL_D = '\x04';

// The keys kept at a pause are edited as a terminal set to UTF-8 edits a line.
constexpr KeptKeysInput::EditingKeys TERMINAL_KEYS{'\x7f', '\x15', CTRL_D, true};

// What the host has, waiting for it when `wait`; empty at the end of the input (and, without
// waiting, when nothing was typed).
std::string host_keys(bool wait, bool& ended) {
  char buffer[4096];
  const int got = host_read(buffer, sizeof buffer, wait ? 1 : 0);
  ended = got < 0;
  return got > 0 ? std::string(buffer, static_cast<std::size_t>(got)) : std::string();
}

// Standard output: the page's terminal, or Node's standard output. It follows the cursor's
// column, for the line editing.
//
// A screen that falls behind is waited for before the game next reads, not in the middle of a
// write: a write can come from deep in the C++ library, through calls Asyncify then need not be
// able to suspend, which keeps the WebAssembly small. What one read's keys make the game write is
// bounded, so the screen's backlog stays bounded too.
class ScreenOutput final : public ChunkedOutput {
 public:
  const ScreenColumn& column() const { return column_; }

  // Waits until the screen has shown most of what it was given, if it has not.
  void catch_up() {
    if (behind_) {
      behind_ = false;
      host_drain();
    }
  }

 protected:
  void write_all(std::string_view bytes) override {
    if (bytes.empty()) {
      return;
    }
    const int written = host_write(bytes.data(), static_cast<int>(bytes.size()));
    if (written == 1) {
      std::exit(1);
    }
    column_.feed(bytes);
    behind_ = behind_ || written == 2;
  }

 private:
  ScreenColumn column_;
  bool behind_ = false;
};

// Standard input. In a page, a question's line is edited and echoed here, and the keys kept at a
// pause come first, shown when a question reads them.
class KeyboardInput final : public KeptKeysInput {
 public:
  KeyboardInput(bool interactive, std::ostream& screen, ScreenOutput& output)
      : interactive_(interactive), screen_(screen), output_(output) {}

  // Keeps the keys typed until a space, the space itself in its place, and what came with it.
  // False when the input ends first: Ctrl-D, or Ctrl-C, which in a page ends the game too.
  bool keep_keys_until_space() {
    for (;;) {
      const std::string typed = pause_keys(next_keys(true));
      if (ended_) {
        return false;
      }
      const std::size_t stop = typed.find_first_of(std::string_view("\x04 ", 2));
      if (stop != std::string::npos && typed[stop] == CTRL_D) {
        return false;
      }
      keep(typed, TERMINAL_KEYS);
      if (stop != std::string::npos) {
        bool ended = false;
        keep(pause_keys(host_keys(false, ended)), TERMINAL_KEYS);
        return true;
      }
    }
  }

 protected:
  std::size_t read_more(char* into, std::size_t size) override {
    if (line_at_ == line_.size() && !ended_) {
      line_ = interactive_ ? edited_line() : next_keys(true);
      line_at_ = 0;
    }
    const std::size_t n = std::min(size, line_.size() - line_at_);
    line_.copy(into, n, line_at_);
    line_at_ += n;
    return n;
  }

  // As a terminal with ECHOCTL echoes them.
  void show(std::string_view keys) override { screen_ << echoed_with_carets(keys) << std::flush; }

 private:
  // Ctrl-C at a pause ends the game, as Ctrl-D does; Enter is a line end, as a terminal's ICRNL
  // makes it.
  static std::string pause_keys(std::string keys) {
    for (char& c : keys) {
      c = c == CTRL_C ? CTRL_D : c == '\r' ? '\n' : c;
    }
    return keys;
  }

  // Keys typed before and not yet taken come first.
  std::string next_keys(bool wait) {
    if (!unread_.empty()) {
      return std::move(unread_);
    }
    output_.catch_up();
    return host_keys(wait, ended_);
  }

  // The next line, edited and echoed as it is typed; empty at the end of the input.
  std::string edited_line() {
    while (!ended_) {
      std::string keys = next_keys(true);
      if (editor_.empty()) {
        screen_.flush();
        editor_.start_at_column(output_.column().column());
      }
      for (std::size_t i = 0; i < keys.size(); ++i) {
        const LineEditor::Step step = editor_.feed(keys[i]);
        screen_ << step.echo;
        if (step.ended) {
          ended_ = true;
          screen_.flush();
          return {};
        }
        if (step.done) {
          unread_ = keys.substr(i + 1);
          screen_.flush();
          return editor_.take_line();
        }
      }
      screen_.flush();  // the echo is on the screen before the page waits for more keys
    }
    return {};
  }

  bool interactive_;
  std::ostream& screen_;
  ScreenOutput& output_;
  LineEditor editor_;
  std::string unread_;  // typed, and not yet taken by a line or a pause
  std::string line_;    // a line handed over; what is before line_at_ is read
  std::size_t line_at_ = 0;
  bool ended_ = false;
};

class HostPlatform final : public SystemPlatform {
 public:
  HostPlatform()
      : interactive_(host_interactive() != 0),
        output_(&output_buffer_),
        input_buffer_(interactive_, output_, output_buffer_),
        input_(&input_buffer_) {
    input_.tie(&output_);
  }

  // When main returns after the game has waited for keys, Emscripten's runtime does not see the
  // program end, so the host is told here.
  ~HostPlatform() override {
    output_.flush();
    host_end();
  }

  HostPlatform(const HostPlatform&) = delete;
  HostPlatform& operator=(const HostPlatform&) = delete;

  std::istream& in() override { return input_; }
  std::ostream& out() override { return output_; }

  // Nothing but the game writes to the page's terminal.
  bool wait_for_space(std::string_view /*prompt*/) override {
    if (!interactive_) {
      return true;
    }
    output_.flush();
    return input_buffer_.keep_keys_until_space();
  }

  // Goes out with what follows it, in order.
  void clear_screen() override {
    if (interactive_) {
      output_ << "\x1b[H\x1b[2J";
      host_cleared();
    }
  }

  // The page's clock, in milliseconds since 1970, wrapped to 32 bits as a tick count is.
  Ticks tick_count() override {
    const double now = host_now();
    return Ticks{static_cast<std::uint32_t>(static_cast<unsigned long long>(now) & 0xFFFFFFFFull)};
  }

 private:
  bool interactive_;
  ScreenOutput output_buffer_;
  std::ostream output_;
  KeyboardInput input_buffer_;
  std::istream input_;
};

}  // namespace

std::unique_ptr<SystemPlatform> make_system_platform() { return std::make_unique<HostPlatform>(); }

}  // namespace console
