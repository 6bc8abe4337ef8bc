#include "game/local_game.h"

#include <algorithm>
#include <charconv>
#include <cstdint>

#include "door/file_display.h"
#include "door/input.h"
#include "door/output.h"
#include "door/serial_link.h"
#include "door/session.h"
#include "door/status_bar.h"
#include "game/config.h"
#include "game/game_file.h"
#include "game/game_list.h"
#include "game/game_visit.h"
#include "game/play_screen.h"
#include "platform/console.h"
#include "platform/wait.h"
#include "support/screen_windows.h"
#include "support/text_helpers.h"

namespace {

constexpr std::uint8_t kNoKey = 1;
constexpr std::uint8_t kBackspace = 8;
constexpr std::uint8_t kEnter = 13;
constexpr std::uint8_t kEscape = 27;
constexpr char kShade = '\xb0';

// Scan codes of the keys the field editor moves with.
constexpr std::uint8_t kHome = 71;
constexpr std::uint8_t kLeft = 75;
constexpr std::uint8_t kRight = 77;
constexpr std::uint8_t kEnd = 79;
constexpr std::uint8_t kInsert = 82;

constexpr std::uint8_t kWhite = 15;
constexpr std::uint8_t kBlue = 1;
constexpr std::uint8_t kBoxAttr = kWhite + 16 * kBlue;
constexpr std::uint8_t kPlainAttr = 0x07;  // light grey on black
constexpr int kNameFieldWidth = 51;

// ---- The field editor ----

struct Field {
    std::string text;   // without the light-shade padding
    std::string start;  // the text as it came in, for Escape
    std::size_t width = 1;
    ScreenPos at;  // where the field starts
    std::size_t position = 0;  // characters before the cursor
    bool replacing = true;     // the next printable key replaces the whole text
    bool inserting = false;
};

// What one keystroke at the field came to: a key code (1 for none), or an
// editing key's scan code.
struct FieldKey {
    std::uint8_t key = kNoKey;
    std::uint8_t scan = 0;
};

bool is_editing_key(std::uint8_t scan) {
    return scan == kHome || scan == kLeft || scan == kRight || scan == kEnd || scan == kInsert;
}

// door_poll hands every extended key to the hot-key handler, so the editing
// keys would never reach the field. The field therefore reads the sysop's
// keyboard itself: a plain key is the key, a 0 followed by an editing key's
// scan code is kept for the field, and any other scan code goes to the
// hot-key handler just as door_poll would pass it on. While the keyboard is
// empty, door_poll runs the watchdog's pass (minutes, carrier, idle time).
FieldKey next_field_key() {
    for (;;) {
        if (console_key_waiting()) {
            const std::uint8_t first = console_read_key();
            session.idle_minutes = 0;  // a keystroke, as door_poll counts it
            if (first != 0) return {first, 0};
            const std::uint8_t scan = console_read_key();
            if (is_editing_key(scan)) return {kNoKey, scan};
            handle_hot_key(scan);
            return {};
        }
        std::uint8_t key = kNoKey;
        door_poll(key);  // a key that came in since the test above is taken here
        if (key != kNoKey || session.exit_requested || !carrier_present()) return {key, 0};
        wait_for_activity();
    }
}

CursorShape field_cursor(const Field& field) {
    return field.inserting ? CursorShape{4, 8} : CursorShape{7, 8};
}

std::string padded(const Field& field) {
    std::string cells = field.text.substr(0, field.width);
    cells.append(field.width - cells.size(), kShade);
    return cells;
}

void place_field_cursor(const Field& field) {
    move_cursor({field.at.column + static_cast<int>(field.position), field.at.row});
}

void draw_field(Field& field) {
    hide_cursor();
    fast_write(field.at, console_attr(), padded(field));
    if (field.position >= field.width) field.position = field.width - 1;
    place_field_cursor(field);
    restore_cursor_shape(field_cursor(field));
}

void move_in_field(Field& field, std::uint8_t scan) {
    field.replacing = false;  // moving about means the text is kept for editing
    switch (scan) {
        case kRight:
            if (field.position < field.width) {
                if (field.position >= field.text.size()) field.text.push_back(' ');
                ++field.position;
            }
            break;
        case kLeft:
            if (field.position > 1) --field.position;
            break;
        case kInsert: field.inserting = !field.inserting; break;
        case kHome: field.position = 0; break;
        case kEnd: field.position = field.text.size(); break;
        default: break;
    }
    draw_field(field);
}

void type_into_field(Field& field, char typed) {
    if (field.replacing) {
        field.text.assign(1, typed);
        field.position = 1;
        field.replacing = false;
    } else if (field.position < field.width) {
        if (field.inserting && field.text.size() < field.width) {
            field.text.insert(field.position, 1, typed);
        } else if (field.position < field.text.size()) {
            field.text[field.position] = typed;
        } else {
            field.text.push_back(typed);
        }
        ++field.position;
    }
    draw_field(field);
}

void handle_field_key(Field& field, FieldKey key) {
    if (key.scan != 0) {
        move_in_field(field, key.scan);
        return;
    }
    const std::uint8_t k = key.key;
    if (field.replacing && (k == ' ' || k == kBackspace || k == kEnter)) field.replacing = false;
    if (k == kBackspace) {
        if (!field.text.empty() && field.position > 0) {
            field.text.erase(field.position - 1, 1);
            --field.position;
            draw_field(field);
        }
    } else if (k == kEscape) {
        field.text = field.start;
        field.position = field.text.size();
        field.replacing = true;
        draw_field(field);
    } else if (k >= ' ' && k != 127) {
        // Control keys are left out: the field holds a name that reaches the
        // caller's screen.
        type_into_field(field, static_cast<char>(k));
    }
}

// Takes the padding (and any stray carriage return) out of the text, from
// its end towards its start, blanking each one's cell.
void finish_field(Field& field) {
    std::string cells = padded(field);
    for (std::size_t i = cells.size(); i-- > 0;) {
        if (cells[i] != kShade && cells[i] != '\r') continue;
        fast_write({field.at.column + static_cast<int>(i), field.at.row}, console_attr(), " ");
        cells.erase(i, 1);
    }
    field.text = cells;
    place_field_cursor(field);
}

// ---- The local game ----

// One character, upper case; Enter alone gives the default.
std::string read_choice(std::size_t max_length, const char* when_empty) {
    std::string answer;
    CONTROL_INPUT(answer, static_cast<int>(max_length));
    if (answer.empty()) answer = when_empty;
    return upper_case(answer.substr(0, 1));
}

// "S" when the local player goes first, otherwise "U".
std::string ask_who_goes_first() {
    std::string answer;
    do {
        cursor_to(1, 21);
        send_text("\x1b[K\n\r\x1b[K");
        cursor_to(1, 21);
        in_colour("\x1b[0;34m");
        send_text("Who goes first?  (S)ysop or (U)ser: [");
        in_colour("\x1b[1;33m");
        send_text("U");
        in_colour("\x1b[0;34m");
        send_text("] ");
        answer = read_choice(2, "U");
    } while (answer != "S" && answer != "U" && !session.exit_requested);
    return answer;
}

// The name box on the sysop's screen alone; the caller sees nothing of it.
std::string ask_local_players_name() {
    std::string name = game_config().sysop_name;
    save_region(2, 10, 80, 13);
    draw_box(2, 10, 78, 12, kWhite, kBlue);
    const std::string label = "Name of Local Player: ";
    console_set_attr(kBoxAttr);
    fast_write({4, 11}, kBoxAttr, label);
    move_cursor({4 + static_cast<int>(label.size()), 11});
    if (!session.exit_requested) edit_field(name, kNameFieldWidth);
    console_set_attr(kPlainAttr);
    name = name_case(name);
    restore_region(2, 10, 80, 13);
    return name;
}

// Turns until the game has ended, each played by the player to move.
void play_turns() {
    do {
        const Seat seat{player_to_move(current_record), GameStore::console};
        cursor_to(1, 20);
        in_colour("\x1b[0;34m");
        send_text("\x1b[K" + printable_text(seat.player) + "'s move...");
        play_game(seat);
    } while (current_record.status == static_cast<std::uint8_t>(GameStatus::in_play) && !session.exit_requested);
}

// "Y" only when both players want another game; the local player is not
// asked once the caller has said no.
std::string ask_to_play_again() {
    cursor_to(1, 20);
    send_line("\x1b[K");
    send_line("\x1b[K");
    send_text("\x1b[K");
    cursor_to(1, 20);
    in_colour("\x1b[0;37m");
    send_text("\x1b[K" + printable_text(session.user_name) + ", do you wish to play again? (Y/n): ");
    const std::string callers = read_choice(1, "Y");
    if (callers == "N") return "N";
    cursor_to(1, 21);
    send_text("\x1b[K" + printable_text(game_config().sysop_name) + ", do you wish to play again? (Y/n): ");
    const std::string sysops = read_choice(1, "Y");
    return callers == "Y" && sysops == "Y" ? "Y" : "N";
}

}  // namespace

