/*
 * Draws the menu of games and then keeps it current by sending just the differences. A listing is
 * turned into at most 14 MenuRow values, and both the full draw and the refresh paint from those.
 * MenuState is the shared memory: the page start, the prompt's position, and copies of the status
 * line and rows last sent, which refresh_menu_screen compares with new ones. show_menu_screen must
 * come first, as it records default_at and marks the rows blank. turn_page only clears the row
 * area, so show_game_rows or a refresh has to fill it afterwards.
 */
#include "game/game_list.h"

#include <algorithm>
#include <array>
#include <optional>

#include "door/call.h"
#include "door/caller_screen.h"
#include "door/output.h"
#include "door/session.h"
#include "game/game_file.h"
#include "platform/console.h"
#include "support/text_helpers.h"

const char* const kProgramTitle = "Quorvale Version 1.10";
const char* const kMakerNotice = "Copyright (c) Orvane Software";

namespace {

// One less than kRowsPerPage, so neighbouring pages share a slot: the first covers slots 1 to 14,
// the next 14 to 27.
constexpr int kPageStep = 13;
// The status line, a blank line, a rule, the heading and a second rule fill rows 1 to 5. Fourteen
// game rows then end at row 19, just above the rule that draw_commands puts on row 20.
constexpr int kFirstGameRow = 6;


constexpr const char* kBlueText = "\x1b[0;34m";
constexpr const char* kWhiteText = "\x1b[0;37m";

std::string rule() { return std::string(79, '\xcd'); }

// A command letter in blue between white text.
void command_letter(Call& call, const char* letter, const char* text_after) {
    in_colour(call, kBlueText);
    send_text(call, letter);
    in_colour(call, kWhiteText);
    send_text(call, text_after);
}

// White on blue while 5 or more minutes are left, white on red from 4 down.
const char* status_colour(Call& call) {
    return call.session.minutes_left > 4 ? "\x1b[1;37m\x1b[44m" : "\x1b[1;37m\x1b[41m";
}

std::string status_text(Call& call) {
    // The title takes 53 columns and is padded to 60, so the time left starts at column 61. The
    // closing erase code removes the end of a longer, older line.
    std::string title = pad_right(std::string(" ") + kProgramTitle + "  " + kMakerNotice, 60);
    return title + "Timeleft: " + std::to_string(call.session.minutes_left) + "\x1b[K";
}

void draw_status_line(Call& call, MenuState& menu) {
    in_colour(call, status_colour(call));
    // Colour and text are joined in the same order as in refresh_menu_screen, or its comparison
    // would find a difference on each call.
    menu.shown_status = status_colour(call) + status_text(call);
    send_line(call, status_text(call));
}

// Ends right after the open bracket: show_menu_screen reads the cursor there, and draw_default
// adds the answer and closes the bracket.
void draw_commands(Call& call) {
    cursor_to(call, 1, 20);
    send_line(call, rule());
    in_colour(call, kWhiteText);
    send_text(call, "(");
    command_letter(call, "#", ") Play/Veiw a game, (");
    command_letter(call, "S", ")tart a new game, (");
    command_letter(call, "I", ")nstructions, Toggle (");
    in_colour(call, kBlueText);
    send_text(call, "G");
    in_colour(call, kWhiteText);
    send_line(call, ")raphics, ");
    send_text(call, "(");
    command_letter(call, "W", ")inners listing, (");
    command_letter(call, "N", ")ext page, (");
    command_letter(call, "P", ")revious Page, or (");
    command_letter(call, "Q", ")uit [");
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

// The first game whose turn is the caller's, or "Q".
std::string work_out_default(const std::string& caller, const GameListing& games) {
    for (std::size_t i = 0; i < games.slots.size(); ++i) {
        const GameRecord& game = games.slots[i];
        // Searches all slots, not just the page on show. The test on player 1 passes over a free
        // slot even if its other fields still name the caller. Index 2 gives "3", as slots count
        // from 1.
        if (player_to_move(game) == caller && game.player1 != kWaiting) return std::to_string(i + 1);
    }
    return "Q";
}

MenuRow menu_row(const std::string& caller, int n, const GameRecord& game) {
    MenuRow row;
    row.slot = n;
    row.callers_turn = player_to_move(game) == caller;
    // Player 1 of a waiting game gets no join mark on it.
    row.joinable = game.player2 == kWaiting && game.player1 != caller;
    row.player1 = game.player1;
    row.player2 = game.player2;
    row.to_move = player_to_move(game);
    row.shift_style = game.shift_style;
    return row;
}

// The rows of the page from the top, as the listing has them: a free slot
// takes no row (nor does any of a file that could not be read).
PageRows page_rows(const MenuState& menu, const GameListing& games) {
    PageRows rows{};
    std::size_t at = 0;
    // With page_start 14 and 20 slots this is min(27, 20) = 20. The range never spans more than 14
    // slots, so the index into rows stays within the array.
    const int last = std::min(menu.page_start + kRowsPerPage - 1, static_cast<int>(games.slots.size()));
    for (int n = std::max(menu.page_start, 1); n <= last; ++n) {
        const GameRecord& game = games.slots[static_cast<std::size_t>(n - 1)];
        // Used slots move up to fill the gap, so a row's place on the page does not tell its slot
        // number; row.slot does. Rows left over keep slot 0, which marks the end for
        // show_game_rows.
        if (game.player1 == kWaiting) continue;
        rows[at++] = menu_row(menu.player, n, game);
    }
    return rows;
}

// A game's row from the row's first column up to its last field; the cursor
// is left after it.
void draw_game_row(Call& call, const MenuRow& game, int row) {
    // A space stands in for the star, so player 2's name starts in the same column whether or not
    // the game can be joined.
    const char* join_mark = game.joinable ? "\x1b[5m*\x1b[0m" : " ";
    send_text(call, " " + right_aligned(game.slot, 3));
    // The star's closing reset also drops the text colour, so white is set again for the fields
    // that follow.
    if (game.callers_turn) send_text(call, call.session.ansi ? "\x1b[5m*\x1b[0m\x1b[0;37m" : "*");
    cursor_to(call, 6, row);
    send_text(call, printable_text(game.player1));
    cursor_to(call, 28, row);
    send_text(call, join_mark + printable_text(game.player2) + join_mark);
    cursor_to(call, 52, row);
    send_text(call, printable_text(game.to_move));
    cursor_to(call, 74, row);
    send_text(call, style_abbreviation(game.shift_style));
}

// Draws the default with the end of the prompt.
void draw_default(Call& call, MenuState& menu, const std::string& answer) {
    menu.default_answer = answer;
    in_colour(call, "\x1b[1;33m");
    send_text(call, menu.default_answer);
    in_colour(call, kWhiteText);
    send_text(call, "]: ");
}

// Each entry becomes a known blank row, which differs from an entry without a value: that one
// means the row's content is unknown and makes a refresh redraw it.
void forget_rows_shown(MenuState& menu) { menu.shown_rows.fill(MenuRow{}); }

void clear_row_area(Call& call, MenuState& menu) {
    cursor_to(call, 1, kFirstGameRow);
    for (int i = 0; i < kRowsPerPage; ++i) send_line(call, "\x1b[K");
    forget_rows_shown(menu);
}

}  // namespace

void show_menu_screen(Call& call, MenuState& menu) { show_menu_screen(call, menu, read_listing()); }

void show_menu_screen(Call& call, MenuState& menu, const GameListing& games) {
    send_text(call, "\x1b[2J");
    draw_status_line(call, menu);
    in_colour(call, kBlueText);
    send_line(call, "");
    send_line(call, rule());
    in_colour(call, kWhiteText);
    send_line(call, " ### Player 1               Player 2               Waiting on            Style");
    in_colour(call, kBlueText);
    send_line(call, rule());
    draw_commands(call);
    // Must be read between draw_commands and draw_default, while the cursor stands where the
    // default will begin.
    menu.default_at = caller_cursor(call);
    draw_default(call, menu, work_out_default(menu.player, games));
    forget_rows_shown(menu);
}

void show_game_rows(Call& call, MenuState& menu) { show_game_rows(call, menu, read_listing()); }

void show_game_rows(Call& call, MenuState& menu, const GameListing& games) {
    in_colour(call, kWhiteText);
    cursor_to(call, 1, kFirstGameRow);
    const PageRows rows = page_rows(menu, games);
    // Stops at the first blank row, and nothing below it is erased, so clear the area first when
    // the new page may be shorter.
    for (std::size_t i = 0; i < rows.size() && rows[i].slot != 0; ++i) {
        draw_game_row(call, rows[i], kFirstGameRow + static_cast<int>(i));
        send_line(call, "");
        // Drawn over another row, the longer fields of that row show through.
        std::optional<MenuRow>& shown = menu.shown_rows[i];
        // The row counts as known if it was blank or already showed the same game. If slot 3 was
        // there and slot 5 is drawn over it, the entry loses its value and the next refresh clears
        // and redraws the row.
        shown = shown && (shown->slot == 0 || *shown == rows[i]) ? std::optional(rows[i]) : std::nullopt;
    }
}

void turn_page(Call& call, MenuState& menu, const std::string& answer, int prompt_column, int prompt_row) {
    const int remembered = menu.page_start;
    // Any answer other than "P" moves forward.
    menu.page_start += answer == "P" ? -kPageStep : kPageStep;
    clear_row_area(call, menu);
    if (menu.page_start < 1) menu.page_start = 1;
    // With 20 slots, page 14 would move on to 27, so it stays at 14. A start equal to the slot
    // count is refused too: that last slot is already the bottom row of the page before.
    if (menu.page_start >= slot_count()) menu.page_start = remembered;
    cursor_to(call, prompt_column, prompt_row);
}

bool refresh_menu_screen(Call& call, MenuState& menu) {
    // Rows and default come from this one reading, so they cannot disagree about whose turn it is.
    const GameListing games = read_listing();
    bool drawn = false;
    if (status_colour(call) + status_text(call) != menu.shown_status) {
        cursor_to(call, 1, 1);
        draw_status_line(call, menu);
        drawn = true;
    }
    const PageRows rows = page_rows(menu, games);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // An entry without a value equals no row, not even a blank one, so unknown rows are
        // redrawn here.
        if (menu.shown_rows[i] == rows[i]) continue;
        const int row = kFirstGameRow + static_cast<int>(i);
        cursor_to(call, 1, row);
        // The row is cleared first, as the fields are drawn apart; in white,
        // as the input field's colours (or the status line's) must not fill it.
        in_colour(call, kWhiteText);
        send_text(call, "\x1b[K");
        if (rows[i].slot != 0) draw_game_row(call, rows[i], row);
        menu.shown_rows[i] = rows[i];
        drawn = true;
    }
    const std::string answer = work_out_default(menu.player, games);
    if (answer != menu.default_answer) {
        cursor_to(call, menu.default_at.column, menu.default_at.row);
        draw_default(call, menu, answer);
        // A shorter default leaves the old field's end behind.
        send_text(call, "\x1b[K");
        return true;
    }
    // Drawing moved the cursor, so it goes back past the default and the three characters "]: ". A
    // default "12" beginning at column 40 gives 40 + 2 + 3 = 45.
    if (drawn) cursor_to(call, menu.default_at.column + static_cast<int>(answer.size()) + 3, menu.default_at.row);
    return drawn;
}
