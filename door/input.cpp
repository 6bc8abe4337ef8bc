#include "door/input.h"

#include "door/output.h"
#include "door/serial_link.h"
#include "door/session.h"
#include "door/status_bar.h"
#include "platform/console.h"
#include "platform/wait.h"
#include "support/text_helpers.h"

namespace {

constexpr std::uint8_t kNoKey = 1;
constexpr std::uint8_t kBackspace = 8;
constexpr std::uint8_t kDelete = 127;
constexpr std::uint8_t kEnter = 13;
constexpr int kLongestInput = 79;

std::string last_minute_text;

void count_minute() {
    --session.minutes_left;
    if (session.minutes_left < 1) session.exit_requested = true;
    ++session.idle_minutes;
    draw_status_bar(session.status_bar_mode);
}

// Shows the inactivity warning for one to two seconds, then erases it.
void warn_of_inactivity() {
    send_text("2 minute until inactivity logoff");
    new_second();
    int changes = 0;
    while (changes < 2 && carrier_present()) {
        wait_for_next_second();
        if (new_second()) ++changes;
    }
    std::string erase;
    for (int i = 0; i < 32; ++i) erase += "\b \b";
    send_text(erase);
}

bool no_key(std::uint8_t key) { return key == 0 || key == kNoKey; }

[[noreturn]] void fail_on_length() {
    console_clear(0x07);
    console_move_cursor({1, 1});
    console_line("A length of more than 79 was passed to CONTROL_INPUT in DOOR");
    console_line("Contact Orvane Software immediately!");
    door_stop(1);
}

}  // namespace

void input_init() { last_minute_text.clear(); }

void watchdog_mark_minute() { last_minute_text = clock_stamp().time; }

void door_poll(std::uint8_t& key) {
    const std::string minute_text = clock_stamp().time;
    if (minute_text != last_minute_text) count_minute();
    last_minute_text = minute_text;

    key = kNoKey;
    if (console_key_waiting()) {
        key = console_read_key();
        session.idle_minutes = 0;
    }
    if (key == 0) key = handle_hot_key(console_read_key());

    if (!carrier_present()) {
        console_line("Carrier Lost...");
        session.exit_requested = true;
    }
    if (session.idle_minutes == 3) warn_of_inactivity();
    if (session.idle_minutes == 5) {
        session.exit_requested = true;
        send_line("\r\nExiting door due to inactivity...\r\n");
    }
    if (session.minutes_left < 1) session.exit_requested = true;
}

bool key_waiting() {
    std::uint8_t key = 0;
    if (console_key_waiting()) door_poll(key);
    if (!session.local_mode && key == 0 && carrier_present()) receive_byte(key);
    return key != 0;
}

void CONTROL_INPUT(std::string& line, int max_length) {
    session.idle_minutes = 0;
    draw_status_bar(session.status_bar_mode);
    if (max_length > kLongestInput) fail_on_length();
    const auto length = static_cast<std::size_t>(max_length < 0 ? 0 : max_length);
    line = short_string(line);

    if (session.ansi) {
        send_text(std::string(ForegroundCodes[session.input_foreground & 15]) +
                  BackgroundCodes[session.input_background & 7]);
    }
    send_text(std::string(length, '\xb0') + std::string(length, '\b'));
    send_text(line);

    for (;;) {
        std::uint8_t key = kNoKey;
        door_poll(key);
        if (!session.local_mode && carrier_present()) receive_byte(key);
        if (no_key(key) && !session.exit_requested) {
            wait_for_activity();
            continue;
        }
        // Backspace on an empty line does nothing; DEL is the backspace key
        // of many of today's terminals.
        if (key == kBackspace || key == kDelete) {
            if (!line.empty()) {
                send_text("\b\xb0\b");
                line.pop_back();
            }
            key = 0;
        }
        if (!no_key(key) && key != kEnter && line.size() < length) {
            const std::string typed(1, static_cast<char>(key));
            send_text(typed);
            line += typed;
        }
        if (session.local_game_request) {
            key = kEnter;
            line.clear();
        }
        if (key == kEnter || session.exit_requested) {
            send_line(session.ansi ? "\x1b[0m" : "");
            return;
        }
    }
}
