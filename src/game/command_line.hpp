// What the command line asks of the game. Only `-h` or `--help`, and `--version`, as the first
// argument, ask for anything; every other argument is ignored, so whatever starts the game today
// still does.
#pragma once

#include <iosfwd>
#include <span>

namespace game {

enum class Request { play, help, version };

Request read_command_line(std::span<const char* const> arguments);

// The usage, the keys and where the record is, for `--help`.
void write_help(std::ostream& out);

// The name and the version, for `--version`.
void write_version(std::ostream& out);

}  // namespace game
