// The program's main sequence for one caller, from start-up to the exit screen.
#pragma once

#include <string>

#include "game/league_config.h"

struct Call;

// Runs the door for one caller; returns the exit code of a normal end.
// The command line must have been scanned and the modules initialised.
// "/H", "/?", "--help" and "--version" show the usage screen or the version
// instead.
int run_door(Call& call);

// Whether the command line asks for the usage screen or the version, which
// run_door answers before anything else.
bool help_asked(const Call& call);
bool version_asked(const Call& call);

void show_title_screen(Call& call);

// The name of the player at the keyboard as the game records keep it:
// Name@TAG of this board on a league board.
std::string player_at_keyboard(const Call& call, const League& league);
