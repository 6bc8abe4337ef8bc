// Showing prepared text files page by page to a caller, and the general
// "press any key" prompt.
#include <gtest/gtest.h>

#include <deque>

#include "door/caller_screen.h"
#include "door/file_display.h"
#include "door/session.h"
#include "door/status_bar.h"
#include "platform/console.h"
#include "platform/wait.h"
#include "tests/scenario.h"

namespace {

using namespace std::string_literals;

// Turns a display that never ends into a failed test instead of a hang.
constexpr int kMostPageWaits = 200;
const std::string kPlainColour = "\x1b[0m\x1b[0;37m";
// Without its colour sequences this is the same text as kPagePromptPlain, which is why one erase
// string serves both kinds of caller.
const std::string kPagePromptAnsi =
    "\x1b[0m\x1b[0;37mPress (\x1b[0;34m\x1b[1mS\x1b[0m\x1b[0;37m) to stop, any other key to continue: ";
const std::string kPagePromptPlain = "Press (S) to stop, any other key to continue: ";
const std::string kAnyKeyPrompt = "\x1b[0;37mPress Any Key to Continue: ";

std::string repeated(const std::string& piece, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) text += piece;
    return text;
}

// Each piece steps back, overwrites one character with a space and steps back again. The counts
// are the visible characters of the prompts, 46 and 27; colour sequences take no column and are
// not counted. If a prompt's wording changes, its count must change with it.
const std::string kErasePagePrompt = repeated("\b \b", 46);
const std::string kEraseAnyKeyPrompt = repeated("\b \b", 27);

// Lines first..last of a numbered file, as stored and as sent.
std::string file_lines(int first, int last) {
    // Stored lines end in CR LF, while sent_lines() ends them in LF CR, the order in which the
    // display sends them. Both take the same range, so a test can name the lines it stores and the
    // lines it expects alike.
    std::string text;
    for (int i = first; i <= last; ++i) text += "Line " + std::to_string(i) + "\r\n";
    return text;
}

std::string sent_lines(int first, int last) {
    std::string text;
    for (int i = first; i <= last; ++i) text += "Line " + std::to_string(i) + "\n\r";
    return text;
}

// What the caller answers once a text has been sent.
struct Reply {
    // Once expect turns up in the text sent, caller is queued as bytes from the remote side and
    // keys as keystrokes at the local console. Either may be empty.
    std::string expect;
    std::string caller;
    std::string keys;
};

// show_file() does not return until the display is over, so a test cannot answer a prompt from its
// own body. The wait hook does it instead: it runs when the door waits, looks for the next
// expected prompt and queues the answer.
class ShowFile : public RemoteCall {
protected:
    void SetUp() override {
        RemoteCall::SetUp();
        wait_set_test_hook([this] { on_wait(); });
    }

    // Begins a new call for each case of a table. The search position has to go back to 0 with it,
    // or prompts in the new call's text would be skipped. Replies are cleared here too, so a test
    // must queue its own after this call.
    void start(bool ansi) {
        clock_use_test(kCallTime);
        replies.clear();
        answered_up_to = 0;
        waits = 0;
        start_call(ansi);
    }

    void on_wait() {
        // Dropping the carrier and asking for the exit gives the door two reasons to end, so the
        // test can return and report the failure.
        if (++waits > kMostPageWaits) {
            ADD_FAILURE() << "the display never ended";
            link.carrier = false;
            call.session.exit_requested = true;
            return;
        }
        if (replies.empty()) return;
        const Reply& reply = replies.front();
        // The search starts behind the last prompt answered, so a prompt already on record cannot
        // use up a second reply. A prompt not sent yet is no error; the next wait looks again.
        const std::size_t found = link.outgoing.find(reply.expect, answered_up_to);
        if (found == std::string::npos) return;
        answered_up_to = found + reply.expect.size();
        for (const char c : reply.caller) link.incoming.push_back(static_cast<std::uint8_t>(c));
        console_push_keys(reply.keys);
        // This must come last, since reply refers to the entry that is removed here.
        replies.pop_front();
    }

    std::deque<Reply> replies;
    // An offset into link.outgoing, just behind the last prompt that was answered.
    std::size_t answered_up_to = 0;
    int waits = 0;
};

// Adds nothing; it gives the prompt's tests a suite name of their own.
class PressAnyKey : public ShowFile {};

// An empty answer means that no prompt is expected. Otherwise the queued reply must be used up,
// which proves that the prompt appeared.
struct PageCase {
    const char* what;
    bool ansi;
    int lines;
    std::string answer;  // at the stop-or-continue prompt
    std::string sent;
};

