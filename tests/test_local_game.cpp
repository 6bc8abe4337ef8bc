// The sysop's local game against the caller: who moves first, the name box on
// the sysop's screen alone, turns to the end with the result in record 0 and
// the scores, the play-again questions, the way in from the menu; and the
// local field editor that takes the local player's name.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "door/session.h"
#include "game/board_rules.h"
#include "game/config.h"
#include "game/field_editor.h"
#include "game/game_file.h"
#include "game/local_game.h"
#include "game/main_flow.h"
#include "game/scores.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/wait.h"
#include "support/screen_windows.h"
#include "support/text_helpers.h"
#include "tests/game_slots.h"
#include "tests/scenario.h"

namespace {

using namespace std::string_literals;

// Every fixture here starts its clock at this moment, so the date stored in a finished game is
// fixed: 04/02/1994, month first.
constexpr ClockReading kDay{1994, 4, 2, 19, 5, 0};
const std::string kAnyKey = "Press Any Key to Continue: ";
// Prompts that show a default are matched only up to the bracket, so a cue does not depend on
// which default follows or how it is coloured.
const std::string kWhoFirst = "(S)ysop or (U)ser: [";
const std::string kStyle = "(1, 2, 3, or 4) [";
const std::string kMove = "Select: ";
const std::string kSure = "Are you sure? (y/N): ";
const std::string kCallerAgain = "John Smith, do you wish to play again? (Y/n): ";
const std::string kSysopAgain = "Sam Sysop, do you wish to play again? (Y/n): ";

// Reads the record as it stands on disk, not from the door's memory, so it also proves that the
// door has written it. A file shorter than one record marks the test failed and yields an empty
// record, since a function that returns a value cannot use ASSERT.
GameRecord record_zero() {
    const std::string file = read_game_file();
    RecordBytes bytes{};
    if (file.size() < kRecordSize) {
        ADD_FAILURE() << "no record 0";
        return {};
    }
    std::copy_n(file.begin(), kRecordSize, bytes.begin());
    return decode_record(bytes);
}

// Keyed by name, so comparisons do not depend on the order of the entries in the file. A file that
// cannot be opened reads as empty text, and looking up an absent name with [] gives 0.
std::map<std::string, int> score_points() {
    std::map<std::string, int> points;
    std::ifstream in("SCOREDAT.QRV", std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (const ScoreEntry& entry : parse_scores(text)) points[entry.name] = entry.score;
    return points;
}

// ---- The field editor ----

class FieldEditor : public ::testing::Test {
protected:
    // The hook is how a test acts while edit_field is still running: the field blocks inside the
    // call, and on_wait is what gets control at its waits.
    void SetUp() override {
        clock_use_test(kDay);
        wait_set_test_hook([this] { on_wait(); });
        fresh_field();
    }

    // A local console with nothing typed, drawing white on blue.
    void fresh_field() {
        // No caller's link is handed over here, so the field is driven from the local console
        // alone.
        reset_door_for_test(call, nullptr, true);
        call.session.minutes_left = 45;
        console_set_attr(0x1f);
        // Batches and the idle count are dropped too, because the table test calls this before
        // each case and one case must not feed the next.
        at_wait.clear();
        idle_waits = 0;
    }

    // The hook holds a pointer to this fixture, so it must be gone before the fixture is
    // destroyed; the clock is global and is given back for the tests that follow.
    void TearDown() override {
        wait_set_test_hook(nullptr);
        clock_use_system();
    }

    // A field at column 10 of row 5; all keys typed ahead.
    std::string edit(const std::string& start, const std::string& keys, int width = 20) {
        // The field starts wherever the cursor is, so it covers columns 10 to 10 + width - 1; in
        // the zero-based text of local_row(5) that begins at index 9.
        move_cursor({10, 5});
        // With an empty string nothing is typed ahead and the keys must come from the at_wait
        // batches.
        console_push_keys(keys);
        std::string text = start;
        edit_field(call, text, width);
        return text;
    }

    // Keys typed while the field waits, one batch per wait.
    void on_wait() {
        if (!at_wait.empty()) {
            // Copied out before the pop, as a reference to the front element would dangle once it
            // is removed.
            const std::function<void()> next = at_wait.front();
            at_wait.pop_front();
            next();
            return;
        }
        // The first 19 waits with nothing to type are let pass; the 20th fails the test and asks
        // for the call's end, which makes the field return instead of hanging the run.
        if (++idle_waits < 20) return;
        ADD_FAILURE() << "the field waits for a key the test does not type";
        call.session.exit_requested = true;
    }

    std::deque<std::function<void()>> at_wait;
    int idle_waits = 0;
    Call call;
};

struct FieldCase {
    const char* what;
    std::string start;
    // Extended keys contain a zero byte, so such cases need the s suffix: a plain literal would be
    // cut at the first zero.
    std::string keys;
    int width;
    std::string expected;
};

// The cursor starts after the text, at offset 3 for "Sam". Four Lefts give offsets 2, 1, 1, 1, so
// X lands on the second letter and makes "SXm"; only Home reaches offset 0. Two Rights go to
// offset 5 and the gap is filled with blanks, "Sam  x". In a field 3 wide, "abcde" stores a and b,
// then c, d and e each overwrite the last cell, leaving "abe".
TEST_F(FieldEditor, KeysEditTheTextAsTheSysopExpects) {
    // Extended keys: 0 then the scan code (Home G, Left K, Right M, End O,
    // Insert R, ALT-F1 h).
    const std::vector<FieldCase> cases = {
        {"a letter first replaces the text", "Sam Sysop", "dave\r", 20, "dave"},
        {"Enter alone keeps it", "Sam Sysop", "\r", 20, "Sam Sysop"},
        {"a blank first keeps it for editing", "Sam Sysop", " Jr\r", 20, "Sam Sysop Jr"},
        {"Backspace first keeps it and deletes", "Sam Sysop", "\b\bx\r", 20, "Sam Sysx"},
        {"Escape restores the starting text", "Sam Sysop", "Dave\x1b\r", 20, "Sam Sysop"},
        {"after Escape a letter replaces again", "Sam Sysop", "Da\x1bT\r", 20, "T"},
        {"Backspace on an emptied field does nothing", "S", "x\b\b\by\r", 20, "y"},
        {"control keys are not stored", "Sam Sysop", "\tX\r", 20, "X"},
        {"a hot key changes nothing", "Sam Sysop", "\0hX\r"s, 20, "X"},
        {"Home, then overwrite", "Sam Sysop", "\0GT\r"s, 20, "Tam Sysop"},
        {"Left twice, then overwrite", "Sam Sysop", "\0K\0KX\r"s, 20, "Sam SysXp"},
        {"Left stops at 1", "Sam", "\0K\0K\0K\0KX\r"s, 20, "SXm"},
        {"End after Home", "Sam", "\0G\0Ox\r"s, 20, "Samx"},
        {"Right past the end leaves blanks", "Sam", "\0M\0Mx\r"s, 20, "Sam  x"},
        {"Insert, Home, then typing inserts", "Sam", "\0R\0GDr \r"s, 20, "Dr Sam"},
        {"a full field overwrites its last cell", "", "abcde\r", 3, "abe"},
        {"insert in a full field overwrites", "abc", "\0R\0GZ\r"s, 3, "Zbc"},
        {"a longer text is cut to the width", "Samuel", "\r", 3, "Sam"},
    };
    for (const FieldCase& c : cases) {
        // Needed for each case, so that keys left over by a failing one are not read by the next.
        fresh_field();
        EXPECT_EQ(edit(c.start, c.keys, c.width), c.expected) << c.what;
        EXPECT_FALSE(console_key_waiting()) << c.what << ": Enter ends the field, every key used";
    }
}

TEST_F(FieldEditor, FieldIsDrawnWithShadePaddingAndLeftWithBlanks) {
    // A shape unlike both the field's own (7 to 8) and the insert shape (from 4), so the checks at
    // the end can tell a restored shape from one left behind.
    set_cursor_shape(6, 7);
    // Runs at the field's first wait, when it has been drawn but no key has been read.
    at_wait.push_back([] {
        // Ten cells in all: three letters and seven shade characters, in columns 10 to 19. The two
        // attribute checks look at the first and last of them.
        EXPECT_EQ(local_row(5).substr(9, 10), "Sam" + std::string(7, '\xb0'));
        EXPECT_EQ(local_attr(10, 5), 0x1f) << "drawn in the local colours";
        EXPECT_EQ(local_attr(19, 5), 0x1f);
        EXPECT_EQ(console_view().cursor.column, 13) << "the cursor after the text";
        EXPECT_EQ(get_cursor_shape().start, 7);
        EXPECT_EQ(get_cursor_shape().end, 8);
        console_push_keys("\0R"s);
    });
    // Runs at the wait after Insert was read, so the shape seen is that of insert mode.
    at_wait.push_back([] {
        EXPECT_EQ(get_cursor_shape().start, 4) << "insert mode shows a taller cursor";
        console_push_keys("\0K\r"s);
    });
    EXPECT_EQ(edit("Sam", "", 10), "Sam");
    EXPECT_EQ(local_row(5).substr(9, 10), "Sam" + std::string(7, ' '));
    EXPECT_EQ(local_row(5).substr(0, 9), std::string(9, ' ')) << "nothing written before the field";
    // The cursor stood at 10 + 3 = 13 and the one Left moved it to 12; leaving the field does not
    // move it to the end of the text.
    EXPECT_EQ(console_view().cursor.column, 12) << "the cursor at the edit position";
    EXPECT_EQ(get_cursor_shape().start, 6) << "the cursor shape is given back";
    EXPECT_EQ(get_cursor_shape().end, 7);
}

TEST_F(FieldEditor, SysopEndingTheCallEndsTheField) {
    // There is no Enter: ALT-T alone ends the field, and what was typed so far is kept rather than
    // the starting "Sam".
    EXPECT_EQ(edit("Sam", "Bo\0\x14"s), "Bo");  // ALT-T
    EXPECT_TRUE(call.session.exit_requested);
}

// ---- The local game, called as the menu calls it ----

// What happens once the door has sent `expect` to the caller (counted from
// the previous cue; an empty text is the next wait): `look` runs, the caller
// sends `caller` and the sysop types `keys`.
struct Cue {
    // Searched for only in output sent after the previous match, so a prompt that comes up again
    // needs a cue of its own.
    std::string expect;
    std::string caller;
    std::string keys;
    std::function<void()> look;
    // The carrier drops after this cue's look and input, so the door meets the hang-up at the
    // prompt named in expect.
    bool hang_up = false;
};

// The two helpers differ only in which side types: the caller's text goes down the link, the
// sysop's to the console. look stays empty and the carrier stays up unless the test sets them
// afterwards.
Cue caller_says(const std::string& expect, const std::string& typed) { return {expect, typed, ""}; }
Cue sysop_types(const std::string& expect, const std::string& keys) { return {expect, "", keys}; }

class LocalGame : public GameDirectory {
protected:
    void SetUp() override {
        GameDirectory::SetUp();
        write_file("QRVL.CFG", config_text());
        write_file("QRVL.ANS", "\x1b[2JBoards\r\n");
        write_file("shftstle.qrv", "The shift styles\r\n");
        clock_use_test(kDay);
        wait_set_test_hook([this] { on_wait(); });
        fresh_call();
    }

    // John Smith's call, with no game file or scores yet.
    void fresh_call() {
        // Results and scores of an earlier case in the same test would otherwise count in the next
        // one. Files that do not exist are no error here, as the result of remove is ignored.
        for (const char* name : {"GAMEINFO.QRV", "SCOREDAT.QRV", "QRVLTOP.TXT", "QRVLTOP.ANS"}) {
            std::remove(name);
        }
        // Assigned in place, so the address given to the door on the next line is still the member
        // that on_wait reads and writes.
        link = MemoryLink{};
        reset_door_for_test(call, &link, true);
        config = read_config(call);
        open_game_file(call);
        call.session.minutes_left = 45;
        call.session.user_name = "John Smith";
        cues.clear();
        // Has to go back with the emptied output: an offset beyond its end would make find report
        // no match for text that had in fact been sent.
        answered_up_to = 0;
        idle_waits = 0;
    }

    void TearDown() override {
        wait_set_test_hook(nullptr);
        GameDirectory::TearDown();
    }

    // play_local_game returns only when the local game is over; the script is worked off meanwhile
    // by on_wait.
    void play(std::vector<Cue> script) {
        cues.assign(script.begin(), script.end());
        play_local_game(call, config);
        // The message is built only when the check fails, so front() is never called on an empty
        // queue.
        EXPECT_TRUE(cues.empty()) << "the local game ended before \"" << cues.front().expect << "\" was sent";
        EXPECT_EQ(call.session.user_name, "John Smith") << "the caller's name is untouched";
    }

    void on_wait() {
        if (!cues.empty()) {
            const Cue& next = cues.front();
            // An empty text matches where the last cue ended, that is at once. Text not yet sent
            // leaves the cue in place and the wait counts as idle.
            const std::size_t found = next.expect.empty() ? answered_up_to : link.outgoing.find(next.expect, answered_up_to);
            if (found != std::string::npos) {
                answered_up_to = found + next.expect.size();
                // Before any input is queued, so the files and screen are seen as they stand while
                // the door waits at the prompt.
                if (next.look) next.look();
                for (const char c : next.caller) link.incoming.push_back(static_cast<std::uint8_t>(c));
                console_push_keys(next.keys);
                if (next.hang_up) link.carrier = false;
                // Last, because next refers to the element that is removed here.
                cues.pop_front();
                idle_waits = 0;
                return;
            }
        }
        if (++idle_waits < 20) return;
        ADD_FAILURE() << "the door waits for an answer the script does not give; last sent: "
                      << link.outgoing.substr(link.outgoing.size() > 200 ? link.outgoing.size() - 200 : 0);
        // Both the caller's line and the session are ended, so the door stops whichever side it
        // was waiting for. This path always comes with a failure, so an exit requested here cannot
        // pass for the door's own.
        link.carrier = false;
        call.session.exit_requested = true;
    }

    MemoryLink link;
    GameConfig config;
    std::deque<Cue> cues;
    std::size_t answered_up_to = 0;
    int idle_waits = 0;
};

// The start of a local game: who goes first, the name kept, style None.
std::vector<Cue> opening(const std::string& who_first) {
    // The name box sends the caller nothing to match, so its cue is empty and fires at the next
    // wait; Enter keeps the name offered there.
    return {caller_says(kWhoFirst, who_first), sysop_types("", "\r"), caller_says(kStyle, "1\r")};
}

// The player to move resigns at the first board; the game is over.
std::vector<Cue> resignation() {
    // The caller types these even when the sysop is player 1, as in the "S" cases of
    // WhoGoesFirstDecidesPlayerOne. The y has to be typed because the question defaults to no.
    return {caller_says(kMove, "R\r"), caller_says(kSure, "y\r"), caller_says(kAnyKey, " ")};
}

// Builds a new list from copies, so a script can be passed in and then assigned the result, as the
// tests below do.
std::vector<Cue> joined(std::initializer_list<std::vector<Cue>> parts) {
    std::vector<Cue> all;
    for (const std::vector<Cue>& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Enter counts as U. For the answers x then S the question is sent twice, and only the second
// answer decides: Sam Sysop becomes player 1.
TEST_F(LocalGame, WhoGoesFirstDecidesPlayerOne) {
    struct Case {
        std::vector<std::string> answers;
        std::string player1;
        std::string player2;
    };
    const std::vector<Case> cases = {
        {{"U\r"}, "John Smith", "Sam Sysop"},
        {{"\r"}, "John Smith", "Sam Sysop"},
        {{"s\r"}, "Sam Sysop", "John Smith"},
        {{"x\r", "S\r"}, "Sam Sysop", "John Smith"},
    };
    for (const Case& c : cases) {
        fresh_call();
        std::vector<Cue> script;
        for (const std::string& answer : c.answers) script.push_back(caller_says(kWhoFirst, answer));
        script.push_back(sysop_types("", "\r"));
        script.push_back(caller_says(kStyle, "1\r"));
        script = joined({script, resignation(), {caller_says(kCallerAgain, "n\r")}});
        play(script);
        const std::string& out = link.outgoing;
        EXPECT_EQ(count_of(out, kWhoFirst), c.answers.size()) << "an answer not S or U asks again";
        // If the move line was never sent, find gives npos, the largest value, and the comparison
        // fails as it should.
        EXPECT_LT(out.find(c.player1 + "'s move..."), out.find(kMove)) << c.answers.back() << ": player 1 moves first";
        const GameRecord result = record_zero();
        EXPECT_EQ(result.player1, c.player1) << c.answers.back();
        EXPECT_EQ(result.player2, c.player2) << c.answers.back();
        EXPECT_EQ(result.status, static_cast<std::uint8_t>(GameStatus::resigned));
        EXPECT_EQ(score_points()[c.player1], 1) << "the resigning player 1 has a point";
    }
}

TEST_F(LocalGame, NameBoxIsOnTheSysopsScreenOnly) {
    Cue at_name = sysop_types("", "Bob\r");
    at_name.look = [this] {
        // Rows are zero-based text: index 1 is column 2 and index 77 is column 78.
        EXPECT_EQ(local_row(10)[1], '\xc9') << "the box from column 2 of row 10";
        EXPECT_EQ(local_row(12)[77], '\xbc') << "to column 78 of row 12";
        // The label with its blank takes 22 characters and the name 9, together 31 from index 3.
        // The field starts at index 25; 51 wide less the 9 of the name leaves 42 shade cells, from
        // index 34 to 75.
        EXPECT_EQ(local_row(11).substr(3, 31), "Name of Local Player: Sam Sysop");
        EXPECT_EQ(local_row(11).substr(34, 42), std::string(42, '\xb0')) << "a field 51 wide";
        EXPECT_EQ(local_attr(4, 11), 0x1f) << "white on blue";
        EXPECT_EQ(local_attr(30, 11), 0x1f);
        EXPECT_EQ(local_attr(79, 11), 0x08) << "the shadow";
        EXPECT_EQ(saved_region_depth(call.regions), 1);
    };
    Cue at_style = caller_says(kStyle, "1\r");
    at_style.look = [this] {
        // By the style prompt the box has been closed, so the one region saved while it was open
        // must have been released.
        EXPECT_EQ(saved_region_depth(call.regions), 0) << "the box's rows are put back";
    };
    const std::size_t sent_before = link.outgoing.size();
    play(joined({{caller_says(kWhoFirst, "U\r"), at_name, at_style}, resignation(),
                 {caller_says(kCallerAgain, "n\r")}}));
    const std::string sent = link.outgoing.substr(sent_before);
    EXPECT_EQ(sent.find("Name of Local Player"), std::string::npos);
    EXPECT_EQ(sent.find(std::string(42, '\xb0')), std::string::npos) << "nor the field";
    // The B typed first replaced the offered name as a whole, as the field editor does for a
    // letter.
    EXPECT_EQ(record_zero().player2, "Bob");
}

// Style None; the caller (player 1) takes the top row of every board while
// the sysop (player 2) fills the middle row.
std::vector<Cue> caller_wins_every_board() {
    // One answer per board, three boards a turn. The caller plays A1, B1 and C1 and the sysop A2
    // and B2: five turns, 15 answers.
    std::vector<Cue> moves;
    for (const char* column : {"A", "B", "C"}) {
        for (int board = 0; board < 3; ++board) moves.push_back(caller_says(kMove, std::string(column) + "1\r"));
        // The third top-row piece on the last board ends the game, so the sysop gets no prompt for
        // C2; cues for it would be left over and fail the check in play.
        if (std::string(column) == "C") break;
        for (int board = 0; board < 3; ++board) moves.push_back(sysop_types(kMove, std::string(column) + "2\r"));
    }
    return moves;
}

TEST_F(LocalGame, GamePlayedToTheEndGoesToRecordZeroWithTheWinnersScore) {
    // Another pair's game in slot 1, kept as text so that the end of the test can show the local
    // game left it byte for byte alone.
    write_game_file({game_between("Ann Lee", "Bob Ray")});
    const std::string slot_one = slot_text(read_game_file(), 1);
    Cue told = caller_says(kAnyKey, " ");
    // Checked while the result still waits for a key: record 0 and the scores are already on disk
    // by then, so a caller who hangs up at this prompt loses neither.
    told.look = [] {
        const GameRecord result = record_zero();
        EXPECT_EQ(result.player1, "John Smith");
        EXPECT_EQ(result.player2, "Sam Sysop");
        EXPECT_EQ(result.status, 1) << "player 1 won";
        EXPECT_EQ(result.turn, 2) << "the turn passed on";
        EXPECT_EQ(result.result_views, 1);
        EXPECT_EQ(result.move_number, 5) << "four completed turns";
        EXPECT_EQ(result.last_played, "04/02/1994");
        EXPECT_EQ(result.shift_style, 1);
        for (int board = 1; board <= kBoards; ++board) {
            EXPECT_EQ(board_result(result, board), BoardResult::Player1) << "board " << board;
        }
        // Comparing the whole map also shows that the loser got no entry.
        EXPECT_EQ(score_points(), (std::map<std::string, int>{{"John Smith", 2}}));
    };
    play(joined({opening("U\r"), caller_wins_every_board(), {told, caller_says(kCallerAgain, "n\r")}}));

    const std::string& out = link.outgoing;
    EXPECT_NE(out.find("\xba " + pad_right("John Smith Won!", 75) + " \xba"), std::string::npos);
    // The line is sent once per turn, not once per board: three turns for the caller and two for
    // the sysop.
    EXPECT_EQ(count_of(out, "John Smith's move..."), 3u);
    EXPECT_EQ(count_of(out, "Sam Sysop's move..."), 2u);
    EXPECT_EQ(out.find("Writing game info..."), std::string::npos) << "no slot is written during a local game";
    EXPECT_EQ(out.find(kSysopAgain), std::string::npos) << "the caller said no: the sysop is not asked";
    EXPECT_EQ(slot_text(read_game_file(), 1), slot_one) << "the slots are not touched";
}

// Only n from the caller skips the sysop's question. An x still leads to it, yet gives no new game
// even if the sysop says y; both must answer Y or Enter.
TEST_F(LocalGame, AnotherGameOnlyWhenBothSayYes) {
    struct Case {
        std::string caller;
        std::string sysop;  // empty: not asked
        std::size_t games;
    };
    const std::vector<Case> cases = {
        {"n\r", "", 1}, {"y\r", "n\r", 1}, {"x\r", "y\r", 1}, {"\r", "x\r", 1}, {"\r", "\r", 2},
    };
    for (const Case& c : cases) {
        fresh_call();
        std::vector<Cue> script = joined({opening("U\r"), resignation(), {caller_says(kCallerAgain, c.caller)}});
        if (!c.sysop.empty()) script.push_back(sysop_types(kSysopAgain, c.sysop));
        // The second game opens at the style prompt, with no cue for who goes first or for the
        // name, and the caller's n then ends the session of games.
        if (c.games == 2) {
            Cue style = caller_says(kStyle, "\r");
            script = joined({script, {style}, resignation(), {caller_says(kCallerAgain, "n\r")}});
        }
        play(script);
        const std::string& out = link.outgoing;
        const std::string label = "caller " + c.caller + " sysop " + c.sysop;
        EXPECT_EQ(count_of(out, "Select shift style"), c.games) << label;
        EXPECT_EQ(count_of(out, kSysopAgain), c.sysop.empty() ? 0u : 1u) << label;
        EXPECT_EQ(count_of(out, kWhoFirst), 1u) << "the players stay for every game";
        if (c.games == 2) {
            EXPECT_EQ(record_zero().shift_style, 4) << "Enter at the style prompt is Volly";
        }
    }
}

TEST_F(LocalGame, QuitIsRefusedAndThePlayerWhoPressedItKeepsTheTurn) {
    Cue refused = caller_says(kAnyKey, " ");
    // The cue with no answer only demands that the refusal was sent before the key prompt. A1 then
    // fills the first board, and the resignation comes at the second board of the same turn.
    play(joined({opening("U\r"),
                 {caller_says(kMove, "q\r"), caller_says("You may (R)esign if nessasary.", ""), refused,
                  caller_says(kMove, "A1\r")},
                 resignation(), {caller_says(kCallerAgain, "n\r")}}));
    const GameRecord result = record_zero();
    // The piece is in the record although the turn was never completed.
    EXPECT_EQ(cell(result, 1, 1), 1) << "player 1 placed the piece after the refusal";
    EXPECT_EQ(result.status, static_cast<std::uint8_t>(GameStatus::resigned));
    EXPECT_EQ(result.turn, 2) << "player 1 resigned: the turn went to player 2";
}

TEST_F(LocalGame, LostCarrierEndsTheLocalGame) {
    // Nothing is typed at the first move, so the lost carrier is the only thing that can end the
    // game.
    Cue gone = caller_says(kMove, "");
    gone.hang_up = true;
    play(joined({opening("U\r"), {gone}}));
    EXPECT_TRUE(call.session.exit_requested);
}

// ---- The whole door: ALT-L at the menu ----

class LocalGameFromTheMenu : public GameDirectory {
protected:
    void SetUp() override {
        GameDirectory::SetUp();
        write_file("QRVL.CFG", config_text());
        write_file("qrvltitl.ans", "Title\r\n");
        write_file("QRVL.ANS", "\x1b[2JBoards\r\n");
        write_file("shftstle.qrv", "The shift styles\r\n");
        // The drop file has the name in capitals, while the prompts and the record show it as John
        // Smith.
        write_file("DOOR.SYS", door_sys_text("COM1:", "JOHN SMITH", 45, "GR"));
    }
};

TEST_F(LocalGameFromTheMenu, SysopPlaysTheCallerAndTheMenuComesBack) {
    Scenario s;
    s.args = {"DOOR.SYS", "2"};
    // Both helpers append to the scenario's steps in the order of the calls below; they differ in
    // whether the text is sent by the caller or typed at the console.
    const auto caller = [&s](const std::string& expect, const std::string& typed) { s.steps.push_back({expect, typed}); };
    const auto sysop = [&s](const std::string& expect, const std::string& keys) { s.steps.push_back({expect, "", keys}); };
    caller("Do you wish ANSI color? (Y/n): ", "\r");
    caller(kAnyKey, " ");
    sysop(")uit [", "\0&"s);  // ALT-L
    caller(kWhoFirst, "S\r");
    sysop("", "dave\r");
    caller(kStyle, "1\r");
    // Game 1: Dave moves first; the caller resigns at his first board.
    for (int board = 0; board < 3; ++board) sysop(kMove, "A1\r");
    // Dave's three A1 answers completed his turn, so this prompt is the caller's.
    caller(kMove, "r\r");
    caller(kSure, "y\r");
    caller(kAnyKey, " ");
    caller(kCallerAgain, "\r");
    sysop(kSysopAgain, "y\r");
    // Game 2: Dave resigns at once.
    caller(kStyle, "\r");
    sysop(kMove, "R\r");
    sysop(kSure, "Y\r");
    caller(kAnyKey, " ");
    caller(kCallerAgain, "n\r");
    caller(")uit [", "q\r");
    caller(kAnyKey, " ");

    EXPECT_EQ(run_scenario(s), 0);
    // An ASSERT, since the checks below mean nothing for a call that stalled. In the message,
    // taking the larger of size and 300 before subtracting keeps short output from wrapping below
    // zero: 120 bytes give offset 0.
    ASSERT_EQ(s.next_step, s.steps.size())
        << "stalled; output tail: " << s.link.outgoing.substr(std::max<std::size_t>(s.link.outgoing.size(), 300) - 300);
    const std::string& out = s.link.outgoing;
    EXPECT_EQ(out.find("Name of Local Player"), std::string::npos) << "the name box is the sysop's alone";
    EXPECT_LT(out.find("Dave's move..."), out.find("John Smith's move...")) << "S: the local player first";
    EXPECT_EQ(count_of(out, ")uit ["), 2u) << "the menu came back after the local game";

    // Holds game 2 only, as each local game overwrites record 0: Dave resigned, so the turn is 2,
    // and Enter at the style prompt gave style 4.
    const GameRecord last = record_zero();
    EXPECT_EQ(last.player1, "Dave") << "the typed name, name-cased";
    EXPECT_EQ(last.player2, "John Smith");
    EXPECT_EQ(last.status, static_cast<std::uint8_t>(GameStatus::resigned));
    EXPECT_EQ(last.turn, 2);
    EXPECT_EQ(last.shift_style, 4);
    // The scores add up over both games: John Smith's point is from resigning game 1, Dave's from
    // game 2.
    EXPECT_EQ(score_points(), (std::map<std::string, int>{{"Dave", 1}, {"John Smith", 1}}))
        << "both players scored, a point for each resignation";
    EXPECT_FALSE(s.call.session.local_game_request);
}

}  // namespace
