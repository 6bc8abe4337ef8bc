#include "door/output.h"

#include <algorithm>
#include <cmath>

#include "door/caller_screen.h"
#include "door/serial_link.h"
#include "door/session.h"
#include "door/session_state.h"
#include "door/status_bar.h"
#include "platform/console.h"
#include "platform/link.h"
#include "support/text_helpers.h"

const std::array<const char*, 16> ForegroundCodes = {
    "\x1b[0;30m", "\x1b[0;34m", "\x1b[0;32m", "\x1b[0;36m", "\x1b[0;31m", "\x1b[0;35m",
    "\x1b[0;33m", "\x1b[0;37m", "\x1b[1;30m", "\x1b[1;34m", "\x1b[1;32m", "\x1b[1;36m",
    "\x1b[1;31m", "\x1b[1;35m", "\x1b[1;33m", "\x1b[1;37m"};

const std::array<const char*, 8> BackgroundCodes = {"\x1b[40m", "\x1b[44m", "\x1b[42m",
                                                    "\x1b[46m", "\x1b[41m", "\x1b[45m",
                                                    "\x1b[43m", "\x1b[47m"};

namespace {

constexpr std::uint8_t kScrollFillAttr = 0x01;

std::uint16_t sent_this_second = 0;
SecondWatch pacing_second;  // the second that sent_this_second counts in

// Holds a paced line to speed / 10 characters in each clock second; true
// when it had to wait for the next second.
bool pace_one_character() {
    if (new_second(pacing_second)) sent_this_second = 0;
    const double limit = session_state().speed / 10.0;
    if (sent_this_second <= limit) return false;
    wait_new_second(pacing_second);
    sent_this_second = 0;
    return true;
}

// Keeps the local cursor inside the text area above the status bar.
void keep_cursor_above_bar() {
    while (console_view().cursor.row > session_state().bottom_row) {
        console_scroll_up(1, session_state().bottom_row, kScrollFillAttr);
        console_move_cursor({console_view().cursor.column, console_view().cursor.row - 1});
    }
}

// Local mode: the console is the caller's screen, shown only with snoop on.
bool show_on_console(const std::string& text) {
    for (const char c : text) {
        if (!session_state().snoop) return false;
        console_echo(static_cast<std::uint8_t>(c));
        keep_cursor_above_bar();
    }
    return true;
}

// Puts a text on the caller's line and on the caller's screen, and with snoop
// on on the console too; false when the line has dropped, before or while a
// paced line waited, or when a write found it gone (the rest of the text then
// goes nowhere). The line is asked for its carrier once per text and again
// only after a pacing wait.
bool put_on_line(const std::string& text) {
    if (!carrier_present()) return false;
    const bool paced = link_paced();
    for (const char c : text) {
        const auto byte = static_cast<std::uint8_t>(c);
        if (paced && pace_one_character() && !carrier_present()) return false;
        // The pacing counts what went on the line: a UTF-8 glyph is two or
        // three bytes, a clear screen brings its cursor-home.
        const std::size_t sent = transmit_byte(byte);
        if (sent == 0) return false;  // the line went while the text was queued
        sent_this_second = static_cast<std::uint16_t>(sent_this_second + sent);
        caller_screen_feed(session_state().caller_screen, byte);
        if (session_state().snoop) console_echo(byte);
        keep_cursor_above_bar();
    }
    return true;
}

}  // namespace

void output_init() {
    sent_this_second = 0;
    pacing_second = SecondWatch{};
}

void send_text(const std::string& text) {
    const std::string shown = short_string(text);
    const bool all_put = session_state().local_mode ? show_on_console(shown) : put_on_line(shown);
    if (all_put && shown.find("\x1b[2J") != std::string::npos) draw_status_bar(session_state().status_bar_mode);
    console_refresh();
}

void send_line(const std::string& text) { send_text(short_string(short_string(text) + "\r\n")); }

namespace {

int centring_column(const std::string& text) {
    const double column = (80.0 - static_cast<double>(text.size())) / 2.0;
    return std::max(0, static_cast<int>(std::lround(column)));
}

void move_to_centre(const std::string& text) {
    const int column = centring_column(text);
    if (session_state().ansi) {
        ansi_goto(column, caller_cursor().row);
    } else if (column > 0) {
        send_text(std::string(static_cast<std::size_t>(column), ' '));
    }
}

}  // namespace

void send_centred(const std::string& text) {
    move_to_centre(text);
    send_text(text);
}

void send_centred_line(const std::string& text) {
    move_to_centre(text);
    send_line(text);
}

void cursor_to(int column, int row) {
    send_text("\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H");
}

void ansi_goto(int column, int row) {
    if (session_state().ansi) cursor_to(column, row);
}

void in_colour(const char* sequence) {
    if (session_state().ansi) send_text(sequence);
}
