// A platform for tests: the player presses space at every pause, a clear shows in the transcript
// as "<clear>", and the clock stands still.
#pragma once

#include <ostream>

#include "console/platform.hpp"

class FakePlatform final : public console::Platform {
 public:
  explicit FakePlatform(std::ostream& screen) : screen_(screen) {}

  bool wait_for_space(std::string_view /*prompt*/) override {
    ++pauses;
    return keyboard_present;
  }
  void clear_screen() override { screen_ << "<clear>"; }
  console::Ticks tick_count() override { return ticks; }

  int pauses = 0;
  bool keyboard_present = true;
  console::Ticks ticks{123456};

 private:
  std::ostream& screen_;
};
