// Whether the game in hand has ended: the notice for the player at the
// keyboard, the scores, the turn passed on and the slot saved.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "game/config.h"
#include "game/game_file.h"

struct Call;

// True when the game has ended and the visit must end; the seat is the
// player at the keyboard and where the game is kept.
bool settle_game(Call& call, const GameConfig& config, GameInHand& game, const Seat& seat);

// The framed three-row box on rows 20 to 22 with a 75-character text.
void draw_notice(Call& call, const std::string& text);

// Points a finished game gives a player.
struct Award {
    std::string player;
    std::int16_t points = 0;
};

// The end of the game as the player to move learns of it, on the record
// alone: a resignation frees the slot; a game whose boards are all decided
// gets its status, counts the announcement (the first gives the points, the
// second, or a tie, frees the slot); either way the turn passes on. False,
// and nothing changed, while a board is in play and no one resigned.
bool end_game_for_mover(GameRecord& record, std::vector<Award>& awards);

// Records the awards' points with the configuration's bulletins; the house
// player (empty: none) never scores. False when a score could not be saved.
bool give_awards(Call& call, const GameConfig& config, const std::vector<Award>& awards, const std::string& house);
