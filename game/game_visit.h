// One visit to one game: style choice, the opponent's message, joining, one
// turn over the boards in hand, the shift, and the post-turn prompt.
#pragma once

#include "game/config.h"
#include "game/game_file.h"

struct Call;

// Visits the game in hand for the player at the keyboard (or, in the game at
// the console, plays one turn of it).
void play_game(Call& call, const GameConfig& config, GameInHand& game, const Seat& seat);

// Asks for a new game's shift style at row 22 until it is 1 to 4 (Enter
// alone is 4, Volly); gives 4 when the call ends meanwhile.
int ask_shift_style(Call& call);
