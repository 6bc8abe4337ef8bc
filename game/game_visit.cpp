/*
 * Runs one visit to a game: it loads the slot, offers a waiting game to a newcomer, takes a move
 * on each open board and saves the turn. The steps work on the caller's GameInHand through a Visit
 * and write it out at chosen points, so moves typed so far can be dropped by leaving. settle_game
 * is asked before the first prompt, after each answer and after the shift, and a true result ends
 * the visit. The order at the end of a turn matters: the shift depends on whose turn it is, and
 * end_turn then passes the turn on. Once it has passed, the post-turn prompt takes over.
 */
#include "game/game_visit.h"

#include <charconv>
#include <string>

#include "door/call.h"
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

// One past the last board: board_in_hand reaches it when no board is left to play on this turn.
constexpr int kNoBoard = 4;

// One visit: the call, the game in hand and who is at the keyboard, with
// how far the turn has come. Its steps return the answers they read.
struct Visit {
    // The references must outlive the visit. Changes to game.record are made directly in the
    // caller's object, even when no save follows.
    Call& call;
    const GameConfig& config;
    GameInHand& game;  // the caller's, for the length of the visit
    Seat seat;
    bool refused = false;  // a resignation ended the turn
    int board_in_hand = 1;
};

// Compares names, so it turns false as soon as the turn is handed to an opponent with another
// name. The steps after the turn loop depend on that.
bool players_turn(const Visit& visit) { return player_to_move(visit.game.record) == visit.seat.player; }

// Both players at one screen: the sysop's game at the console.
bool direct_game(const Visit& visit) { return visit.seat.store == GameStore::console; }

std::string read_answer(Call& call, int max_length) {
    std::string answer;
    CONTROL_INPUT(call, answer, max_length);
    return answer;
}

// One character, upper case; Enter alone gives the default.
std::string read_choice(Call& call, const char* when_empty) {
    std::string answer = read_answer(call, 1);
    if (answer.empty()) answer = when_empty;
    return upper_case(answer.substr(0, 1));
}

// Saves the visit's copy of the game; when it did not go through, the caller
// sees the game as it now stands and a line that says so.
bool save_visit(Visit& visit, SaveKind kind) {
    // Every step that gets false from here ends the visit, so no further change is built on a game
    // that was not stored.
    const SlotSave result = save_showing_arrivals(visit.call, visit.config.league, visit.game, visit.seat.store, false);
    if (result == SlotSave::saved) return true;
    show_unsaved(visit.call, visit.game.record, unsaved_text(result, kind));
    return false;
}

// False when the visit is to end: the style could not be saved.
bool choose_style(Visit& visit) {
    send_text(visit.call, "\x1b[2J");
    show_file(visit.call, "shftstle.qrv", true);
    // The style is saved before any move is asked for, so leaving the turn with Q later does not
    // undo the choice.
    visit.game.record.shift_style = static_cast<std::uint8_t>(ask_shift_style(visit.call));
    return save_visit(visit, SaveKind::change);
}

void show_opponents_message(Visit& visit) {
    show_message_box(visit.call, visit.game.record.message);
    // Cleared in the copy in hand only; the file keeps the message until a later save. A caller
    // who quits the turn without saving can therefore be shown it again.
    visit.game.record.message.clear();
}

// False when the caller does not join.
bool ask_to_join(Visit& visit) {
    std::string answer;
    do {
        cursor_to(visit.call, 3, 18);
        in_colour(visit.call, "\x1b[0;37m");
        send_text(visit.call, "Do you wish to join this game? (y/N): ");
        answer = read_choice(visit.call, "N");
        cursor_to(visit.call, 3, 18);
        // Covers the 38-character prompt and the typed letter, so a repeated question starts on a
        // clean row.
        send_text(visit.call, std::string(41, ' '));
    } while (answer != "Y" && answer != "N" && !visit.call.session.exit_requested);
    // An exit request also ends the loop, with whatever was answered last; anything but "Y" then
    // means not joining.
    if (answer != "Y") return false;
    // Nothing is saved here: the new opponent reaches the file with a later save, so quitting
    // before that leaves the game waiting. From here on players_turn can be true for the caller,
    // as the name now matches.
    visit.game.record.player2 = visit.seat.player;
    draw_panel_name(visit.call, visit.game.record, 2);
    cursor_to(visit.call, 69, 10);
    send_text(visit.call, date_text());
    return true;
}

