// The main menu screen: status line, header, game rows, commands and prompt.
#pragma once

#include <string>

#include "door/output.h"
#include "game/game_file.h"

// Clears the screen, draws the frame and commands, works out the default
// answer from the listing (or the game file as it stands) and leaves the
// cursor after the prompt.
void show_menu_screen(const GameListing& games);
void show_menu_screen();

// Draws the rows of the games on the page that starts at page_start, as the
// listing (or the game file as it stands) has them.
void show_game_rows(const GameListing& games);
void show_game_rows();

// Brings the menu on show up to date with the game file, read in one
// listing, so that it shows what a fresh draw would: of the status line, the
// page's rows and the default in brackets only what differs from what the
// caller's screen shows is sent. True when something was sent; the cursor is
// then after the prompt's "]: ", which moves when the default's length
// changes. False when the screen was up to date: nothing is sent and the
// cursor stays.
bool refresh_menu_screen();

// Moves the page on ("N") or back ("P") within the slots, clears the row
// area and puts the cursor back at the prompt.
void turn_page(const std::string& answer, int prompt_column, int prompt_row);

// The answer Enter alone stands for at the prompt.
const std::string& menu_default();

int page_start();
void set_page_start(int slot);

// The status line's title: the program and its maker.
extern const char* const kProgramTitle;
extern const char* const kMakerNotice;
