// Whether the game in hand has ended: the notice for the player at the
// keyboard, the scores, the turn passed on and the slot saved.
#pragma once

#include <string>

// True when the game has ended and the visit must end.
bool settle_game();

// The framed three-row box on rows 20 to 22 with a 75-character text.
void draw_notice(const std::string& text);
