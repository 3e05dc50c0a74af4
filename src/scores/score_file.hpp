// The record of the best saved game: "scores.txt", three whitespace-separated values (the score,
// the holder's one-word name, the days played), read with the same rules as typed input.
#pragma once

#include <cstdint>
#include <string_view>

#include "game/game_state.hpp"
#include "scores/record_file.hpp"

namespace scores {

enum class Load {
  full,        // score, name and days: once, at start-up
  score_only,  // the score alone, read afresh before each comparison with it
};

// Reads the values in order into the record fields of `state`. A value that is missing or does
// not read leaves its field, and those after it, as they were; nothing is reported. Returns what
// was found in the record's place, for a save that must not go on from a record it could not read.
RecordText::Found load_high_score(game::GameState& state, const ScoreFile& file, Load form);

// The same, for the record that a save has locked.
RecordText::Found load_high_score(game::GameState& state, const RecordLock& lock, Load form);

// The same, from a record already read.
RecordText::Found load_high_score(game::GameState& state, const RecordText& record, Load form);

// Replaces the locked record with the given one. False when it could not be written; the old
// record is then left as it was.
bool store_high_score(const RecordLock& lock, std::int32_t score, std::string_view name,
                      std::int32_t days);

// The same, taking the lock first.
bool store_high_score(const ScoreFile& file, std::int32_t score, std::string_view name,
                      std::int32_t days);

}  // namespace scores