// Starts at the given board itself and passes over decided ones: from 2, with board 2 won, it
// gives 3. With none left it gives kNoBoard.
int first_board_in_play(const Visit& visit, int from) {
    int board = from;
    while (board < kNoBoard && board_result(visit.game.record, board) != BoardResult::InPlay) ++board;
    return board;
}

// The answer typed at the board in hand, upper case.
std::string prompt_for_board(Visit& visit) {
    if (visit.board_in_hand == 1) {
        cursor_to(visit.call, 5, 17);
        in_colour(visit.call, "\x1b[1;37m\x1b[40m");
    } else {
        send_text(visit.call, "\x1b[0;37m");
        cursor_to(visit.call, 2, 17);
        // Wipes columns 2 to 55, which removes the previous board's prompt and answer before the
        // new prompt goes to column 24 or 44.
        send_text(visit.call, std::string(54, ' '));
        cursor_to(visit.call, visit.board_in_hand == 2 ? 24 : 44, 17);
    }
    send_text(visit.call, "Select: ");
    send_text(visit.call, "\x1b[0;37m");
    return upper_case(read_answer(visit.call, 2));
}

// An earlier message on row 18 is wiped once the next answer is in.
void clear_old_message(Visit& visit) {
    // Reads the caller's screen as it stands instead of keeping a flag. place_move starts its
    // messages at column 2 or 3, so column 3 is looked at and the wipe begins at column 2.
    if (caller_char_at(visit.call, {3, 18}) == ' ') return;
    in_colour(visit.call, "\x1b[1;37m\x1b[40m");
    cursor_to(visit.call, 2, 18);
    send_text(visit.call, std::string(57, ' '));
}

void edit_message(Visit& visit, int row) {
    // Editing starts from the message already in the record.
    std::string line = visit.game.record.message;
    blank_notice_rows(visit.call);
    cursor_to(visit.call, 1, row);
    in_colour(visit.call, "\x1b[1;34m");
    send_text(visit.call, "Message: ");
    in_colour(visit.call, "\x1b[0;37m\x1b[40m");
    // 70 matches kMessageCapacity, so the record's encoding does not cut the line.
    CONTROL_INPUT(visit.call, line, 70);
    // Storing is left to the caller: during a turn the message goes out with the turn's save,
    // while post_turn_prompt saves it at once.
    set_message(visit.game, line);
    cursor_to(visit.call, 1, row);
    send_text(visit.call, "\x1b[K");
}

void free_lines_in_local_game(Visit& visit) {
    cursor_to(visit.call, 1, 20);
    in_colour(visit.call, "\x1b[1;34m");
    send_line(visit.call, "Enter message now, press return on a blank line to end.");
    std::string line;
    do {
        cursor_to(visit.call, 1, 21);
        send_text(visit.call, "\x1b[K");
        // The text is not kept: both players read it on the screen, and the next line typed
        // replaces it on row 21. A blank line ends the exchange.
        line = read_answer(visit.call, 78);
    } while (!line.empty() && !visit.call.session.exit_requested);
    blank_notice_rows(visit.call);
    cursor_to(visit.call, 1, 20);
    in_colour(visit.call, "\x1b[1;31m");
    send_text(visit.call, visit.seat.player + "'s move");
}

bool confirm_resignation(Call& call, int row, const char* clear_first) {
    cursor_to(call, 1, row);
    in_colour(call, "\x1b[1;31m");
    // clear_first goes out ahead of the text, so the row can be erased with the prompt's own
    // colours already set.
    send_text(call, std::string(clear_first) + "You are about to ");
    send_text(call, "\x1b[5m");
    send_text(call, "Perminantly");
    send_text(call, "\x1b[0m");
    // The reset that ends the blinking also ends the red, so the colour is set again for the rest
    // of the question.
    in_colour(call, "\x1b[1;31m");
    send_text(call, " resign from this game.  Are you sure? (y/N): ");
    // Enter alone, or any letter but Y, means no.
    return read_choice(call, "N") == "Y";
}

int other_player(int player) { return player == 1 ? 2 : 1; }

// The point for resigning is given once the resignation is saved, so that a
// game is never resigned (and scored) twice.
void give_resignation_point(Visit& visit, const std::string& player) {
    if (!record_points(visit.call, visit.config, player, 1)) show_line_on_play_screen(visit.call, kScoreNotSaved);
}

