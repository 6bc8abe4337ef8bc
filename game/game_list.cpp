#include "game/game_list.h"

#include <algorithm>

#include "door/output.h"
#include "door/session.h"
#include "game/game_file.h"
#include "game/main_flow.h"
#include "platform/console.h"
#include "support/text_helpers.h"

const char* const kProgramTitle = "Quorvale Version 1.10";
const char* const kMakerNotice = "Copyright (c) Orvane Software";

namespace {

constexpr int kRowsPerPage = 14;
constexpr int kPageStep = 13;
constexpr int kFirstGameRow = 6;

struct MenuState {
    std::string default_answer = "Q";
    int page_start = 1;
    ScreenPos default_at{1, 1};  // where the default in brackets begins
};

MenuState menu;

constexpr const char* kBlue = "\x1b[0;34m";
constexpr const char* kWhite = "\x1b[0;37m";

std::string rule() { return std::string(79, '\xcd'); }

// A command letter in blue between white text.
void command_letter(const char* letter, const char* text_after) {
    in_colour(kBlue);
    send_text(letter);
    in_colour(kWhite);
    send_text(text_after);
}

void draw_status_line() {
    in_colour(door_session().minutes_left > 4 ? "\x1b[1;37m\x1b[44m" : "\x1b[1;37m\x1b[41m");
    std::string title = pad_right(std::string(" ") + kProgramTitle + "  " + kMakerNotice, 60);
    send_line(title + "Timeleft: " + std::to_string(door_session().minutes_left) + "\x1b[K");
}

void draw_commands() {
    cursor_to(1, 20);
    send_line(rule());
    in_colour(kWhite);
    send_text("(");
    command_letter("#", ") Play/Veiw a game, (");
    command_letter("S", ")tart a new game, (");
    command_letter("I", ")nstructions, Toggle (");
    in_colour(kBlue);
    send_text("G");
    in_colour(kWhite);
    send_line(")raphics, ");
    send_text("(");
    command_letter("W", ")inners listing, (");
    command_letter("N", ")ext page, (");
    command_letter("P", ")revious Page, or (");
    command_letter("Q", ")uit [");
}

int current_row() { return console_view().cursor.row; }

const char* style_abbreviation(std::uint8_t style) {
    switch (style) {
        case 1: return "None";
        case 2: return "Vert";
        case 3: return "Horiz";
        case 4: return "Volly";
        default: return "";
    }
}

std::string right_aligned(int number, std::size_t width) {
    std::string text = std::to_string(number);
    if (text.size() < width) text.insert(0, width - text.size(), ' ');
    return text;
}

// The first game whose turn is the caller's, or "Q".
std::string work_out_default() {
    const std::string caller = player_at_keyboard();
    const int slots = slot_count();
    for (int n = 1; n <= slots; ++n) {
        GameRecord game;
        if (!read_game(n, game)) continue;
        if (player_to_move(game) == caller && game.player1 != kWaiting) {
            return std::to_string(n);
        }
    }
    return "Q";
}

void draw_game_row(int n, const GameRecord& game) {
    const std::string caller = player_at_keyboard();
    const bool callers_turn = player_to_move(game) == caller;
    const bool joinable = game.player2 == kWaiting && game.player1 != caller;
    const char* join_mark = joinable ? "\x1b[5m*\x1b[0m" : " ";
    send_text(" " + right_aligned(n, 3));
    if (callers_turn) send_text(door_session().ansi ? "\x1b[5m*\x1b[0m\x1b[0;37m" : "*");
    cursor_to(6, current_row());
    send_text(printable_text(game.player1));
    cursor_to(28, current_row());
    send_text(join_mark + printable_text(game.player2) + join_mark);
    cursor_to(52, current_row());
    send_text(printable_text(player_to_move(game)));
    cursor_to(74, current_row());
    send_line(style_abbreviation(game.shift_style));
}

// Works out the default and draws it with the end of the prompt.
void draw_default() {
    menu.default_answer = work_out_default();
    in_colour("\x1b[1;33m");
    send_text(menu.default_answer);
    in_colour(kWhite);
    send_text("]: ");
}

void clear_row_area() {
    cursor_to(1, kFirstGameRow);
    for (int i = 0; i < kRowsPerPage; ++i) send_line("\x1b[K");
}

}  // namespace

void show_menu_screen() {
    send_text("\x1b[2J");
    draw_status_line();
    in_colour(kBlue);
    send_line("");
    send_line(rule());
    in_colour(kWhite);
    send_line(" ### Player 1               Player 2               Waiting on            Style");
    in_colour(kBlue);
    send_line(rule());
    draw_commands();
    menu.default_at = console_view().cursor;
    draw_default();
}

void show_game_rows() {
    in_colour(kWhite);
    cursor_to(1, kFirstGameRow);
    const int last = std::min(menu.page_start + kRowsPerPage - 1, slot_count());
    for (int n = menu.page_start; n <= last; ++n) {
        // A slot that cannot be read takes no row, like a free one.
        GameRecord game;
        if (!read_game(n, game) || game.player1 == kWaiting) continue;
        draw_game_row(n, game);
    }
}

void turn_page(const std::string& answer, int prompt_column, int prompt_row) {
    const int remembered = menu.page_start;
    menu.page_start += answer == "P" ? -kPageStep : kPageStep;
    clear_row_area();
    if (menu.page_start < 1) menu.page_start = 1;
    if (menu.page_start >= slot_count()) menu.page_start = remembered;
    cursor_to(prompt_column, prompt_row);
}

void refresh_menu_screen() {
    cursor_to(1, 1);
    draw_status_line();
    // The input field's colours (or the status line's) must not fill the
    // cleared rows.
    in_colour(kWhite);
    clear_row_area();
    show_game_rows();
    cursor_to(menu.default_at.column, menu.default_at.row);
    draw_default();
    // A shorter default leaves the old field's end behind.
    send_text("\x1b[K");
}

const std::string& menu_default() { return menu.default_answer; }

int page_start() { return menu.page_start; }

void set_page_start(int slot) { menu.page_start = slot; }
