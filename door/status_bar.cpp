/*
 * Builds the two sysop bar rows from the session and the clock, draws them on the console, and
 * turns snoop and the bar on and off. The row builders pad each field to a fixed column, and the
 * drawing routine writes the results while keeping the cursor's place and shape. Both switches
 * change the session first and then redraw, because drawing takes its colours, its texts and the
 * limit of the text area from that same session.
 */
#include "door/status_bar.h"

#include <utility>

#include "door/call.h"
#include "door/caller_screen.h"
#include "door/session.h"
#include "platform/console.h"
#include "platform/screen_model.h"
#include "support/screen_windows.h"
#include "support/text_helpers.h"

namespace {

constexpr const char* kHelpRow =
    "  \x18/\x19 Mins    ALT: L=Local C=Chat D=DOS Shell S=Snoop B=Status Bar T=Twit User   ";

constexpr std::uint8_t kBlankBarAttr = 0x07;

std::uint8_t bar_attr(Call& call) {
    // The background sits in the high four bits: foreground 15 on background 1 gives 15 + 16 = 31,
    // or 0x1F.
    return static_cast<std::uint8_t>(call.session.bar_foreground + 16 * call.session.bar_background);
}

// Pads a row to the start of its next field (1-based column).
std::string up_to_column(std::string row, int column) {
    // Padding stops one short of the column: for column 41 the row becomes 40 characters, so the
    // next text appended begins in column 41.
    return pad_right(std::move(row), static_cast<std::uint8_t>(column - 1));
}

// The bar's date field leaves room for eight characters: the clock's M/D/YYYY
// shown as MM/DD/YY.
std::string two_wide(std::string part) {
    if (part.size() < 2) part.insert(0, 2 - part.size(), '0');
    return part;
}

// Turns "3/7/2024" into "03/07/24"; a text without two slashes comes back unchanged.
std::string bar_date(const std::string& date) {
    const std::size_t first = date.find('/');
    const std::size_t second = first == std::string::npos ? first : date.find('/', first + 1);
    if (second == std::string::npos) return date;
    std::string year = date.substr(second + 1);
    if (year.size() > 2) year.erase(0, year.size() - 2);
    return two_wide(date.substr(0, first)) + "/" + two_wide(date.substr(first + 1, second - first - 1)) + "/" +
           two_wide(year);
}

std::string full_width(std::string row) {
    row = pad_right(std::move(row), 80);
    // Cuts a row that a long name or number has pushed past 80, so it cannot run beyond the
    // screen's last column.
    row.resize(80);
    return row;
}

}  // namespace

std::string status_bar_top_row(const Call& call) {
    std::string row = up_to_column(" Name: " + call.session.user_name, 41);
    row = up_to_column(row + "Started: " + call.session.start_time, 64);
    return full_width(row + " Time Left: " + std::to_string(call.session.minutes_left));
}

std::string status_bar_bottom_row(const Call& call) {
    // Date and time come from one reading of the clock, so they cannot disagree around midnight.
    const ClockStamp stamp = clock_stamp();
    std::string row = up_to_column("  Bps: " + std::to_string(call.session.speed), 25);
    row = up_to_column(row + "Date: " + bar_date(stamp.date), 41);
    row = up_to_column(row + "Current: " + stamp.time, 63);
    return full_width(row + "ALT-F1 for HELP");
}

void draw_status_bar(Call& call, StatusBarMode mode) {
    // The shape must be read before the cursor is hidden, or the restore at the end would leave it
    // hidden.
    const CursorShape shape = get_cursor_shape();
    hide_cursor();
    const ScreenPos position = save_cursor_position();
    if (mode == StatusBarMode::help) {
        // The help text is 81 characters long, so the cut drops its last blank. bottom_row stays
        // as it was, since help only covers row 25.
        fast_write({1, 25}, bar_attr(call), std::string(kHelpRow).substr(0, 80));
    } else if (mode == StatusBarMode::two_rows) {
        call.session.bottom_row = 23;
        fast_write({1, 24}, bar_attr(call), status_bar_top_row(call));
        fast_write({1, 25}, bar_attr(call), status_bar_bottom_row(call));
    } else if (mode == StatusBarMode::none) {
        call.session.bottom_row = 25;
    }
    restore_cursor_position(position);
    restore_cursor_shape(shape);
}

void switch_snoop(Call& call) {
    if (!call.session.snoop) {
        call.session.snoop = true;
        // In a remote call the console catches up with what the caller was
        // sent meanwhile; in local mode it is the caller's screen already.
        if (!call.session.local_mode) {
            copy_caller_screen_to_console(call, true);
            draw_status_bar(call, call.session.status_bar_mode);
        }
        restore_cursor_shape(call.shape_before_snoop_off);
        console_refresh();
        return;
    }
    call.shape_before_snoop_off = get_cursor_shape();
    hide_cursor();
    call.session.snoop = false;
    // The mask clears the three background bits and keeps the rest: 0x1F becomes 0x0F.
    const auto black_background = static_cast<std::uint8_t>(console_attr() & 0x8F);
    console_set_attr(black_background);
    console_clear(black_background);
    console_move_cursor({1, 1});
    draw_status_bar(call, call.session.status_bar_mode);
    console_refresh();
}

void switch_status_bar(Call& call) {
    // The two modes trade places, so a second call brings the earlier mode back.
    std::swap(call.session.status_bar_mode, call.session.saved_status_bar_mode);
    call.session.bottom_row = call.session.status_bar_mode == StatusBarMode::none ? 25 : 23;
    if (call.session.status_bar_mode != StatusBarMode::none) {
        // The bar comes on: the whole screen moves up until the cursor is
        // clear of the bar's rows.
        while (console_view().cursor.row > call.session.bottom_row) {
            // With the cursor on row 25 and bottom_row 23 this runs twice, and the cursor moves up
            // along with its text.
            console_scroll_up(1, kScreenRows, kScrollFillAttr);
            console_move_cursor({console_view().cursor.column, console_view().cursor.row - 1});
        }
        draw_status_bar(call, call.session.status_bar_mode);
    } else {
        const ScreenPos position = save_cursor_position();
        const std::string blanks(kScreenColumns, ' ');
        // bottom_row is already 25 here, so the rows blanked are 24 and 25.
        fast_write({1, call.session.bottom_row - 1}, kBlankBarAttr, blanks);
        fast_write({1, call.session.bottom_row}, kBlankBarAttr, blanks);
        restore_cursor_position(position);
        draw_status_bar(call, StatusBarMode::none);
    }
    // In a remote call the console is the caller's screen again on the rows
    // the bar leaves it.
    if (!call.session.local_mode && call.session.snoop) {
        copy_caller_screen_to_console(call, true);
        draw_status_bar(call, call.session.status_bar_mode);
    }
    console_refresh();
}