// False when the visit is to end at once: the resignation could not be saved.
bool resign_during_turn(Visit& visit) {
    if (!confirm_resignation(visit.call, 21, "")) {
        cursor_to(visit.call, 1, 21);
        send_text(visit.call, "\x1b[K");
        in_colour(visit.call, "\x1b[1;37m");
        return true;
    }
    // Must be taken before the turn changes hands below; afterwards player_to_move would name the
    // opponent.
    const std::string resigning = player_to_move(visit.game.record);
    visit.game.record.status = static_cast<std::uint8_t>(GameStatus::resigned);
    visit.game.record.turn = static_cast<std::uint8_t>(other_player(visit.game.record.turn));
    // Ends the turn loop and keeps end_turn from running, which would switch the turn a second
    // time.
    visit.refused = true;
    // With the carrier gone, the resignation is neither saved nor scored in this step.
    if (!carrier_present(visit.call)) return true;
    const SlotSave result = save_showing_arrivals(visit.call, visit.config.league, visit.game, visit.seat.store, true);
    if (result != SlotSave::saved) {
        show_unsaved(visit.call, visit.game.record, unsaved_text(result, SaveKind::change));
        return false;
    }
    give_resignation_point(visit, resigning);
    return true;
}

void place_move(Visit& visit, const std::string& typed) {
    const ParsedMove move = parse_move(visit.game.record, typed, visit.board_in_hand);
    switch (move.check) {
        // The error cases only choose the column and fall out to the shared message below; a valid
        // move and not_a_move return without one.
        case MoveCheck::bad_format: cursor_to(visit.call, 2, 18); break;
        case MoveCheck::out_of_range:
        case MoveCheck::occupied: cursor_to(visit.call, 3, 18); break;
        case MoveCheck::valid: {
            place_piece(visit.game.record, visit.board_in_hand, move.cell);
            draw_board(visit.call, visit.game.record, visit.board_in_hand, true);
            // The status is redrawn only when this piece decided the board.
            if (board_result(visit.game.record, visit.board_in_hand) != BoardResult::InPlay) {
                draw_board_status(visit.call, visit.game.record, visit.board_in_hand);
            }
            // Only a valid move gets here, so after an error the same board is asked for again.
            ++visit.board_in_hand;
            return;
        }
        case MoveCheck::not_a_move: return;
    }
    in_colour(visit.call, "\x1b[1;31m");
    send_text(visit.call, move_error_text(move.check, typed));
}

// False when the caller leaves without saving the turn.
bool ask_to_quit(Visit& visit) {
    in_colour(visit.call, "\x1b[1;31m");
    cursor_to(visit.call, 2, 20);
    send_text(visit.call, "Quit?  And lose all moves you have made this session? (y/N): ");
    // Leaving works by not saving: the moves are in the copy in hand, and the slot keeps what the
    // last save wrote.
    if (read_choice(visit.call, "N") == "Y") return false;
    cursor_to(visit.call, 1, 20);
    in_colour(visit.call, "\x1b[1;37m");
    send_text(visit.call, "\x1b[K");
    return true;
}

// Both players share the screen in a local game, so there is no leaving it
// half-played. The turn stays with the player who pressed Q: the prompt comes
// back for the same board and that player finishes the turn (or resigns).
void refuse_quit_in_local_game(Visit& visit) {
    in_colour(visit.call, "\x1b[1;31m");
    cursor_to(visit.call, 1, 21);
    send_line(visit.call, "\x1b[KYou cannot quit during an direct game.  You may (R)esign if nessasary.");
    press_any_key(visit.call);
    cursor_to(visit.call, 1, 21);
    // The line end moves to row 22, so the two erase codes clear both rows that the notice and the
    // key prompt used.
    send_line(visit.call, "\x1b[K");
    send_text(visit.call, "\x1b[K");
}

// go_on does not promise another prompt: after a resignation it is turn_goes_on that stops the
// loop.
enum class TurnEnd { go_on, leave };

// One answer at the move prompt, read and acted on.
TurnEnd handle_turn_answer(Visit& visit) {
    const std::string line = prompt_for_board(visit);
    clear_old_message(visit);
    if (line == "!") {
        redraw_play_screen(visit.call, visit.game.record);
    } else if (line == "M") {
        if (direct_game(visit)) {
            free_lines_in_local_game(visit);
        } else {
            edit_message(visit, 21);
        }
    } else if (line == "R") {
        // True covers both a declined and a completed resignation; the loop condition tells them
        // apart through refused.
        if (!resign_during_turn(visit)) return TurnEnd::leave;
    } else if (!visit.refused && !line.empty() && line[0] >= 'A' && line[0] <= 'C' &&
               !visit.call.session.exit_requested) {
        place_move(visit, line);
    } else if (line == "Q") {
        if (direct_game(visit)) {
            refuse_quit_in_local_game(visit);
        } else if (!ask_to_quit(visit)) {
            return TurnEnd::leave;
        }
    }
    // Asked after each kind of answer, not just a move, so a resignation is settled here as well.
    if (settle_game(visit.call, visit.config, visit.game, visit.seat)) return TurnEnd::leave;
    // After a move on board 1 the number is already 2; if board 2 is decided it becomes 3. The
    // search never goes back, so each board gets at most one piece in a turn.
    visit.board_in_hand = first_board_in_play(visit, visit.board_in_hand);
    return TurnEnd::go_on;
}

