// The line editor and the watchdog poll, driven by the caller's bytes and the
// sysop's keyboard.
#include <gtest/gtest.h>

#include "door/input.h"
#include "door/session.h"
#include "door/status_bar.h"
#include "platform/console.h"
#include "platform/wait.h"
#include "tests/scenario.h"

namespace {

using namespace std::string_literals;

// A test fails at its 201st wait, since the hook compares with "greater than".
constexpr int kMostInputWaits = 200;

// Shared ground for the three groups of tests below. A test calls start(), queues the caller's
// bytes and the sysop's keys, runs one input routine, then checks the call, the link and the two
// screens. Time passes only through the wait hook, so a read that finds both sides empty lands in
// on_wait() instead of sleeping.
class DoorInput : public RemoteCall {
protected:
    void SetUp() override {
        RemoteCall::SetUp();
        // Set again for every test, so a test may put its own hook in place without touching the
        // next one.
        wait_set_test_hook([this] { on_wait(); });
    }

    // Table tests call this once a row, so the count and the flag go back to their starting values
    // here. Set hang_up_at_wait after this call, never before, or it is cleared.
    void start(bool ansi) {
        waits = 0;
        hang_up_at_wait = false;
        start_call(ansi);
    }

    // A wait with nothing to read: the line drops when the test asks for it,
    // and a test that would wait for ever fails instead.
    void on_wait() {
        ++waits;
        if (hang_up_at_wait) link.carrier = false;
        if (waits > kMostInputWaits) {
            // The failure alone would not stop the loop under test. The carrier is dropped and the
            // exit requested as well, so a loop that watches either one comes to an end.
            ADD_FAILURE() << "input never ended";
            link.carrier = false;
            call.session.exit_requested = true;
        }
    }

    void caller_sends(const std::string& bytes) {
        // char may be signed; the cast makes '\xe9' the byte 233 and not a negative number.
        for (const char c : bytes) link.incoming.push_back(static_cast<std::uint8_t>(c));
    }

