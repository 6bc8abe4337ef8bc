// The program's main sequence for one caller, from start-up to the exit screen.
#pragma once

#include <string>

// Runs the door for one caller; returns the exit code of a normal end.
// The command line must have been scanned and the modules initialised.
int run_door();

void show_title_screen();

// True while the sysop's local game is being played: visits then neither read
// nor write a slot.
bool local_game_active();
// Set by the local game around its turns.
void set_local_game_active(bool active);

// The name of the player at the keyboard as the game records keep it.
std::string player_at_keyboard();
