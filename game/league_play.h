// The rules of league play, pure: what a change of a league game gives the
// other boards, and what an arriving event does to a board. A board is its
// slots and its side file in memory; applying events gives the slots to
// write, the events to post and the lines for the console.
//
// The game's home decides: a board that is not the home proposes each
// change it saved, built on the slot as it was; the home takes a member's
// proposals in the order the member made them (holding one that comes
// before its predecessor), accepts one that builds on the game as the home
// has it and refuses any other, and announces either. Every board takes
// the home's decisions by version, so a late or repeated one changes
// nothing and all boards end with the home's record bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "game/game_record.h"
#include "game/league_events.h"
#include "game/league_side.h"
#include "game/scores.h"

// A caller's name as league games keep it: "Name@TAG", the name cut so that
// the whole fits a record's name, the tag kept as it is.
std::string league_player_name(const std::string& name, const std::string& tag);

// The points a saved change scored: a resignation 1 for the resigning
// player; a result announced for the first time 2 for the winner, or 1 each
// for a tie or three scratched boards.
std::vector<LeagueAward> awards_of_change(const GameRecord& before, const GameRecord& after, const std::string& date);

// The player whose change this was, told when it loses a race: the mover
// of a turn or a resignation during it, the joiner, the player not to move
// for a message or a resignation after the turn, the creator for the
// style; empty for a game freed by the purge or the sysop.
std::string changed_by(const GameRecord& before, const GameRecord& after);

// Whether a member may make this change of a game homed elsewhere: player 1
// stays or the game is freed, player 2 stays or is a caller of that member
// who joins.
bool proposal_allowed(const GameRecord& base, const GameRecord& next, const std::string& origin_tag);

// The record's bytes as the game writes them: names in their case, texts
// within their room, nothing after a text's length.
RecordBytes canonical_record(const RecordBytes& bytes);

// The league's score table from the points of its results, in an order
// every board agrees on (date, home, serial, version, place in the
// decision), each added as a result is scored locally, under the name the
// renamings give the player (each board's in the order it made them).
ScoreTable league_score_table(std::vector<LedgerAward> awards, const std::vector<Renaming>& renames);

// One board as applying events sees it.
struct LeagueBoard {
    LeagueMember self;
    std::vector<LeagueMember> members;
    std::string today;                 // the date a decision made here gives its points
    std::vector<RecordBytes> slots;    // slot n is slots[n - 1]
    LeagueSide side;
};

struct SlotWrite {
    int slot = 0;
    RecordBytes bytes{};
};

struct ApplyResult {
    std::vector<SlotWrite> writes;     // in order; a later one of a slot wins
    std::vector<LeagueEvent> outgoing; // decisions and refusals made here
    std::vector<std::string> lines;    // for the console
    bool awards_added = false;
};

// Applies the events of a payload that came from a member.
ApplyResult apply_events(LeagueBoard& board, const LeagueMember& from, const std::vector<LeagueEvent>& events);

// A change this board saved to slot n: the event for the others (a decision
// when this board is the game's home, else a proposal), with the side
// brought up to date; none for a slot that holds no league game.
std::vector<LeagueEvent> events_of_save(LeagueBoard& board, int slot, const GameRecord& before,
                                        const GameRecord& after);

// A new game this board started in slot n: a league game homed here.
std::vector<LeagueEvent> events_of_creation(LeagueBoard& board, int slot, const GameRecord& created);

// What renaming one of this board's callers (both names Name@TAG of this
// board) does in the league: each league game the old name plays in is
// renamed here (a decision when this board is its home, else a proposal to
// its home, which renames the game as it then stands), and every board is
// told to count the old name's league points under the new one. Nothing
// when the old name is in no league game and no league score; refused when
// the new name is a league player's, or was one before a renaming.
struct LeagueRename {
    std::string refused;             // one line; the board is then as it was
    std::vector<SlotWrite> writes;   // the games renamed, by slot
    std::vector<LeagueEvent> events; // for the members
    bool scored = false;             // the league's scores held the old name
    std::int32_t points = 0;         // what they then give the new name
};
LeagueRename events_of_rename(LeagueBoard& board, const std::string& old_name, const std::string& new_name);
