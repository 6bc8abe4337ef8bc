// The sysop's hot keys for the status bar and the local echo, pressed at the
// console while the door waits for the caller.
#include <gtest/gtest.h>

#include "door/input.h"
#include "door/output.h"
#include "door/session.h"
#include "door/status_bar.h"
#include "platform/console.h"
#include "support/screen_windows.h"
#include "tests/scenario.h"

namespace {

using namespace std::string_literals;

const std::string kBarTop = " Name: Ann Lee";

class HotKey : public RemoteCall {
protected:
    // A remote ANSI call with the bar in the given mode.
    void start(StatusBarMode bar_mode) {
        start_call(true);
        call.session.status_bar_mode = bar_mode;
        call.session.saved_status_bar_mode =
            bar_mode == StatusBarMode::none ? StatusBarMode::two_rows : StatusBarMode::none;
        draw_status_bar(call, bar_mode);
        watchdog_mark_minute(call);
    }

    // The sysop presses keys while the door polls; returns the key handed on.
    Key press(const std::string& keys) {
        console_push_keys(keys);
        return door_poll(call);
    }
};

bool row_blank(int row, std::uint8_t attr) {
    for (int column = 1; column <= 80; ++column) {
        if (local_row(row)[static_cast<std::size_t>(column - 1)] != ' ' || local_attr(column, row) != attr) {
            return false;
        }
    }
    return true;
}

struct BarState {
    StatusBarMode mode;
    StatusBarMode saved_mode;
    std::int16_t bottom_row;
    ScreenGrid cells;
    ScreenPos cursor;
};

BarState bar_state(const Call& call) {
    const ScreenModel& model = console_view();
    return {call.session.status_bar_mode, call.session.saved_status_bar_mode, call.session.bottom_row, model.cells,
            model.cursor};
}

void expect_same(const BarState& a, const BarState& b) {
    EXPECT_EQ(a.mode, b.mode);
    EXPECT_EQ(a.saved_mode, b.saved_mode);
    EXPECT_EQ(a.bottom_row, b.bottom_row);
    EXPECT_TRUE(a.cells == b.cells) << "the screen differs";
    EXPECT_EQ(a.cursor, b.cursor);
}

TEST_F(HotKey, AltBSwitchesTheBarAndTwoPressesReturnToTheFirstState) {
    for (const StatusBarMode first_mode : {StatusBarMode::two_rows, StatusBarMode::none}) {
        SCOPED_TRACE(static_cast<int>(first_mode));
        start(first_mode);
        send_line(call, "some text");
        const BarState first = bar_state(call);

        EXPECT_FALSE(is_key(press(kAltB)));
        if (first_mode == StatusBarMode::two_rows) {
            EXPECT_EQ(call.session.status_bar_mode, StatusBarMode::none);
            EXPECT_EQ(call.session.bottom_row, 25);
            EXPECT_TRUE(row_blank(24, 0x07));
            EXPECT_TRUE(row_blank(25, 0x07));
        } else {
            EXPECT_EQ(call.session.status_bar_mode, StatusBarMode::two_rows);
            EXPECT_EQ(call.session.bottom_row, 23);
            EXPECT_EQ(local_row(24).substr(0, kBarTop.size()), kBarTop);
            EXPECT_EQ(local_attr(80, 25), 0x70);
        }
        EXPECT_EQ(local_row(1).substr(0, 9), "some text");
        EXPECT_EQ(console_view().cursor.row, first.cursor.row) << "the cursor has room above the bar";

        press(kAltB);
        expect_same(bar_state(call), first);
        EXPECT_EQ(link.outgoing, "some text\r\n") << "the caller is told nothing";
    }
}

TEST_F(HotKey, WithTheBarOffTextRunsDownToTheLastRow) {
    start(StatusBarMode::two_rows);
    press(kAltB);
    for (int i = 1; i <= 30; ++i) send_line(call, "line " + std::to_string(i));
    send_text(call, "last");
    EXPECT_EQ(console_view().cursor.row, 25);
    EXPECT_EQ(local_row(25).substr(0, 5), "last ");
    EXPECT_EQ(local_row(24).substr(0, 8), "line 30 ");
}

struct ScrollCase {
    int cursor_row;    // where the text leaves the cursor before ALT-B
    int scrolls;       // whole-screen scrolls the bar needs
};

TEST_F(HotKey, AltBScrollsTheWholeScreenUntilTheCursorClearsTheBar) {
    const ScrollCase cases[] = {{25, 2}, {24, 1}, {23, 0}, {10, 0}};
    for (const ScrollCase& c : cases) {
        SCOPED_TRACE(c.cursor_row);
        start(StatusBarMode::none);
        for (int row = 1; row < c.cursor_row; ++row) send_line(call, "line " + std::to_string(row));
        send_text(call, "cursor here");
        ASSERT_EQ(console_view().cursor.row, c.cursor_row);

        press(kAltB);
        EXPECT_EQ(console_view().cursor.row, c.cursor_row - c.scrolls);
        EXPECT_EQ(console_view().cursor.column, 12) << "the column stays";
        EXPECT_EQ(local_row(c.cursor_row - c.scrolls).substr(0, 11), "cursor here");
        if (c.cursor_row > 1 + c.scrolls) {
            EXPECT_EQ(local_row(1).substr(0, 7), "line " + std::to_string(1 + c.scrolls) + " ");
        }
        EXPECT_EQ(local_row(24).substr(0, kBarTop.size()), kBarTop);
        EXPECT_EQ(local_row(25).substr(62, 15), "ALT-F1 for HELP");
        EXPECT_EQ(call.session.bottom_row, 23);
    }
}

TEST_F(HotKey, WithTheNoBarSwitchTheFirstAltBTurnsTheBarOn) {
    write_file("QRVL.CFG", config_text());
    write_file("qrvltitl.ans", "\xe5Title picture\r\n");
    write_file("DOOR.SYS", door_sys_text("COM1:", "JOHN SMITH", 45, "GR"));
    Scenario s;
    s.args = {"DOOR.SYS", "2", "/NB"};
    s.steps = {{"Do you wish ANSI color? (Y/n): ", "\r"},
               {"Press Any Key to Continue: ", " "},
               {")uit [", "", kAltB},
               {"", "q\r"},
               {"Press Any Key to Continue: ", "x"}};
    EXPECT_EQ(run_scenario(s), 0);
    EXPECT_EQ(s.next_step, s.steps.size());
    EXPECT_EQ(s.call.session.status_bar_mode, StatusBarMode::two_rows);
    EXPECT_EQ(s.call.session.saved_status_bar_mode, StatusBarMode::none);
    EXPECT_EQ(local_row(24).substr(0, 17), " Name: John Smith");
    EXPECT_EQ(local_row(25).substr(62, 15), "ALT-F1 for HELP");
}

TEST_F(HotKey, AltSBlanksTheLocalScreenWhileTheCallerStillReceives) {
    start(StatusBarMode::two_rows);
    set_cursor_shape(2, 9);
    send_text(call, "\x1b[1;33m\x1b[44mbefore\r\n");
    press(kAltS);
    EXPECT_FALSE(call.session.snoop);
    EXPECT_TRUE(model_cursor_hidden(console_view()));
    for (int row = 1; row <= 23; ++row) {
        SCOPED_TRACE(row);
        ASSERT_TRUE(row_blank(row, 0x0E)) << "blank on black, the foreground kept";
    }
    EXPECT_EQ(local_row(24).substr(0, kBarTop.size()), kBarTop) << "the bar still shows";

    link.outgoing.clear();
    send_line(call, "unseen");
    EXPECT_EQ(link.outgoing, "unseen\r\n");
    EXPECT_TRUE(row_blank(1, 0x0E));
    EXPECT_EQ(console_view().cursor.row, 1) << "the local cursor does not move";

    // The bar is still drawn on the blank screen when it is switched.
    press(kAltB);
    EXPECT_TRUE(row_blank(24, 0x07));
    press(kAltB);
    EXPECT_EQ(local_row(24).substr(0, kBarTop.size()), kBarTop);

    // Snoop back on: the console shows the caller's screen as it is now,
    // what was sent meanwhile too, and follows it from there.
    press(kAltS);
    EXPECT_TRUE(call.session.snoop);
    EXPECT_EQ(get_cursor_shape().start, 2);
    EXPECT_EQ(get_cursor_shape().end, 9);
    EXPECT_EQ(local_row(1).substr(0, 7), "before ");
    EXPECT_EQ(local_row(2).substr(0, 7), "unseen ");
    EXPECT_EQ(local_row(24).substr(0, kBarTop.size()), kBarTop);
    send_text(call, "seen");
    EXPECT_EQ(local_row(3).substr(0, 5), "seen ");
    EXPECT_EQ(local_attr(1, 3), 0x1E) << "in the caller's colours";
}

}  // namespace
