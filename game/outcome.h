// Whether the game in hand has ended: the notice for the player at the
// keyboard, the scores, the turn passed on and the slot saved.
#pragma once

#include <string>

#include "game/config.h"
#include "game/game_file.h"

struct Call;

// True when the game has ended and the visit must end; the seat is the
// player at the keyboard and where the game is kept.
bool settle_game(Call& call, const GameConfig& config, GameInHand& game, const Seat& seat);

// The framed three-row box on rows 20 to 22 with a 75-character text.
void draw_notice(Call& call, const std::string& text);