TEST_F(ShowFile, PausesAfterEachPage) {
    const PageCase cases[] = {
        {"21 lines fit on one page", true, 21, "", kPlainColour + sent_lines(1, 21)},
        {"22 lines: the prompt, then a cleared screen", true, 22, "x",
         kPlainColour + sent_lines(1, 22) + kPagePromptAnsi + kErasePagePrompt + "\x1b[2J\x1b[H" + kPlainColour},
        {"without ANSI nothing is cleared", false, 22, "x",
         sent_lines(1, 22) + kPagePromptPlain + kErasePagePrompt},
        {"23 lines: the last one on a page of its own", false, 23, " ",
         sent_lines(1, 22) + kPagePromptPlain + kErasePagePrompt + sent_lines(23, 23)},
        {"s stops with one line break", true, 30, "s", kPlainColour + sent_lines(1, 22) + kPagePromptAnsi + "\r\n"},
        {"S stops too", false, 30, "S", sent_lines(1, 22) + kPagePromptPlain + "\r\n"},
    };
    for (const PageCase& c : cases) {
        SCOPED_TRACE(c.what);
        start(c.ansi);
        write_file("page.txt", file_lines(1, c.lines));
        if (!c.answer.empty()) replies.push_back({"continue: ", c.answer, ""});
        show_file(call, "page.txt", true);
        EXPECT_EQ(link.outgoing, c.sent);
        EXPECT_TRUE(replies.empty()) << "the prompt was answered";
    }
}

TEST_F(ShowFile, PageBreakCodePausesAfterItsLine) {
    start(true);
    write_file("break.txt", file_lines(1, 2) + "Line 3\xfb\r\n" + file_lines(4, 10));
    // The capital C picks the any-key prompt; the search is case-sensitive, and the page prompt
    // has a small one.
    replies.push_back({"Continue: ", " ", ""});
    show_file(call, "break.txt", false);
    EXPECT_EQ(link.outgoing, kPlainColour + sent_lines(1, 3) + kAnyKeyPrompt + "\x1b[0m" + kEraseAnyKeyPrompt +
                                 "\x1b[2J\x1b[H" + kPlainColour + sent_lines(4, 10));
}

struct StopCase {
    const char* what;
    std::string caller;
    std::string keys;
};

TEST_F(ShowFile, KeyDuringTheDisplayStopsItBeforeTheNextLine) {
    const StopCase cases[] = {
        {"the caller's second key", "xy", ""},
        {"a key at the console", "x", "k"},
        {"the sysop's ALT-F1", "x", "\0h"s},
    };
    for (const StopCase& c : cases) {
        SCOPED_TRACE(c.what);
        start(true);
        write_file("long.txt", file_lines(1, 30));
        // The first key answers the prompt; the second is pressed as the next page starts.
        replies.push_back({"continue: ", c.caller, c.keys});
        show_file(call, "long.txt", true);
        EXPECT_EQ(link.outgoing,
                  kPlainColour + sent_lines(1, 22) + kPagePromptAnsi + kErasePagePrompt + "\x1b[2J\x1b[H" + kPlainColour);
        EXPECT_TRUE(link.incoming.empty()) << "the key that stopped the display is consumed";
        // Both bytes of ALT-F1 must be gone; a leftover second byte would count as an h typed at
        // the console.
        EXPECT_FALSE(console_key_waiting());
    }
}

TEST_F(ShowFile, KeysWaitWhileAFileThatCannotBeStoppedIsShown) {
    start(false);
    write_file("board.txt", file_lines(1, 5));
    // The key is waiting before the display starts. With false as the last argument it neither
    // stops the file nor gets lost, and remains for whatever reads the input next.
    link.incoming.push_back('x');
    show_file(call, "board.txt", false);
    EXPECT_EQ(link.outgoing, sent_lines(1, 5));
    EXPECT_EQ(link.incoming.size(), 1U);
}

TEST_F(ShowFile, MissingFileIsReportedAndWaitsForAKey) {
    start(true);
    replies.push_back({"Continue: ", " ", ""});
    show_file(call, "nothere.txt", true);
    EXPECT_EQ(link.outgoing,
              kPlainColour + "Error reading file!\r\n" + kAnyKeyPrompt + "\x1b[0m" + kEraseAnyKeyPrompt);
    // The reply is only queued from inside a wait, so this shows that the message stayed up until
    // a key came.
    EXPECT_GT(waits, 0);
}

struct ContentCase {
    const char* what;
    bool ansi;
    std::string contents;
    std::string sent;
    ShownBytes bytes = ShownBytes::door_codes;
};

// Every byte that is one of the door's codes, a page break among them, and
// an ANSI sequence.
std::string glyphs_and_sequence() {
    std::string text;
    // The counter is an int because an 8-bit one would go from 255 back to 0 and the loop would
    // never end.
    for (int byte = 225; byte <= 255; ++byte) text += static_cast<char>(byte);
    return text + "\x1b[1;31mB";
}

