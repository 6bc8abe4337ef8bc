/*
 * Draws one game's screen by sending text and escape sequences to fixed places, given as column,
 * then row. draw_play_screen lays down the background and the panel, and the statuses and boards
 * are written on top; redraw_play_screen does both in that order, because the background would
 * cover anything drawn earlier. The drawing functions read the game record and change nothing in
 * it. save_showing_arrivals is the one that saves, looping while messages from the opponent hold
 * the save up.
 */
#include "game/play_screen.h"

#include <string>

#include "door/call.h"
#include "door/file_display.h"
#include "door/output.h"
#include "door/session.h"
#include "game/board_rules.h"
#include "game/game_file.h"
#include "game/game_list.h"
#include "support/text_helpers.h"

namespace {

constexpr const char* kTitleColour = "\x1b[1;37m\x1b[44m";
constexpr const char* kPanelColour = "\x1b[1;37m\x1b[43m";
constexpr const char* kStatusColour = "\x1b[1;37m\x1b[40m";
constexpr const char* kBoardColour = "\x1b[1;37m\x1b[44m";
// The fixed status texts have at most 12 characters and names are cut to this width, so blanking
// 14 columns clears whatever stood there.
constexpr int kStatusWidth = 14;
constexpr int kPanelNameWidth = 12;

int status_column(int board) { return board == 1 ? 5 : board == 2 ? 24 : 44; }

// Two columns to the right of the board's status text. Both functions take any number other than 1
// or 2 as board 3.
int board_column(int board) { return board == 1 ? 7 : board == 2 ? 26 : 46; }

std::string status_text(const GameRecord& game, int board) {
    switch (board_result(game, board)) {
        case BoardResult::InPlay: return "Being Played";
        case BoardResult::Player1: return printable_text(game.player1.substr(0, kStatusWidth));
        case BoardResult::Player2: return printable_text(game.player2.substr(0, kStatusWidth));
        case BoardResult::Both: return "Both";
        case BoardResult::Scratch: return "Scratch Game";
    }
    return {};
}

// One cell with the separator that follows it, unless it ends its row.
std::string cell_text(std::uint8_t value, bool last_in_row) {
    // A full row is 9 columns wide: cells 1, 0, 2 give X, a separator of three, a blank, another
    // separator and O.
    const char piece = value == 1 ? 'X' : value == 2 ? 'O' : ' ';
    return last_in_row ? std::string(1, piece) : std::string(1, piece) + " \xb3 ";
}

// Writes one row (0..2) of a board when it holds a piece or when forced.
void draw_board_row(Call& call, const GameRecord& game, int board, int row, bool force) {
    // Cells count from 1 to 9 across the rows, so row 2 starts at cell 7.
    const int first = 3 * row + 1;
    bool has_piece = false;
    for (int c = first; c < first + 3; ++c) has_piece = has_piece || cell(game, board, c) != 0;
    if (!has_piece && !force) return;
    // Row 0 relies on draw_board having put the cursor on screen row 9; rows 1 and 2 go to 11 and
    // 13.
    if (row > 0) cursor_to(call, board_column(board), 9 + 2 * row);
    std::string text;
    for (int c = first; c < first + 3; ++c) text += cell_text(cell(game, board, c), c == first + 2);
    send_text(call, text);
}

}  // namespace

const char* shift_style_name(int style) {
    switch (style) {
        case 1: return "None";
        case 2: return "Vertical";
        case 3: return "Horizontal";
        case 4: return "Volly";
        default: return "";
    }
}

void draw_play_screen(Call& call, const GameRecord& game) {
    if (call.session.ansi) {
        show_file(call, "QRVL.ANS", false);
    } else {
        send_text(call, "\x1b[2J");
        show_file(call, "QRVL.ASC", false);
    }
    cursor_to(call, 1, 1);
    in_colour(call, kTitleColour);
    send_text(call, std::string(" ") + kProgramTitle + "  " + kMakerNotice + "\x1b[K");
    in_colour(call, kPanelColour);
    cursor_to(call, 66, 4);
    send_text(call, printable_text(game.player1.substr(0, kPanelNameWidth)));
    cursor_to(call, 66, 5);
    send_text(call, printable_text(game.player2.substr(0, kPanelNameWidth)));
    cursor_to(call, 69, 7);
    send_text(call, std::to_string(game.move_number));
    cursor_to(call, 69, 10);
    send_text(call, game.last_played);
    cursor_to(call, 69, 13);
    send_text(call, shift_style_name(game.shift_style));
    cursor_to(call, 1, 21);
}

