#include "scores/high_score.hpp"

#include <ostream>

#include "console/console.hpp"
#include "scores/record_file.hpp"
#include "scores/score_file.hpp"

namespace scores {

namespace {

// Cash less loan, exact: the difference of two 32-bit values may not fit 32 bits.
std::int64_t score(const game::GameState& state) {
  return std::int64_t{state.money} - state.loanOwed;
}

// A save compares cash less loan with the record but stores the cash. With a loan below zero the
// cash is the smaller of the two, and storing it could put a lower score in the record's place:
// such a save is refused as one that is not high enough.
bool may_replace_record(const game::GameState& state) {
  return score(state) >= state.highscore && state.money >= state.highscore;
}

}  // namespace

void check_high_score(game::GameState& state, const ScoreFile& file, std::ostream& out,
                      game::Watcher* watcher) {
  const RecordText record = read_record(file);
  load_high_score(state, record, Load::score_only);
  if (watcher != nullptr) {
    // The name and days as a full load finds them; the game's own fields keep the start-up's.
    game::GameState whole = state;
    load_high_score(whole, record, Load::full);
    watcher->record({whole.highscore, whole.highname, whole.highdays});
  }
  // The notice invites a save, so it follows the save's own test: with a loan below zero, cash
  // less loan can beat the record while the cash a save would store does not.
  if (score(state) > state.highscore && may_replace_record(state)) {
    console::print_line(out, "!!!!!!You have a new High score! save it!!!!!");
    if (watcher != nullptr) {
      watcher->high_score_notice();
    }
  }
  console::end_line(out);
}

bool save_high_score(game::GameState& state, game::Io& io) {
  const auto refuse = [&io] {
    console::print_line(io.out,
                        "Your score minus the loan isn't the high score. Keep playing, though! \n"
                        "And try to pay off your loan.");
    return true;
  };
  load_high_score(state, io.score_file, Load::score_only);
  if (!may_replace_record(state)) {
    return refuse();
  }
  io.out << "What is your name? \n>>";
  const auto name = console::read_word(io.in);
  if (!name) {
    return false;
  }
  bool stored = false;
  {
    // Compare again under the lock, so a lower score never replaces a higher one. A record that
    // is there but can't be read may be higher than the one read before the name was asked.
    const RecordLock lock(io.score_file);
    if (lock.held() &&
        load_high_score(state, lock, Load::score_only) != RecordText::Found::unreadable) {
      if (!may_replace_record(state)) {
        return refuse();
      }
      stored = store_high_score(lock, state.money, *name, state.day);
    }
  }
  if (stored && io.watcher != nullptr) {
    io.watcher->record({state.money, *name, state.day});
  }
  if (stored) {
    console::print_line(io.out,
                        "Congratulations! You will forever go down as the high-\n"
                        "score bearer. Until someone else beats you.");
  } else {
    console::print_line(io.out, "The high score could not be saved; the old record stands.");
  }
  return true;
}

}  // namespace scores
