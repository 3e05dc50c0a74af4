// The platform of the machine the game was built for: the real keyboard, screen and clock.
#pragma once

#include <iosfwd>
#include <memory>

#include "console/platform.hpp"

namespace console {

// `out` is where the game writes; the screen is cleared through it so that nothing written
// before a clear can arrive after it.
std::unique_ptr<Platform> make_system_platform(std::ostream& out);

}  // namespace console
