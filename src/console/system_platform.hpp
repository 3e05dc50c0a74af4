// The platform of the machine the game was built for: the real keyboard, screen and clock, and
// the standard input and output the game reads and writes through.
#pragma once

#include <iosfwd>
#include <memory>

#include "console/platform.hpp"

namespace console {

class SystemPlatform : public Platform {
 public:
  // Standard input. On a terminal, the keys typed during a pause come first, shown as the
  // terminal would have echoed them when a question reads them.
  virtual std::istream& in() = 0;

  // Standard output. It goes out in whole chunks, all of it before the game reads from `in()` or
  // waits at a pause, and when the game ends. When a write fails, the game ends with status 1
  // and one line on standard error.
  virtual std::ostream& out() = 0;
};

std::unique_ptr<SystemPlatform> make_system_platform();

}  // namespace console
