// The command line: `-h`, `--help` and `--version` answer and exit; anything else starts the game.
#include "game/command_line.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "expected_text.hpp"
#include "run_binary.hpp"
#include "temp_dir.hpp"

namespace {

TEST(CommandLine, OnlyTheFirstArgumentIsLookedAt) {
  const struct {
    std::vector<const char*> arguments;
    game::Request request;
  } rows[] = {
      {{"stockgame"}, game::Request::play},
      {{}, game::Request::play},  // a program may be started with no name at all
      {{"stockgame", "--help"}, game::Request::help},
      {{"stockgame", "--version"}, game::Request::version},
      {{"stockgame", "--version", "--help"}, game::Request::version},
      {{"stockgame", "--help", "--version"}, game::Request::help},
      {{"stockgame", "play", "--help"}, game::Request::play},
      {{"stockgame", "-h"}, game::Request::help},
      {{"stockgame", "-h", "--version"}, game::Request::help},
      {{"stockgame", "-H"}, game::Request::play},
      {{"stockgame", "-help"}, game::Request::play},
      {{"stockgame", "-v"}, game::Request::play},
      {{"stockgame", "--HELP"}, game::Request::play},
      {{"stockgame", "--help="}, game::Request::play},
      {{"stockgame", "--versions"}, game::Request::play},
      {{"stockgame", "--"}, game::Request::play},
      {{"stockgame", ""}, game::Request::play},
  };
  for (const auto& row : rows) {
    std::string line;
    for (const char* argument : row.arguments) {
      line += std::string("[") + argument + "]";
    }
    SCOPED_TRACE(line);
    EXPECT_EQ(game::read_command_line(row.arguments), row.request);
  }
}

// They answer on standard output and exit at once: no welcome, no record read, nothing written,
// and the input is left alone.
TEST(CommandLine, HelpAndVersionAnswerAndExit) {
  for (const char* option : {"-h", "--help", "--version"}) {
    SCOPED_TRACE(option);
    TempDir dir;

    const Finished run = run_binary(dir.path(), "h Ann p\n", {option});

    ASSERT_TRUE(exited(run));
    EXPECT_EQ(exit_code(run), 0);
    if (std::string(option) == "--version") {
      EXPECT_EQ(run.output, "stockgame " STOCKGAME_VERSION "\n");
    } else {
      EXPECT_TRUE(run.output.starts_with("Usage: stockgame [-h | --help | --version]\n"))
          << run.output;
      EXPECT_TRUE(run.output.ends_with(".\n")) << run.output;
    }
    EXPECT_EQ(run.output.find("Welcome"), std::string::npos);
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
  }
}

// A player who never read the manual learns every key there is from the help, and where the
// record is kept.
TEST(CommandLine, TheHelpSaysEveryKeyAndWhereTheRecordIs) {
  std::ostringstream help;
  game::write_help(help);
  const std::string text = help.str();

  for (const char* said : {"\n  b ", "\n  s ", "\n  l ", " t to take out more",
                           " p to pay some back", "\n  h ", "\n  p ", "space bar", "Ctrl-D",
                           "Ctrl-C", "scores.txt in the folder the game is started from"}) {
    EXPECT_NE(text.find(said), std::string::npos) << said;
  }
  // It fits a terminal of 80 columns.
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    EXPECT_LT(line.size(), 80U) << line;
  }
}

// Whatever starts the game today still starts it.
TEST(CommandLine, AnyOtherArgumentStartsTheGame) {
  const std::vector<std::vector<std::string>> lines = {
      {"-H"}, {"--verbose"}, {"play", "--help"}, {"--help=yes"}, {"-"}};
  for (const auto& arguments : lines) {
    SCOPED_TRACE(arguments.front());
    TempDir dir;
    dir.write("scores.txt", "2500 Trader 40\n");

    const Finished game = run_binary(dir.path(), "p\n", arguments);

    ASSERT_TRUE(exited(game));
    EXPECT_EQ(exit_code(game), 0);
    EXPECT_TRUE(game.output.starts_with(welcome_text("2500", "Trader", "40"))) << game.output;
    EXPECT_NE(game.output.find("Today is January 2nd, 2005\n"), std::string::npos);
  }
}

}  // namespace
