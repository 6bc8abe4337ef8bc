// The end of a game: which ending the boards give, the notice, the points,
// the turn passed on, the second announcement that frees the slot, and
// finished games opened by anyone else.
#include <gtest/gtest.h>

#include <cstdio>

#include "game/outcome.h"
#include "tests/visit_fixture.h"

namespace {

// Each test writes one record into slot 1, has a caller open it, and compares the bytes sent, the
// record left in the game file and the score points. The start call picks who is calling, and the
// record's turn decides whether that caller is the one to be told. Boards come from ann_and_bob,
// and finished puts a stored ending on top of them, so a case can begin before or after the first
// announcement. The last test skips the visit and calls settle_game directly, to see its return
// value and the record in hand.
class Outcome : public CallerAtGame {};

// Each text is blank-padded to 75 characters: with a border and a space on both sides it makes 79
// columns, the width of the top and bottom lines (1 + 77 + 1). The trailing blanks are part of the
// match.
const std::string kYouWon = "You have won!  The other player will be notified when they play this game. ";
const std::string kYouLost = "Sorry, your opponet has won more of the 3 than you did.  You have lost.    ";
const std::string kAllScratched = "All 3 games are scratched.                                                 ";
const std::string kTie = "Games are a tie.                                                           ";
const std::string kResigned = "Your opponet has resigned the game.                                        ";
const std::string kTopLine = "\xc9" + std::string(77, '\xcd') + "\xbb";
const std::string kBottomLine = "\xc8" + std::string(77, '\xcd') + "\xbc";

using Points = std::map<std::string, int>;

// The notice as sent to a caller with colour.
std::string notice_bytes(const std::string& text) {
    // The box takes rows 20 to 22, bright white on blue. Only the top and bottom rows end in CR
    // LF; the text row is followed directly by the cursor move to row 22, and the colour is reset
    // before the last CR LF.
    return "\x1b[1;37m\x1b[44m\x1b[20;1H" + kTopLine + "\r\n\x1b[21;1H\xba " + text + " \xba\x1b[22;1H" +
           kBottomLine + "\x1b[0m\r\n";
}

GameRecord ann_and_bob(int turn, const Board& one, const Board& two, const Board& three) {
    return with_boards(game_between("Ann Lee", "Bob Smith", static_cast<std::uint8_t>(turn)), one, two, three);
}

// Works on its own copy, so the caller's record stays as it was for later comparison. Turn and
// player names are left alone; a test that expects them to change sets them itself.
GameRecord finished(GameRecord record, GameStatus status, int result_views) {
    record.status = static_cast<std::uint8_t>(status);
    record.result_views = static_cast<std::uint8_t>(result_views);
    return record;
}

TEST_F(Outcome, WinnerIsToldFirstAndTheLosersVisitFreesTheSlot) {
    const GameRecord game = ann_and_bob(1, kXLine, kXLine, kOLine);
    write_game_file({game});
    SentScreen at_key;
    // The screen is rendered when the key prompt comes up, so this shows the notice while the
    // caller can still read it, not what is left after the visit.
    visit(1, {{kAnyKey, " ", [&] { at_key = render_caller_screen(link.outgoing); }}});
    EXPECT_NE(link.outgoing.find(notice_bytes(kYouWon)), std::string::npos);
    ASSERT_EQ(at_key.rows.size(), 25u);
    // Rows count from 0 here, so index 19 is screen row 20, where the notice starts.
    EXPECT_EQ(at_key.rows[19], pad_to_80(kTopLine));
    EXPECT_EQ(at_key.rows[20], pad_to_80("\xba " + kYouWon + " \xba"));
    EXPECT_EQ(at_key.rows[21], pad_to_80(kBottomLine));
    GameRecord told_once = finished(game, GameStatus::player1_won, 1);
    // The turn goes to the loser, which is what makes Bob's later visit the second announcement.
    told_once.turn = 2;
    EXPECT_EQ(slot_record(1), told_once) << "the slot waits for the loser";
    EXPECT_EQ(score_points(), (Points{{"Ann Lee", 2}}));

    // The winner looks again before the loser has called: nothing changes.
    start("Ann Lee");
    const std::string before = read_game_file();
    visit(1, {{kAnyKey, " "}});
    EXPECT_EQ(read_game_file(), before);
    EXPECT_EQ(link.outgoing.find(kTopLine), std::string::npos);

    start("Bob Smith");
    visit(1, {{kAnyKey, " "}});
    EXPECT_NE(link.outgoing.find(notice_bytes(kYouLost)), std::string::npos);
    // Built from the original game, whose turn is already 1: the second announcement passes the
    // turn back from 2 to 1. Only player1 is overwritten to free the slot; the boards and the
    // ending stay in the record.
    GameRecord freed = finished(game, GameStatus::player1_won, 2);
    freed.player1 = kWaiting;
    EXPECT_EQ(slot_record(1), freed);
    EXPECT_EQ(score_points(), (Points{{"Ann Lee", 2}})) << "no points for the second announcement";
}

TEST_F(Outcome, EndingComesFromTheBoardsCountedForEachPlayer) {
    struct Case {
        const char* what;
        int turn;  // the player to move, who opens the game
        Board one, two, three;
        GameStatus status;
        std::string notice;
        Points points;
        // True only for a tie. A win and three scratched boards keep the slot until the other
        // player has been told too.
        bool freed;  // at the first announcement
    };
    // A board with lines for both players counts for both. The first case is Both, Player1,
    // Scratch: Ann gets 1 + 1, Bob 1, so 2 to 1. A win is worth 2 points to the winner; a tie or
    // three scratched boards give each player 1.
    const Case cases[] = {
        {"Both, Player1, Scratch: 2 to 1 for the mover", 1, kTwoLines, kXLine, kFullNoLine,
         GameStatus::player1_won, kYouWon, {{"Ann Lee", 2}}, false},
        {"the same boards when player 2 moves (a shift made player 1 win)", 2, kTwoLines, kXLine, kFullNoLine,
         GameStatus::player1_won, kYouLost, {{"Ann Lee", 2}}, false},
        {"player 2 wins 2 to 1", 2, kOLine, kXLine, kOLine, GameStatus::player2_won, kYouWon, {{"Bob Smith", 2}},
         false},
        {"three Both: 3 to 3", 1, kTwoLines, kTwoLines, kTwoLines, GameStatus::tie, kTie,
         {{"Ann Lee", 1}, {"Bob Smith", 1}}, true},
        {"Scratch, Player1, Player2: 1 to 1", 2, kFullNoLine, kXLine, kOLine, GameStatus::tie, kTie,
         {{"Ann Lee", 1}, {"Bob Smith", 1}}, true},
        {"three Scratch", 1, kFullNoLine, kFullNoLine, kFullNoLine, GameStatus::all_scratched, kAllScratched,
         {{"Ann Lee", 1}, {"Bob Smith", 1}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        start(c.turn == 1 ? "Ann Lee" : "Bob Smith");
        // Scores outlast a change of caller, so without this the points of earlier cases would add
        // to those expected here.
        std::remove("SCOREDAT.QRV");
        const GameRecord game = ann_and_bob(c.turn, c.one, c.two, c.three);
        write_game_file({game});
        visit(1, {{kAnyKey, " "}});
        EXPECT_NE(link.outgoing.find(notice_bytes(c.notice)), std::string::npos);
        EXPECT_EQ(count_of(link.outgoing, kTopLine), 1u);
        GameRecord expected = finished(game, c.status, 1);
        // The turn passes on even when the slot is freed at once.
        expected.turn = c.turn == 1 ? 2 : 1;
        if (c.freed) expected.player1 = kWaiting;
        EXPECT_EQ(slot_record(1), expected);
        EXPECT_EQ(score_points(), c.points);
    }
}

TEST_F(Outcome, SecondAnnouncementToThePlayerToMoveFreesTheSlotWithoutPoints) {
    struct Case {
        const char* what;
        GameRecord game;  // Bob to move
        std::string notice;
    };
    // The resignation has no views yet and two empty boards, so its notice must come from the
    // stored status, not from the boards. It frees the slot on this first telling.
    const Case cases[] = {
        {"a win", finished(ann_and_bob(2, kXLine, kXLine, kOLine), GameStatus::player1_won, 1), kYouLost},
        {"three scratched boards",
         finished(ann_and_bob(2, kFullNoLine, kFullNoLine, kFullNoLine), GameStatus::all_scratched, 1),
         kAllScratched},
        {"a resignation with boards in play",
         finished(ann_and_bob(2, kXLine, kEmptyBoard, kEmptyBoard), GameStatus::resigned, 0), kResigned},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        start("Bob Smith");
        write_game_file({c.game});
        visit(1, {{kAnyKey, " "}});
        EXPECT_NE(link.outgoing.find(notice_bytes(c.notice)), std::string::npos);
        const GameRecord after = slot_record(1);
        EXPECT_EQ(after.player1, kWaiting);
        EXPECT_EQ(after.turn, 1);
        EXPECT_EQ(after.cells, c.game.cells);
        // No score file is written beforehand, so an empty result means that this visit added no
        // points.
        EXPECT_EQ(score_points(), Points{});
        EXPECT_EQ(count_of(link.outgoing, "Select"), 0u) << "the visit ends with the notice";
    }
}

// The turn is 2 in all three records, so only Bob is due a notice; every caller below is someone
// else.
TEST_F(Outcome, FinishedGameOpenedByAnyoneButThePlayerToMoveChangesNothing) {
    const GameRecord won = finished(ann_and_bob(2, kXLine, kXLine, kOLine), GameStatus::player1_won, 1);
    const GameRecord scratched =
        finished(ann_and_bob(2, kFullNoLine, kFullNoLine, kFullNoLine), GameStatus::all_scratched, 1);
    // Ann resigned with boards still in play; Bob is to be told.
    const GameRecord resigned = finished(ann_and_bob(2, kXLine, kEmptyBoard, kEmptyBoard), GameStatus::resigned, 0);
    struct Case {
        const char* what;
        GameRecord game;
        std::string caller;
    };
    const Case cases[] = {
        {"the winner again", won, "Ann Lee"},
        {"a third caller at a won game", won, "Cy Young"},
        {"the player already told of three scratched boards", scratched, "Ann Lee"},
        {"the player who resigned", resigned, "Ann Lee"},
        {"a third caller at a resigned game", resigned, "Cy Young"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        start(c.caller);
        write_game_file({c.game});
        const std::string before = read_game_file();
        visit(1, {{kAnyKey, " "}});
        EXPECT_EQ(read_game_file(), before);
        EXPECT_EQ(link.outgoing.find(kTopLine), std::string::npos) << "no notice";
        // Row 9, column 7 is the first cell of board 1.
        EXPECT_NE(link.outgoing.find("\x1b[9;7H"), std::string::npos) << "the boards are shown";
        EXPECT_EQ(count_of(link.outgoing, kAnyKey), 1u);
        EXPECT_EQ(score_points(), Points{});
    }
}

TEST_F(Outcome, BoardStillInPlayWithoutResignationSettlesNothing) {
    // One open board is enough to keep a game going, even at 1 to 1 with two decided. The last
    // case shows that a view count of 1 does not end a game whose status is still in_play.
    const GameRecord cases[] = {
        ann_and_bob(1, kEmptyBoard, kEmptyBoard, kEmptyBoard),
        ann_and_bob(1, kXLine, kOLine, kEmptyBoard),
        ann_and_bob(2, kFullNoLine, kEmptyBoard, kFullNoLine),
        finished(ann_and_bob(2, kXLine, kOLine, kEmptyBoard), GameStatus::in_play, 1),
    };
    for (const GameRecord& game : cases) {
        start(game.turn == 1 ? "Ann Lee" : "Bob Smith");
        write_game_file({game});
        const std::string before = read_game_file();
        // The record is handed over in a form settle_game could change, so it is compared with the
        // original afterwards, as is the file.
        GameInHand in_hand{1, game};
        EXPECT_FALSE(settle_game(call, config, in_hand, {record_name(call.session.user_name)}));
        EXPECT_EQ(in_hand.record, game);
        EXPECT_EQ(link.outgoing, "");
        EXPECT_EQ(read_game_file(), before);
        EXPECT_FALSE(file_present("SCOREDAT.QRV"));
    }
}

}  // namespace
