// The side file LEAGUE.QRV beside the game file: which slot holds which
// league game (home address and serial) at which version, the counts of
// proposals sent to each home and taken from each member, the proposals
// held until the ones before them arrive, the points the league's results
// gave, the renamings of the league's callers those points follow, and the
// lines owed to callers whose change lost a race.
//
//   QRVL-LEAGUE 1
//   serial <next serial of this board's own games>
//   sent <home> <seq>
//   done <origin> <seq>
//   game <slot> <home> <serial> <version> <answered seq>
//   held <proposal event line>
//   award <home> <serial> <version> <index> <points> <date> <name hex>
//   lost <slot> <name hex>
//   rename <origin> <seq> <old name hex> <new name hex>
//
// A game whose slot was taken by another game keeps its line with slot 0,
// so that late events of it change nothing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "game/league_events.h"

inline constexpr const char* kLeagueSideFile = "LEAGUE.QRV";

struct SideGame {
    int slot = 0;
    LeagueGameId id;
    std::uint32_t version = 0;
    std::uint32_t answered = 0;  // the last of this board's proposals the home refused
};

struct SeqCount {
    FtnAddress address{0, 0, 0, 0};
    std::uint32_t seq = 0;
};

struct LedgerAward {
    LeagueGameId game;
    std::uint32_t version = 0;
    std::uint32_t index = 0;
    LeagueAward award;
};

struct LostNotice {
    int slot = 0;
    std::string who;
};

struct LeagueSide {
    std::uint32_t next_serial = 1;
    std::vector<SeqCount> sent;
    std::vector<SeqCount> done;
    std::vector<SideGame> games;
    std::vector<std::string> held;
    std::vector<LedgerAward> awards;
    std::vector<LostNotice> lost;
    std::vector<Renaming> renames;
};

// The side file's text; damage names each line that cannot be read (such a
// line is left out of the side).
LeagueSide parse_league_side(const std::string& text, std::vector<std::string>& damage);
std::string league_side_text(const LeagueSide& side);

// The side file as it is (empty when there is none); false when it is there
// and cannot be read. The caller holds the lock.
bool load_league_side(LeagueSide& side);
// Rewrites the side file whole; false when it could not be. The caller holds the lock.
bool save_league_side(const LeagueSide& side);

SideGame* side_game(LeagueSide& side, const LeagueGameId& id);
SideGame* side_game_in_slot(LeagueSide& side, int slot);
// The count kept for an address, made 0 when there is none.
std::uint32_t& seq_count(std::vector<SeqCount>& counts, const FtnAddress& address);

// Adds the awards of a decision unless the ledger has them already; true
// when anything was added.
bool add_awards(LeagueSide& side, const LeagueGameId& game, std::uint32_t version,
                const std::vector<LeagueAward>& awards);

// Adds a renaming unless the side has it already; true when it was added.
bool add_renaming(LeagueSide& side, const Renaming& renaming);

// What the side file says that does not fit the game file: damaged lines,
// two games in one slot, a slot past the game file's end, a game twice.
std::vector<std::string> league_side_damage(const std::string& text, int slot_count);
