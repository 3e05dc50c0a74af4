// The game with a clock that starts at 0 and moves one millisecond at each reading, so that the
// same input plays the same days on every system. A test program only: the game itself reads the
// system's clock.
#include <memory>

#include "console/system_platform.hpp"
#include "game/day_loop.hpp"

namespace {

class FixedClock final : public console::SystemPlatform {
 public:
  explicit FixedClock(std::unique_ptr<console::SystemPlatform> system)
      : system_(std::move(system)) {}

  std::istream& in() override { return system_->in(); }
  std::ostream& out() override { return system_->out(); }
  bool wait_for_space(std::string_view prompt) override { return system_->wait_for_space(prompt); }
  void clear_screen() override { system_->clear_screen(); }
  console::Ticks tick_count() override { return console::Ticks{ticks_++}; }

 private:
  std::unique_ptr<console::SystemPlatform> system_;
  std::uint32_t ticks_ = 0;
};

}  // namespace

int main() {
  FixedClock platform(console::make_system_platform());
  game::Io io{platform.in(), platform.out(), platform, "scores.txt"};
  game::GameState state;
  game::run_game(state, io);
  return 0;
}
