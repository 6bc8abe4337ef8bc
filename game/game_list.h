// The main menu screen: status line, header, game rows, commands and prompt.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "door/output.h"
#include "game/game_file.h"
#include "platform/screen_model.h"

struct Call;

constexpr int kRowsPerPage = 14;

// What one row of the page shows: a game, or nothing (slot 0).
struct MenuRow {
    int slot = 0;
    bool callers_turn = false;
    bool joinable = false;
    std::string player1;
    std::string player2;
    std::string to_move;
    std::uint8_t shift_style = 0;

    bool operator==(const MenuRow&) const = default;
};

using PageRows = std::array<MenuRow, kRowsPerPage>;

// The menu on show: its page, its default, and what the caller's screen shows of it.
struct MenuState {
    std::string player;  // the caller at the keyboard, as the game records keep the name
    std::string default_answer = "Q";  // what Enter alone stands for; the prompt shows it in brackets
    int page_start = 1;
    ScreenPos default_at{1, 1};  // where the default in brackets begins
    // What the caller's screen shows, so that a refresh sends only what
    // differs: the status line as sent, and each row of the page (none when
    // unknown, as after rows were drawn over others without clearing).
    std::string shown_status;
    std::array<std::optional<MenuRow>, kRowsPerPage> shown_rows;
};

// Clears the screen, draws the frame and commands, works out the default
// answer from the listing (or the game file as it stands) and leaves the
// cursor after the prompt.
void show_menu_screen(Call& call, MenuState& menu, const GameListing& games);
void show_menu_screen(Call& call, MenuState& menu);

// Draws the rows of the games on the page that starts at page_start, as the
// listing (or the game file as it stands) has them.
void show_game_rows(Call& call, MenuState& menu, const GameListing& games);
void show_game_rows(Call& call, MenuState& menu);

// Brings the menu on show up to date with the game file, read in one
// listing, so that it shows what a fresh draw would: of the status line, the
// page's rows and the default in brackets only what differs from what the
// caller's screen shows is sent. True when something was sent; the cursor is
// then after the prompt's "]: ", which moves when the default's length
// changes. False when the screen was up to date: nothing is sent and the
// cursor stays.
bool refresh_menu_screen(Call& call, MenuState& menu);

// Moves the page on ("N") or back ("P") within the slots, clears the row
// area and puts the cursor back at the prompt.
void turn_page(Call& call, MenuState& menu, const std::string& answer, int prompt_column, int prompt_row);

// The status line's title: the program and its maker.
extern const char* const kProgramTitle;
extern const char* const kMakerNotice;
