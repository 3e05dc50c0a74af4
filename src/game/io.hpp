// Everything a running game touches outside its own state.
#pragma once

#include <filesystem>
#include <iosfwd>

#include "console/platform.hpp"

namespace game {

struct Io {
  std::istream& in;
  std::ostream& out;
  console::Platform& platform;
  std::filesystem::path score_file;
};

}  // namespace game
