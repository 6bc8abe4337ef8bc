#include "game/play_screen.h"

#include <string>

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
constexpr int kStatusWidth = 14;
constexpr int kPanelNameWidth = 12;

int status_column(int board) { return board == 1 ? 5 : board == 2 ? 24 : 44; }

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
    const char piece = value == 1 ? 'X' : value == 2 ? 'O' : ' ';
    return last_in_row ? std::string(1, piece) : std::string(1, piece) + " \xb3 ";
}

// Writes one row (0..2) of a board when it holds a piece or when forced.
void draw_board_row(const GameRecord& game, int board, int row, bool force) {
    const int first = 3 * row + 1;
    bool has_piece = false;
    for (int c = first; c < first + 3; ++c) has_piece = has_piece || cell(game, board, c) != 0;
    if (!has_piece && !force) return;
    if (row > 0) cursor_to(board_column(board), 9 + 2 * row);
    std::string text;
    for (int c = first; c < first + 3; ++c) text += cell_text(cell(game, board, c), c == first + 2);
    send_text(text);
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

void draw_play_screen(const GameRecord& game) {
    if (door_session().ansi) {
        show_file("QRVL.ANS", false);
    } else {
        send_text("\x1b[2J");
        show_file("QRVL.ASC", false);
    }
    cursor_to(1, 1);
    in_colour(kTitleColour);
    send_text(std::string(" ") + kProgramTitle + "  " + kMakerNotice + "\x1b[K");
    in_colour(kPanelColour);
    cursor_to(66, 4);
    send_text(printable_text(game.player1.substr(0, kPanelNameWidth)));
    cursor_to(66, 5);
    send_text(printable_text(game.player2.substr(0, kPanelNameWidth)));
    cursor_to(69, 7);
    send_text(std::to_string(game.move_number));
    cursor_to(69, 10);
    send_text(game.last_played);
    cursor_to(69, 13);
    send_text(shift_style_name(game.shift_style));
    cursor_to(1, 21);
}

void draw_panel_name(const GameRecord& game, int player) {
    const int row = player == 1 ? 4 : 5;
    const std::string& name = player == 1 ? game.player1 : game.player2;
    in_colour(kPanelColour);
    cursor_to(66, row);
    send_text(std::string(kPanelNameWidth, ' '));
    cursor_to(66, row);
    send_text(printable_text(name.substr(0, kPanelNameWidth)));
}

void draw_board_status(const GameRecord& game, int board) {
    in_colour(kStatusColour);
    if (board >= 1 && board <= 3) {
        cursor_to(status_column(board), 4);
        send_text(std::string(kStatusWidth, ' '));
        cursor_to(status_column(board), 4);
        send_text(status_text(game, board));
    }
    cursor_to(1, 21);
}

void draw_board(const GameRecord& game, int board, bool force) {
    in_colour(kBoardColour);
    cursor_to(board_column(board), 9);
    for (int row = 0; row < 3; ++row) draw_board_row(game, board, row, force);
}

void redraw_play_screen(const GameRecord& game) {
    draw_play_screen(game);
    for (int board = 1; board <= 3; ++board) draw_board_status(game, board);
    for (int board = 1; board <= 3; ++board) draw_board(game, board, false);
}

const char* unsaved_text(SlotSave result, SaveKind kind) {
    const bool turn = kind == SaveKind::turn;
    if (result == SlotSave::changed_elsewhere) {
        return turn ? "This game changed on another node; your turn was not saved."
                    : "This game changed on another node; your change was not saved.";
    }
    return turn ? "Your turn could not be saved.  Please tell the sysop."
                : "Your change could not be saved.  Please tell the sysop.";
}

void show_line_on_play_screen(const std::string& text) {
    cursor_to(3, 18);
    if (door_session().ansi) send_text("\x1b[1;31m");
    send_text(text);
    if (door_session().ansi) send_text("\x1b[0m");
    cursor_to(1, 23);
}

void show_unsaved(const GameRecord& game, const std::string& text) {
    redraw_play_screen(game);
    show_line_on_play_screen(text);
    press_any_key();
}

void blank_notice_rows() {
    cursor_to(1, 20);
    send_line("\x1b[K");
    send_line("\x1b[K");
    send_text("\x1b[K");
}

void show_message_box(const std::string& message) {
    const std::string text = pad_right(printable_text(message), 70);
    in_colour("\x1b[1;37m\x1b[44m");
    cursor_to(1, 20);
    send_text("\xc9\xcd[ Message From Your Opponet: ]" + std::string(46, '\xcd'));
    send_line("\xbb");
    cursor_to(1, 21);
    send_text("\xba " + text + "      \xba");
    cursor_to(1, 22);
    send_text("\xc8" + std::string(77, '\xcd'));
    send_line("\xbc");
    press_any_key();
    blank_notice_rows();
}

SlotSave save_showing_arrivals(GameInHand& game, GameStore store, bool ended) {
    for (;;) {
        const SlotSave result = ended ? save_ended_game(game, store) : save_game_in_hand(game, store);
        if (result != SlotSave::message_arrived) return result;
        show_message_box(game.base.message);
        // A caller who is gone has not read it: nothing is saved over it.
        if (door_session().exit_requested) return SlotSave::failed;
    }
}
