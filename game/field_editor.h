// The one-line field editor on the local console that asks for the local
// player's name.
#pragma once

#include <string>

struct Call;

// Edits the text in a field of `width` cells that starts at the local cursor,
// on the local screen only, until Enter (or the end of the call). A printable
// first key replaces the whole text; a blank, Backspace or an editing key
// keeps it for editing; Escape brings back the text as it came in. The field
// also takes Right, Left, Insert, Home and End from the sysop's keyboard.
void edit_field(Call& call, std::string& text, int width);
