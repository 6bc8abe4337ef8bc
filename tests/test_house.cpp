// The options file and the house player: its search, the games it takes,
// its turns saved as a caller's are, its points, and two nodes asking it to
// move at once.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "door/node_registry.h"
#include "game/board_rules.h"
#include "game/house.h"
#include "game/house_search.h"
#include "game/league_game.h"
#include "game/options.h"
#include "game/outcome.h"
#include "game/shared_files.h"
#include "support/text_helpers.h"
#include "tests/game_slots.h"
#include "tests/league_carrier.h"
#include "tests/scenario.h"
#include "tests/visit_fixture.h"

namespace {

// The parser settles the case of names: "the HOUSE" in an options file must come out spelled
// exactly like this, so the tests compare with this constant letter for letter.
constexpr const char* kHouse = "The House";

// --- The options file ---------------------------------------------------------

TEST(ParseOptions, KeysValuesCommentsAndDefaults) {
    struct Case {
        const char* what;
        std::string text;
        GameOptions expected;
    };
    // Each of the four fields is set, so the case that uses this record covers every key.
    GameOptions all;
    all.house_name = kHouse;
    all.house_joins_after_days = 0;
    all.house_level = 2;
    all.html_bulletin = "/var/www/bbs/Quorvale Standings.html";
    // The line after Ctrl-Z in this case asks for level 9, which is outside 1 to 3. The parse can
    // therefore succeed with the default level only if reading stops at the \x1a byte.
    GameOptions named_only;
    named_only.house_name = "Old Sam";
    const Case cases[] = {
        {"no lines: every option off", "", GameOptions{}},
        {"only comments and blank lines", "; house_name = The House\r\n\r\n   ; nothing\r\n", GameOptions{}},
        {"every key, any case, comments after values, CR LF",
         "; the house\r\nhouse_name = the HOUSE\r\nHOUSE_JOINS_AFTER_DAYS = 0 ; at once\r\n"
         "  house_level=2\t\r\nhtml_bulletin = /var/www/bbs/Quorvale Standings.html\r\n",
         all},
        {"the name alone: the other keys keep their defaults, nothing after Ctrl-Z counts",
         "house_name = OLD SAM\n\x1ahouse_level = 9\n", named_only},
        {"an empty name is no house", "house_name =\nhouse_level = 1\n",
         [] {
             // Level 1 is expected although the name before it is empty: an empty name switches
             // the house off but does not end the parse or count as a bad value.
             GameOptions o;
             o.house_level = 1;
             return o;
         }()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GameOptions options;
        std::string error;
        EXPECT_TRUE(parse_options(c.text, options, error)) << error;
        EXPECT_EQ(options.house_name, c.expected.house_name);
        EXPECT_EQ(options.house_joins_after_days, c.expected.house_joins_after_days);
        EXPECT_EQ(options.house_level, c.expected.house_level);
        EXPECT_EQ(options.html_bulletin, c.expected.html_bulletin);
    }
}

// The messages are compared whole, so a change of wording in the parser has to be made here as
// well.
TEST(ParseOptions, ABadLineIsRefusedWithOneLineNamingItsKey) {
    struct Case {
        std::string text;
        std::string error;
    };
    // The numbers and lengths sit just outside their limits: level 4 of 3, 31 days of 30, 31
    // characters of 30. In the control character case the message shows a space where the ESC byte
    // stood. The last case starts with an empty line, which is counted, so the bad line is number
    // 2. A repeated key is refused even though both of its values are good.
    const Case cases[] = {
        {"house_level = 4", "Bad value for house_level in QRVLOPTS.CFG: \"4\" (1, 2 or 3)."},
        {"house_level = two", "Bad value for house_level in QRVLOPTS.CFG: \"two\" (1, 2 or 3)."},
        {"house_level =", "Bad value for house_level in QRVLOPTS.CFG: \"\" (1, 2 or 3)."},
        {"house_joins_after_days = 31",
         "Bad value for house_joins_after_days in QRVLOPTS.CFG: \"31\" (a whole number of days, 0 to 30)."},
        {"house_joins_after_days = -1",
         "Bad value for house_joins_after_days in QRVLOPTS.CFG: \"-1\" (a whole number of days, 0 to 30)."},
        {"house_joins_after_days = 2 days",
         "Bad value for house_joins_after_days in QRVLOPTS.CFG: \"2 days\" (a whole number of days, 0 to 30)."},
        {"house_name = waiting",
         "Bad value for house_name in QRVLOPTS.CFG: \"waiting\" (that word marks a free place in a game)."},
        {"house_name = " + std::string(31, 'h'),
         "Bad value for house_name in QRVLOPTS.CFG: \"" + std::string(31, 'h') + "\" (at most 30 characters)."},
        {"house_name = The\x1b[2JHouse",
         "Bad value for house_name in QRVLOPTS.CFG: \"The [2JHouse\" (a control character)."},
        {"html_bulletin = gameinfo.qrv",
         "Bad value for html_bulletin in QRVLOPTS.CFG: \"gameinfo.qrv\" (one of the game's own files)."},
        {"house_nmae = The House", "Unknown option \"house_nmae\" in QRVLOPTS.CFG."},
        {"house_level = 1\nhouse_level = 2", "The option house_level is given twice in QRVLOPTS.CFG."},
        {"\nhouse name The House", "Line 2 of QRVLOPTS.CFG is not \"key = value\": \"house name The House\"."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        GameOptions options;
        std::string error;
        EXPECT_FALSE(parse_options(c.text, options, error));
        EXPECT_EQ(error, c.error);
    }
}

// The sample in data/ turns nothing on, and each of its commented-out lines
// is a line the door takes.
TEST(ParseOptions, TheSampleFileHasEveryOptionOffAndItsExamplesParse) {
    // The path is worked out from this source file: up from tests/ and across to data/. If the
    // file moves to another depth, this line must change with it.
    std::ifstream in(std::filesystem::path(__FILE__).parent_path().parent_path() / "data" / "QRVLOPTS.CFG",
                     std::ios::binary);
    ASSERT_TRUE(in);
    // The extra parentheses round the first iterator keep the line from being read as the
    // declaration of a function.
    const std::string sample((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    GameOptions options;
    std::string error;
    ASSERT_TRUE(parse_options(sample, options, error)) << error;
    EXPECT_TRUE(options.house_name.empty());
    EXPECT_TRUE(options.html_bulletin.empty());
    std::string examples;
    for (const std::string& line : text_lines(sample)) {
        // Only a semicolon directly followed by a key's prefix marks an example. Remarks written
        // with a space after the semicolon stay out, and substr(1) drops the semicolon, so
        // ";house_level = 2" becomes "house_level = 2".
        if (line.rfind(";house_", 0) == 0 || line.rfind(";html_", 0) == 0) examples += line.substr(1) + "\r\n";
    }
    ASSERT_TRUE(parse_options(examples, options, error)) << error;
    EXPECT_EQ(options.house_name, kHouse);
    // The sample's example values for the days and the level equal the built-in defaults. Whoever
    // changes a default in GameOptions has to change the sample too, or this fails.
    EXPECT_EQ(options.house_joins_after_days, GameOptions{}.house_joins_after_days);
    EXPECT_EQ(options.house_level, GameOptions{}.house_level);
    EXPECT_FALSE(options.html_bulletin.empty());
}

class OptionsFile : public GameDirectory {};

TEST_F(OptionsFile, AbsentMeansEveryOptionOffAndAFileIsReadWhole) {
    GameOptions options;
    std::string error;
    // Nothing has written an options file yet, and that counts as a good read, not as an error.
    EXPECT_EQ(read_options_file(call, options, error), OptionsRead::ok);
    EXPECT_TRUE(options.house_name.empty());
    EXPECT_TRUE(options.html_bulletin.empty());
    write_file("qrvlopts.cfg", "house_name = The House\r\nhouse_level = 1\r\n");  // found whatever its case
    EXPECT_EQ(read_options_file(call, options, error), OptionsRead::ok);
    EXPECT_EQ(options.house_name, kHouse);
    EXPECT_EQ(options.house_level, 1);
    // Level 0 is just below the lowest level, the other end of the range from the 4 tried above.
    // After this refused read the lock file must be gone as well.
    write_file("qrvlopts.cfg", "house_level = 0\r\n");
    EXPECT_EQ(read_options_file(call, options, error), OptionsRead::bad_value);
    EXPECT_FALSE(file_present("LOCK.QRV"));
}

// --- The search ------------------------------------------------------------------

using Picture = const char*;

// Nine characters, row by row from A1 to C3: X becomes 1 (player 1), O becomes 2 (player 2), and
// anything else an empty cell. "XX.OO...." gives 1,1,0,2,2,0,0,0,0. The loop reads as many
// characters as a board has cells, so a picture must not be shorter.
BoardCells cells_of(Picture picture) {
    BoardCells cells{};
    for (std::size_t c = 0; c < cells.size(); ++c) cells[c] = picture[c] == 'X' ? 1 : picture[c] == 'O' ? 2 : 0;
    return cells;
}

// The picture on board 2, boards 1 and 3 decided (so that a turn that
// touches them shows).
GameRecord record_with(Picture picture, std::uint8_t mover, ShiftStyle style) {
    // Only the turn, the shift style and the cells are filled in; the other fields keep the
    // defaults of GameRecord. Cells and boards are counted from 1 in cell(), while the pictures
    // are counted from 0, hence the c - 1.
    GameRecord record;
    record.turn = mover;
    record.shift_style = static_cast<std::uint8_t>(style);
    const BoardCells middle = cells_of(picture);
    const BoardCells decided = cells_of("XXXOO....");
    for (int c = 1; c <= kCellsPerBoard; ++c) {
        cell(record, 1, c) = decided[static_cast<std::size_t>(c - 1)];
        cell(record, 2, c) = middle[static_cast<std::size_t>(c - 1)];
        cell(record, 3, c) = decided[static_cast<std::size_t>(c - 1)];
    }
    return record;
}

// Each position has one right cell on board 2, numbered 1 to 9 along the rows, so C1 is 3 and C3
// is 9. In "XX.OXOXO." the cells 3 and 9 are free: 3 would finish both the top row and a diagonal,
// while 9 finishes the other diagonal alone.
TEST(HouseSearch, EveryLevelTakesAWinSeesTheShiftAndAvoidsTwoLines) {
    struct Case {
        const char* what;
        Picture board;
        std::uint8_t mover;
        ShiftStyle style;
        int first_level;  // the weakest level that must find it
        int cell;
    };
    const Case cases[] = {
        {"a line of its own at once", "XX.OO....", 1, ShiftStyle::None, 1, 3},
        {"player 2's line at once, before a shift could move it", "OO.XX.X..", 2, ShiftStyle::Vertical, 1, 3},
        // O at C3 makes no line, but the shift after player 2's placement makes one.
        {"a line that the shift makes", "OXXO..X..", 2, ShiftStyle::Vertical, 1, 9},
        // C1 would complete row 1 and a diagonal at once, which wins neither.
        {"one line, not two", "XX.OXOXO.", 1, ShiftStyle::None, 1, 9},
        {"the block of the opponent's line", "XX.O.....", 2, ShiftStyle::None, 1, 3},
    };
    for (const Case& c : cases) {
        for (int level = c.first_level; level <= kHouseStrongest; ++level) {
            SCOPED_TRACE(std::string(c.what) + ", level " + std::to_string(level));
            // The seed may decide between equally good cells, but here there is nothing to choose
            // between, so three different seeds must give the same answer.
            for (std::uint64_t seed = 1; seed <= 3; ++seed) {
                const HouseTurn turn = choose_house_turn(record_with(c.board, c.mover, c.style), level, seed);
                EXPECT_EQ(turn.cells[0], 0) << "a decided board gets no piece";
                EXPECT_EQ(turn.cells[1], c.cell);
                EXPECT_EQ(turn.cells[2], 0);
            }
        }
    }
}

// Level 3 keeps the result the board allows with best play: from positions
// reached by random placements, the board after its cell is worth as much to
// it as the position was.
TEST(HouseSearch, TheStrongestLevelNeverGivesAwayWhatTheBoardAllows) {
    // A fixed seed makes this generator produce the same numbers on every run, so a failure names
    // a game that can be played again.
    std::mt19937_64 draw(7);
    int checked = 0;
    for (int game = 0; game < 40; ++game) {
        // Takes the four shift styles in turn: game 0 has style 1, game 3 has style 4, game 4 has
        // style 1 again.
        const auto style = static_cast<std::uint8_t>(1 + game % 4);
        BoardCells cells{};
        std::uint8_t mover = 1;
        // Between 0 and 5 pieces are placed, so at least four of the nine cells are still free at
        // each draw and the remainder below is not taken by zero.
        const int placed = static_cast<int>(draw() % 6);
        for (int p = 0; p < placed && cells_result(cells) == BoardResult::InPlay; ++p) {
            std::vector<std::size_t> empty;
            for (std::size_t c = 0; c < cells.size(); ++c) {
                if (cells[c] == 0) empty.push_back(c);
            }
            cells[empty[draw() % empty.size()]] = mover;
            // The shift follows player 2's placement, as in a real game. Without it the positions
            // would not be ones that the rules can lead to.
            if (mover == 2) shift_cells(cells, style);
            mover = mover == 1 ? 2 : 1;
        }
        // The last placement may have decided the board. There is no turn left to judge then, so
        // the game is passed over and not counted.
        if (cells_result(cells) != BoardResult::InPlay) continue;
        // The X picture is a filler that the next line overwrites. What matters from record_with
        // is that boards 1 and 3 are decided, which leaves board 2 as the one to play.
        GameRecord record = record_with("X........", mover, static_cast<ShiftStyle>(style));
        for (int c = 1; c <= kCellsPerBoard; ++c) cell(record, 2, c) = cells[static_cast<std::size_t>(c - 1)];
        const int before = solved_board_value(cells, mover, style);
        const HouseTurn turn = choose_house_turn(record, kHouseStrongest, draw());
        BoardCells after = cells;
        after[static_cast<std::size_t>(turn.cells[1] - 1)] = mover;
        if (mover == 2) shift_cells(after, style);
        // The value is given from the side of the player to move. After the turn that is the
        // opponent, so the sign is turned round before comparing: what is worth -1 to the opponent
        // is worth 1 to the house.
        const int kept = -solved_board_value(after, mover == 1 ? 2 : 1, style);
        EXPECT_EQ(kept, before) << "game " << game;
        ++checked;
    }
    // Makes sure that enough of the 40 games were really judged; otherwise the test could pass
    // with nearly all of them skipped.
    EXPECT_GT(checked, 20);
}

TEST(HouseSearch, TheTurnIsPlacedOnTheBoardsInPlayAndShiftedAfterPlayerTwo) {
    GameRecord record = record_with("X........", 2, ShiftStyle::Horizontal);
    // The turn names cells on all three boards, but boards 1 and 3 are decided, so 5 and 2 must be
    // ignored and only the 9 placed. The horizontal shift then moves each piece one cell along the
    // rows, and the last cell comes round to the first: X goes from 1 to 2, O from 9 to 1.
    place_house_turn(record, HouseTurn{{5, 9, 2}});
    EXPECT_EQ(board_cells(record, 1), cells_of("XXXOO....")) << "decided: no piece, no shift";
    EXPECT_EQ(board_cells(record, 2), cells_of("OX......."));  // X at A1 and O at C3, one step on
    // The same record goes on with player 1 to move. X lands on cell 3 beside the O and X already
    // there, and nothing moves afterwards.
    record.turn = 1;
    place_house_turn(record, HouseTurn{{0, 3, 0}});
    EXPECT_EQ(board_cells(record, 2), cells_of("OXX......")) << "player 1's turn: no shift";
}

// --- The games the house takes, and its turn on the record ---------------------

GameOptions house_options(int days = 2, int level = 3) {
    GameOptions options;
    options.house_name = kHouse;
    options.house_joins_after_days = days;
    options.house_level = level;
    return options;
}

// A game Bob started and made his first turn in, on the date given.
GameRecord open_game(const std::string& first_turn_on) {
    // The second place holds the word for a free place and the turn is player 2's, which is how a
    // game looks while it waits for someone to join. Bob's piece is in the centre cell of each
    // board.
    GameRecord record = game_between("Bob Smith", kWaiting, 2);
    record.move_number = 2;
    record.last_played = first_turn_on;
    for (int b = 1; b <= kBoards; ++b) cell(record, b, 5) = 1;
    // A message is left here so that the joining test can see it removed by the house's turn.
    record.message = "Anyone?";
    return record;
}

TEST(HouseTask, WhichGamesTheHousePlays) {
    const std::int32_t today = day_number("03/10/1994");
    // The turn is still the creator's and the date field holds a word, not a date. Even with 0
    // days to wait the house must keep out of such a game.
    GameRecord not_yet_moved = game_between("Bob Smith", kWaiting, 1);
    not_yet_moved.move_number = 1;
    not_yet_moved.last_played = "Never";
    struct Case {
        const char* what;
        GameRecord record;
        GameOptions options;
        HouseTask task;
    };
    // Days are counted from the last turn to 03/10/1994: a game from 03/08 has waited 2 days and
    // is taken at a setting of 2, one from 03/09 has waited 1 and is not. With the house off, even
    // 9 days make no difference. A game that has ended gives hear_result when the turn is the
    // house's, whether it was won or resigned.
    const Case cases[] = {
        {"open for the days set", open_game("03/08/1994"), house_options(2), HouseTask::join},
        {"open for fewer days", open_game("03/09/1994"), house_options(2), HouseTask::none},
        {"0 days: as soon as the creator has moved", open_game("03/10/1994"), house_options(0), HouseTask::join},
        {"the creator has not moved yet", not_yet_moved, house_options(0), HouseTask::none},
        {"the house is off", open_game("03/01/1994"), GameOptions{}, HouseTask::none},
        {"the house to move", game_between("Bob Smith", kHouse, 2), house_options(), HouseTask::move},
        {"the caller to move", game_between("Bob Smith", kHouse, 1), house_options(), HouseTask::none},
        {"a game of two callers", game_between("Bob Smith", "Cy Young", 2), house_options(), HouseTask::none},
        {"ended on the caller's turn, the house not yet told",
         with_status(game_between("Bob Smith", kHouse, 2), 1), house_options(), HouseTask::hear_result},
        {"the caller resigned", with_status(game_between("Bob Smith", kHouse, 2), 5), house_options(),
         HouseTask::hear_result},
        {"a free slot", free_slot(), house_options(0), HouseTask::none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(house_task(c.record, c.options, today), c.task);
    }
}

TEST(HouseTurn, JoiningPlacesAPieceOnEveryBoardAndPassesTheTurnWithoutAMessage) {
    GameRecord record = open_game("03/08/1994");
    // Without a shift Bob's pieces stay in the centre. Any other style would move them after
    // player 2's turn, and the check on cells[4] below would fail.
    record.shift_style = static_cast<std::uint8_t>(ShiftStyle::None);
    const std::vector<Award> awards = play_house_task(record, HouseTask::join, house_options(), "03/10/1994", 1);
    EXPECT_TRUE(awards.empty());
    EXPECT_EQ(record.player2, kHouse);
    EXPECT_EQ(record.turn, 1);
    EXPECT_EQ(record.move_number, 3);
    EXPECT_EQ(record.last_played, "03/10/1994");
    EXPECT_EQ(record.message, "");
    for (int b = 1; b <= kBoards; ++b) {
        const BoardCells cells = board_cells(record, b);
        EXPECT_EQ(std::count(cells.begin(), cells.end(), 2), 1) << "board " << b;
        EXPECT_EQ(cells[4], 1) << "Bob's piece stays";
    }
}

TEST(HouseTurn, TheHousesTurnEndsTheGameOrTheHouseIsToldOfTheEnd) {
    // Boards 1 and 2 decided (the house's line and a scratch); on board 3 the
    // house can make its line.
    GameRecord winnable = game_between("Bob Smith", kHouse, 2);
    // The style is None so that the pieces stay where the pictures put them. The house holds the
    // top row of board 1, board 2 is full without a line, and cell 3 on board 3 gives the house a
    // second line: two boards to none.
    winnable.shift_style = static_cast<std::uint8_t>(ShiftStyle::None);
    const BoardCells boards[] = {cells_of("OOOXX.X.."), cells_of("XOXXOOOXX"), cells_of("OO.XX.X..")};
    for (int b = 1; b <= kBoards; ++b) {
        for (int c = 1; c <= kCellsPerBoard; ++c) cell(winnable, b, c) = boards[b - 1][static_cast<std::size_t>(c - 1)];
    }
    std::vector<Award> awards = play_house_task(winnable, HouseTask::move, house_options(), "03/10/1994", 1);
    EXPECT_EQ(winnable.status, 2);
    // The house made the ending move, so it counts as told: one announcement is used up and the
    // other is still owed to Bob.
    EXPECT_EQ(winnable.result_views, 1);
    EXPECT_EQ(winnable.turn, 1) << "the game waits on Bob to be told";
    EXPECT_EQ(winnable.move_number, 3) << "an ending is not a completed turn";
    ASSERT_EQ(awards.size(), 1u);
    EXPECT_EQ(awards[0].player, kHouse);
    EXPECT_EQ(awards[0].points, 2);

    GameRecord bob_won = with_status(game_between("Bob Smith", kHouse, 2), 1);
    // One announcement has already been made, to Bob as the winner. The house's hearing is then
    // the second, which empties the slot and gives no points again.
    bob_won.result_views = 1;
    // Gives player 1 the top row on all three boards, so that the cells agree with the status of a
    // game won by Bob.
    for (int c = 1; c <= 3; ++c) cell(bob_won, 1, c) = cell(bob_won, 2, c) = cell(bob_won, 3, c) = 1;
    awards = play_house_task(bob_won, HouseTask::hear_result, house_options(), "03/10/1994", 1);
    EXPECT_TRUE(awards.empty()) << "the points came with the first announcement";
    EXPECT_EQ(bob_won.player1, kWaiting) << "the second announcement frees the slot";

    // A resignation takes a single hearing by the house to free the slot, and it brings no award.
    GameRecord resigned = with_status(game_between("Bob Smith", kHouse, 2), 5);
    awards = play_house_task(resigned, HouseTask::hear_result, house_options(), "03/10/1994", 1);
    EXPECT_TRUE(awards.empty());
    EXPECT_EQ(resigned.player1, kWaiting);
}

// --- Points, and the house's turns on the game file -----------------------------

class HouseGames : public RemoteCall {
protected:
    // The order matters: the base class prepares the test's directory, start_call sets up the
    // call, and only then can that call join the node registry.
    void SetUp() override {
        RemoteCall::SetUp();
        write_file("QRVL.CFG", config_text());
        start_call(true);
        config.bulletin_plain = "QRVLTOP.TXT";
        config.bulletin_ansi = "QRVLTOP.ANS";
        ASSERT_TRUE(join_node_registry(call, kNodeRegistryFile, "Sysop Node"));
    }
    // Leaves the registry while the base class's set-up still stands, the reverse of the order in
    // SetUp.
    void TearDown() override {
        leave_node_registry(call);
        RemoteCall::TearDown();
    }
    GameConfig config;
};

TEST_F(HouseGames, AGameEndedAgainstTheHouseScoresTheCallerOnlyAndTheHouseIsInNoBulletin) {
    const std::vector<Award> tie = {{"Bob Smith", 1}, {kHouse, 1}};
    // The awards are passed on as they are, the house's included; give_awards gets the house's
    // name so that it can leave that one out. After the tie and the house's win, Bob's single
    // point must be the whole score list.
    EXPECT_TRUE(give_awards(call, config, tie, kHouse));
    const std::vector<Award> house_won = {{kHouse, 2}};
    EXPECT_TRUE(give_awards(call, config, house_won, kHouse));
    EXPECT_EQ(score_points(), (std::map<std::string, int>{{"Bob Smith", 1}}));
    for (const char* bulletin : {"QRVLTOP.TXT", "QRVLTOP.ANS"}) {
        const std::string text = read_back(bulletin);
        EXPECT_NE(text.find("Bob Smith"), std::string::npos) << bulletin;
        EXPECT_EQ(text.find(kHouse), std::string::npos) << bulletin;
    }
}

TEST_F(HouseGames, EveryGameThatWaitsOnTheHouseIsPlayedOnceAndSavedAsACallersTurn) {
    GameRecord bobs_turn = game_between("Bob Smith", kHouse, 1);
    GameRecord houses_turn = game_between("Cy Young", kHouse, 2);
    houses_turn.message = "Beat that";
    // The slots are numbered from 1 in this order. The test clock stands at 03/07/1994, so game 1
    // has waited 2 days and is joined, game 2 is Bob's to move, game 3 is the house's to move, and
    // game 4 has waited 0 days.
    write_game_file({open_game("03/05/1994"), bobs_turn, houses_turn, open_game("03/07/1994")});
    const std::vector<HouseMove> moves = house_plays(call, config, house_options(2));
    ASSERT_EQ(moves.size(), 2u);
    EXPECT_EQ(house_move_text(moves[0], kHouse), "The House joined game #1 and moved.");
    EXPECT_EQ(house_move_text(moves[1], kHouse), "The House moved in game #3.");
    GameRecord slot;
    ASSERT_TRUE(read_game(1, slot));
    EXPECT_EQ(slot.player2, kHouse);
    EXPECT_EQ(slot.turn, 1);
    EXPECT_EQ(slot.message, "") << "the house leaves no message";
    ASSERT_TRUE(read_game(2, slot));
    // The whole record is compared, not just the turn: a game that does not wait on the house must
    // come back unchanged in every field.
    EXPECT_EQ(slot, bobs_turn);
    ASSERT_TRUE(read_game(3, slot));
    EXPECT_EQ(slot.turn, 1);
    EXPECT_EQ(slot.message, "");
    EXPECT_EQ(slot.last_played, "03/07/1994");
    ASSERT_TRUE(read_game(4, slot));
    EXPECT_EQ(slot.player2, kWaiting) << "waited no days";
    EXPECT_TRUE(house_plays(call, config, house_options(2)).empty()) << "nothing waits on the house any more";
    EXPECT_FALSE(file_present("LOCK.QRV"));
}

// On a league board a league game is played by the league's callers only:
// the house joins the board's own open game and leaves the league's alone.
TEST_F(HouseGames, TheHouseNeverPlaysALeagueGame) {
    const std::vector<TestBoard> boards = make_league({"ALPHA", "BETA"});
    write_file("QRVLNET.CFG", league_config_text(boards, 0));
    config.league = current_league();  // as start-up reads it
    // Both games have waited equally long, so the only thing that keeps the house out of the first
    // is the board name after the @ in its creator's name.
    GameRecord league_game = open_game("03/05/1994");
    league_game.player1 = "Ann@ALPHA";
    write_game_file({league_game, open_game("03/05/1994")});
    const std::vector<HouseMove> moves = house_plays(call, config, house_options(2));
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(house_move_text(moves[0], kHouse), "The House joined game #2 and moved.");
    GameRecord slot;
    ASSERT_TRUE(read_game(1, slot));
    EXPECT_EQ(slot, league_game);
}

TEST_F(HouseGames, AGameOfACallerInTheDoorOnAnotherNodeIsLeftToThatNode) {
    write_game_file({game_between("Cy Young", kHouse, 2)});
    const std::string before = read_game_file();
    // A real second process is needed, since a node counts as present for as long as its process
    // lives. The child first gives up the entry that it took over from the parent, then joins
    // under Cy's name.
    const pid_t other_node = fork();
    if (other_node == 0) {
        // Cy in the door on another node until the test ends.
        leave_node_registry(call);
        join_node_registry(call, kNodeRegistryFile, "Cy Young");
        pause();
        // Ends the child at once, so that it does not run on into the rest of the test and clean
        // up the directory that the parent is still using.
        _exit(0);
    }
    // The other node has joined once its entry is in the file.
    std::vector<std::string> names;
    // Asks every 10 milliseconds, up to 500 times, so about 5 seconds at most. Without the wait
    // the house could play before Cy's entry exists.
    for (int i = 0; i < 500 && (names.empty() || names[0] != "Cy Young"); ++i) {
        names.clear();
        callers_on_other_nodes(call, kNodeRegistryFile, names);
        usleep(10000);
    }
    EXPECT_TRUE(house_plays(call, config, house_options()).empty());
    EXPECT_EQ(read_game_file(), before);
    // A kill gives the child no chance to sign off, so this also shows that a node which dies does
    // not hold its games for ever. The waitpid makes sure that the process is gone before the
    // house is asked again.
    kill(other_node, SIGKILL);
    waitpid(other_node, nullptr, 0);
    EXPECT_EQ(house_plays(call, config, house_options()).size(), 1u) << "once Cy has left";
}

// Two nodes ending calls at the same moment: both ask the house to play the
// same games, with real locks, and each game gets one turn of the house.
TEST_F(HouseGames, TwoNodesAtOnceMakeOneHouseMovePerGame) {
    std::vector<GameRecord> games;
    for (int i = 0; i < 4; ++i) games.push_back(game_between("Caller " + std::to_string(i), kHouse, 2));
    write_game_file(games);
    // Nothing is ever written to the go pipe; it serves as a starting gate. A read returns 0 once
    // every copy of the write end is closed. The counts pipe carries back one byte from each
    // child.
    int go[2];
    int counts[2];
    ASSERT_EQ(pipe(go), 0);
    ASSERT_EQ(pipe(counts), 0);
    std::vector<pid_t> nodes;
    for (int node = 0; node < 2; ++node) {
        const pid_t pid = fork();
        if (pid == 0) {
            // The child has its own copy of the write end. If it stayed open, the child's read
            // below would wait for itself and never return.
            close(go[1]);
            leave_node_registry(call);
            join_node_registry(call, kNodeRegistryFile, "Node " + std::to_string(node));
            char byte = 0;
            if (read(go[0], &byte, 1) != 0) _exit(3);  // both start when the pipe closes
            // There are only four games, so the number of moves fits in one byte.
            const auto played = static_cast<char>(house_plays(call, config, house_options()).size());
            _exit(write(counts[1], &played, 1) == 1 ? 0 : 2);
        }
        nodes.push_back(pid);
    }
    // Both children exist by now, so closing the parent's write end opens the gate for the two
    // together.
    close(go[0]);
    close(go[1]);
    int moves = 0;
    // A child's one byte fits in the pipe's buffer, so it can finish before anyone reads, and
    // waiting first does not block. The bytes arrive in the order the children finish, not the
    // order of pids, so only their sum is used.
    for (const pid_t pid : nodes) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        char played = 0;
        ASSERT_EQ(read(counts[0], &played, 1), 1);
        moves += played;
    }
    EXPECT_EQ(moves, 4) << "one turn per game, whichever node made it";
    for (int n = 1; n <= 4; ++n) {
        GameRecord slot;
        ASSERT_TRUE(read_game(n, slot));
        EXPECT_EQ(slot.turn, 1);
        // The games start at move 3, so 4 means one completed turn. Three pieces likewise mean one
        // on each board; a second turn would show as move 5 with six pieces.
        EXPECT_EQ(slot.move_number, 4) << "game " << n;
        int pieces = 0;
        for (const std::uint8_t c : slot.cells) pieces += c == 2 ? 1 : 0;
        EXPECT_EQ(pieces, 3) << "game " << n;
    }
    EXPECT_FALSE(file_present("LOCK.QRV"));
}

// --- Whole calls, on the test clock -------------------------------------------

class HouseCalls : public GameDirectory {
protected:
    // Writes the files that a whole call uses, with the house on and set to join after 2 days. A
    // test that needs other options overwrites QRVLOPTS.CFG before it runs the door.
    void SetUp() override {
        GameDirectory::SetUp();
        write_file("QRVL.CFG", config_text());
        write_file("QRVLOPTS.CFG", "house_name = The House\r\nhouse_joins_after_days = 2\r\n");
        write_file("qrvltitl.ans", "\xe5Title picture\r\n");
        write_file("shftstle.qrv", "The shift styles\r\n");
        write_file("QRVL.ANS", "The play screen\r\n");
    }

    // A call of the named caller on the day: the colour question, the title,
    // then the steps, then the exit screen.
    static Scenario call_of(const std::string& caller, ClockReading when, std::vector<ScriptStep> steps) {
        // DOOR.SYS is written here, not when the scenario runs, and there is just one such file.
        // Each scenario must therefore be run before the next is built, or it would meet the wrong
        // caller.
        write_file("DOOR.SYS", door_sys_text("COM1:", caller, 45, "GR"));
        Scenario s;
        s.args = {"DOOR.SYS", "2"};
        s.start = when;
        s.steps = {{"Do you wish ANSI color? (Y/n): ", "\r"}, {"Press Any Key to Continue: ", " "}};
        s.steps.insert(s.steps.end(), steps.begin(), steps.end());
        s.steps.push_back({"Now returning you to Test BBS...", " "});
        return s;
    }

    static void run(Scenario& s) {
        EXPECT_EQ(run_scenario(s), 0);
        // Every step must have been used. The text after << is evaluated only when the check
        // fails, so steps[next_step] is not read past the end after a complete run.
        EXPECT_EQ(s.next_step, s.steps.size()) << "stopped before \"" << s.steps[s.next_step].expect << "\"";
    }
};

// Four calls share one game file, and only the clock and the caller change. Moves of the house
// happen at the end of somebody's call: Tuesday is one day after John's turn and too early,
// Wednesday is two days after and enough. Ann only quits from the menu, yet her call is what
// brings the house in.
TEST_F(HouseCalls, TheHouseJoinsAGameAfterTheDaysSetAndItsMoveWaitsAtTheCallersNextVisit) {
    // Monday: John starts a game (style None) and makes his first turn.
    Scenario monday = call_of("JOHN SMITH", {1994, 3, 7, 9, 0, 0},
                              {{")uit [", "s\r"},
                            {"Select shift style (1, 2, 3, or 4) [", "1\r"},
                            {"Select: ", "b2\r"},
                            {"Select: ", "b2\r"},
                            {"Select: ", "b2\r"},
                            {"Select (Q/m/r/!):", "q\r"},
                            {")uit [", "q\r"}});
    run(monday);
    GameRecord slot;
    ASSERT_TRUE(read_game(1, slot));
    EXPECT_EQ(slot.player2, kWaiting);

    // Tuesday: a call ends, one day on: the game still waits for a caller.
    Scenario tuesday = call_of("ANN LEE", {1994, 3, 8, 9, 0, 0}, {{")uit [", "q\r"}});
    run(tuesday);
    ASSERT_TRUE(read_game(1, slot));
    EXPECT_EQ(slot.player2, kWaiting);

    // Wednesday: at the end of Ann's call the house joins and moves.
    Scenario wednesday = call_of("ANN LEE", {1994, 3, 9, 9, 0, 0}, {{")uit [", "q\r"}});
    run(wednesday);
    ASSERT_TRUE(read_game(1, slot));
    EXPECT_EQ(slot.player2, kHouse);
    EXPECT_EQ(slot.turn, 1);
    EXPECT_EQ(slot.last_played, "03/09/1994");
    // No game has ended, so no points were given and the score file has not been created.
    EXPECT_FALSE(file_present("SCOREDAT.QRV"));

    // John's next call: his move is the menu's default, against The House.
    Scenario next = call_of("JOHN SMITH", {1994, 3, 9, 18, 0, 0},
                         {{")uit [\x1b[1;33m1\x1b[0;37m]: ", "\r"},
                          {"Select: ", "q\r"},
                          {"(y/N): ", "y\r"},
                          {")uit [", "q\r"}});
    run(next);
    EXPECT_NE(next.link.outgoing.find("The House"), std::string::npos);
}

// Both end the program where they are found, as a refused name and a bad
// QRVL.CFG do: each in a process of its own.
TEST_F(HouseCalls, ACallerCannotCallInUnderTheHousesName) {
    // The name is in small letters while the options file has "The House", so the refusal must not
    // depend on case.
    write_file("DOOR.SYS", door_sys_text("COM1:", "the house", 45, "GR"));
    Scenario s;
    s.args = {"DOOR.SYS", "2"};
    // The door runs in a child process, because it exits by itself here. The exit code is 0 even
    // though the caller is turned away, so it is the message that shows the refusal.
    EXPECT_EXIT(run_scenario(s), ::testing::ExitedWithCode(0),
                "Sorry, the name \"The House\" is reserved by this door\\.");
    EXPECT_FALSE(file_present("GAMEINFO.QRV"));
}

TEST_F(HouseCalls, ABadOptionStopsTheDoorAtStartUpWithOneLineNamingTheKey) {
    // Replaces the options that SetUp wrote. Level 5 stops the door before the game file is made,
    // and no lock may stay behind, or the next start would find it.
    write_file("QRVLOPTS.CFG", "house_level = 5\r\n");
    write_file("DOOR.SYS", door_sys_text("COM1:", "JOHN SMITH", 45, "GR"));
    Scenario s;
    s.args = {"DOOR.SYS", "2"};
    EXPECT_EXIT(run_scenario(s), ::testing::ExitedWithCode(0),
                "Reading support files and checking for errors\\.\\.\\.\n"
                " \u25ac Bad value for house_level in QRVLOPTS\\.CFG: \"5\" \\(1, 2 or 3\\)\\.\n");
    EXPECT_FALSE(file_present("GAMEINFO.QRV"));
    EXPECT_FALSE(file_present("LOCK.QRV"));
}

class HouseVisit : public CallerAtGame {};

TEST_F(HouseVisit, ACallersMoveThatEndsTheGameScoresTheCallerOnly) {
    // Ann's last piece, on board 3, scratches it: one board each, a tie.
    GameRecord game = game_between("Ann Lee", kHouse, 1);
    game.shift_style = static_cast<std::uint8_t>(ShiftStyle::None);
    // Ann has board 1 and the house board 2. On board 3 only B3 is free, and an X there fills the
    // board without a line for either side.
    const BoardCells boards[] = {cells_of("XXXOO...."), cells_of("OOOXX.X.."), cells_of("XOXXOOO.X")};
    for (int b = 1; b <= kBoards; ++b) {
        for (int c = 1; c <= kCellsPerBoard; ++c) cell(game, b, c) = boards[b - 1][static_cast<std::size_t>(c - 1)];
    }
    write_game_file({game});
    // Plays the one free cell and then answers the key prompt after the result. The tie is worth a
    // point to each side, but only Ann's may reach the scores and the bulletins.
    visit(1, {{"Select: ", "b3\r"}, {kAnyKey, " "}}, kHouse);
    EXPECT_NE(link.outgoing.find("Games are a tie."), std::string::npos);
    EXPECT_EQ(score_points(), (std::map<std::string, int>{{"Ann Lee", 1}}));
    for (const char* bulletin : {"QRVLTOP.TXT", "QRVLTOP.ANS"}) {
        EXPECT_NE(read_back(bulletin).find("Ann Lee"), std::string::npos) << bulletin;
        EXPECT_EQ(read_back(bulletin).find(kHouse), std::string::npos) << bulletin;
    }
}

}  // namespace
