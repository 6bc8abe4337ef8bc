// Another node writes the slot while the caller is in the middle of a turn:
// the turn is saved on top of the slot as it is then, or, when the slot has
// moved on, not at all and the caller is told; long names play their games.
#include <gtest/gtest.h>

#include <filesystem>

#include "game/board_rules.h"
#include "tests/visit_fixture.h"

namespace {

class SlotRace : public CallerAtGame {};

const std::string kTurnRefused = "This game changed on another node; your turn was not saved.";

GameRecord with_cells(GameRecord record, std::initializer_list<std::pair<int, int>> board_cells, std::uint8_t piece) {
    for (const auto& [board, c] : board_cells) cell(record, board, c) = piece;
    return record;
}

TEST_F(SlotRace, ATurnIsSavedOnTopOfTheSlotOrNotAtAllWhenTheSlotMovedOn) {
    // Ann (player 1) is to move in a game with Bob.
    const GameRecord game = game_between("Ann Lee", "Bob Smith", 1);
    GameRecord anns_turn = with_cells(game, {{1, 1}, {2, 1}, {3, 1}}, 1);
    anns_turn.turn = 2;
    anns_turn.move_number = 4;
    anns_turn.last_played = kVisitDate;

    GameRecord bob_left_a_message = game;  // from Bob's post-turn prompt
    bob_left_a_message.message = "Your move, Ann";
    GameRecord bob_resigned = game;
    bob_resigned.status = static_cast<std::uint8_t>(GameStatus::resigned);
    GameRecord purged = game;
    purged.player1 = kWaiting;

    struct Case {
        const char* what;
        GameRecord meanwhile;
        GameRecord expected;
        bool refused;
    };
    const Case cases[] = {
        {"nothing happened meanwhile", game, anns_turn, false},
        // The slot's message is from whoever moved last: Ann reads Bob's before
        // her turn is saved, without it, so that it never goes back to Bob.
        {"the opponent saved a message: Ann reads it first", bob_left_a_message, anns_turn, false},
        {"the opponent resigned: the resignation stays", bob_resigned, bob_resigned, true},
        {"the slot was freed", purged, purged, true},
        {"another game took the slot", game_between("Cy Young", "Dee Dee"), game_between("Cy Young", "Dee Dee"),
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        start("Ann Lee");
        write_game_file({game});
        std::vector<Answer> script = {{"Select: ", "a1\r"},
                                      {"Select: ", "a1\r"},
                                      {"Select: ", "a1\r", [&c] { write_game_file({c.meanwhile}); }}};
        const bool message_read = !c.refused && !c.meanwhile.message.empty();
        if (message_read) script.push_back({kAnyKey, " "});
        script.push_back(c.refused ? Answer{kAnyKey, " "} : Answer{kPostTurn, "q\r"});
        visit(1, script);
        EXPECT_EQ(slot_record(1), c.expected);
        EXPECT_EQ(count_of(link.outgoing, "Message From Your Opponet"), message_read ? 1u : 0u);
        EXPECT_EQ(count_of(link.outgoing, kTurnRefused), c.refused ? 1u : 0u);
        EXPECT_EQ(count_of(link.outgoing, kPostTurn), c.refused ? 0u : 1u);
        if (c.refused) {
            // The game as it now stands: the row of the panel names its player 1.
            EXPECT_NE(render_caller_screen(link.outgoing).rows[3].find(c.meanwhile.player1.substr(0, 12)),
                      std::string::npos);
        }
        EXPECT_TRUE(score_points().empty());
    }
}

TEST_F(SlotRace, OfTwoCallersJoiningAtOnceOnlyTheFirstToSaveBecomesPlayerTwo) {
    GameRecord open_game = game_between("Bob Smith", kWaiting, 2);
    open_game.move_number = 1;
    open_game.shift_style = 1;
    GameRecord dan_joined = with_cells(open_game, {{1, 5}, {2, 5}, {3, 5}}, 2);
    dan_joined.player2 = "Dan Roe";
    dan_joined.turn = 1;
    dan_joined.move_number = 2;
    dan_joined.last_played = kVisitDate;

    start("Ann Lee");
    write_game_file({open_game});
    visit(1, {{kJoinQuestion, "y\r"},
              {"Select: ", "a1\r"},
              {"Select: ", "a1\r"},
              {"Select: ", "a1\r", [&] { write_game_file({dan_joined}); }},
              {kAnyKey, " "}});
    EXPECT_EQ(slot_record(1), dan_joined);
    EXPECT_EQ(count_of(link.outgoing, kTurnRefused), 1u);
}

// A drop-file name longer than a record keeps is cut to the record's 30
// characters wherever the game compares names: the creator is asked for the
// style, moves, and wins under the cut name.
TEST_F(SlotRace, ALongNamePlaysAndWinsItsOwnGame) {
    const std::string long_name = "Bartholomew Fitzgerald Montague";  // 31 characters
    const std::string kept = long_name.substr(0, kNameCapacity);
    ASSERT_GT(long_name.size(), kNameCapacity);

    start(long_name);
    write_game_file({new_game_record(long_name)});
    visit(1, {{"Select shift style", "1\r"},
              {"Select: ", "a1\r"},
              {"Select: ", "a1\r"},
              {"Select: ", "a1\r"},
              {kPostTurn, "q\r"}});
    GameRecord after = slot_record(1);
    EXPECT_EQ(after.player1, kept);
    EXPECT_EQ(after.turn, 2);
    EXPECT_EQ(cell(after, 1, 1), 1);
    EXPECT_EQ(count_of(link.outgoing, kJoinQuestion), 0u);

    // Boards 1 and 2 one piece short of player 1's line; board 3 won already.
    GameRecord nearly_won = game_between(kept, "Bob Smith", 1);
    nearly_won.shift_style = 1;
    for (int c : {1, 2}) {
        cell(nearly_won, 1, c) = 1;
        cell(nearly_won, 2, c) = 1;
    }
    for (int c : {4, 5}) {
        cell(nearly_won, 1, c) = 2;
        cell(nearly_won, 2, c) = 2;
    }
    for (int c : {1, 2, 3}) cell(nearly_won, 3, c) = 1;
    for (int c : {4, 5}) cell(nearly_won, 3, c) = 2;
    start(long_name);
    write_game_file({nearly_won});
    visit(1, {{"Select: ", "c1\r"}, {"Select: ", "c1\r"}, {kAnyKey, " "}});
    EXPECT_NE(link.outgoing.find("You have won!"), std::string::npos);
    EXPECT_EQ(score_points(), (std::map<std::string, int>{{kept, 2}}));
    EXPECT_EQ(slot_record(1).status, static_cast<std::uint8_t>(GameStatus::player1_won));
}

}  // namespace