TEST_F(ShowFile, ColourCodesAndTheEndOfFileByte) {
    const std::string glyphs = glyphs_and_sequence();
    // The same bytes give different output by caller and by mode. As a door code, 0xe5 becomes a
    // colour sequence for an ANSI caller and vanishes for a plain one; as glyphs, codes and escape
    // sequences go out unchanged to both. Ctrl-Z ends the file in both modes, but the line it cuts
    // short is still sent with a line end: "two" goes out, "three" does not.
    const ContentCase cases[] = {
        {"red for an ANSI caller", true, "\xe5Hi\r\n", kPlainColour + "\x1b[0;31mHi\n\r"},
        {"no colour without ANSI", false, "\xe5Hi\r\n", "Hi\n\r"},
        {"Ctrl-Z ends the file", false, "one\r\ntwo\x1a\r\nthree\r\n", "one\n\rtwo\n\r"},
        // A file written for the BBS as well (the winners bulletins): its
        // bytes are glyphs, and nothing in it breaks a page.
        {"glyphs for an ANSI caller", true, glyphs + "\r\nnext\r\n", kPlainColour + glyphs + "\n\rnext\n\r",
         ShownBytes::glyphs},
        {"glyphs without ANSI", false, glyphs + "\r\nnext\r\n", glyphs + "\n\rnext\n\r", ShownBytes::glyphs},
        {"Ctrl-Z ends a file of glyphs", false, "one\x1atwo\r\n", "one\n\r", ShownBytes::glyphs},
    };
    for (const ContentCase& c : cases) {
        SCOPED_TRACE(c.what);
        start(c.ansi);
        write_file("colour.txt", c.contents);
        show_file(call, "colour.txt", true, c.bytes);
        EXPECT_EQ(link.outgoing, c.sent);
    }
}

TEST_F(ShowFile, ClearScreenCodeBringsTheBarBack) {
    start(true);
    call.session.user_name = "Ann Lee";
    call.session.status_bar_mode = StatusBarMode::two_rows;
    // The 0xfe byte clears the caller's screen and the local one, which would take the status bar
    // with it, so the bar has to be drawn again; its name row is looked for on row 24.
    write_file("clear.txt", "\xfeTop\r\n");
    show_file(call, "clear.txt", true);
    EXPECT_EQ(link.outgoing, kPlainColour + "\x1b[2J\x1b[HTop\n\r");
    EXPECT_EQ(local_row(24).substr(0, 14), " Name: Ann Lee");
}

TEST_F(ShowFile, TimeRunningOutAtThePromptStopsTheDisplay) {
    start(true);
    // No reply is queued, so only the clock can end the prompt. The caller then sees the same as
    // after S: the prompt is left and a line break follows.
    call.session.minutes_left = 1;
    write_file("long.txt", file_lines(1, 30));
    show_file(call, "long.txt", true);
    EXPECT_EQ(link.outgoing, kPlainColour + sent_lines(1, 22) + kPagePromptAnsi + "\r\n");
    EXPECT_EQ(call.session.minutes_left, 0);
    EXPECT_TRUE(call.session.exit_requested);
    // The limit is far below kMostPageWaits, so the display ended because the time ran out and not
    // because the hook gave up.
    EXPECT_LE(waits, 31) << "stopped at the first minute boundary";
}

struct AnyKeyCase {
    const char* what;
    std::string caller;
    std::string keys;
    std::int16_t minutes_left;
    bool exit_before;
    std::string sent;
    bool exit_after;
    bool local_game_request = false;
};

TEST_F(PressAnyKey, EndsAtAKeyAndErasesItsPrompt) {
    // The two endings differ in the last step: a wait that ends with the call still going wipes
    // its prompt, while one that ends the call leaves it on the screen.
    const std::string erased = kAnyKeyPrompt + "\x1b[0m" + kEraseAnyKeyPrompt;
    const std::string left = kAnyKeyPrompt + "\x1b[0m";
    // A call that is already ending sends nothing at all, not even the prompt. In "\0hx" the first
    // two bytes are ALT-F1, which is passed over, and the x ends the wait. ALT-L ends it without a
    // normal key and leaves a request for the local game, while ALT-T asks for the exit, so its
    // prompt stays.
    const AnyKeyCase cases[] = {
        {"the caller's key", "x", "", 45, false, erased, false},
        {"the call is already ending", "x", "", 45, true, "", true},
        {"ALT-F1 is no key; the next one is", "", "\0hx"s, 45, false, erased, false},
        {"ALT-L ends the wait", "", "\0&"s, 45, false, erased, false, true},
        {"ALT-T ends the wait and the call", "", "\0\x14"s, 45, false, left, true},
        {"time running out leaves the prompt", "", "", 1, false, left, true},
    };
    for (const AnyKeyCase& c : cases) {
        SCOPED_TRACE(c.what);
        start(true);
        call.session.minutes_left = c.minutes_left;
        call.session.exit_requested = c.exit_before;
        for (const char ch : c.caller) link.incoming.push_back(static_cast<std::uint8_t>(ch));
        console_push_keys(c.keys);
        press_any_key(call);
        console_catch_up(call);  // as the door does before it waits
        EXPECT_EQ(link.outgoing, c.sent);
        EXPECT_EQ(call.session.exit_requested, c.exit_after);
        EXPECT_EQ(call.session.local_game_request, c.local_game_request);
        if (c.sent == erased) {
            // The erase sequence goes to the caller; the local screen has to end up blank as well,
            // across all 80 columns of the prompt's row.
            EXPECT_EQ(local_row(1), std::string(80, ' ')) << "erased locally too";
        }
    }
}

}  // namespace
