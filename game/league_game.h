// League games in the game directory: the hooks of the game file's writes
// that turn a change of a league game into an event for the other boards,
// the league's names and scores, and the lines owed to callers.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

struct Call;

#include "game/game_record.h"
#include "game/league_config.h"
#include "game/league_play.h"
#include "game/league_side.h"

// The league the current directory belongs to, read afresh, for a
// program's start-up; none without QRVLNET.CFG (or with a bad one, which
// start-up refuses).
League current_league();

// A change saved to slot n, from before to after: in a league game, posted
// to the other members under the lock the caller holds, the side file
// brought up to date and the slot written as the record's own bytes. False
// (nothing posted, the side file as it was) when the event could not be
// posted or kept; the caller then puts the slot back.
bool league_slot_saved(const League& league, int slot, const GameRecord& before, const GameRecord& after);

// A new game in slot n: on a league board a league game homed here,
// announced to the members; false as above.
bool league_slot_created(const League& league, int slot, const GameRecord& created);

// Whether slot n holds a league game another board is home of, which only
// its home frees for inactivity.
bool league_game_homed_elsewhere(const League& league, int slot);

// Whether points of this player go to the league's scores, not the board's.
bool scored_in_league(const League& league, const std::string& player);

// Rewrites the league's score file and bulletins from the side's points;
// the caller holds the lock. Console lines for files that failed.
void write_league_scores(const LeagueConfig& config, const LeagueSide& side, std::vector<std::string>& lines);

// Renames one of this board's callers (Name@TAG of this board) in its
// league games and the league's scores, and tells the members, under the
// lock the caller holds; the side file, the games and the league's scores
// are written only when the members could be told. Lines for the console
// are added (failures to write, why the mail could not be posted).
LeagueRename league_rename(const LeagueConfig& config, const std::string& old_name, const std::string& new_name,
                           std::vector<std::string>& lines);

// The lines for a caller whose changes lost a race at a home board, each
// given once.
std::vector<std::string> take_lost_notices(Call& call, const League& league, const std::string& player);

// The home tag of each slot's league game.
std::map<int, std::string> league_home_tags(const LeagueConfig& config);
