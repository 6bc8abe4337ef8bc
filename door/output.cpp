#include "door/output.h"

#include <algorithm>
#include <cmath>

#include "door/call.h"
#include "door/caller_screen.h"
#include "door/serial_link.h"
#include "door/session.h"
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

// Holds a paced line to speed / 10 characters in each clock second; true
// when it had to wait for the next second.
bool pace_one_character(Call& call) {
    if (new_second(call.pacing.second)) call.pacing.sent_this_second = 0;
    const double limit = call.session.speed / 10.0;
    if (call.pacing.sent_this_second <= limit) return false;
    console_catch_up(call);  // a slow line's screen shows as it goes out
    wait_new_second(call.pacing.second);
    call.pacing.sent_this_second = 0;
    return true;
}

// Keeps the local cursor inside the text area above the status bar.
void keep_cursor_above_bar(Call& call) {
    while (console_view().cursor.row > call.session.bottom_row) {
        console_scroll_up(1, call.session.bottom_row, kScrollFillAttr);
        console_move_cursor({console_view().cursor.column, console_view().cursor.row - 1});
    }
}

// Local mode: the console is the caller's screen, shown only with snoop on.
bool show_on_console(Call& call, const std::string& text) {
    for (const char c : text) {
        if (!call.session.snoop) return false;
        console_echo(static_cast<std::uint8_t>(c));
        keep_cursor_above_bar(call);
    }
    return true;
}

// Puts a text on the caller's line and on the caller's screen, which the
// console catches up with later (the bell rings on it at once with snoop
// on); false when the line has dropped, before or while a paced line waited,
// or when a write found it gone (the rest of the text then goes nowhere, and
// the console is not put behind by it). The line is asked for its carrier
// once per text and again only after a pacing wait.
bool put_on_line(Call& call, const std::string& text) {
    if (!carrier_present(call)) return false;
    const bool paced = link_paced();
    for (const char c : text) {
        const auto byte = static_cast<std::uint8_t>(c);
        if (paced && pace_one_character(call) && !carrier_present(call)) return false;
        // The pacing counts what went on the line: a UTF-8 glyph is two or
        // three bytes, a clear screen brings its cursor-home.
        const std::size_t sent = transmit_byte(byte);
        if (sent == 0) return false;  // the line went while the text was queued
        call.pacing.sent_this_second = static_cast<std::uint16_t>(call.pacing.sent_this_second + sent);
        if (caller_screen_feed(call.caller_screen, byte) == AnsiEffect::bell && call.session.snoop) console_bell();
    }
    return true;
}

}  // namespace

void send_text(Call& call, const std::string& text) {
    const std::string shown = short_string(text);
    const bool all_put = call.session.local_mode ? show_on_console(call, shown) : put_on_line(call, shown);
    if (all_put && shown.find("\x1b[2J") != std::string::npos) draw_status_bar(call, call.session.status_bar_mode);
    console_refresh();
}

void send_line(Call& call, const std::string& text) { send_text(call, short_string(short_string(text) + "\r\n")); }

namespace {

int centring_column(const std::string& text) {
    const double column = (80.0 - static_cast<double>(text.size())) / 2.0;
    return std::max(0, static_cast<int>(std::lround(column)));
}

void move_to_centre(Call& call, const std::string& text) {
    const int column = centring_column(text);
    if (call.session.ansi) {
        ansi_goto(call, column, caller_cursor(call).row);
    } else if (column > 0) {
        send_text(call, std::string(static_cast<std::size_t>(column), ' '));
    }
}

}  // namespace

void send_centred(Call& call, const std::string& text) {
    move_to_centre(call, text);
    send_text(call, text);
}

void send_centred_line(Call& call, const std::string& text) {
    move_to_centre(call, text);
    send_line(call, text);
}

void cursor_to(Call& call, int column, int row) {
    send_text(call, "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H");
}

void ansi_goto(Call& call, int column, int row) {
    if (call.session.ansi) cursor_to(call, column, row);
}

void in_colour(Call& call, const char* sequence) {
    if (call.session.ansi) send_text(call, sequence);
}
