// The game's own cursor positioning: its screens need it from every caller.
#pragma once

// Always sends the ANSI cursor position, colour or not.
void cursor_to(int column, int row);
