#include "game/game_list.h"

#include <algorithm>
#include <array>
#include <optional>

#include "door/caller_screen.h"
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

struct MenuState {
    std::string default_answer = "Q";  // also what the prompt shows in brackets
    int page_start = 1;
    ScreenPos default_at{1, 1};  // where the default in brackets begins
    // What the caller's screen shows, so that a refresh sends only what
    // differs: the status line as sent, and each row of the page (none when
    // unknown, as after rows were drawn over others without clearing).
    std::string shown_status;
    std::array<std::optional<MenuRow>, kRowsPerPage> shown_rows;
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

const char* status_colour() {
    return door_session().minutes_left > 4 ? "\x1b[1;37m\x1b[44m" : "\x1b[1;37m\x1b[41m";
}

std::string status_text() {
    std::string title = pad_right(std::string(" ") + kProgramTitle + "  " + kMakerNotice, 60);
    return title + "Timeleft: " + std::to_string(door_session().minutes_left) + "\x1b[K";
}

void draw_status_line() {
    in_colour(status_colour());
    menu.shown_status = status_colour() + status_text();
    send_line(status_text());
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
std::string work_out_default(const GameListing& games) {
    const std::string caller = player_at_keyboard();
    for (std::size_t i = 0; i < games.slots.size(); ++i) {
        const GameRecord& game = games.slots[i];
        if (player_to_move(game) == caller && game.player1 != kWaiting) return std::to_string(i + 1);
    }
    return "Q";
}

MenuRow menu_row(int n, const GameRecord& game) {
    const std::string caller = player_at_keyboard();
    MenuRow row;
    row.slot = n;
    row.callers_turn = player_to_move(game) == caller;
    row.joinable = game.player2 == kWaiting && game.player1 != caller;
    row.player1 = game.player1;
    row.player2 = game.player2;
    row.to_move = player_to_move(game);
    row.shift_style = game.shift_style;
    return row;
}

// The rows of the page from the top, as the listing has them: a free slot
// takes no row (nor does any of a file that could not be read).
PageRows page_rows(const GameListing& games) {
    PageRows rows{};
    std::size_t at = 0;
    const int last = std::min(menu.page_start + kRowsPerPage - 1, static_cast<int>(games.slots.size()));
    for (int n = std::max(menu.page_start, 1); n <= last; ++n) {
        const GameRecord& game = games.slots[static_cast<std::size_t>(n - 1)];
        if (game.player1 == kWaiting) continue;
        rows[at++] = menu_row(n, game);
    }
    return rows;
}

// A game's row from the row's first column up to its last field; the cursor
// is left after it.
void draw_game_row(const MenuRow& game, int row) {
    const char* join_mark = game.joinable ? "\x1b[5m*\x1b[0m" : " ";
    send_text(" " + right_aligned(game.slot, 3));
    if (game.callers_turn) send_text(door_session().ansi ? "\x1b[5m*\x1b[0m\x1b[0;37m" : "*");
    cursor_to(6, row);
    send_text(printable_text(game.player1));
    cursor_to(28, row);
    send_text(join_mark + printable_text(game.player2) + join_mark);
    cursor_to(52, row);
    send_text(printable_text(game.to_move));
    cursor_to(74, row);
    send_text(style_abbreviation(game.shift_style));
}

// Draws the default with the end of the prompt.
void draw_default(const std::string& answer) {
    menu.default_answer = answer;
    in_colour("\x1b[1;33m");
    send_text(menu.default_answer);
    in_colour(kWhite);
    send_text("]: ");
}

void forget_rows_shown() { menu.shown_rows.fill(MenuRow{}); }

void clear_row_area() {
    cursor_to(1, kFirstGameRow);
    for (int i = 0; i < kRowsPerPage; ++i) send_line("\x1b[K");
    forget_rows_shown();
}

}  // namespace

void show_menu_screen() { show_menu_screen(read_listing()); }

void show_menu_screen(const GameListing& games) {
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
    menu.default_at = caller_cursor();
    draw_default(work_out_default(games));
    forget_rows_shown();
}

void show_game_rows() { show_game_rows(read_listing()); }

void show_game_rows(const GameListing& games) {
    in_colour(kWhite);
    cursor_to(1, kFirstGameRow);
    const PageRows rows = page_rows(games);
    for (std::size_t i = 0; i < rows.size() && rows[i].slot != 0; ++i) {
        draw_game_row(rows[i], kFirstGameRow + static_cast<int>(i));
        send_line("");
        // Drawn over another row, the longer fields of that row show through.
        std::optional<MenuRow>& shown = menu.shown_rows[i];
        shown = shown && (shown->slot == 0 || *shown == rows[i]) ? std::optional(rows[i]) : std::nullopt;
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

bool refresh_menu_screen() {
    const GameListing games = read_listing();
    bool drawn = false;
    if (status_colour() + status_text() != menu.shown_status) {
        cursor_to(1, 1);
        draw_status_line();
        drawn = true;
    }
    const PageRows rows = page_rows(games);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (menu.shown_rows[i] == rows[i]) continue;
        const int row = kFirstGameRow + static_cast<int>(i);
        cursor_to(1, row);
        // The row is cleared first, as the fields are drawn apart; in white,
        // as the input field's colours (or the status line's) must not fill it.
        in_colour(kWhite);
        send_text("\x1b[K");
        if (rows[i].slot != 0) draw_game_row(rows[i], row);
        menu.shown_rows[i] = rows[i];
        drawn = true;
    }
    const std::string answer = work_out_default(games);
    if (answer != menu.default_answer) {
        cursor_to(menu.default_at.column, menu.default_at.row);
        draw_default(answer);
        // A shorter default leaves the old field's end behind.
        send_text("\x1b[K");
        return true;
    }
    if (drawn) cursor_to(menu.default_at.column + static_cast<int>(answer.size()) + 3, menu.default_at.row);
    return drawn;
}

const std::string& menu_default() { return menu.default_answer; }

int page_start() { return menu.page_start; }

void set_page_start(int slot) { menu.page_start = slot; }
