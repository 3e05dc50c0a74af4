// Everything a running game touches outside its own state.
#pragma once

#include <iosfwd>

#include "console/platform.hpp"
#include "scores/record_file.hpp"

namespace game {

class Watcher;

struct Io {
  std::istream& in;
  std::ostream& out;
  console::Platform& platform;
  scores::ScoreFile score_file;
  Watcher* watcher = nullptr;  // a view beside the game's text, where the platform has one
};

}  // namespace game
