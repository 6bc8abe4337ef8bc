// The door kit's output: what reaches the caller, what the local screen
// shows, the text area above the status bar, and the pacing of serial lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "door/caller_screen.h"
#include "door/output.h"
#include "door/session.h"
#include "door/status_bar.h"
#include "platform/console.h"
#include "platform/link.h"
#include "platform/wait.h"
#include "support/screen_windows.h"
#include "tests/scenario.h"

namespace {

const std::string kBlankRow(80, ' ');

class SendText : public RemoteCall {
protected:
    // A caller on the memory link, or a local session; the local one still
    // has the link in place, so that anything it sends would show.
    void start(bool remote, bool ansi, bool snoop = true) {
        start_call(ansi);
        call.session.local_mode = !remote;
        call.session.snoop = snoop;
    }
};

struct RouteCase {
    const char* what;
    bool remote;
    bool snoop;
    bool caller_gets_it;
    bool shown_locally;
    bool bar_after_clear;
};

TEST_F(SendText, RoutesToTheCallerAndTheLocalScreen) {
    const RouteCase cases[] = {
        {"remote, snoop on", true, true, true, true, true},
        {"remote, snoop off: the bar still comes back", true, false, true, false, true},
        {"local, snoop on", false, true, false, true, true},
        {"local, snoop off: nothing anywhere", false, false, false, false, false},
    };
    for (const RouteCase& c : cases) {
        SCOPED_TRACE(c.what);
        start(c.remote, true, c.snoop);
        call.session.status_bar_mode = StatusBarMode::two_rows;

        send_text(call, "Hello");
        console_catch_up(call);  // as the door does before it waits
        EXPECT_EQ(link.outgoing, c.caller_gets_it ? "Hello" : "");
        EXPECT_EQ(local_row(1).substr(0, 5), c.shown_locally ? "Hello" : "     ");
        EXPECT_EQ(local_row(24), kBlankRow) << "no redraw without a clear-screen";

        send_text(call, "\x1b[2JBye");
        console_catch_up(call);
        EXPECT_EQ(link.outgoing, c.caller_gets_it ? "Hello\x1b[2J\x1b[HBye" : "");
        EXPECT_EQ(local_row(1).substr(0, 5), c.shown_locally ? "Bye  " : "     ");
        EXPECT_EQ(local_row(24).substr(0, 14), c.bar_after_clear ? " Name: Ann Lee" : kBlankRow.substr(0, 14));
    }
}

// Labels rows 1 to 23 of the caller's screen at column 41 and leaves the
// cursor at a place: locally straight on the console, which is the caller's
// screen; in a remote call by sending them, as the console copies the
// caller's screen there.
void label_rows_and_place_cursor(Call& call, bool remote, ScreenPos cursor) {
    for (int row = 1; row <= kCallerTextRows; ++row) {
        const std::string label = "row " + std::to_string(row);
        if (remote) {
            send_text(call, "\x1b[" + std::to_string(row) + ";41H" + label);
        } else {
            fast_write({41, row}, 0x07, label);
        }
    }
    if (remote) {
        cursor_to(call, cursor.column, cursor.row);
    } else {
        move_cursor(cursor);
    }
}

TEST_F(SendText, LineFeedAtTheBottomOfTheTextAreaScrollsOnlyTheTextArea) {
    for (const bool remote : {false, true}) {
        SCOPED_TRACE(remote ? "remote: the console copies the caller's screen" : "local");
        start(remote, true);
        call.session.status_bar_mode = StatusBarMode::two_rows;
        draw_status_bar(call, StatusBarMode::two_rows);
        const std::string bar_top = local_row(24);
        const std::string bar_bottom = local_row(25);
        label_rows_and_place_cursor(call, remote, {5, 23});

        send_text(call, "\n");
        console_catch_up(call);
        EXPECT_EQ(console_view().cursor, (ScreenPos{5, 23}));
        EXPECT_EQ(local_row(1).substr(40, 5), "row 2");
        EXPECT_EQ(local_row(22).substr(40, 6), "row 23");
        EXPECT_EQ(local_row(23), kBlankRow);
        EXPECT_EQ(local_attr(1, 23), 0x01) << "the freed row is filled blue on black";
        EXPECT_EQ(local_row(24), bar_top);
        EXPECT_EQ(local_row(25), bar_bottom);
        EXPECT_EQ(local_attr(1, 24), 0x70);
    }
}

// Without the bar the text runs on as far as the caller's screen goes: down
// to the console's last row when the sysop is the caller; in a remote call
// the console copies the caller's 23 rows, which scroll, and the two rows
// the caller's screen leaves out stay blank.
TEST_F(SendText, WithoutTheBarTextRunsOnToTheLastRowOfTheCallersScreen) {
    struct Case {
        bool remote;
        int cursor_row;
        const char* first_row;
    };
    const Case cases[] = {{false, 25, "row 1"}, {true, 23, "row 3"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.remote ? "remote" : "local");
        start(c.remote, true);
        draw_status_bar(call, StatusBarMode::none);
        label_rows_and_place_cursor(call, c.remote, {1, 23});

        send_text(call, "A\r\nB\r\nC");
        console_catch_up(call);
        EXPECT_EQ(console_view().cursor.row, c.cursor_row);
        EXPECT_EQ(local_row(1).substr(40, 5), c.first_row);
        EXPECT_EQ(local_row(c.cursor_row - 2)[0], 'A');
        EXPECT_EQ(local_row(c.cursor_row - 1)[0], 'B');
        EXPECT_EQ(local_row(c.cursor_row)[0], 'C');
        for (int row = c.cursor_row + 1; row <= 25; ++row) EXPECT_EQ(local_row(row), kBlankRow) << row;
    }
}

TEST_F(SendText, NothingReachesALineWithoutCarrier) {
    start(true, true);
    call.session.status_bar_mode = StatusBarMode::two_rows;
    link.carrier = false;
    send_text(call, "Hello\x1b[2J");
    EXPECT_EQ(link.outgoing, "");
    EXPECT_EQ(local_row(1), kBlankRow);
    EXPECT_EQ(local_row(24), kBlankRow) << "the clear-screen check is skipped";
}

TEST_F(SendText, CarrierLostHalfwayDropsTheRestOfTheText) {
    start(true, true);
    call.session.status_bar_mode = StatusBarMode::two_rows;
    link.paced = true;
    call.session.speed = 10;  // two characters a second, then a wait
    wait_set_test_hook([this] { link.carrier = false; });
    send_text(call, "ABCDEFG\x1b[2J");
    EXPECT_EQ(link.outgoing, "AB");
    EXPECT_EQ(local_row(1).substr(0, 3), "AB ") << "what the caller never got is not shown either";
    EXPECT_EQ(local_row(24), kBlankRow);
    EXPECT_EQ(caller_cursor(call), (ScreenPos{3, 1})) << "nor is it on the caller's screen";
}

TEST_F(SendText, LineIsCutAtTheShortStringLength) {
    const std::pair<std::size_t, std::string> cases[] = {{253, "\r\n"}, {254, "\r"}, {255, ""}};
    for (const auto& [length, ending] : cases) {
        SCOPED_TRACE(length);
        start(true, false);
        const std::string text(length, 'x');
        send_line(call, text);
        EXPECT_EQ(link.outgoing, text + ending);
    }
}

struct CentreCase {
    bool ansi;
    std::size_t length;
    bool whole_line;
    std::string lead;  // what comes before the text
};

TEST_F(SendText, CentredTextStartsAtTheRoundedMiddle) {
    const CentreCase cases[] = {
        {true, 10, false, "\x1b[5;35H"},
        {false, 10, false, std::string(35, ' ')},
        {true, 11, false, "\x1b[5;35H"},  // a margin of 69 rounds up
        {false, 11, false, std::string(35, ' ')},
        {true, 9, false, "\x1b[5;36H"},
        {true, 80, false, "\x1b[5;0H"},
        {false, 80, false, ""},
        {true, 10, true, "\x1b[5;35H"},
        {false, 10, true, std::string(35, ' ')},
    };
    for (const CentreCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.length) + (c.ansi ? " with ANSI" : " without ANSI") +
                     (c.whole_line ? ", whole line" : ""));
        start(true, c.ansi);
        send_text(call, "\x1b[5;1H");  // the caller's cursor on row 5
        link.outgoing.clear();
        const std::string text(c.length, 'm');
        if (c.whole_line) {
            send_centred_line(call, text);
        } else {
            send_centred(call, text);
        }
        EXPECT_EQ(link.outgoing, c.lead + text + (c.whole_line ? "\r\n" : ""));
    }
}