    int waits = 0;
    bool hang_up_at_wait = false;
};

class LineEditor : public DoorInput {};
class Watchdog : public DoorInput {};
class KeyReading : public DoorInput {};

const std::string kInputColours = "\x1b[1;37m\x1b[44m";

// The blocks draw the empty field and the backspaces bring the cursor back to its first column.
// field(3) is three blocks and three backspaces, six bytes; field(0) is empty.
std::string field(int length) { return std::string(length, '\xb0') + std::string(length, '\b'); }

struct EditCase {
    const char* what;
    bool ansi;
    std::string start;
    int max_length;
    std::string caller;  // read one byte a pass
    std::string keys;    // the sysop's keyboard
    std::string line;    // returned
    // The closing colour reset and line end are left out; the test adds them according to ansi.
    std::string echo;    // sent after the field and the starting line
    bool exit_requested = false;
    bool local_game_request = false;
};

TEST_F(LineEditor, EditsTheLineAsKeysArrive) {
    // Strings with a NUL need the s suffix, or they would end at it. "\0a\x01"s "b\r" is split
    // because b is a hex digit and would be taken into the \x01. A deleted letter echoes as
    // backspace, block, backspace: step back, cover the letter, step back again. The ALT-T and
    // ALT-L rows hold no Enter, as the request itself ends the edit.
    const EditCase cases[] = {
        {"letters, then Enter", true, "", 5, "yes\r", "", "yes", "yes"},
        {"backspace on an empty line does nothing", true, "", 5, "\bab\r", "", "ab", "ab"},
        {"backspace takes the last letter", true, "", 5, "abc\b\r", "", "ab", "abc\b\xb0\b"},
        {"DEL from the caller is a backspace", true, "", 5, "abc\x7f\r", "", "ab", "abc\b\xb0\b"},
        {"backspace into the starting line", true, "hello", 5, "\b\b\r", "", "hel", "\b\xb0\b\b\xb0\b"},
        {"a full field ignores further letters", true, "", 1, "YNO\r", "", "Y", "Y"},
        {"length 0: only Enter ends, the starting line stays", true, "keep", 0, "xyz\r", "", "keep", ""},
        {"NUL and Ctrl-A are no keys", true, "", 5, "\0a\x01"s "b\r", "", "ab", "ab"},
        {"control and high bytes are kept as typed", true, "", 5, "\x1b\xe9z\r", "", "\x1b\xe9z", "\x1b\xe9z"},
        {"without ANSI", false, "", 3, "ok\r", "", "ok", "ok"},
        {"the sysop types for the caller", true, "", 3, "", "hi\r", "hi", "hi"},
        {"ALT-L: '&' echoed, the line emptied", true, "ab", 5, "", "\0&"s, "", "&", false, true},
        {"ALT-T: byte 20 added and echoed", true, "a", 5, "", "\0\x14"s, "a\x14", "\x14", true},
        {"ALT-T on a full line adds nothing", true, "a", 1, "", "\0\x14"s, "a", "", true},
    };
    for (const EditCase& c : cases) {
        SCOPED_TRACE(c.what);
        start(c.ansi);
        caller_sends(c.caller);
        console_push_keys(c.keys);
        std::string line = c.start;
        CONTROL_INPUT(call, line, c.max_length);
        EXPECT_EQ(line, c.line);
        // The whole output is compared, so an extra byte fails too. For "without ANSI" that is
        // three blocks, three backspaces, "ok" and CR LF, with no escape sequence.
        EXPECT_EQ(link.outgoing, (c.ansi ? kInputColours : "") + field(c.max_length) + c.start + c.echo +
                                     (c.ansi ? "\x1b[0m\r\n" : "\r\n"));
        EXPECT_EQ(call.session.exit_requested, c.exit_requested);
        EXPECT_EQ(call.session.local_game_request, c.local_game_request);
        // Ignored bytes must be read as well: the "NO" of "YNO" may not stay behind for the next
        // prompt.
        EXPECT_TRUE(link.incoming.empty());
    }
}

TEST_F(LineEditor, BackspaceLeavesABlockOnBothScreens) {
    start(false);
    caller_sends("abc\b\r");
    std::string line;
    CONTROL_INPUT(call, line, 5);
    // Five blocks are drawn, "abc" covers three, and the backspace turns the c back into a block:
    // two letters, three blocks, then the blank after the field. rows counts from 0, local_row()
    // from 1.
    EXPECT_EQ(render_caller_screen(link.outgoing).rows[0].substr(0, 6), "ab\xb0\xb0\xb0 ");
    EXPECT_EQ(local_row(1).substr(0, 6), "ab\xb0\xb0\xb0 ");
}

TEST_F(LineEditor, WaitsForTheCallerWithoutSpinning) {
    start(true);
    std::string line;
    // Replaces the fixture's hook, so the limit on waits does not apply here. The bytes arrive
    // during the third wait and are then read without another, which is why the count stays at 3.
    wait_set_test_hook([this] {
        ++waits;
        if (waits == 3) caller_sends("ok\r");
    });
    CONTROL_INPUT(call, line, 3);
    EXPECT_EQ(line, "ok");
    EXPECT_EQ(waits, 3) << "one wait a pass with nothing to read";
}

TEST_F(LineEditor, HangUpReturnsTheLineTypedSoFar) {
    start(true);
    caller_sends("ab");
    // Both letters are read before the first wait, so the line drops only once "ab" is in the
    // field. The colour reset and line end are then missing from the output.
    hang_up_at_wait = true;
    std::string line;
    CONTROL_INPUT(call, line, 5);
    EXPECT_EQ(line, "ab");
    EXPECT_TRUE(call.session.exit_requested);
    EXPECT_EQ(link.outgoing, kInputColours + field(5) + "ab") << "nothing more reaches a dead line";
}

TEST_F(LineEditor, LengthAboveSeventyNineEndsTheProgram) {
    start(true);
    caller_sends("\r");
    std::string line;
    CONTROL_INPUT(call, line, 79);
    // 12 bytes of colours, 79 blocks, 79 backspaces and 6 bytes for the colour reset with CR LF:
    // 176 in all.
    EXPECT_EQ(link.outgoing.size(), kInputColours.size() + 2 * 79 + 6) << "79 is still allowed";

    // The statement runs in a child process, so its exit does not end the test run. The text is a
    // regular expression matched against what the child writes to stderr.
    EXPECT_EXIT(CONTROL_INPUT(call, line, 80), ::testing::ExitedWithCode(1),
                "A length of more than 79 was passed to CONTROL_INPUT in DOOR\n"
                "Contact Orvane Software immediately!");
}

struct MinuteCase {
    std::int16_t minutes_before;
    std::int16_t minutes_after;
    bool exit_requested;
};

TEST_F(Watchdog, MinuteBoundaryTakesAMinuteAndRedrawsTheBar) {
    // Only reaching 0 ends the call: 2 to 1 goes on, 1 to 0 requests the exit.
    const MinuteCase cases[] = {{45, 44, false}, {2, 1, false}, {1, 0, true}};
    for (const MinuteCase& c : cases) {
        SCOPED_TRACE(c.minutes_before);
        // The row before has moved the clock on, so it is set back before watchdog_mark_minute()
        // notes the current minute.
        clock_use_test(kCallTime);
        start(true);
        call.session.minutes_left = c.minutes_before;
        call.session.idle_minutes = 2;
        call.session.status_bar_mode = StatusBarMode::two_rows;
        watchdog_mark_minute(call);
        EXPECT_FALSE(is_key(door_poll(call)));
        EXPECT_EQ(call.session.minutes_left, c.minutes_before) << "no boundary yet";

        clock_advance(30);
        door_poll(call);
        EXPECT_EQ(call.session.minutes_left, c.minutes_after);
        EXPECT_EQ(call.session.exit_requested, c.exit_requested);
        // A minute without a key raises the idle count from 2 to 3; the hot key test below sees a
        // key set it to 0.
        EXPECT_EQ(call.session.idle_minutes, 3);
        const std::string time_left = " Time Left: " + std::to_string(c.minutes_after);
        EXPECT_EQ(local_row(24).substr(63, time_left.size()), time_left);
        EXPECT_EQ(local_row(25).substr(40, 14), "Current: 14:21");
    }
}

struct HotKeyCase {
    const char* what;
    std::string keys;
    std::int16_t minutes_before;
    std::int16_t minutes_after;
    // 1 stands for "no key came back".
    std::uint8_t key;
    bool exit_requested = false;
    bool local_game_request = false;
};

TEST_F(Watchdog, SysopKeysReachTheWaitingLoop) {
    // The byte after the NUL is the PC scan code: H is 72 for cursor up, P is 80 for cursor down,
    // ; is 59 for F1. ALT-T and ALT-L act and are still returned, as 20 and 38, while the cursor
    // keys act and come back as no key.
    const HotKeyCase cases[] = {
        {"a plain key", "x", 10, 10, 'x'},
        {"cursor up adds a minute", "\0H"s, 10, 11, 1},
        {"cursor down takes one", "\0P"s, 10, 9, 1},
        {"cursor down at 1 minute ends the call", "\0P"s, 1, 0, 1, true},
        {"ALT-T", "\0\x14"s, 10, 10, 20, true},
        {"ALT-L", "\0&"s, 10, 10, 38, false, true},
        {"F1 is no hot key", "\0;"s, 10, 10, 1},
    };
    for (const HotKeyCase& c : cases) {
        SCOPED_TRACE(c.what);
        start(true);
        call.session.minutes_left = c.minutes_before;
        call.session.idle_minutes = 2;
        call.session.status_bar_mode = StatusBarMode::two_rows;
        // Drawn beforehand because a plain key leaves the minutes alone, yet row 24 is checked for
        // every row of the table.
        draw_status_bar(call, StatusBarMode::two_rows);
        watchdog_mark_minute(call);
        console_push_keys(c.keys);
        const Key key = door_poll(call);
        EXPECT_EQ(is_key(key) ? key.code : 1, c.key);
        EXPECT_EQ(call.session.minutes_left, c.minutes_after);
        EXPECT_EQ(call.session.exit_requested, c.exit_requested);
        EXPECT_EQ(call.session.local_game_request, c.local_game_request);
        EXPECT_EQ(call.session.idle_minutes, 0) << "a key at the console is activity";
        EXPECT_FALSE(console_key_waiting());
        const std::string time_left = " Time Left: " + std::to_string(c.minutes_after);
        EXPECT_EQ(local_row(24).substr(63, time_left.size()), time_left);
        EXPECT_EQ(link.outgoing, "") << "the caller is told nothing";
    }
}

// 75 is the scan code of cursor left, the K in the table's strings.
bool is_left_arrow(std::uint8_t scan) { return scan == 75; }

struct ReadCase {
    const char* what;
    KeyRead how;
    std::string caller;  // waiting on the line before the read
    std::string keys;    // waiting at the sysop's keyboard
    Key key;             // what next_key returns
    std::string caller_left;
    std::string keys_left;
    bool exit_requested = false;
    bool hang_up_at_wait = false;
    bool bar_on_after = true;  // ALT-B switches it off
};

TEST_F(KeyReading, EachOrderReadsBothSidesAsAsked) {
    constexpr auto caller = KeySource::caller;
    constexpr auto keyboard = KeySource::keyboard;
    // The first four rows give both sides a key, so the order shows in what is returned and what
    // is left. keyboard_then_caller takes both and returns 'y'; keyboard_else_caller returns 'x'
    // and leaves 'y' on the line.
    const ReadCase cases[] = {
        {"keyboard then caller: the caller's byte replaces the sysop's key", {KeyOrder::keyboard_then_caller},
         "y", "x", {caller, false, false, 'y'}, "", ""},
        {"caller then keyboard: the sysop's key stays", {KeyOrder::caller_then_keyboard}, "y", "x",
         {caller, false, false, 'y'}, "", "x"},
        {"keyboard else caller: the caller's byte stays", {KeyOrder::keyboard_else_caller, false}, "y", "x",
         {keyboard, false, false, 'x'}, "y", ""},
        {"keyboard only: the caller is not read", {KeyOrder::keyboard_only}, "y", "x",
         {keyboard, false, false, 'x'}, "y", ""},
        {"NUL and Ctrl-A are no keys", {KeyOrder::keyboard_then_caller}, "\0\x01z"s, "",
         {caller, false, false, 'z'}, "", ""},
        {"a hot key acts and is no key; the wait goes on", {KeyOrder::keyboard_then_caller}, "", "\0\x30x"s,
         {keyboard, false, false, 'x'}, "", "", false, false, false},
        {"ALT-T acts and still ends the wait", {KeyOrder::caller_then_keyboard}, "", "\0\x14"s,
         {keyboard, true, false, 20}, "", "", true},
        {"the filter hands an arrow back untouched", {KeyOrder::keyboard_only, true, is_left_arrow}, "",
         "\0K"s, {keyboard, true, false, 75}, "", ""},
        {"without the filter an arrow is no key", {KeyOrder::keyboard_only}, "", "\0Kx"s,
         {keyboard, false, false, 'x'}, "", ""},
        {"a lost carrier ends the wait with no key", {KeyOrder::keyboard_then_caller}, "", "", {}, "", "", true,
         true},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.what);
        start(true);
        call.session.status_bar_mode = StatusBarMode::two_rows;
        // Differs from the current mode, so that a switch by ALT-B shows as a mode other than
        // two_rows.
        call.session.saved_status_bar_mode = StatusBarMode::none;
        watchdog_mark_minute(call);
        caller_sends(c.caller);
        console_push_keys(c.keys);
        hang_up_at_wait = c.hang_up_at_wait;

        const Key key = next_key(call, c.how);
        EXPECT_EQ(key.source, c.key.source);
        EXPECT_EQ(key.extended, c.key.extended);
        EXPECT_EQ(key.consumed, c.key.consumed);
        EXPECT_EQ(key.code, c.key.code);
        EXPECT_EQ(std::string(link.incoming.begin(), link.incoming.end()), c.caller_left);
        // What is left can be seen only by reading it, which also empties the keyboard for the
        // next row.
        std::string keys_left;
        while (console_key_waiting()) keys_left += static_cast<char>(console_read_key());
        EXPECT_EQ(keys_left, c.keys_left);
        EXPECT_EQ(call.session.exit_requested, c.exit_requested);
        EXPECT_EQ(call.session.status_bar_mode == StatusBarMode::two_rows, c.bar_on_after);
        if (c.hang_up_at_wait) {
            bool noticed = false;
            // The notice may stand on any of the 25 rows, but must begin in the first column.
            for (int row = 1; row <= 25; ++row) noticed = noticed || local_row(row).find("Carrier Lost...") == 0;
            EXPECT_TRUE(noticed) << "the sysop is told";
        }
    }
}

TEST_F(Watchdog, KeyWaitingTakesTheSysopsKeyBeforeTheCallersByte) {
    start(true);
    console_push_keys("x");
    caller_sends("y");
    // The question itself takes the key it reports: the first call uses up 'x', the second 'y',
    // and the third finds nothing.
    EXPECT_TRUE(key_waiting(call));
    EXPECT_FALSE(console_key_waiting());
    ASSERT_EQ(link.incoming.size(), 1U) << "the caller's byte stays waiting";
    EXPECT_TRUE(key_waiting(call));
    EXPECT_TRUE(link.incoming.empty());
    EXPECT_FALSE(key_waiting(call));

    // An extended key is two bytes, and one call must take both, or the scan code would later pass
    // for a plain 'h'.
    console_push_keys("\0h"s);  // ALT-F1 counts as a key, too
    EXPECT_TRUE(key_waiting(call));
    EXPECT_FALSE(console_key_waiting());
    EXPECT_EQ(waits, 0) << "never waits";
}

}  // namespace
