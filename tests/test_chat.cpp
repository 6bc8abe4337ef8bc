// The sysop's chat with the caller: opened with ALT-C at the console, both
// sides typing, and the screen put back afterwards.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "door/caller_screen.h"
#include "door/chat.h"
#include "door/input.h"
#include "door/output.h"
#include "door/session.h"
#include "door/status_bar.h"
#include "platform/console.h"
#include "platform/wait.h"
#include "support/screen_windows.h"
#include "tests/scenario.h"

namespace {

using namespace std::string_literals;

// An extended key reads as a NUL and then its scan code, here 0x2E. The s suffix is needed: built
// from a plain literal, the string would stop at the NUL and be empty.
const std::string kAltC = "\0."s;
const std::string kEntry = "\r\nSYSOP has entered chat mode at 14:20...\r\n\r\n\r\n";
const std::string kExit = "\n\r\nSYSOP exiting from chat mode at 14:20.\r\n";
const std::string kAnsiEntry = "\x1b[0m\x1b[2J\x1b[H\x1b[1;31m" + kEntry;
// After the closing message the screen is put back. The tail repeats the three sequences that open
// every replay (home, reset, home), so a test can compare up to here without knowing what the
// replay draws.
const std::string kAnsiExit = "\x1b[1;31m" + kExit + "\x1b[0m\x1b[0;37m\x1b[1;1H\x1b[0m\x1b[1;1H";
const std::string kGreen = "\x1b[0;32m";
const std::string kBlue = "\x1b[0;34m";
// Exactly 80 columns, since it is compared with a whole screen row; the outer blanks count.
const std::string kHelpRow =
    "  \x18/\x19 Mins    ALT: L=Local C=Chat D=DOS Shell S=Snoop B=Status Bar T=Twit User  ";

// Waits a chat may spend before on_wait gives it up as endless. It only has to exceed the few
// feeds a test uses.
constexpr int kMostChatWaits = 100;

// What arrives at one wait of the chat loop: the caller's bytes, the sysop's
// keys, and whether the line drops.
struct Feed {
    std::string caller;
    std::string keys;
    bool hang_up = false;
};

// Runs a whole chat inside one call of door_poll. The chat loop blocks the test, so later input
// can only come through the wait hook, which hands over one Feed per wait.
class Chat : public RemoteCall {
protected:
    void SetUp() override {
        RemoteCall::SetUp();
        wait_set_test_hook([this] { on_wait(); });
    }

    // A remote call with the bar on.
    void start(bool ansi) {
        // Tests that loop over cases call this once per case, so the feeds and the wait count of
        // the case before must go first.
        feeds.clear();
        waits = 0;
        start_call(ansi);
        call.session.status_bar_mode = StatusBarMode::two_rows;
        draw_status_bar(call, StatusBarMode::two_rows);
        watchdog_mark_minute(call);
    }

    // The sysop presses ALT-C while the door polls and types keys in the chat;
    // each feed then arrives at one wait of the chat loop.
    void chat(const std::string& keys, std::vector<Feed> later = {}) {
        feeds = std::move(later);
        // ALT-C and the first keys are queued together: the poll takes ALT-C and opens the chat,
        // which reads the rest before its first wait.
        console_push_keys(kAltC + keys);
        // The poll returns only when the chat is over, and the ALT-C that opened it must not come
        // back as a key for the game.
        EXPECT_FALSE(is_key(door_poll(call)));
        EXPECT_FALSE(console_key_waiting()) << "every key was read by the chat";
    }

    void on_wait() {
        // Taken before the new input is handed over and overwritten at each wait. After the chat
        // it therefore shows the effect of every feed except the last, which is mostly the ALT-C
        // that ends the chat and wipes the picture.
        seen_at_last_feed = console_view();
        const std::size_t next = static_cast<std::size_t>(waits++);
        // A feed whose strings are empty still uses up one wait. Once the feeds run out the chat
        // may idle on until the 101st wait.
        if (next < feeds.size()) {
            for (const char c : feeds[next].caller) link.incoming.push_back(static_cast<std::uint8_t>(c));
            console_push_keys(feeds[next].keys);
            if (feeds[next].hang_up) link.carrier = false;
        } else if (waits > kMostChatWaits) {
            // A failure alone would leave the loop spinning, so the exit request is set as well to
            // get the test out of it.
            ADD_FAILURE() << "the chat never ended";
            call.session.exit_requested = true;
        }
    }

