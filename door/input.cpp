#include "door/input.h"

#include "door/call.h"
#include "door/caller_screen.h"
#include "door/chat.h"
#include "door/hot_keys.h"
#include "door/output.h"
#include "door/serial_link.h"
#include "door/session.h"
#include "door/status_bar.h"
#include "platform/console.h"
#include "platform/pc_keys.h"
#include "platform/link.h"
#include "platform/wait.h"
#include "support/text_helpers.h"

namespace {

constexpr int kLongestInput = 79;

void count_minute(Call& call) {
    --call.session.minutes_left;
    if (call.session.minutes_left < 1) call.session.exit_requested = true;
    ++call.session.idle_minutes;
    draw_status_bar(call, call.session.status_bar_mode);
}

// Shows the inactivity warning for one to two seconds, then erases it.
void warn_of_inactivity(Call& call) {
    send_text(call, "2 minute until inactivity logoff");
    console_catch_up(call);
    SecondWatch watch;
    new_second(watch);
    int changes = 0;
    while (changes < 2 && carrier_present(call)) {
        wait_for_next_second();
        if (new_second(watch)) ++changes;
    }
    std::string erase;
    for (int i = 0; i < 32; ++i) erase += "\b \b";
    send_text(call, erase);
}

// Acts on a hot key unless the reader keeps its scan code.
void act_on_hot_key(Call& call, Key& key, ScanFilter keep) {
    if (!key.extended || (keep != nullptr && keep(key.code))) return;
    switch (handle_hot_key(call, key.code)) {
        case HotKeyOutcome::chat_asked:
            if (call.session.ansi) send_text(call, "\x1b[0m");
            sysop_chat(call);
            key.consumed = true;
            return;
        case HotKeyOutcome::done: key.consumed = true; return;
        case HotKeyOutcome::key_handed_on: return;
    }
}

// One pass over the two sides in the order asked.
Key read_one_pass(Call& call, const KeyRead& how) {
    switch (how.order) {
        case KeyOrder::keyboard_then_caller: {
            const Key sysops = door_poll(call, how.keep);
            const Key callers = read_caller_key(call);
            return callers.source == KeySource::none ? sysops : callers;
        }
        case KeyOrder::caller_then_keyboard: {
            const Key callers = read_caller_key(call);
            return is_key(callers) ? callers : door_poll(call, how.keep);
        }
        case KeyOrder::keyboard_else_caller:
            return console_key_waiting() ? door_poll(call, how.keep) : read_caller_key(call);
        case KeyOrder::keyboard_only: return door_poll(call, how.keep);
    }
    return {};
}

// The empty field in the input colours, the cursor on its first cell, and
// the line typed so far.
void draw_field(Call& call, std::size_t length, const std::string& line) {
    if (call.session.ansi) {
        send_text(call, std::string(ForegroundCodes[call.session.input_foreground & 15]) +
                  BackgroundCodes[call.session.input_background & 7]);
    }
    send_text(call, std::string(length, '\xb0') + std::string(length, '\b'));
    send_text(call, line);
}

[[noreturn]] void fail_on_length() {
    console_clear(0x07);
    console_move_cursor({1, 1});
    console_line("A length of more than 79 was passed to CONTROL_INPUT in DOOR");
    console_line("Contact Orvane Software immediately!");
    door_stop(1);
}

}  // namespace

void watchdog_mark_minute(Call& call) { call.last_minute_text = clock_stamp().time; }

Key door_poll(Call& call, ScanFilter keep) {
    // The sysop's keys and lines act on the screen the caller has.
    console_catch_up(call);
    const std::string minute_text = clock_stamp().time;
    if (minute_text != call.last_minute_text) count_minute(call);
    call.last_minute_text = minute_text;

    Key key = read_keyboard_key();
    if (key.source == KeySource::keyboard) call.session.idle_minutes = 0;
    act_on_hot_key(call, key, keep);

    if (!carrier_present(call)) {
        console_catch_up(call);  // what a hot key sent comes before the sysop's line
        console_line("Carrier Lost...");
        call.session.exit_requested = true;
    }
    if (call.session.idle_minutes == 3) warn_of_inactivity(call);
    if (call.session.idle_minutes == 5) {
        call.session.exit_requested = true;
        send_line(call, "\r\nExiting door due to inactivity...\r\n");
    }
    if (call.session.minutes_left < 1) call.session.exit_requested = true;
    return key;
}

Key next_key(Call& call, const KeyRead& how) {
    for (;;) {
        const Key key = read_one_pass(call, how);
        if (!how.wait || is_key(key) || call.session.exit_requested) return key;
        console_catch_up(call);
        if (wait_for_activity(how.watch) == Woken::watched_file) return Key{KeySource::watched_file};
    }
}

bool key_waiting(Call& call) {
    const Key key = next_key(call, {.order = KeyOrder::keyboard_else_caller, .wait = false});
    // Every key at the keyboard counts, a hot key too; of the caller's bytes
    // all but NUL.
    return key.source == KeySource::keyboard || (key.source == KeySource::caller && key.code != 0);
}

void CONTROL_INPUT(Call& call, std::string& line, int max_length, const PromptFollow& follow) {
    call.session.idle_minutes = 0;
    draw_status_bar(call, call.session.status_bar_mode);
    if (max_length > kLongestInput) fail_on_length();
    const auto length = static_cast<std::size_t>(max_length < 0 ? 0 : max_length);
    line = short_string(line);

    draw_field(call, length, line);

    for (;;) {
        // What the caller typed is never drawn over: the watch counts only
        // while the line is empty.
        const bool following = follow.watch != nullptr && follow.refresh && line.empty();
        const Key key = next_key(call, {.watch = following ? follow.watch : nullptr});
        if (key.source == KeySource::watched_file) {
            if (follow.refresh()) draw_field(call, length, line);
            continue;
        }
        bool enter = is_plain_key(key, kEnter);
        // Backspace on an empty line does nothing; DEL is the backspace key
        // of many of today's terminals.
        if (is_plain_key(key, kBackspace) || is_plain_key(key, kDelete)) {
            if (!line.empty()) {
                send_text(call, "\b\xb0\b");
                line.pop_back();
            }
        } else if (is_key(key) && !enter && line.size() < length) {
            // Every byte is taken as typed; ALT-T and ALT-L come in as the
            // characters of their scan codes (20 and 38).
            const std::string typed(1, static_cast<char>(key.code));
            send_text(call, typed);
            line += typed;
        }
        if (call.session.local_game_request) {
            enter = true;
            line.clear();
        }
        if (enter || call.session.exit_requested) {
            send_line(call, call.session.ansi ? "\x1b[0m" : "");
            return;
        }
    }
}
