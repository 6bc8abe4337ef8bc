// The main menu screen: status line, header, game rows, commands and prompt,
// and the game's own cursor positioning.
#pragma once

#include <string>

// Always sends the ANSI cursor position, colour or not.
void cursor_to(int column, int row);

// Clears the screen, draws the frame and commands, works out the default
// answer and leaves the cursor after the prompt.
void show_menu_screen();

// The answer Enter alone stands for at the prompt.
const std::string& menu_default();

// The status line's title: the program and its maker.
extern const char* const kProgramTitle;
extern const char* const kMakerNotice;