    std::vector<Feed> feeds;
    int waits = 0;
    ScreenModel seen_at_last_feed;  // the local screen when the last feed arrived
};

TEST_F(Chat, CallerWithoutAnsiGetsThePlainChat) {
    start(false);
    // The caller's bytes come out as y, o, u, then the DEL as backspace, blank, backspace, then
    // the exclamation mark, which leaves "yo!" on the row. The literal needs its s suffix because
    // of the NUL in the middle.
    chat("Hi\r", {{"y\x01o\0u\x7f!\r"s, ""}, {"", kAltC}});
    EXPECT_EQ(link.outgoing, kEntry + "Hi\r\n" + "you\b \b!\r\n" + kExit)
        << "Ctrl-A and NUL from the caller are no keys; DEL erases like backspace";
    EXPECT_FALSE(call.session.exit_requested);

    const std::string hint = "SYSOP has entered chat mode at 14:20... [Press ALT-C to exit chat]";
    EXPECT_EQ(local_row(2).substr(0, hint.size()), hint);
    const SentScreen caller = render_caller_screen(link.outgoing);
    // The entry line is 39 characters long and the hint adds 27, so the caller must have 27 blanks
    // where the sysop reads the hint.
    EXPECT_EQ(caller.rows[1].substr(0, hint.size()), "SYSOP has entered chat mode at 14:20..." +
                                                         std::string(hint.size() - 39, ' '))
        << "the hint is for the sysop alone";
    // Rows follow from the line ends: the entry text is on row 2 and its three CR LF lead to row
    // 5. After "Hi" and "yo!" the cursor is on row 7, and the LF and CR LF that open the closing
    // message take it to row 9. The caller's rows count from 0, hence the row - 1.
    for (const auto& [row, text] : std::vector<std::pair<int, std::string>>{
             {5, "Hi "}, {6, "yo! "}, {9, "SYSOP exiting from chat mode at 14:20."}}) {
        SCOPED_TRACE(row);
        EXPECT_EQ(local_row(row).substr(0, text.size()), text);
        EXPECT_EQ(caller.rows[static_cast<std::size_t>(row - 1)].substr(0, text.size()), text);
    }
}

TEST_F(Chat, AnsiCallerSeesTheSysopInGreenAndTheCallerInBlue) {
    start(true);
    // The y and the i arrive at the same wait. The expected bytes fix the order: the sysop's key
    // is handled before the caller's byte.
    chat("H\b", {{"y", "i"}, {"", kAltC}});
    EXPECT_EQ(link.outgoing.substr(0, kAnsiEntry.size()), kAnsiEntry);
    // The colour is sent again before each character, even when the same side goes on typing. The
    // sysop's backspace has it in the middle, between the blank and the second backspace.
    const std::string typed = kGreen + "H" + "\b " + kGreen + "\b" + kGreen + "i" + kBlue + "y";
    EXPECT_EQ(link.outgoing.substr(kAnsiEntry.size(), typed.size() + kAnsiExit.size()), typed + kAnsiExit);

    const ScreenModel& during = seen_at_last_feed;
    EXPECT_EQ(model_row_text(during, 5).substr(0, 3), "iy ");
    // Screen attributes number the colours differently from ANSI: green is 32 there and 2 here,
    // blue is 34 there and 1 here.
    EXPECT_EQ(cell_at(during.cells, {1, 5}).attr, 0x02);
    EXPECT_EQ(cell_at(during.cells, {2, 5}).attr, 0x01);
    EXPECT_EQ(model_row_text(during, 2).substr(40, 26), "[Press ALT-C to exit chat]");
    EXPECT_EQ(cell_at(during.cells, {1, 2}).attr, 0x0C) << "the entry line in bright red";
}

struct WrapCase {
    const char* what;
    bool from_caller;
    std::string typed;
    std::string row5;
    std::string row6;
    // Left empty, the bytes are not compared and only the two screens are.
    std::string sent = "";  // the wrap as the caller receives it, where checked
};

TEST_F(Chat, LongLinesWrapAtTheRightMarginOnBothScreens) {
    const std::string words = "word word word word word word word word word word ";  // 50 columns
    // The 78th character of a line sets off the wrap. In the first case 77 characters are out and
    // the cursor is in column 78: 18 backspaces lead to the blank in column 60, 19 blanks wipe
    // columns 60 to 78, and the word is sent again on the next row. The last two cases mark the
    // limit: a blank in column 51 still moves its 26-letter word, one in column 50 is too far back
    // and the line simply breaks.
    const WrapCase cases[] = {
        {"the word after the blank in column 60 moves down", false,
         std::string(59, 'a') + " " + std::string(17, 'b') + "cc", std::string(59, 'a'), std::string(17, 'b') + "cc",
         std::string(18, '\b') + std::string(19, ' ') + "\r\n" + std::string(17, 'b') + "cc"},
        {"the same when the caller types", true, std::string(59, 'a') + " " + std::string(17, 'b') + "cc",
         std::string(59, 'a'), std::string(17, 'b') + "cc"},
        {"27 characters without a blank break at column 78", false, words + std::string(27, 'z') + "yy",
         words + std::string(27, 'z'), "yy"},
        {"a blank in column 51 still carries the word", false, words + " " + std::string(26, 'q') + "!", words,
         std::string(26, 'q') + "!"},
    };
    for (const WrapCase& c : cases) {
        SCOPED_TRACE(c.what);
        start(false);
        if (c.from_caller) {
            chat("", {{c.typed, ""}, {"", kAltC}});
        } else {
            chat(c.typed + kAltC);
        }
        if (!c.sent.empty()) {
            // Only the first 77 characters go out as typed. The 78th is held until the wrap is
            // done, so it appears in the sent part, after the moved word.
            EXPECT_EQ(link.outgoing, kEntry + c.typed.substr(0, 77) + c.sent + kExit);
        }
        const SentScreen caller = render_caller_screen(link.outgoing);
        const std::string row5 = c.row5 + std::string(80 - c.row5.size(), ' ');
        const std::string row6 = c.row6 + std::string(80 - c.row6.size(), ' ');
        EXPECT_EQ(local_row(5), row5);
        EXPECT_EQ(local_row(6), row6);
        EXPECT_EQ(caller.rows[4], row5);
        EXPECT_EQ(caller.rows[5], row6);
    }
}

struct ChatKeyCase {
    const char* what;
    std::string keys;  // pressed in the chat before ALT-C
    std::int16_t minutes_before;
    std::int16_t minutes_after;
    bool help_row = false;
    StatusBarMode bar_mode = StatusBarMode::two_rows;
    // For such a case the ALT-C feed is never reached, as the chat is over before the second wait.
    bool chat_ends_at_once = false;  // no closing message, and the call ends
};

TEST_F(Chat, HotKeysWorkInTheChatAndSendNothing) {
    // The neighbours of ALT-C are the scan codes on either side of 0x2E, written as - and /. ALT-B
    // is spelled \x30 because a 0 right after \0 would be read as part of the octal escape,
    // leaving a lone NUL. In the cursor case two ups and one down take 45 to 46.
    const ChatKeyCase cases[] = {
        {"ALT-F1 shows the help row", "\0h"s, 45, 45, true},
        {"F1, ALT-L and ALT-C's neighbours do nothing", "\0;\0&\0-\0/"s, 45, 45},
        {"cursor up and down change the minutes", "\0H\0H\0P"s, 45, 46},
        {"ALT-B switches the bar off", "\0\x30"s, 45, 45, false, StatusBarMode::none},
        {"cursor down at 1 minute ends the chat", "\0P"s, 1, 0, false, StatusBarMode::two_rows, true},
    };
    for (const ChatKeyCase& c : cases) {
        SCOPED_TRACE(c.what);
        start(false);
        call.session.minutes_left = c.minutes_before;
        chat("", {{"", c.keys}, {"", kAltC}});
        if (c.chat_ends_at_once) {
            EXPECT_EQ(link.outgoing, kEntry);
            EXPECT_TRUE(call.session.exit_requested) << "the poll ends the call in the same pass";
        } else {
            EXPECT_EQ(link.outgoing, kEntry + kExit);
            EXPECT_FALSE(call.session.exit_requested);
        }
        EXPECT_EQ(call.session.minutes_left, c.minutes_after);
        EXPECT_FALSE(call.session.local_game_request);
        EXPECT_EQ(call.session.status_bar_mode, c.bar_mode);
        if (c.help_row) {
            // The help row has to be looked for in the picture taken during the chat, because the
            // normal bar is back on row 25 afterwards.
            EXPECT_EQ(model_row_text(seen_at_last_feed, 25), kHelpRow);
        }
        if (c.bar_mode == StatusBarMode::two_rows) {
            const std::string time_left = " Time Left: " + std::to_string(c.minutes_after);
            EXPECT_EQ(local_row(24).substr(63, time_left.size()), time_left);
            EXPECT_EQ(local_row(25).substr(62, 15), "ALT-F1 for HELP") << "the bar is drawn again";
        } else {
            EXPECT_EQ(local_row(24), std::string(80, ' '));
        }
    }
}

TEST_F(Chat, AltTSendsItsKeyAndEndsTheChatWithoutTheClosingMessage) {
    start(true);
    chat("\0\x14"s);
    // The whole output is compared, so neither a closing message nor a replay of the old screen
    // may follow the key's byte.
    EXPECT_EQ(link.outgoing, kAnsiEntry + kGreen + "\x14");
    EXPECT_TRUE(call.session.exit_requested);
    // The chat ended on the queued key, before its loop waited even once.
    EXPECT_EQ(waits, 0);
}

// Snoop off only stops the sysop's copy: the caller's line is wrapped as with
// snoop on, since the wrap follows the caller's screen.
TEST_F(Chat, WithSnoopOffTheCallerGetsTheSameChat) {
    // The blank is in column 61, so 16 y fit up to column 77 and the 17th sets off the wrap. All
    // 17 then stand at the start of the next row.
    const std::string long_line = std::string(60, 'x') + " " + std::string(29, 'y');
    std::string with_snoop;
    // Snoop on must run first, since its output is what the second pass is compared with.
    for (const bool snoop_off : {false, true}) {
        start(false);
        chat((snoop_off ? "\0\x1f"s : ""s) + long_line + kAltC);
        EXPECT_EQ(call.session.snoop, !snoop_off);
        if (!snoop_off) {
            with_snoop = link.outgoing;
            continue;
        }
        EXPECT_EQ(link.outgoing, with_snoop);
        EXPECT_NE(link.outgoing.find("\r\n" + std::string(17, 'y')), std::string::npos) << "the word moved on";
        // Rows 1 to 23 must be wholly blank, so nothing shown before the switch may be left
        // either. Rows 24 and 25 belong to the bar.
        for (int row = 1; row <= 23; ++row) EXPECT_EQ(local_row(row), std::string(80, ' ')) << row;
    }
}

TEST_F(Chat, ALostCarrierLeavesTheChatRunningUntilAltC) {
    start(false);
    // The line drops at the first wait, so "late" stays unread in the queue and "abc" is typed for
    // nobody. The chat still needs ALT-C to end.
    chat("", {{"", "", true}, {"late", "abc"}, {"", kAltC}});
    EXPECT_EQ(link.outgoing, kEntry) << "nothing more reaches a dead line";
    EXPECT_EQ(link.incoming.size(), 4U) << "a dead line is not read";
    EXPECT_TRUE(call.session.exit_requested) << "the poll notices the carrier after the chat";
}

// Draws a screen with colours, blinking, a background run and a full row,
// leaving the cursor inside row 7.
void draw_game_screen(Call& call) {
    send_text(call, "\x1b[2J\x1b[1;33mYellow title\r\n");
    // No line end follows the 80 blanks: the green text reaches the next row only if a full row
    // wraps by itself.
    send_text(call, "\x1b[0;37m\x1b[44m" + std::string(80, ' ') + "\x1b[0m");
    send_text(call, "\x1b[0;32mgreen \x1b[5mblink\x1b[0m\x1b[0;36m cyan\r\n");
    send_text(call, std::string(80, 'x') + "\r\n");
    send_text(call, "\x1b[0;31m\x1b[47mred on grey\x1b[0m\r\n");
    send_text(call, "\x1b[20;3H\x1b[1;35mlow down");
    // Three letters from column 12 leave the cursor in column 15, which the tests check after the
    // chat.
    send_text(call, "\x1b[7;12H\x1b[0;35mmid");
}

TEST_F(Chat, AnsiChatPutsTheScreenBackOnBothSides) {
    start(true);
    draw_game_screen(call);
    console_catch_up(call);  // as the door does before it waits
    // Held by value, because the chat goes on to draw on the console.
    const ScreenModel before = console_view();
    ASSERT_EQ(before.cursor, (ScreenPos{15, 7}));

    chat("hello\r", {{"hi there", ""}, {"", kAltC}});
    const ScreenModel& after = console_view();
    const SentScreen caller = render_caller_screen(link.outgoing);
    for (int row = 1; row <= 23; ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(caller.rows[static_cast<std::size_t>(row - 1)], model_row_text(before, row));
        // The sysop's side is compared cell by cell, the caller's above by its text. Rows 24 and
        // 25 are left out, being the bar's.
        EXPECT_TRUE(row_at(after.cells, row) == row_at(before.cells, row)) << model_row_text(after, row);
    }
    EXPECT_EQ(caller.cursor_row, 7);
    EXPECT_EQ(caller.cursor_col, 15);
    EXPECT_EQ(after.cursor, before.cursor);
    EXPECT_EQ(local_row(24).substr(0, 14), " Name: Ann Lee") << "the bar is redrawn";
    EXPECT_NE(link.outgoing.find(kGreen + "h" + kGreen + "e"), std::string::npos);
    EXPECT_NE(link.outgoing.find(kBlue + "h" + kBlue + "i"), std::string::npos);
}

// With snoop off the console never saw the game's screen: the chat still
// puts back what the caller saw.
TEST_F(Chat, AnsiChatWithSnoopOffPutsTheCallersScreenBack) {
    start(true);
    call.session.snoop = false;
    draw_game_screen(call);
    // The caller's screen is rebuilt from all bytes sent so far; the console cannot serve as the
    // reference here.
    const SentScreen before = render_caller_screen(link.outgoing);
    chat("hello\r", {{"hi there", ""}, {"", kAltC}});
    const SentScreen after = render_caller_screen(link.outgoing);
    for (int row = 1; row <= 23; ++row) {
        EXPECT_EQ(after.rows[static_cast<std::size_t>(row - 1)], before.rows[static_cast<std::size_t>(row - 1)]) << row;
    }
    EXPECT_EQ(after.cursor_row, 7);
    EXPECT_EQ(after.cursor_col, 15);
}

TEST_F(Chat, ReplayClearsBlankRunsAndLeavesOutTheLastCell) {
    start(true);
    ChatScreen screen;
    // 0x1E is yellow on blue and 0x17 is grey on blue. Going from A to B changes only the
    // foreground, yet the blue must be sent again, since 0;37 resets it. The blank after B keeps
    // the foreground, so 40 alone is enough.
    cell_at(screen.cells, {1, 1}) = ScreenCell{'A', 0x1E};
    cell_at(screen.cells, {2, 1}) = ScreenCell{'B', 0x17};
    cell_at(screen.cells, {80, 1}) = ScreenCell{'Z', 0x07};
    cell_at(screen.cells, {79, 23}) = ScreenCell{'y', 0x07};
    cell_at(screen.cells, {80, 23}) = ScreenCell{'!', 0x07};
    screen.cursor = ScreenPos{5, 3};
    replay_chat_screen(call, screen);
    console_catch_up(call);
    const std::string& out = link.outgoing;
    const std::string start =
        "\x1b[1;1H\x1b[0m\x1b[1;1H\x1b[1;33m\x1b[44mA\x1b[0;37m\x1b[44mB\x1b[40m \x1b[K\r\n";
    EXPECT_EQ(out.substr(0, start.size()), start)
        << "a new foreground resets the background; a blank run to column 79 ends the row, column 80 unread";
    EXPECT_EQ(out.find('Z'), std::string::npos);
    EXPECT_EQ(out.find('!'), std::string::npos) << "the last cell would scroll the caller's screen";
    // Positions here are column first, the escape sequence is row first: {5, 3} becomes 3;5.
    const std::string end = " y\x1b[3;5H";
    EXPECT_EQ(out.substr(out.size() - end.size()), end);
    EXPECT_EQ(local_attr(1, 1), 0x1E);
}

TEST_F(Chat, ChatFromTheMenuLeavesTheGameWhereItWas) {
    write_file("QRVL.CFG", config_text());
    write_file("qrvltitl.ans", "\xe5Title picture\r\n");
    write_file("DOOR.SYS", door_sys_text("COM1:", "JOHN SMITH", 45, "GR"));
    // This call runs through the scenario instead of feeds, and on_wait without feeds would report
    // the 101st wait as a chat that never ended.
    wait_set_test_hook(nullptr);
    Scenario s;
    s.args = {"DOOR.SYS", "2"};
    // Each step waits for its text in the output, then supplies the caller's bytes and, third, the
    // sysop's keys. The colour in front of the echoed line end or letter tells which side's typing
    // has come through.
    s.steps = {{"Do you wish ANSI color? (Y/n): ", "\r"},
               {"Press Any Key to Continue: ", " "},
               {")uit [", "", kAltC + "Hello\r"},
               {kGreen + "\r\n", "hi"},
               {kBlue + "i", "", kAltC},
               {"exiting from chat mode at ", "q\r"},
               {"Press Any Key to Continue: ", "x"}};
    EXPECT_EQ(run_scenario(s), 0);
    ASSERT_EQ(s.next_step, s.steps.size());
    const std::string& out = s.link.outgoing;
    const std::size_t chat_start = out.find("\x1b[0m\x1b[2J\x1b[H\x1b[1;31m\r\nSYSOP has entered chat mode at ");
    // The menu's echo of the q marks the first output after the replay. Cutting just before it
    // leaves the screen as the chat handed it back. If the closing message is absent, both
    // searches give npos and the assertion below stops the test.
    const std::size_t chat_end = out.find("q\x1b[0m\r\n", out.find("exiting from chat mode"));
    ASSERT_NE(chat_start, std::string::npos);
    ASSERT_NE(chat_end, std::string::npos);
    const SentScreen before = render_caller_screen(out.substr(0, chat_start));
    const SentScreen after = render_caller_screen(out.substr(0, chat_end));
    for (int row = 0; row < 23; ++row) {
        EXPECT_EQ(after.rows[static_cast<std::size_t>(row)], before.rows[static_cast<std::size_t>(row)]) << row + 1;
    }
    EXPECT_EQ(after.cursor_row, before.cursor_row);
    EXPECT_EQ(after.cursor_col, before.cursor_col);
    EXPECT_NE(out.find("Now returning you to Test BBS"), std::string::npos) << "the menu took the Q";
}

}  // namespace
