// The sysop's status bar on the local screen's two bottom rows.
#include <gtest/gtest.h>

#include "door/input.h"
#include "door/session.h"
#include "door/status_bar.h"
#include "platform/console.h"
#include "support/screen_windows.h"
#include "tests/scenario.h"

namespace {

using namespace std::string_literals;

class StatusBar : public RemoteCall {
protected:
    // The clock is set before the call starts. The name is replaced afterwards so that its length,
    // which decides the layout, is known to the tests.
    void start(const ClockReading& now) {
        clock_use_test(now);
        start_call(true);
        call.session.user_name = "Jonathan";
    }
};

struct BarCase {
    const char* what;
    std::string name;
    ClockReading now;
    std::string top;
    std::string bottom;
};

// The bar is laid out by columns. "Started" normally begins in column 41. The 40-letter name fills
// columns 8 to 47 and pushes it to 48, but the gap behind it shrinks from ten blanks to three, so
// "Time Left" begins in column 65 in both rows. With 80 letters, 73 fit after the seven columns of
// " Name: " and nothing else does.
TEST_F(StatusBar, RowsPutEachFieldInItsColumn) {
    const BarCase cases[] = {
        {"an eight-letter name", "Jonathan", kCallTime,
         " Name: Jonathan                         Started: 14:20          Time Left: 45   ",
         "  Bps: 2400             Date: 03/07/94  Current: 14:20        ALT-F1 for HELP   "},
        {"a long name pushes on without a blank; the date keeps its field", std::string(40, 'x'),
         {2026, 12, 25, 9, 5, 0}, " Name: xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxStarted: 14:20   Time Left: 45   ",
         "  Bps: 2400             Date: 12/25/26  Current: 09:05        ALT-F1 for HELP   "},
        {"a year past 2000 in two digits", "Jonathan", {2005, 1, 9, 0, 0, 0},
         " Name: Jonathan                         Started: 14:20          Time Left: 45   ",
         "  Bps: 2400             Date: 01/09/05  Current: 00:00        ALT-F1 for HELP   "},
        {"a name past the end of the row is cut", std::string(80, 'y'), kCallTime,
         " Name: " + std::string(73, 'y'),
         "  Bps: 2400             Date: 03/07/94  Current: 14:20        ALT-F1 for HELP   "},
    };
    for (const BarCase& c : cases) {
        SCOPED_TRACE(c.what);
        start(c.now);
        call.session.user_name = c.name;
        // Starts from the full screen, so the 23 checked below must come from drawing the bar.
        call.session.bottom_row = 25;
        draw_status_bar(call, StatusBarMode::two_rows);
        EXPECT_EQ(local_row(24), c.top);
        EXPECT_EQ(local_row(25), c.bottom);
        EXPECT_EQ(call.session.bottom_row, 23);
        // The colour has to cover the blanks too, up to column 80, where a row built too short
        // would show.
        for (int column = 1; column <= 80; ++column) {
            ASSERT_EQ(local_attr(column, 24), 0x70) << column;
            ASSERT_EQ(local_attr(column, 25), 0x70) << column;
        }
        EXPECT_EQ(link.outgoing, "") << "the bar is the sysop's alone";
    }
}

TEST_F(StatusBar, NoBarDrawsNothingAndFreesTheBottomRows) {
    start(kCallTime);
    fast_write({1, 24}, 0x07, "text on row 24");
    fast_write({1, 25}, 0x07, "text on row 25");
    // Set as if a bar were on, with text in its rows: turning it off gives the rows back but does
    // not clear them.
    call.session.bottom_row = 23;
    draw_status_bar(call, StatusBarMode::none);
    EXPECT_EQ(call.session.bottom_row, 25);
    EXPECT_EQ(local_row(24).substr(0, 14), "text on row 24");
    EXPECT_EQ(local_row(25).substr(0, 14), "text on row 25");
    EXPECT_EQ(local_attr(1, 25), 0x07);
}

TEST_F(StatusBar, AltF1ShowsTheHelpRowOverTheBottomRow) {
    const std::string help =
        "  \x18/\x19 Mins    ALT: L=Local C=Chat D=DOS Shell S=Snoop B=Status Bar T=Twit User  ";
    // The row must fill the whole width, or the end of the old bottom row would show through.
    ASSERT_EQ(help.size(), 80U);
    for (const StatusBarMode mode : {StatusBarMode::two_rows, StatusBarMode::none}) {
        SCOPED_TRACE(static_cast<int>(mode));
        start(kCallTime);
        call.session.status_bar_mode = mode;
        draw_status_bar(call, mode);
        const std::string top = local_row(24);
        const std::int16_t bottom_row = call.session.bottom_row;
        watchdog_mark_minute(call);
        // An extended key is a zero byte and a code. The s suffix keeps the zero, where a plain C
        // string would end at once.
        console_push_keys("\0h"s);
        // The poll acts on the sysop's key itself and reports no key, so the game does not see it.
        EXPECT_FALSE(is_key(door_poll(call)));
        EXPECT_EQ(local_row(25), help);
        EXPECT_EQ(local_attr(80, 25), 0x70);
        EXPECT_EQ(local_row(24), top);
        // The help takes over the row without changing how far down the game may write, even when
        // no bar is on.
        EXPECT_EQ(call.session.bottom_row, bottom_row);
    }
}

TEST_F(StatusBar, DrawingLeavesTheCursorAlone) {
    // The shape is checked as well as the position, since drawing could hide the cursor and fail
    // to bring it back.
    for (const StatusBarMode mode : {StatusBarMode::two_rows, StatusBarMode::help, StatusBarMode::none}) {
        SCOPED_TRACE(static_cast<int>(mode));
        start(kCallTime);
        move_cursor({10, 5});
        set_cursor_shape(1, 12);
        draw_status_bar(call, mode);
        EXPECT_EQ(console_view().cursor, (ScreenPos{10, 5}));
        EXPECT_EQ(get_cursor_shape().start, 1);
        EXPECT_EQ(get_cursor_shape().end, 12);
    }
}

}  // namespace