bool turn_goes_on(const Visit& visit) {
    return players_turn(visit) && !visit.refused && visit.board_in_hand < kNoBoard &&
           !visit.call.session.exit_requested;
}

void shift_after_round(Visit& visit) {
    // With style None the notice and the redraw are left out, but shift_board is still called for
    // each board.
    const bool moving = visit.game.record.shift_style != static_cast<std::uint8_t>(ShiftStyle::None);
    if (moving) {
        cursor_to(visit.call, 3, 17);
        in_colour(visit.call, "\x1b[0;35m");
        send_text(visit.call, "Shifting the board(s)...");
    }
    for (int board = 1; board <= kBoards; ++board) shift_board(visit.game.record, board);
    if (!moving) return;
    // Shifted pieces can change a board's result, so status and cells are both drawn anew.
    // play_game calls settle_game afterwards for the same reason.
    for (int board = 1; board <= kBoards; ++board) draw_board_status(visit.call, visit.game.record, board);
    for (int board = 1; board <= kBoards; ++board) draw_board(visit.call, visit.game.record, board, true);
    cursor_to(visit.call, 3, 17);
    // The notice is 24 characters long, and this blanks exactly that many.
    send_text(visit.call, "\x1b[0;37m" + std::string(24, ' '));
}

// False when the turn could not be saved and the visit is to end.
bool end_turn(Visit& visit) {
    in_colour(visit.call, "\x1b[1;37m\x1b[40m");
    if (!direct_game(visit)) {
        cursor_to(visit.call, 3, 18);
        send_text(visit.call, "Writing game info...                                   ");
    }
    // The record changes before the save, so from here on players_turn answers for the opponent.
    visit.game.record.turn = static_cast<std::uint8_t>(other_player(visit.game.record.turn));
    ++visit.game.record.move_number;
    visit.game.record.last_played = date_text();
    // On an exit request the turn is not written. The result is still true, as false stands for a
    // save that failed; play_game then goes on to its closing steps.
    if (visit.call.session.exit_requested) return true;
    return save_visit(visit, SaveKind::turn);
}

// False when the visit is to end at once.
bool resign_after_turn(Visit& visit) {
    if (!confirm_resignation(visit.call, 22, "\x1b[K")) {
        cursor_to(visit.call, 1, 22);
        send_text(visit.call, "\x1b[K");
        in_colour(visit.call, "\x1b[1;37m");
        return true;
    }
    if (!carrier_present(visit.call)) return false;
    // The turn belongs to the opponent by now, so the one resigning is the other player: with turn
    // 2 it is player 1. The name is copied before the save.
    const std::string resigning = other_player(visit.game.record.turn) == 1 ? visit.game.record.player1
                                                                           : visit.game.record.player2;
    visit.game.record.status = static_cast<std::uint8_t>(GameStatus::resigned);
    // The turn is left alone, as it is already the opponent's. The point depends on the save, but
    // the visit ends either way.
    if (save_visit(visit, SaveKind::change)) give_resignation_point(visit, resigning);
    return false;
}

void post_turn_prompt(Visit& visit) {
    std::string answer;
    do {
        cursor_to(visit.call, 3, 18);
        in_colour(visit.call, "\x1b[0;37m");
        // The two backspaces put the cursor one space after the colon, at column 21. The 19 blanks
        // sent later cover columns 3 to 21, the prompt and its one-letter answer.
        send_text(visit.call, "Select (Q/m/r/!):   \b\b");
        answer = read_choice(visit.call, "Q");
        cursor_to(visit.call, 3, 18);
        send_text(visit.call, std::string(19, ' '));
        if (answer == "R") {
            if (!resign_after_turn(visit)) return;
        } else if (answer == "M") {
            edit_message(visit, 21);
            // The turn was saved before this prompt, so no later save would carry the message.
            if (!save_visit(visit, SaveKind::change)) return;
        } else if (answer == "!") {
            redraw_play_screen(visit.call, visit.game.record);
            cursor_to(visit.call, 1, 21);
        }
    } while (answer != "Q" && !visit.call.session.exit_requested);
}

}  // namespace

