#include "game/game_visit.h"

#include <charconv>
#include <string>

#include "door/caller_screen.h"
#include "door/file_display.h"
#include "door/input.h"
#include "door/output.h"
#include "door/serial_link.h"
#include "door/session.h"
#include "game/board_rules.h"
#include "game/config.h"
#include "game/game_file.h"
#include "game/game_list.h"
#include "game/outcome.h"
#include "game/play_screen.h"
#include "game/scores.h"
#include "platform/console.h"
#include "support/screen_windows.h"
#include "support/text_helpers.h"

namespace {

constexpr int kNoBoard = 4;

struct Visit {
    Seat seat;
    GameInHand* game = nullptr;  // the caller's, for the length of the visit
    std::string line;      // the last answer typed
    bool refused = false;  // a resignation ended the turn
    int board_in_hand = 1;
};

Visit visit;

GameInHand& in_hand() { return *visit.game; }

bool players_turn() { return player_to_move(in_hand().record) == visit.seat.player; }

// Both players at one screen: the sysop's game at the console.
bool direct_game() { return visit.seat.store == GameStore::console; }

std::string read_answer(int max_length) {
    std::string answer;
    CONTROL_INPUT(answer, max_length);
    return answer;
}

// One character, upper case; Enter alone gives the default.
std::string read_choice(const char* when_empty) {
    std::string answer = read_answer(1);
    if (answer.empty()) answer = when_empty;
    return upper_case(answer.substr(0, 1));
}

// Saves the visit's copy of the game; when it did not go through, the caller
// sees the game as it now stands and a line that says so.
bool save_visit(SaveKind kind) {
    const SlotSave result = save_showing_arrivals(in_hand(), visit.seat.store, false);
    if (result == SlotSave::saved) return true;
    show_unsaved(in_hand().record, unsaved_text(result, kind));
    return false;
}

// False when the visit is to end: the style could not be saved.
bool choose_style() {
    send_text("\x1b[2J");
    show_file("shftstle.qrv", true);
    in_hand().record.shift_style = static_cast<std::uint8_t>(ask_shift_style());
    return save_visit(SaveKind::change);
}

void show_opponents_message() {
    show_message_box(in_hand().record.message);
    in_hand().record.message.clear();
}

// False when the caller does not join.
bool ask_to_join() {
    std::string answer;
    do {
        cursor_to(3, 18);
        in_colour("\x1b[0;37m");
        send_text("Do you wish to join this game? (y/N): ");
        answer = read_choice("N");
        cursor_to(3, 18);
        send_text(std::string(41, ' '));
    } while (answer != "Y" && answer != "N" && !door_session().exit_requested);
    if (answer != "Y") return false;
    in_hand().record.player2 = visit.seat.player;
    draw_panel_name(in_hand().record, 2);
    cursor_to(69, 10);
    send_text(date_text());
    return true;
}

int first_board_in_play(int from) {
    int board = from;
    while (board < kNoBoard && board_result(in_hand().record, board) != BoardResult::InPlay) ++board;
    return board;
}

void prompt_for_board() {
    if (visit.board_in_hand == 1) {
        cursor_to(5, 17);
        in_colour("\x1b[1;37m\x1b[40m");
    } else {
        send_text("\x1b[0;37m");
        cursor_to(2, 17);
        send_text(std::string(54, ' '));
        cursor_to(visit.board_in_hand == 2 ? 24 : 44, 17);
    }
    send_text("Select: ");
    send_text("\x1b[0;37m");
    visit.line = upper_case(read_answer(2));
}

// An earlier message on row 18 is wiped once the next answer is in.
void clear_old_message() {
    if (caller_char_at({3, 18}) == ' ') return;
    in_colour("\x1b[1;37m\x1b[40m");
    cursor_to(2, 18);
    send_text(std::string(57, ' '));
}

void edit_message(int row) {
    std::string line = in_hand().record.message;
    blank_notice_rows();
    cursor_to(1, row);
    in_colour("\x1b[1;34m");
    send_text("Message: ");
    in_colour("\x1b[0;37m\x1b[40m");
    CONTROL_INPUT(line, 70);
    set_message(in_hand(), line);
    cursor_to(1, row);
    send_text("\x1b[K");
    visit.line = " ";
}

void free_lines_in_local_game() {
    cursor_to(1, 20);
    in_colour("\x1b[1;34m");
    send_line("Enter message now, press return on a blank line to end.");
    std::string line;
    do {
        cursor_to(1, 21);
        send_text("\x1b[K");
        line = read_answer(78);
    } while (!line.empty() && !door_session().exit_requested);
    blank_notice_rows();
    cursor_to(1, 20);
    in_colour("\x1b[1;31m");
    send_text(visit.seat.player + "'s move");
}

bool confirm_resignation(int row, const char* clear_first) {
    cursor_to(1, row);
    in_colour("\x1b[1;31m");
    send_text(std::string(clear_first) + "You are about to ");
    send_text("\x1b[5m");
    send_text("Perminantly");
    send_text("\x1b[0m");
    in_colour("\x1b[1;31m");
    send_text(" resign from this game.  Are you sure? (y/N): ");
    return read_choice("N") == "Y";
}

int other_player(int player) { return player == 1 ? 2 : 1; }

// The point for resigning is given once the resignation is saved, so that a
// game is never resigned (and scored) twice.
void give_resignation_point(const std::string& player) {
    if (!record_points(player, 1)) show_line_on_play_screen(kScoreNotSaved);
}

// False when the visit is to end at once: the resignation could not be saved.
bool resign_during_turn() {
    if (!confirm_resignation(21, "")) {
        visit.line = " ";
        cursor_to(1, 21);
        send_text("\x1b[K");
        in_colour("\x1b[1;37m");
        return true;
    }
    const std::string resigning = player_to_move(in_hand().record);
    in_hand().record.status = static_cast<std::uint8_t>(GameStatus::resigned);
    in_hand().record.turn = static_cast<std::uint8_t>(other_player(in_hand().record.turn));
    visit.refused = true;
    if (!carrier_present()) return true;
    const SlotSave result = save_showing_arrivals(in_hand(), visit.seat.store, true);
    if (result != SlotSave::saved) {
        show_unsaved(in_hand().record, unsaved_text(result, SaveKind::change));
        return false;
    }
    give_resignation_point(resigning);
    return true;
}

void place_move() {
    const ParsedMove move = parse_move(in_hand().record, visit.line, visit.board_in_hand);
    switch (move.check) {
        case MoveCheck::bad_format: cursor_to(2, 18); break;
        case MoveCheck::out_of_range:
        case MoveCheck::occupied: cursor_to(3, 18); break;
        case MoveCheck::valid: {
            place_piece(in_hand().record, visit.board_in_hand, move.cell);
            draw_board(in_hand().record, visit.board_in_hand, true);
            if (board_result(in_hand().record, visit.board_in_hand) != BoardResult::InPlay) {
                draw_board_status(in_hand().record, visit.board_in_hand);
            }
            ++visit.board_in_hand;
            return;
        }
        case MoveCheck::not_a_move: return;
    }
    in_colour("\x1b[1;31m");
    send_text(move_error_text(move.check, visit.line));
}

// False when the caller leaves without saving the turn.
bool ask_to_quit() {
    in_colour("\x1b[1;31m");
    cursor_to(2, 20);
    send_text("Quit?  And lose all moves you have made this session? (y/N): ");
    if (read_choice("N") == "Y") return false;
    visit.line = " ";
    cursor_to(1, 20);
    in_colour("\x1b[1;37m");
    send_text("\x1b[K");
    return true;
}

// Both players share the screen in a local game, so there is no leaving it
// half-played. The turn stays with the player who pressed Q: the prompt comes
// back for the same board and that player finishes the turn (or resigns).
void refuse_quit_in_local_game() {
    in_colour("\x1b[1;31m");
    cursor_to(1, 21);
    send_line("\x1b[KYou cannot quit during an direct game.  You may (R)esign if nessasary.");
    press_any_key();
    cursor_to(1, 21);
    send_line("\x1b[K");
    send_text("\x1b[K");
    visit.line.clear();
}

enum class TurnEnd { go_on, leave };

// One answer at the move prompt.
TurnEnd handle_turn_answer() {
    prompt_for_board();
    clear_old_message();
    const std::string& line = visit.line;
    if (line == "!") {
        redraw_play_screen(in_hand().record);
    } else if (line == "M") {
        if (direct_game()) {
            free_lines_in_local_game();
        } else {
            edit_message(21);
        }
    } else if (line == "R") {
        if (!resign_during_turn()) return TurnEnd::leave;
    } else if (!visit.refused && !line.empty() && line[0] >= 'A' && line[0] <= 'C' && !door_session().exit_requested) {
        place_move();
    } else if (line == "Q") {
        if (direct_game()) {
            refuse_quit_in_local_game();
        } else if (!ask_to_quit()) {
            return TurnEnd::leave;
        }
    }
    if (settle_game(in_hand(), visit.seat)) return TurnEnd::leave;
    visit.board_in_hand = first_board_in_play(visit.board_in_hand);
    return TurnEnd::go_on;
}

bool turn_goes_on() {
    return players_turn() && !visit.refused && visit.line != "Q" && visit.board_in_hand < kNoBoard &&
           !door_session().exit_requested;
}

void shift_after_round() {
    const bool moving = in_hand().record.shift_style != static_cast<std::uint8_t>(ShiftStyle::None);
    if (moving) {
        cursor_to(3, 17);
        in_colour("\x1b[0;35m");
        send_text("Shifting the board(s)...");
    }
    for (int board = 1; board <= kBoards; ++board) shift_board(in_hand().record, board);
    if (!moving) return;
    for (int board = 1; board <= kBoards; ++board) draw_board_status(in_hand().record, board);
    for (int board = 1; board <= kBoards; ++board) draw_board(in_hand().record, board, true);
    cursor_to(3, 17);
    send_text("\x1b[0;37m" + std::string(24, ' '));
}

// False when the turn could not be saved and the visit is to end.
bool end_turn() {
    in_colour("\x1b[1;37m\x1b[40m");
    if (!direct_game()) {
        cursor_to(3, 18);
        send_text("Writing game info...                                   ");
    }
    in_hand().record.turn = static_cast<std::uint8_t>(other_player(in_hand().record.turn));
    ++in_hand().record.move_number;
    in_hand().record.last_played = date_text();
    if (door_session().exit_requested) return true;
    return save_visit(SaveKind::turn);
}

// False when the visit is to end at once.
bool resign_after_turn() {
    if (!confirm_resignation(22, "\x1b[K")) {
        visit.line = " ";
        cursor_to(1, 22);
        send_text("\x1b[K");
        in_colour("\x1b[1;37m");
        return true;
    }
    if (!carrier_present()) return false;
    const std::string resigning = other_player(in_hand().record.turn) == 1 ? in_hand().record.player1
                                                                           : in_hand().record.player2;
    in_hand().record.status = static_cast<std::uint8_t>(GameStatus::resigned);
    if (save_visit(SaveKind::change)) give_resignation_point(resigning);
    return false;
}

void post_turn_prompt() {
    std::string answer;
    do {
        cursor_to(3, 18);
        in_colour("\x1b[0;37m");
        send_text("Select (Q/m/r/!):   \b\b");
        answer = read_choice("Q");
        cursor_to(3, 18);
        send_text(std::string(19, ' '));
        if (answer == "R") {
            if (!resign_after_turn()) return;
        } else if (answer == "M") {
            edit_message(21);
            if (!save_visit(SaveKind::change)) return;
        } else if (answer == "!") {
            redraw_play_screen(in_hand().record);
            cursor_to(1, 21);
        }
    } while (answer != "Q" && !door_session().exit_requested);
}

}  // namespace

