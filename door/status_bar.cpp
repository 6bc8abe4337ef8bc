#include "door/status_bar.h"

#include <utility>

#include "door/chat.h"
#include "door/dos_shell.h"
#include "door/output.h"
#include "door/session.h"
#include "platform/console.h"
#include "platform/screen_model.h"
#include "support/screen_windows.h"
#include "support/text_helpers.h"

namespace {

constexpr const char* kHelpRow =
    "  \x18/\x19 Mins    ALT: L=Local C=Chat D=DOS Shell S=Snoop B=Status Bar T=Twit User   ";

constexpr std::uint8_t kScrollFillAttr = 0x01;
constexpr std::uint8_t kBlankBarAttr = 0x07;

// The cursor shape the sysop had before switching snoop off.
CursorShape shape_before_snoop_off;

std::uint8_t bar_attr() {
    return static_cast<std::uint8_t>(session.bar_foreground + 16 * session.bar_background);
}

// Pads a row to the start of its next field (1-based column).
std::string up_to_column(std::string row, int column) {
    return pad_right(std::move(row), static_cast<std::uint8_t>(column - 1));
}

std::string full_width(std::string row) {
    row = pad_right(std::move(row), 80);
    row.resize(80);
    return row;
}

}  // namespace

std::string status_bar_top_row() {
    std::string row = up_to_column(" Name: " + session.user_name, 41);
    row = up_to_column(row + "Started: " + session.start_time, 64);
    return full_width(row + " Time Left: " + std::to_string(session.minutes_left));
}

std::string status_bar_bottom_row() {
    const ClockStamp stamp = clock_stamp();
    std::string row = up_to_column("  Bps: " + std::to_string(session.speed), 25);
    row = up_to_column(row + "Date: " + stamp.date, 41);
    row = up_to_column(row + "Current: " + stamp.time, 63);
    return full_width(row + "ALT-F1 for HELP");
}

void draw_status_bar(std::int16_t mode) {
    const CursorShape shape = get_cursor_shape();
    hide_cursor();
    const ScreenPos position = save_cursor_position();
    if (mode == kBarHelp) {
        fast_write({1, 25}, bar_attr(), std::string(kHelpRow).substr(0, 80));
    } else if (mode == kBarTwoRows) {
        session.bottom_row = 23;
        fast_write({1, 24}, bar_attr(), status_bar_top_row());
        fast_write({1, 25}, bar_attr(), status_bar_bottom_row());
    } else if (mode == kBarNone) {
        session.bottom_row = 25;
    }
    restore_cursor_position(position);
    restore_cursor_shape(shape);
}

void switch_snoop() {
    if (!session.snoop) {
        restore_cursor_shape(shape_before_snoop_off);
        session.snoop = true;
        return;
    }
    shape_before_snoop_off = get_cursor_shape();
    hide_cursor();
    session.snoop = false;
    const auto black_background = static_cast<std::uint8_t>(console_attr() & 0x8F);
    console_set_attr(black_background);
    console_clear(black_background);
    console_move_cursor({1, 1});
    draw_status_bar(session.status_bar_mode);
    console_refresh();
}

void switch_status_bar() {
    std::swap(session.status_bar_mode, session.saved_status_bar_mode);
    session.bottom_row = session.status_bar_mode == kBarNone ? 25 : 23;
    if (session.status_bar_mode != kBarNone) {
        // The bar comes on: the whole screen moves up until the cursor is
        // clear of the bar's rows.
        while (console_view().cursor.row > session.bottom_row) {
            console_scroll_up(1, kScreenRows, kScrollFillAttr);
            console_move_cursor({console_view().cursor.column, console_view().cursor.row - 1});
        }
        draw_status_bar(session.status_bar_mode);
    } else {
        const ScreenPos position = save_cursor_position();
        const std::string blanks(kScreenColumns, ' ');
        fast_write({1, session.bottom_row - 1}, kBlankBarAttr, blanks);
        fast_write({1, session.bottom_row}, kBlankBarAttr, blanks);
        restore_cursor_position(position);
        draw_status_bar(kBarNone);
    }
    console_refresh();
}

std::uint8_t handle_hot_key(std::uint8_t scan_code) {
    switch (scan_code) {
        case 46:  // ALT-C
            if (session.ansi) send_text("\x1b[0m");
            sysop_chat();
            return 1;
        case 32:  // ALT-D
            dos_shell();
            return 1;
        case 31:  // ALT-S
            switch_snoop();
            return 1;
        case 48:  // ALT-B
            switch_status_bar();
            return 1;
        case 20:  // ALT-T: the caller is thrown out
            session.exit_requested = true;
            return 20;
        case 38:  // ALT-L: a local game at the next menu input
            session.local_game_request = true;
            return 38;
        case 104:  // ALT-F1
            draw_status_bar(kBarHelp);
            return 1;
        case 72:  // cursor up
            ++session.minutes_left;
            draw_status_bar(session.status_bar_mode);
            return 1;
        case 80:  // cursor down
            --session.minutes_left;
            draw_status_bar(session.status_bar_mode);
            return 1;
        default: return 1;
    }
}