void draw_panel_name(Call& call, const GameRecord& game, int player) {
    const int row = player == 1 ? 4 : 5;
    const std::string& name = player == 1 ? game.player1 : game.player2;
    in_colour(call, kPanelColour);
    cursor_to(call, 66, row);
    // Without these blanks "Bob" written over "Waiting" would read "Bobting".
    send_text(call, std::string(kPanelNameWidth, ' '));
    cursor_to(call, 66, row);
    send_text(call, printable_text(name.substr(0, kPanelNameWidth)));
}

void draw_board_status(Call& call, const GameRecord& game, int board) {
    in_colour(call, kStatusColour);
    if (board >= 1 && board <= 3) {
        cursor_to(call, status_column(board), 4);
        send_text(call, std::string(kStatusWidth, ' '));
        cursor_to(call, status_column(board), 4);
        send_text(call, status_text(game, board));
    }
    cursor_to(call, 1, 21);
}

void draw_board(Call& call, const GameRecord& game, int board, bool force) {
    in_colour(call, kBoardColour);
    cursor_to(call, board_column(board), 9);
    for (int row = 0; row < 3; ++row) draw_board_row(call, game, board, row, force);
}

void redraw_play_screen(Call& call, const GameRecord& game) {
    draw_play_screen(call, game);
    for (int board = 1; board <= 3; ++board) draw_board_status(call, game, board);
    // Unforced is enough, since the fresh background holds no pieces of an earlier position. The
    // cursor is left among the boards, so a caller must place it before writing on.
    for (int board = 1; board <= 3; ++board) draw_board(call, game, board, false);
}

// Meant only for a save that failed: any result except changed_elsewhere, even saved, gets the
// line about telling the sysop.
const char* unsaved_text(SlotSave result, SaveKind kind) {
    const bool turn = kind == SaveKind::turn;
    if (result == SlotSave::changed_elsewhere) {
        return turn ? "This game changed on another node; your turn was not saved."
                    : "This game changed on another node; your change was not saved.";
    }
    return turn ? "Your turn could not be saved.  Please tell the sysop."
                : "Your change could not be saved.  Please tell the sysop.";
}

void show_line_on_play_screen(Call& call, const std::string& text) {
    cursor_to(call, 3, 18);
    if (call.session.ansi) send_text(call, "\x1b[1;31m");
    send_text(call, text);
    if (call.session.ansi) send_text(call, "\x1b[0m");
    cursor_to(call, 1, 23);
}

void show_unsaved(Call& call, const GameRecord& game, const std::string& text) {
    // The redraw comes first, as it would wipe the line.
    redraw_play_screen(call, game);
    show_line_on_play_screen(call, text);
    press_any_key(call);
}

void blank_notice_rows(Call& call) {
    cursor_to(call, 1, 20);
    send_line(call, "\x1b[K");
    send_line(call, "\x1b[K");
    send_text(call, "\x1b[K");
}

void show_message_box(Call& call, const std::string& message) {
    const std::string text = pad_right(printable_text(message), 70);
    in_colour(call, "\x1b[1;37m\x1b[44m");
    cursor_to(call, 1, 20);
    // Each row is 79 columns wide: between the corners stand 1 + 30 + 46 = 77 here, and 1 + 70 + 6
    // = 77 around a message padded to 70.
    send_text(call, "\xc9\xcd[ Message From Your Opponet: ]" + std::string(46, '\xcd'));
    send_line(call, "\xbb");
    cursor_to(call, 1, 21);
    send_text(call, "\xba " + text + "      \xba");
    cursor_to(call, 1, 22);
    send_text(call, "\xc8" + std::string(77, '\xcd'));
    send_line(call, "\xbc");
    press_any_key(call);
    blank_notice_rows(call);
}

SlotSave save_showing_arrivals(Call& call, const League& league, GameInHand& game, GameStore store, bool ended) {
    for (;;) {
        const SlotSave result =
            ended ? save_ended_game(call, league, game, store) : save_game_in_hand(call, league, game, store);
        // With message_arrived the text is in game.base and is shown before the next try. Another
        // message left in the meantime means another round; any other result, good or bad, ends
        // the loop.
        if (result != SlotSave::message_arrived) return result;
        show_message_box(call, game.base.message);
        // A caller who is gone has not read it: nothing is saved over it.
        if (call.session.exit_requested) return SlotSave::failed;
    }
}
