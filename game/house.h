// The house player: a player of the door's own, named in QRVLOPTS.CFG, that
// joins games nobody joined in time and plays its turn in every game that
// waits on it. Each turn is saved as a caller's is, on top of the slot as it
// stands under the lock, so that of two nodes doing it at once one saves and
// the other finds the game moved on.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "game/config.h"
#include "game/game_record.h"
#include "game/options.h"
#include "game/outcome.h"

struct Call;

enum class HouseTask {
    none,
    join,         // the game waited long enough for an opponent: join it and move
    move,         // the house is to move
    hear_result,  // the game ended on the caller's turn: the house is told, which frees the slot
};

// What the house does in a game, on the day given as a day number: the one
// place that says which games the house plays.
HouseTask house_task(const GameRecord& record, const GameOptions& options, std::int32_t today);

// The house's turn on the record, as a turn at the keyboard is played: it
// joins first when the task is join; it places a piece on every board in
// play (the boards shift after player 2's placement); when that decides the
// last board the game ends as settle_game ends it, and the awards are the
// points the ending gives; otherwise the turn passes on, the move number
// grows and the date is today's. The house leaves no message. For
// hear_result, only the end of the game as the house learns of it.
std::vector<Award> play_house_task(GameRecord& record, HouseTask task, const GameOptions& options,
                                   const std::string& today, std::uint64_t seed);

struct HouseMove {
    int slot = 0;
    HouseTask task = HouseTask::none;
};

// Plays every game that waits on the house, except games whose caller is in
// the door on another node right now (they may be in that very game; their
// own node plays the house when they leave it). Points go to the callers,
// never to the house, with the configuration's bulletins. Gives the games
// played. Nothing when the house is off, or when who is in the door cannot
// be told.
std::vector<HouseMove> house_plays(Call& call, const GameConfig& config, const GameOptions& options);

// The line that tells the sysop what the house did in a game.
std::string house_move_text(const HouseMove& move, const std::string& house_name);

// house_plays at the end of a caller's visit or call, each game played named
// on the local console.
void house_takes_turns(Call& call, const GameConfig& config, const GameOptions& options);