// Repeats until the answer is 1 to 4. Enter alone gives 4, and so does an exit request that comes
// with an unusable answer, so the result is in range in each case.
int ask_shift_style(Call& call) {
    int style = 0;
    for (;;) {
        cursor_to(call, 1, 22);
        in_colour(call, "\x1b[1;35m");
        send_text(call, "Select shift style (1, 2, 3, or 4) [");
        in_colour(call, "\x1b[1;33m");
        send_text(call, "4");
        in_colour(call, "\x1b[1;35m");
        send_text(call, "]: ");
        in_colour(call, "\x1b[0;37m");
        std::string answer = read_answer(call, 1);
        if (answer.empty()) answer = "4";
        const auto [ptr, ec] = std::from_chars(answer.data(), answer.data() + answer.size(), style);
        // The parse must succeed and use up the whole answer. A failed parse leaves style as it
        // was, so the error code has to be checked along with the range.
        const bool valid = ec == std::errc{} && ptr == answer.data() + answer.size() && style >= 1 && style <= 4;
        if (valid || call.session.exit_requested) return valid ? style : 4;
    }
}

void play_game(Call& call, const GameConfig& config, GameInHand& game, const Seat& seat) {
    Visit visit{call, config, game, seat};
    if (!load_game_in_hand(game, seat.store)) return;
    const std::string& caller = seat.player;
    const bool is_creator = game.record.player1 == caller;
    // Taken before ask_to_join can fill in player 2, so it keeps describing the game as it was
    // loaded.
    const bool waits_for_opponent = game.record.player2 == kWaiting;
    // A newcomer who already has the allowed number of open games is turned away before anything
    // is drawn. With max_games 3, a count of 3 is refused.
    if (!is_creator && waits_for_opponent && count_open_games(caller) >= config.max_games) return;
    if (game.record.player1 == kWaiting) return;
    // Player 1 is asked for the style on each visit that finds the game without an opponent and
    // the turn still theirs.
    if (is_creator && players_turn(visit) && waits_for_opponent && !call.session.exit_requested &&
        !choose_style(visit)) {
        return;
    }
    if (!direct_game(visit) && !call.session.exit_requested) {
        redraw_play_screen(call, game.record);
        cursor_to(call, 1, 21);
    }
    // Shown only to the player whose turn it is, so one who looks in while waiting neither sees
    // nor clears it.
    if (!game.record.message.empty() && players_turn(visit) && !call.session.exit_requested) {
        show_opponents_message(visit);
    }
    // The count is taken afresh here; if the limit has been reached since the first check, the
    // offer is skipped and the visitor just looks on.
    if (waits_for_opponent && count_open_games(caller) < config.max_games && !is_creator &&
        !call.session.exit_requested) {
        if (!ask_to_join(visit)) return;
        // A message player 1 left while the game waited is for whoever joins;
        // once shown it is emptied, so that it never goes back to its writer.
        if (!game.record.message.empty() && !call.session.exit_requested) show_opponents_message(visit);
    }
    // A game that needs no more moves ends the visit before a board is asked for.
    if (settle_game(call, config, game, seat)) return;

    visit.board_in_hand = first_board_in_play(visit, 1);
    while (turn_goes_on(visit)) {
        if (game.record.player1 == kWaiting) return;
        if (handle_turn_answer(visit) == TurnEnd::leave) return;
    }
    // True when the boards ran out or an exit was requested; row 17 is then cleared of the move
    // prompts.
    if (players_turn(visit)) {
        send_text(call, "\x1b[0;37m");
        cursor_to(call, 2, 17);
        send_text(call, std::string(54, ' '));
    }
    // A round is complete when player 2 has moved, so this must run while the turn is still 2,
    // before end_turn passes it to player 1.
    if (players_turn(visit) && game.record.turn == 2 && !call.session.exit_requested && carrier_present(call)) {
        shift_after_round(visit);
    }
    if (settle_game(call, config, game, seat)) return;
    // Skipped for onlookers, for a player still waiting, and after a resignation, which has
    // already switched the turn.
    if (players_turn(visit) && !visit.refused && !end_turn(visit)) return;
    cursor_to(call, 1, 23);
    const bool is_player = caller == game.record.player1 || caller == game.record.player2;
    // The names are compared after any joining, so a new opponent counts as a player. Onlookers
    // get the key prompt instead, and a direct game returns without either.
    if (is_player && !call.session.exit_requested && !direct_game(visit)) {
        post_turn_prompt(visit);
    } else if (!direct_game(visit)) {
        press_any_key(call);
    }
}
