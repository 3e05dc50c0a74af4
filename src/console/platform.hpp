// The seam between the game and the machine it runs on: the keyboard pause, the screen and the
// clock. The game talks only to this; tests hand it a fake.
#pragma once

#include <chrono>
#include <cstdint>
#include <string_view>

namespace console {

// Milliseconds since some fixed moment, wrapping at 32 bits like a system tick count.
using Ticks = std::chrono::duration<std::uint32_t, std::milli>;

class Platform {
 public:
  virtual ~Platform() = default;

  // Returns once the space key is pressed, or at once when there is no keyboard to wait on
  // (input from a file or a pipe). Returns false only when the keyboard has gone away, which
  // ends the game as the end of input does. `prompt` is what the game wrote to ask for the space,
  // on the screen already; it is shown again where something else wrote over the screen during
  // the pause (a shell, while the game was stopped).
  virtual bool wait_for_space(std::string_view prompt) = 0;

  // Empties the screen and puts the cursor at its top left; does nothing where there is no screen.
  virtual void clear_screen() = 0;

  virtual Ticks tick_count() = 0;
};

}  // namespace console
