/*
 * Runs a match in which the local player and the caller share one call, taking turns at the same
 * board. The setup questions are asked once, then each round builds a fresh record, hands its
 * turns one by one to play_game and asks about a rematch. The record decides whose turn it is, so
 * nothing here keeps a turn counter. A requested exit ends each loop, and the functions then still
 * return a usable value.
 */
#include "game/local_game.h"

#include <cstdint>

#include "door/call.h"
#include "door/file_display.h"
#include "door/input.h"
#include "door/output.h"
#include "door/session.h"
#include "game/config.h"
#include "game/field_editor.h"
#include "game/game_file.h"
#include "game/game_list.h"
#include "game/game_visit.h"
#include "game/play_screen.h"
#include "platform/console.h"
#include "support/screen_windows.h"
#include "support/text_helpers.h"

namespace {

constexpr std::uint8_t kWhite = 15;
constexpr std::uint8_t kBlue = 1;
// Foreground in the low four bits, background above them: 15 + 16 * 1 = 31, white on blue.
constexpr std::uint8_t kBoxAttr = kWhite + 16 * kBlue;
constexpr std::uint8_t kPlainAttr = 0x07;  // light grey on black
// The label starts at column 4 and is 22 characters long, so the field covers columns 26 to 76,
// inside the box that ends at column 78.
constexpr int kNameFieldWidth = 51;

// One character, upper case; Enter alone gives the default.
std::string read_choice(Call& call, std::size_t max_length, const char* when_empty) {
    std::string answer;
    CONTROL_INPUT(call, answer, static_cast<int>(max_length));
    if (answer.empty()) answer = when_empty;
    return upper_case(answer.substr(0, 1));
}

// "S" when the local player goes first, otherwise "U".
std::string ask_who_goes_first(Call& call) {
    std::string answer;
    do {
        cursor_to(call, 1, 21);
        // Blanks rows 21 and 22, so a rejected answer is gone before the question is put again.
        send_text(call, "\x1b[K\n\r\x1b[K");
        cursor_to(call, 1, 21);
        in_colour(call, "\x1b[0;34m");
        send_text(call, "Who goes first?  (S)ysop or (U)ser: [");
        in_colour(call, "\x1b[1;33m");
        send_text(call, "U");
        in_colour(call, "\x1b[0;34m");
        send_text(call, "] ");
        answer = read_choice(call, 2, "U");
    } while (answer != "S" && answer != "U" && !call.session.exit_requested);
    // After a requested exit this may be neither letter; play_local_game tests only for "S", so
    // the caller then goes first.
    return answer;
}

// The name box on the sysop's screen alone; the caller sees nothing of it.
std::string ask_local_players_name(Call& call, const GameConfig& config) {
    std::string name = config.sysop_name;
    save_region(call.regions, 2, 10, 80, 13);
    draw_box(2, 10, 78, 12, kWhite, kBlue);
    const std::string label = "Name of Local Player: ";
    console_set_attr(kBoxAttr);
    fast_write({4, 11}, kBoxAttr, label);
    move_cursor({4 + static_cast<int>(label.size()), 11});
    // With no edit, the configured sysop's name stands.
    if (!call.session.exit_requested) edit_field(call, name, kNameFieldWidth);
    console_set_attr(kPlainAttr);
    name = name_case(name);
    // Must name the same rectangle as save_region above.
    restore_region(call.regions, 2, 10, 80, 13);
    return name;
}

// Turns until the game has ended, each played by the player to move.
void play_turns(Call& call, const GameConfig& config, GameInHand& game) {
    do {
        // Read from the record anew for each turn, because play_game changes it.
        const Seat seat{player_to_move(game.record), GameStore::console};
        cursor_to(call, 1, 20);
        in_colour(call, "\x1b[0;34m");
        send_text(call, "\x1b[K" + printable_text(seat.player) + "'s move...");
        play_game(call, config, game, seat);
    } while (game.record.status == static_cast<std::uint8_t>(GameStatus::in_play) && !call.session.exit_requested);
}

// "Y" only when both players want another game; the local player is not
// asked once the caller has said no.
std::string ask_to_play_again(Call& call, const GameConfig& config) {
    cursor_to(call, 1, 20);
    send_line(call, "\x1b[K");
    send_line(call, "\x1b[K");
    send_text(call, "\x1b[K");
    cursor_to(call, 1, 20);
    in_colour(call, "\x1b[0;37m");
    send_text(call, "\x1b[K" + printable_text(call.session.user_name) + ", do you wish to play again? (Y/n): ");
    const std::string callers = read_choice(call, 1, "Y");
    if (callers == "N") return "N";
    cursor_to(call, 1, 21);
    send_text(call, "\x1b[K" + printable_text(config.sysop_name) + ", do you wish to play again? (Y/n): ");
    const std::string sysops = read_choice(call, 1, "Y");
    // Another letter counts as a refusal: after "X" from the caller the local player is still
    // asked, but the result is "N".
    return callers == "Y" && sysops == "Y" ? "Y" : "N";
}

}  // namespace

void play_local_game(Call& call, const GameConfig& config) {
    // While the request stands, the menu turns every answer into "LOCAL GAME", so leaving it set
    // would start another match on return.
    clear_local_game_request(call);
    const bool local_player_first = ask_who_goes_first(call) == "S";
    in_colour(call, "\x1b[44m\x1b[0;37m");
    const std::string local_player = ask_local_players_name(call, config).substr(0, kNameCapacity);
    const std::string caller = call.session.user_name.substr(0, kNameCapacity);
    // These refer to the two strings above, which outlive the loop; the order chosen once holds
    // for every rematch.
    const std::string& first = local_player_first ? local_player : caller;
    const std::string& second = local_player_first ? caller : local_player;

    std::string answer;
    do {
        GameInHand game;
        game.record = new_game_record(first);
        // Both players are known already, so the second place is filled before the first turn
        // instead of waiting for someone to join.
        game.record.player2 = second;
        send_text(call, "\x1b[2J");
        if (!call.session.exit_requested) show_file(call, "shftstle.qrv", true);
        game.record.shift_style = static_cast<std::uint8_t>(ask_shift_style(call));
        if (!call.session.exit_requested) {
            redraw_play_screen(call, game.record);
            cursor_to(call, 1, 21);
        }
        play_turns(call, config, game);
        answer = ask_to_play_again(call, config);
    } while (answer != "N" && !call.session.exit_requested);
}