TEST_F(SendText, CentredTextWithoutAnsiLandsInTheMiddleOfTheLocalRow) {
    for (const bool remote : {false, true}) {
        SCOPED_TRACE(remote ? "remote" : "local");
        start(remote, false);
        send_text(call, "\r\n\r\n\r\n\r\n");  // the caller's cursor on row 5
        send_centred(call, "0123456789");
        console_catch_up(call);
        EXPECT_EQ(local_row(5).substr(35, 10), "0123456789");
        EXPECT_EQ(local_row(5).substr(0, 35), std::string(35, ' '));
    }
}

TEST_F(SendText, NothingToSendSendsNothing) {
    start(true, false);
    move_cursor({7, 3});
    ansi_goto(call, 10, 4);
    send_text(call, "");
    EXPECT_EQ(link.outgoing, "");
    EXPECT_EQ(console_view().cursor, (ScreenPos{7, 3}));

    start(true, true);
    ansi_goto(call, 7, 12);
    EXPECT_EQ(link.outgoing, "\x1b[12;7H");
}

struct PaceCase {
    const char* what;
    bool paced;
    std::int32_t speed;
    std::size_t characters;
    std::vector<std::size_t> per_second;  // bytes on the line
    char glyph = 'p';
    CallerCodePage page = CallerCodePage::cp437;
};