int ask_shift_style() {
    int style = 0;
    for (;;) {
        cursor_to(1, 22);
        in_colour("\x1b[1;35m");
        send_text("Select shift style (1, 2, 3, or 4) [");
        in_colour("\x1b[1;33m");
        send_text("4");
        in_colour("\x1b[1;35m");
        send_text("]: ");
        in_colour("\x1b[0;37m");
        std::string answer = read_answer(1);
        if (answer.empty()) answer = "4";
        const auto [ptr, ec] = std::from_chars(answer.data(), answer.data() + answer.size(), style);
        const bool valid = ec == std::errc{} && ptr == answer.data() + answer.size() && style >= 1 && style <= 4;
        if (valid || door_session().exit_requested) return valid ? style : 4;
    }
}

void play_game(GameInHand& game, const Seat& seat) {
    visit = Visit{};
    visit.seat = seat;
    visit.game = &game;
    if (!load_game_in_hand(game, seat.store)) return;
    const std::string& caller = seat.player;
    const bool is_creator = in_hand().record.player1 == caller;
    const bool waits_for_opponent = in_hand().record.player2 == kWaiting;
    if (!is_creator && waits_for_opponent &&
        count_open_games(caller) >= game_config().max_games) {
        return;
    }
    if (in_hand().record.player1 == kWaiting) return;
    if (is_creator && players_turn() && waits_for_opponent && !door_session().exit_requested && !choose_style()) return;
    if (!direct_game() && !door_session().exit_requested) {
        redraw_play_screen(in_hand().record);
        cursor_to(1, 21);
    }
    if (!in_hand().record.message.empty() && players_turn() && !door_session().exit_requested) show_opponents_message();
    if (waits_for_opponent && count_open_games(caller) < game_config().max_games && !is_creator &&
        !door_session().exit_requested) {
        if (!ask_to_join()) return;
        // A message player 1 left while the game waited is for whoever joins;
        // once shown it is emptied, so that it never goes back to its writer.
        if (!in_hand().record.message.empty() && !door_session().exit_requested) show_opponents_message();
    }
    if (settle_game(game, seat)) return;

    visit.board_in_hand = first_board_in_play(1);
    while (turn_goes_on()) {
        if (in_hand().record.player1 == kWaiting) return;
        if (handle_turn_answer() == TurnEnd::leave) return;
    }
    if (players_turn()) {
        send_text("\x1b[0;37m");
        cursor_to(2, 17);
        send_text(std::string(54, ' '));
    }
    if (players_turn() && in_hand().record.turn == 2 && !door_session().exit_requested && carrier_present()) {
        shift_after_round();
    }
    if (settle_game(game, seat)) return;
    if (players_turn() && !visit.refused && !end_turn()) return;
    cursor_to(1, 23);
    const bool is_player = caller == in_hand().record.player1 || caller == in_hand().record.player2;
    if (is_player && !door_session().exit_requested && !direct_game()) {
        post_turn_prompt();
    } else if (!direct_game()) {
        press_any_key();
    }
    visit.line.clear();
}
