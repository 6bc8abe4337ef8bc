// The house player's choice of a turn: a search of the game ahead, shifts
// included, over the boards still in play. Pure functions of a record.
//
// The three boards never touch one another: a piece goes on one board, a
// shift moves one board, and each board is decided on its own cells. The
// game is won by whoever wins more boards, so a player who gets the best
// result the board allows on each board separately gets the best result the
// game allows: each board is searched on its own, and a turn is the best cell
// of each board in play.
#pragma once

#include <array>
#include <cstdint>

#include "game/board_rules.h"
#include "game/game_record.h"

constexpr int kHouseWeakest = 1;
constexpr int kHouseStrongest = 3;

// The cell (1..9) the turn puts on each board; 0 on a board already decided.
struct HouseTurn {
    std::array<int, kBoards> cells{};
};

// The turn the player to move makes at the level: level 1 looks two placements
// ahead (its own and the reply, with the shift between), level 2 four, both by
// alpha-beta over an estimate of the open lines; level 3 searches every board
// to its end and, among the cells that keep the best result the board allows,
// takes the one that leaves the opponent most ways to go wrong. Cells of equal
// worth are chosen between by the seed.
HouseTurn choose_house_turn(const GameRecord& record, int level, std::uint64_t seed);

// Places the turn's pieces for the player to move, board 1 first, and shifts
// the boards after player 2's placement, as a turn at the keyboard does. The
// turn, the move number and the date are left to the caller.
void place_house_turn(GameRecord& record, const HouseTurn& turn);

// One board's value for the player to move with best play on both sides to
// the board's end: 1 won, 0 neither (both lines or scratched), -1 lost.
int solved_board_value(const BoardCells& cells, std::uint8_t to_move, std::uint8_t style);