void edit_field(std::string& text, int width) {
    const CursorShape kept = get_cursor_shape();
    set_cursor_shape(7, 8);
    Field field;
    field.at = console_view().cursor;
    field.width = static_cast<std::size_t>(std::clamp(width, 1, kScreenColumns + 1 - field.at.column));
    field.text = text.substr(0, field.width);
    field.start = field.text;
    field.position = field.text.size();
    draw_field(field);

    for (;;) {
        const FieldKey key = next_field_key();
        handle_field_key(field, key);
        if ((key.scan == 0 && key.key == kEnter) || !carrier_present() || session.exit_requested) break;
    }
    finish_field(field);
    restore_cursor_shape(kept);
    text = field.text;
}

void play_local_game() {
    session.local_game_request = false;
    const bool local_player_first = ask_who_goes_first() == "S";
    in_colour("\x1b[44m\x1b[0;37m");
    const std::string local_player = ask_local_players_name().substr(0, kNameCapacity);
    const std::string caller = session.user_name.substr(0, kNameCapacity);
    const std::string& first = local_player_first ? local_player : caller;
    const std::string& second = local_player_first ? caller : local_player;

    std::string answer;
    do {
        current_record = new_game_record(first);
        current_record.player2 = second;
        send_text("\x1b[2J");
        if (!session.exit_requested) show_file("shftstle.qrv", true);
        current_record.shift_style = static_cast<std::uint8_t>(ask_shift_style());
        if (!session.exit_requested) {
            redraw_play_screen();
            cursor_to(1, 21);
        }
        play_turns();
        answer = ask_to_play_again();
    } while (answer != "N" && !session.exit_requested);
}
