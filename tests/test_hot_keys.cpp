// The sysop's hot keys for the status bar and the local echo, pressed at the
// console while the door waits for the caller.
#include <gtest/gtest.h>

#include "door/caller_screen.h"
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
    // An ANSI call with the bar in the given mode: remote unless the sysop
    // is the caller at the console.
    void start(StatusBarMode bar_mode, bool local = false) {
        start_call(true);
        call.session.local_mode = local;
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
        console_catch_up(call);  // as the door does before it waits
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

// With the bar off the text runs down as far as the caller's screen goes:
// to the console's last row when the sysop is the caller; in a remote call
// the console is a copy of the caller's 23 rows, and the bar's two rows stay
// blank.
TEST_F(HotKey, WithTheBarOffTextRunsDownToTheLastRowOfTheCallersScreen) {
    for (const bool local : {true, false}) {
        SCOPED_TRACE(local ? "local" : "remote");
        start(StatusBarMode::two_rows, local);
        press(kAltB);
        for (int i = 1; i <= 30; ++i) send_line(call, "line " + std::to_string(i));
        send_text(call, "last");
        console_catch_up(call);
        const int last_row = local ? 25 : kCallerTextRows;
        EXPECT_EQ(console_view().cursor.row, last_row);
        EXPECT_EQ(local_row(last_row).substr(0, 5), "last ");
        EXPECT_EQ(local_row(last_row - 1).substr(0, 8), "line 30 ");
        if (!local) {
            EXPECT_TRUE(row_blank(24, 0x07));
            EXPECT_TRUE(row_blank(25, 0x07));
        }
    }
}

struct ScrollCase {
    const char* what;
    bool local;
    int text_row;       // the row the text would reach on a screen that did not scroll
    int cursor_before;  // where the console has the cursor before ALT-B
    int scrolls;        // whole-screen scrolls the bar needs
    int first_line;     // the line on row 1 after ALT-B
};

// Locally the console is the caller's screen, and the bar makes room for
// itself; in a remote call the console copies the caller's screen, whose
// cursor never goes below row 23, so the bar finds room there already.
TEST_F(HotKey, AltBScrollsTheWholeScreenUntilTheCursorClearsTheBar) {
    const ScrollCase cases[] = {
        {"local, row 25", true, 25, 25, 2, 3},
        {"local, row 24", true, 24, 24, 1, 2},
        {"local, row 23", true, 23, 23, 0, 1},
        {"local, row 10", true, 10, 10, 0, 1},
        {"remote, the caller's screen scrolled at row 23", false, 25, 23, 0, 3},
        {"remote, row 10", false, 10, 10, 0, 1},
    };
    for (const ScrollCase& c : cases) {
        SCOPED_TRACE(c.what);
        start(StatusBarMode::none, c.local);
        for (int row = 1; row < c.text_row; ++row) send_line(call, "line " + std::to_string(row));
        send_text(call, "cursor here");
        console_catch_up(call);
        ASSERT_EQ(console_view().cursor.row, c.cursor_before);

        press(kAltB);
        const int cursor_row = c.cursor_before - c.scrolls;
        EXPECT_EQ(console_view().cursor.row, cursor_row);
        EXPECT_EQ(console_view().cursor.column, 12) << "the column stays";
        EXPECT_EQ(local_row(cursor_row).substr(0, 11), "cursor here");
        if (cursor_row > 1) {
            EXPECT_EQ(local_row(1).substr(0, 7), "line " + std::to_string(c.first_line) + " ");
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
    console_catch_up(call);
    EXPECT_EQ(local_row(3).substr(0, 5), "seen ");
    EXPECT_EQ(local_attr(1, 3), 0x1E) << "in the caller's colours";
}

}  // namespace
