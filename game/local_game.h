// The sysop's game against the caller, both players at one screen.
#pragma once

#include "game/config.h"

struct Call;

// Plays local games turn by turn until either player declines another; each
// finished game ends in record 0 of the game file and scores like any game.
void play_local_game(Call& call, const GameConfig& config);
