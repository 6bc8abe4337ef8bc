// The caller's screen: what the caller is sent never depends on the sysop's
// console (snoop, the status bar, their hot keys), and the door's idea of the
// caller's cursor at every prompt is where the caller's terminal has it.
#include <gtest/gtest.h>

#include "door/caller_screen.h"
#include "door/input.h"
#include "door/output.h"
#include "door/session.h"
#include "door/status_bar.h"
#include "platform/console.h"
#include "tests/scenario.h"
#include "tests/visit_fixture.h"

namespace {

using namespace std::string_literals;


class CallerScreenCall : public GameDirectory {};

// A game directory of its own under the test's, as a fresh node finds it.
void enter_fresh_game_directory(const std::string& home, const std::string& name) {
    const std::filesystem::path path = std::filesystem::path(home) / name;
    std::filesystem::create_directory(path);
    std::filesystem::current_path(path);
    write_file("QRVL.CFG", config_text());
    write_file("qrvltitl.ans", "\xe5Title picture\r\n");
    write_file("shftstle.qrv", "The shift styles\r\n");
    write_file("QRVL.ANS", "The play screen\r\n");
    write_file("instruct.qrv", "How to play\r\nline two\r\n");
    write_file("QRVLTOP.ANS", "\x1b[1;33mThe winners\r\n");
    write_file("DOOR.SYS", door_sys_text("COM1:", "JOHN SMITH", 45, "GR"));
}

// Where the sysop presses keys in the call: the step's index and the keys.
struct SysopKeys {
    std::size_t step;
    std::string keys;
};

struct Variant {
    const char* name;
    std::vector<std::string> switches;
    std::vector<SysopKeys> keys;
};

// The door's answer to "where is the caller's cursor" and the cursor of a
// terminal given everything sent, at one prompt.
struct PromptCursor {
    std::string prompt;
    ScreenPos asked;
    ScreenPos on_terminal;
    bool snoop = false;
    bool console_shows_caller = false;  // rows above the bar and the cursor, as the caller has them
};

// The sysop's console, on the rows its status bar leaves, shows the caller's
// screen: the same cells and the same cursor.
bool console_shows_callers_screen(const Call& call) {
    const ScreenModel& caller = call.caller_screen.model;
    const ScreenModel& console = console_view();
    for (int row = 1; row <= std::min(call.session.bottom_row, static_cast<std::int16_t>(kCallerTextRows)); ++row) {
        if (row_at(console.cells, row) != row_at(caller.cells, row)) return false;
    }
    return console.cursor == caller.cursor;
}

struct CallRecord {
    std::string sent;
    std::size_t steps_done = 0;
    std::size_t steps = 0;
    std::vector<PromptCursor> cursors;
};

// Menu, a new game with a turn on it, the instructions, the winners list,
// and out.
CallRecord scripted_call(const Variant& v, const std::string& home) {
    enter_fresh_game_directory(home, v.name);
    Scenario s;
    s.args = {"DOOR.SYS", "2"};
    s.args.insert(s.args.end(), v.switches.begin(), v.switches.end());
    s.steps = {{"Do you wish ANSI color? (Y/n): ", "\r"},
               {kAnyKey, " "},
               {")uit [", "s\r"},
               {"Select shift style (1, 2, 3, or 4) [", "1\r"},
               {"Select: ", "b2\r"},  // a move on each board
               {"Select: ", "a1\r"},
               {"Select: ", "c3\r"},
               {kPostTurn, "m\r"},
               {"Message: ", "Good luck\r"},
               {kPostTurn, "q\r"},
               {")uit [", "i\r"},
               {kAnyKey, " "},
               {")uit [", "w\r"},
               {kAnyKey, " "},
               {")uit [", "q\r"},
               {kAnyKey, " "}};
    for (const SysopKeys& k : v.keys) s.steps[k.step].keys = k.keys;
    CallRecord record;
    for (ScriptStep& step : s.steps) {
        const std::string prompt = step.expect;
        step.then = [&record, &s, prompt] {
            const SentScreen terminal = render_caller_screen(s.link.outgoing);
            record.cursors.push_back({prompt, caller_cursor(s.call), {terminal.cursor_col, terminal.cursor_row},
                                      s.call.session.snoop, console_shows_callers_screen(s.call)});
        };
    }
    EXPECT_EQ(run_scenario(s), 0);
    record.sent = s.link.outgoing;
    record.steps_done = s.next_step;
    record.steps = s.steps.size();
    std::filesystem::current_path(home);
    return record;
}

TEST_F(CallerScreenCall, TheCallerIsSentTheSameBytesWhateverTheSysopsConsoleDoes) {
    const Variant variants[] = {
        {"no switch", {}, {}},
        {"NS", {"/NS"}, {}},
        {"NB", {"/NB"}, {}},
        {"NS NB", {"/NS", "/NB"}, {}},
        {"ALT-S at the menu, again in the game", {}, {{2, kAltS}, {7, kAltS}}},
        {"ALT-B at the menu, again in the game", {}, {{2, kAltB}, {7, kAltB}}},
        {"ALT-S and ALT-B mid-call with NS NB", {"/NS", "/NB"}, {{4, kAltS + kAltB}, {10, kAltB}, {12, kAltS}}},
    };
    std::string reference;
    for (const Variant& v : variants) {
        SCOPED_TRACE(v.name);
        const CallRecord record = scripted_call(v, directory);
        ASSERT_EQ(record.steps_done, record.steps)
            << "the record stalled; it was sent last: " << record.sent.substr(record.sent.size() - std::min<std::size_t>(record.sent.size(), 400));
        for (const PromptCursor& c : record.cursors) {
            SCOPED_TRACE(c.prompt);
            // Text run on below the door's 23 rows (a short file shown under
            // the menu) leaves the door's cursor on its last row, where its
            // screens put everything that follows.
            const ScreenPos expected{c.on_terminal.column, std::min(c.on_terminal.row, kCallerTextRows)};
            EXPECT_EQ(c.asked, expected) << "the door knows where the caller's cursor is";
            if (c.snoop) {
                EXPECT_TRUE(c.console_shows_caller) << "with snoop on the console is the caller's screen";
            }
        }
        if (reference.empty()) {
            reference = record.sent;
            ASSERT_NE(reference.find("How to play"), std::string::npos);
            ASSERT_NE(reference.find("The winners"), std::string::npos);
            continue;
        }
        EXPECT_TRUE(record.sent == reference) << "the bytes part at " << std::mismatch(record.sent.begin(),
                                                    record.sent.end(), reference.begin(), reference.end())
                                                    .first - record.sent.begin();
    }
}

// The menu prompt's field lands after "]: " on row 22 even when the sysop's
// console was never shown the menu (the fault a node started with /NS had).
TEST_F(CallerScreenCall, WithoutSnoopTheMenuFieldFollowsThePrompt) {
    const CallRecord record = scripted_call({"NS", {"/NS"}, {}}, directory);
    ASSERT_EQ(record.steps_done, record.steps);
    const std::size_t menu_end = record.sent.find("\xb0\xb0\xb0\b\b\b", record.sent.find(")uit ["));
    ASSERT_NE(menu_end, std::string::npos);
    const SentScreen at_menu = render_caller_screen(record.sent.substr(0, menu_end + 6));
    EXPECT_EQ(at_menu.cursor_row, 22);
    EXPECT_EQ(at_menu.rows[21].substr(static_cast<std::size_t>(at_menu.cursor_col - 4), 4), "]: \xb0")
        << at_menu.rows[21];
}

class CallerScreenModel : public RemoteCall {};

// The text area is the caller's rows 1 to 23: a line feed on row 23 moves
// them up and leaves the cursor there; rows 24 and 25 are never written.
TEST_F(CallerScreenModel, ScrollsItsTextAreaAboveTheLastTwoRows) {
    start_call(true);
    send_text(call, "\x1b[2J");
    for (int i = 1; i <= 25; ++i) send_line(call, "row " + std::to_string(i));
    EXPECT_EQ(caller_cursor(call), (ScreenPos{1, 23}));
    const ScreenModel& model = call.caller_screen.model;
    EXPECT_EQ(model_row_text(model, 22).substr(0, 7), "row 25 ");
    EXPECT_EQ(model_row_text(model, 1).substr(0, 7), "row 4  ");
    EXPECT_EQ(model_row_text(model, 24), std::string(80, ' '));
    send_text(call, "\x1b[25;10H");
    EXPECT_EQ(caller_cursor(call), (ScreenPos{10, 23}));
}

// The console is given the caller's screen when the door next waits (here
// at the sysop's keyboard): the cells above the bar, the caller's cursor and
// colour, the bar left alone; with snoop off nothing.
TEST_F(CallerScreenModel, TheConsoleShowsTheCallersScreenOnceTheDoorWaits) {
    for (const bool snoop : {true, false}) {
        SCOPED_TRACE(snoop ? "snoop on" : "snoop off");
        start_call(true);
        call.session.snoop = snoop;
        call.session.status_bar_mode = StatusBarMode::two_rows;
        draw_status_bar(call, StatusBarMode::two_rows);
        watchdog_mark_minute(call);
        send_text(call, "\x1b[3;5H\x1b[1;33mA screen\x1b[10;1H");
        door_poll(call);
        EXPECT_EQ(local_row(3).substr(4, 8), snoop ? "A screen" : "        ");
        EXPECT_EQ(local_row(24).substr(0, 14), " Name: Ann Lee");
        if (snoop) {
            EXPECT_EQ(local_attr(5, 3), 0x0E);
            EXPECT_EQ(console_view().cursor, caller_cursor(call));
            EXPECT_EQ(console_attr(), 0x0E) << "the sysop's lines follow in the caller's colour";
        }
    }
}

// What the caller's screen holds at a place, asked by the game before it
// blanks a message row; local mode asks the console, which is the caller's
// screen there.
TEST_F(CallerScreenModel, CharacterAtAPlaceComesFromTheCallersScreenOrInLocalModeTheConsole) {
    start_call(true);
    call.session.snoop = false;
    send_text(call, "\x1b[18;3HA message");
    EXPECT_EQ(caller_char_at(call, {3, 18}), 'A') << "with snoop off too";
    EXPECT_EQ(caller_char_at(call, {2, 18}), ' ');
    EXPECT_EQ(caller_char_at(call, {0, 18}), ' ') << "off the screen";

    reset_door_for_test(call, nullptr, true);
    send_text(call, "\x1b[5;7Hlocal");
    EXPECT_EQ(caller_cursor(call), console_view().cursor);
    EXPECT_EQ(caller_cursor(call), (ScreenPos{12, 5}));
    EXPECT_EQ(caller_char_at(call, {7, 5}), 'l');
}

}  // namespace