TEST_F(SendText, SerialLinesAreHeldToTheLineSpeed) {
    const PaceCase cases[] = {
        {"2400 bps: the limit of 240 lets 241 through", true, 2400, 1000, {241, 241, 241, 241, 36}},
        {"300 bps", true, 300, 70, {31, 31, 8}},
        {"0 bps: one character, then one a second", true, 0, 4, {1, 1, 1, 1}},
        {"a socket is not paced", false, 2400, 1000, {1000}},
        {"UTF-8 counts bytes: 81 three-byte glyphs a second", true, 2400, 200, {243, 243, 114}, '\xb0',
         CallerCodePage::utf8},
    };
    for (const PaceCase& c : cases) {
        SCOPED_TRACE(c.what);
        start(true, false);
        link.paced = c.paced;
        link_set_code_page(c.page);
        call.session.speed = c.speed;
        // Every wait for the next second closes one second's share of the output.
        std::vector<std::size_t> sent_by_second_end;
        wait_set_test_hook([&] { sent_by_second_end.push_back(link.outgoing.size()); });

        for (std::size_t left = c.characters; left > 0;) {
            const std::size_t piece = std::min<std::size_t>(left, 250);
            send_text(call, std::string(piece, c.glyph));
            left -= piece;
        }
        sent_by_second_end.push_back(link.outgoing.size());

        std::vector<std::size_t> per_second;
        std::size_t before = 0;
        for (const std::size_t total : sent_by_second_end) {
            per_second.push_back(total - before);
            before = total;
        }
        EXPECT_EQ(per_second, c.per_second);
        wait_set_test_hook(nullptr);
    }
}

}  // namespace
