// One visit to one game: style choice, the opponent's message, joining, one
// turn over the boards in hand, the shift, and the post-turn prompt.
#pragma once

// Visits current_game (or, in a local game, plays one turn of current_record).
void play_game();
