// One visit to a game by a remote caller: who may open it, joining, the
// turn over the boards in play, bad moves, the opponent's message, the shift,
// resigning, saves from the post-turn prompt while another node plays, texts
// other callers wrote, and the local screen kept equal to the caller's.
#include <gtest/gtest.h>

#include "door/caller_screen.h"
#include "game/board_rules.h"
#include "tests/visit_fixture.h"

namespace {

using namespace std::string_literals;

// Plays whole visits to a game slot from a script and checks three results: the bytes sent to the
// caller, the slot's record on disk and the sysop's local screen. A test writes the slots, signs a
// caller on with start where the default Ann Lee will not do, and runs visit with a list of
// prompts and the answers typed at them. An answer may carry a hook, which runs once its prompt is
// out and before the answer takes effect; hooks look at the screen midway, save as another node or
// drop the carrier. Starting again clears the sent bytes but keeps the game file, so one test can
// follow a game over several visits.
class GameVisit : public CallerAtGame {};

const std::string kQuitQuestion = "Quit?  And lose all moves you have made this session? (y/N): ";
const std::string kResignQuestion = "Are you sure? (y/N): ";

// What erases the key prompt once a key has come.
std::string repeated_erase() {
    std::string erase;
    // Each round steps back, overwrites with a blank and steps back again, which clears one
    // column; 27 rounds clear 27 columns.
    for (int i = 0; i < 27; ++i) erase += "\b \b";
    return erase;
}

// Bob Smith's game after his first turn: an X in A1 of every board, waiting
// for an opponent, player 2 to move.
GameRecord bobs_open_game() {
    GameRecord record = game_between("Bob Smith", kWaiting, 2);
    // One turn has ended. A joiner's turn makes it 2, and Bob's next one 3.
    record.move_number = 1;
    for (int b = 1; b <= kBoards; ++b) cell(record, b, 1) = 1;
    return record;
}

// The record once the player to move has ended a turn today.
GameRecord turn_ended(GameRecord record) {
    // Cells and message stay as they are; a test that expects pieces or a message to change sets
    // them itself.
    record.turn = record.turn == 1 ? 2 : 1;
    ++record.move_number;
    record.last_played = kVisitDate;
    return record;
}

TEST_F(GameVisit, CallerWhoMayNotOpenTheGameIsBackAtOnceWithNothingSent) {
    struct Case {
        const char* what;
        int max_games;
        std::vector<GameRecord> slots;
        int opened;
    };
    // In the first case Ann's game in slot 1 already uses up her limit of 1, so slot 2 is not
    // offered to her. In the last, player 1 being Waiting marks the slot as free, even though
    // player 2 is Ann and it is her turn.
    const Case cases[] = {
        {"at the limit, a game waiting for an opponent", 1,
         {game_between("Ann Lee", "Bob Smith", 2), bobs_open_game()}, 2},
        {"a free slot", 3, {free_slot()}, 1},
        {"a freed slot that names the caller to move", 3, {game_between(kWaiting, "Ann Lee", 2)}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        start("Ann Lee", true, c.max_games);
        write_game_file(c.slots);
        // The whole file is compared, so a write to a slot other than the opened one would show
        // too.
        const std::string before = read_game_file();
        // No script is given: the visit has to end without asking anything.
        visit(c.opened);
        EXPECT_EQ(link.outgoing, "");
        EXPECT_EQ(read_game_file(), before);
    }
}

TEST_F(GameVisit, AnythingButYesAtTheJoinQuestionLeavesTheGame) {
    // A bare Enter counts as no at once, in either position. Only other keys, such as x or 7,
    // bring the question back, so those cases hold two answers.
    const std::vector<std::vector<std::string>> cases = {{"n\r"}, {"\r"}, {"x\r", "N\r"}, {"7\r", "\r"}};
    for (const std::vector<std::string>& typed : cases) {
        SCOPED_TRACE(typed.front());
        start("Ann Lee");
        write_game_file({bobs_open_game()});
        const std::string before = read_game_file();
        std::vector<Answer> script;
        for (const std::string& t : typed) script.push_back({kJoinQuestion, t});
        visit(1, script);
        EXPECT_EQ(count_of(link.outgoing, kJoinQuestion), typed.size()) << "asked again until Y or N";
        EXPECT_EQ(read_game_file(), before);
        EXPECT_EQ(count_of(link.outgoing, "Select"), 0u) << "no turn and no post-turn prompt";
        EXPECT_EQ(count_of(link.outgoing, kAnyKey), 0u);
    }
}

TEST_F(GameVisit, JoinIsSavedWithTheJoinersFirstTurn) {
    write_game_file({bobs_open_game()});
    // Boards 1 to 3 are asked for in turn; the letter's case does not matter.
    visit(1, {{kJoinQuestion, "y\r"},
              {"Select: ", "b2\r"},
              {"Select: ", "B2\r"},
              {"Select: ", "b2\r"},
              {kPostTurn, "q\r"}});
    EXPECT_NE(link.outgoing.find("\x1b[1;37m\x1b[43m\x1b[5;66H" + std::string(12, ' ') +
                                 "\x1b[5;66HAnn Lee\x1b[10;69H04/02/1994"),
              std::string::npos)
        << "the joiner's name over the field blanked to its width, and today's date in the panel";

    // The turn goes from 2 back to 1 and the move number from 1 to 2. Ann is player 2, so the
    // shift follows her turn: X goes from index 0 to 3, O from index 4 to 7.
    GameRecord expected = turn_ended(bobs_open_game());
    expected.player2 = "Ann Lee";
    // X in A1 and O in B2 on every board, then one vertical step down.
    expected = with_boards(expected, {0, 0, 0, 1, 0, 0, 0, 2, 0}, {0, 0, 0, 1, 0, 0, 0, 2, 0},
                           {0, 0, 0, 1, 0, 0, 0, 2, 0});
    EXPECT_EQ(slot_record(1), expected);
}

TEST_F(GameVisit, JoinerWhoQuitsLeavesTheGameOpen) {
    write_game_file({bobs_open_game()});
    const std::string before = read_game_file();
    // The piece on board 1 and the join exist only in memory until a turn or a message is saved,
    // so quitting at board 2 drops both.
    visit(1, {{kJoinQuestion, "y\r"}, {"Select: ", "b2\r"}, {"Select: ", "q\r"}, {kQuitQuestion, "y\r"}});
    EXPECT_EQ(read_game_file(), before) << "player 2 is still Waiting and the piece is not kept";
    EXPECT_EQ(count_of(link.outgoing, kPostTurn), 0u);
}

TEST_F(GameVisit, JoinerWithoutAMoveKeepsTheJoinOnlyByLeavingAMessage) {
    // With player 1 to move, whoever joins goes straight to the post-turn prompt and has no turn
    // whose save could carry the join.
    GameRecord game = game_between("Bob Smith", kWaiting, 1);  // Bob has not played his first turn
    game.move_number = 0;
    struct Case {
        const char* what;
        std::vector<Answer> after_joining;
        bool kept;
    };
    const Case cases[] = {
        {"a message is left", {{kPostTurn, "m\r"}, {"Message: ", "Hello Bob\r"}, {kPostTurn, "q\r"}}, true},
        {"nothing is left", {{kPostTurn, "q\r"}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        start("Ann Lee");
        write_game_file({game});
        std::vector<Answer> script = {{kJoinQuestion, "y\r"}};
        script.insert(script.end(), c.after_joining.begin(), c.after_joining.end());
        visit(1, script);
        EXPECT_EQ(count_of(link.outgoing, "Select: "), 0u) << "no move for the joiner";
        GameRecord expected = game;
        // Saving the message writes the joiner's name along with it. Turn, move number and date
        // stay, as no turn was played.
        if (c.kept) {
            expected.player2 = "Ann Lee";
            expected.message = "Hello Bob";
        }
        EXPECT_EQ(slot_record(1), expected);
    }
}

TEST_F(GameVisit, OnlyTheBoardInPlayIsAskedFor) {
    // Boards 1 and 3 already have a line, which leaves board 2 as the only one to ask for.
    const GameRecord game = with_boards(game_between("Ann Lee", "Bob Smith", 1), kXLine, kEmptyBoard, kOLine);
    write_game_file({game});
    visit(1, {{"Select: ", "b2\r"}, {kPostTurn, "q\r"}});
    EXPECT_EQ(count_of(link.outgoing, "Select: "), 1u);
    // Row 17 is blanked from column 2 to 55 before the prompt is placed, so no prompt from under
    // another board is left beside it.
    EXPECT_NE(link.outgoing.find("\x1b[0;37m\x1b[17;2H" + std::string(54, ' ') + "\x1b[17;24HSelect: "),
              std::string::npos)
        << "the prompt stands under board 2";
    // The X stays in B2, index 4, since no shift follows player 1's turn.
    EXPECT_EQ(slot_record(1), with_boards(turn_ended(game), kXLine, {0, 0, 0, 0, 1, 0, 0, 0, 0}, kOLine));
}

TEST_F(GameVisit, BadMoveIsReportedOnRow18AndTheSameBoardIsAskedAgain) {
    struct Case {
        const char* typed;
        int column;           // where the message starts on row 18
        std::string message;  // empty: not a move, nothing shown
    };
    // A second character that is no digit is a format error, while a digit outside 1 to 3 is a
    // range error. A typed b2 is reported as B2. An unknown letter such as d gets no message, only
    // the prompt again.
    const Case cases[] = {
        {"a\r", 2, " Use format L#. For example: A1 for the upperleft corner."},
        {"AB\r", 2, " Use format L#. For example: A1 for the upperleft corner."},
        {"A4\r", 3, "That piece is out of range."},
        {"c0\r", 3, "That piece is out of range."},
        {"b2\r", 3, "There is already a peice at B2."},
        {"d1\r", 3, ""},
    };
    Board o_in_b2{};
    // Cells run row by row: the letter picks the column and the digit the row, so B2 is (2 - 1) *
    // 3 + 1 = 4.
    o_in_b2[4] = 2;
    const GameRecord game = with_boards(game_between("Ann Lee", "Bob Smith", 1), o_in_b2, kXLine, kOLine);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        start("Ann Lee");
        write_game_file({game});
        std::string caller_row;
        std::string local;
        std::size_t asked_again_at = 0;
        // Runs at the second prompt, before a1 is taken: row 18 still shows the message then, and
        // the next answer will wipe it. The output length marks where that answer's bytes begin.
        const auto look = [&] {
            caller_row = render_caller_screen(link.outgoing).rows[17];
            local = local_row(18);
            asked_again_at = link.outgoing.size();
        };
        visit(1, {{"Select: ", c.typed}, {"Select: ", "a1\r", look}, {kPostTurn, "q\r"}});

        // A message at column 3 has two blanks before it; pad_to_80 fills the rest of the row.
        const std::string shown = c.message.empty() ? "" : std::string(c.column - 1, ' ') + c.message;
        EXPECT_EQ(caller_row, pad_to_80(shown));
        EXPECT_EQ(local, caller_row);
        if (!c.message.empty()) {
            const std::string at = "\x1b[18;" + std::to_string(c.column) + "H\x1b[1;31m" + c.message;
            EXPECT_NE(link.outgoing.find(at), std::string::npos);
        }
        // Blanks columns 2 to 58. The search starts at asked_again_at, so a wipe sent before the
        // second prompt does not count.
        const std::string wipe = "\x1b[1;37m\x1b[40m\x1b[18;2H" + std::string(57, ' ');
        EXPECT_EQ(link.outgoing.find(wipe, asked_again_at) != std::string::npos, !c.message.empty())
            << "the next answer wipes a message, and only a message";
        EXPECT_EQ(count_of(link.outgoing, "\x1b[17;5H"), 2u) << "both prompts stand under board 1";
        Board placed = o_in_b2;
        placed[0] = 1;
        EXPECT_EQ(slot_record(1), with_boards(turn_ended(game), placed, kXLine, kOLine));
    }
}

// The opponent's message box on rows 20 to 22, for a message of at most 70 characters.
std::string message_box(const std::string& message) {
    // All three rows are 79 columns wide; the middle one is 1 + 1 + 70 + 6 + 1. A message of 14
    // characters gets 56 blanks. A message above 70 would make the unsigned subtraction wrap,
    // hence the limit.
    return "\x1b[1;37m\x1b[44m\x1b[20;1H\xc9\xcd[ Message From Your Opponet: ]" + std::string(46, '\xcd') +
           "\xbb\r\n\x1b[21;1H\xba " + message + std::string(70 - message.size(), ' ') + "      \xba\x1b[22;1H\xc8" +
           std::string(77, '\xcd') + "\xbc\r\n";
}

TEST_F(GameVisit, OpponentsMessageIsShownOnlyToThePlayerToMoveAndThenEmptied) {
    const std::string message = "Good luck, Ann";
    const std::string box = message_box(message);
    struct Case {
        const char* what;
        std::string caller;
        GameRecord game;
        std::vector<Answer> script;
        bool shown;
    };
    GameRecord anns_turn = with_boards(game_between("Bob Smith", "Ann Lee", 2), kXLine, kOLine, kEmptyBoard);
    GameRecord bobs_turn = game_between("Ann Lee", "Bob Smith", 2);
    anns_turn.message = bobs_turn.message = message;
    // Only the player to move gets the box and a key prompt for it. The one who waits goes
    // straight to the post-turn prompt, and a stranger only looks at the boards until a key comes.
    const Case cases[] = {
        {"the player to move", "Ann Lee", anns_turn,
         {{kAnyKey, " "}, {"Select: ", "a1\r"}, {kPostTurn, "q\r"}}, true},
        {"the player who waits", "Ann Lee", bobs_turn, {{kPostTurn, "q\r"}}, false},
        {"a caller who only looks", "Cy Young", anns_turn, {{kAnyKey, " "}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        start(c.caller);
        write_game_file({c.game});
        const std::string before = read_game_file();
        visit(1, c.script);
        EXPECT_EQ(link.outgoing.find(box) != std::string::npos, c.shown);
        // Counting the title as well catches a box with other text or a second one, which the
        // search for the exact box would miss.
        EXPECT_EQ(count_of(link.outgoing, "Message From Your Opponet"), c.shown ? 1u : 0u);
        if (c.shown) {
            EXPECT_NE(link.outgoing.find(box + "\x1b[0;37m" + kAnyKey + "\x1b[0m" + repeated_erase() +
                                         "\x1b[20;1H\x1b[K\r\n\x1b[K\r\n\x1b[K"),
                      std::string::npos)
                << "a key, then rows 20 to 22 are blanked";
            EXPECT_EQ(slot_record(1).message, "") << "the turn is saved without the message";
        } else {
            // Whoever is not shown the message must not use it up either: the file stays the same
            // to the byte.
            EXPECT_EQ(read_game_file(), before);
        }
    }
}

TEST_F(GameVisit, MessageLeftBeforeAnyoneJoinedGoesToTheJoinerAndNotBackToItsWriter) {
    GameRecord open_game = bobs_open_game();
    open_game.message = "Whoever joins: good luck";
    write_game_file({open_game});
    visit(1, {{kJoinQuestion, "y\r"},
              {kAnyKey, " "},
              {"Select: ", "b2\r"},
              {"Select: ", "b2\r"},
              {"Select: ", "b2\r"},
              {kPostTurn, "q\r"}});
    // Today's date in the panel is painted when the join is accepted, so its position in the
    // output stands for the join.
    const std::size_t joined = link.outgoing.find("\x1b[10;69H04/02/1994");
    const std::size_t shown = link.outgoing.find(message_box("Whoever joins: good luck"));
    ASSERT_NE(joined, std::string::npos);
    ASSERT_NE(shown, std::string::npos) << "the joiner reads player 1's message";
    EXPECT_LT(joined, shown) << "right after the join";
    EXPECT_LT(shown, link.outgoing.find("Select: "));
    EXPECT_EQ(slot_record(1).player2, "Ann Lee");
    EXPECT_EQ(slot_record(1).message, "") << "the joiner's turn is saved without it";

    // The same file is visited again. Ann's turn shifted the X's from A1 to A2, so A1 is free for
    // Bob on each board.
    start("Bob Smith");
    visit(1, {{"Select: ", "a1\r"}, {"Select: ", "a1\r"}, {"Select: ", "a1\r"}, {kPostTurn, "q\r"}});
    EXPECT_EQ(count_of(link.outgoing, "Message From Your Opponet"), 0u) << "the writer does not get it back";
    EXPECT_EQ(slot_record(1).move_number, 3);
}

// The joiner's name goes over "Waiting" in the panel: none of the longer
// name's tail may stay beside a shorter one ("Bobting").
TEST_F(GameVisit, JoinersNameReplacesWaitingWholeInThePanel) {
    struct Case {
        const char* joiner;
        const char* shown;  // columns 66 to 77 of row 5
    };
    // The field is 12 columns wide. A shorter name is padded with blanks, and Christopher Robin is
    // cut right after the blank between the two names.
    const Case cases[] = {
        {"Bob", "Bob         "},
        {"Ann Lee", "Ann Lee     "},
        {"Christopher Robin", "Christopher "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.joiner);
        start(c.joiner);
        GameRecord open_game = bobs_open_game();
        open_game.player1 = "Dee Dee";
        write_game_file({open_game});
        SentScreen screen;
        std::string local;
        // Taken at the first Select prompt, when the join has been painted; the quit that follows
        // leaves the slot open.
        const auto look = [&] {
            screen = render_caller_screen(link.outgoing);
            local = local_row(5);
        };
        visit(1, {{kJoinQuestion, "y\r"}, {"Select: ", "q\r", look}, {kQuitQuestion, "y\r"}});
        // Stops here if the screen was not rendered, since the next lines index into its rows.
        ASSERT_EQ(screen.rows.size(), 25u);
        EXPECT_EQ(screen.rows[4].substr(65, 12), c.shown);
        EXPECT_EQ(local, screen.rows[4]);
    }
}

// Two visits interleaved: Bob saves his turn and stays at his post-turn
// prompt; Ann opens the game; Bob's node saves the message he leaves there
// (while Ann plays, or while she reads one he left before); Ann ends her turn.
// The slot's message is always from the player who moved last: Ann reads each
// of Bob's messages in the box before her turn is saved, her save keeps her
// own message or none, and Bob's next visit never shows him his own words.
TEST_F(GameVisit, MessageLeftDuringTheOpponentsTurnIsReadByThemAndNeverComesBack) {
    const std::string first = "Mine, not yours";
    const std::string second = "And another thing";
    const std::string anns = "Your move, Bob";
    Board third{};  // board 3: Ann's O in A1 and B1, Bob's X in A2; Bob puts his next in B2
    // Bob's X in B2 makes no line beside A2 alone. Ann's C3 leaves the game open, while her C1
    // completes A1, B1, C1.
    third[0] = third[1] = 2;
    third[3] = 1;
    GameRecord game = with_boards(game_between("Bob Smith", "Ann Lee", 1), kXLine, kOLine, third);
    // Ann is player 2, so another style could shift board 3 after her turn; None keeps the pieces
    // where they are put.
    game.shift_style = static_cast<std::uint8_t>(ShiftStyle::None);

    GameInHand bobs_node{1, {}};  // Bob's visit as his post-turn prompt holds it
    // The cases are built before bobs_node is loaded, so it is captured by reference; a second
    // message then also builds on the state the first one left. The text is copied because the
    // parameter is gone by the time the hook runs.
    const auto bob_writes = [this, &bobs_node](const std::string& text) {
        return [this, &bobs_node, text] {
            set_message(bobs_node, text);
            EXPECT_EQ(save_game(call, std::nullopt, bobs_node), SlotSave::saved) << "Bob's message is saved";
        };
    };
    struct Case {
        const char* what;
        std::vector<Answer> ann;
        std::vector<std::string> read_by_ann;
        std::string kept;  // the slot's message after Ann's turn
        bool game_ends;    // C1 completes Ann's line on board 3
    };
    // Bob's save lands while Ann is at a prompt, so she can see it only when her turn is about to
    // be saved. Each box takes one key. In the third case the second message arrives while the
    // first box waits, which calls for another box. In the last, the extra key is for the end of
    // the game.
    const Case cases[] = {
        {"Ann types none",
         {{"Select: ", "c3\r", bob_writes(first)}, {kAnyKey, " "}, {kPostTurn, "q\r"}}, {first}, "", false},
        {"Ann types her own",
         {{"Select: ", "m\r", bob_writes(first)},
          {"Message: ", anns + "\r"},
          {"Select: ", "c3\r"},
          {kAnyKey, " "},
          {kPostTurn, "q\r"}},
         {first}, anns, false},
        {"Bob writes again while Ann reads the first",
         {{"Select: ", "c3\r", bob_writes(first)}, {kAnyKey, " ", bob_writes(second)}, {kAnyKey, " "},
          {kPostTurn, "q\r"}},
         {first, second}, "", false},
        {"Ann's move ends the game",
         {{"Select: ", "c1\r", bob_writes(first)}, {kAnyKey, " "}, {kAnyKey, " "}}, {first}, "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The case that ends the game may leave scores behind; each case starts without any.
        std::filesystem::remove("SCOREDAT.QRV");
        start("Bob Smith");
        write_game_file({game});
        visit(1, {{"Select: ", "b2\r"}, {kPostTurn, "q\r"}});
        // Loaded only after Bob's turn is on disk, so his node holds the position that the slot
        // has when his message is saved.
        ASSERT_TRUE(load_game(bobs_node));
        ASSERT_EQ(bobs_node.record.turn, 2) << "Bob's turn is saved";

        start("Ann Lee");
        visit(1, c.ann);
        // Searching from the last move prompt makes sure the boxes come after Ann's final move,
        // not earlier in her turn.
        std::size_t from = link.outgoing.rfind("Select: ");
        for (const std::string& text : c.read_by_ann) {
            const std::size_t box = link.outgoing.find(message_box(text), from);
            EXPECT_NE(box, std::string::npos) << "Ann reads \"" << text << "\" after her last move";
            // The next text is looked for from this box on, which also checks the order. After a
            // miss the old position is kept, so one missing box does not fail the later searches
            // too.
            from = box == std::string::npos ? from : box;
        }
        EXPECT_EQ(count_of(link.outgoing, "Message From Your Opponet"), c.read_by_ann.size());
        // Starts at the last box found, so the end of the turn has to be shown after it.
        const std::size_t after_turn = link.outgoing.find(c.game_ends ? "You have won!" : kPostTurn, from);
        EXPECT_NE(after_turn, std::string::npos) << "the boxes come before the turn's end is shown";
        const GameRecord saved = slot_record(1);
        EXPECT_EQ(saved.message, c.kept);
        // The turn passes to player 1 even when Ann's move has ended the game.
        EXPECT_EQ(saved.turn, 1);
        EXPECT_EQ(saved.status != static_cast<std::uint8_t>(GameStatus::in_play), c.game_ends);

        start("Bob Smith");
        // The script follows the state Ann left: a key for her message if there is one, then
        // either a key for the finished game or a quit that saves nothing.
        std::vector<Answer> bob;
        if (!c.kept.empty()) bob.push_back({kAnyKey, " "});
        if (c.game_ends) {
            bob.push_back({kAnyKey, " "});
        } else {
            bob.push_back({"Select: ", "q\r"});
            bob.push_back({kQuitQuestion, "y\r"});
        }
        visit(1, bob);
        EXPECT_EQ(link.outgoing.find(first), std::string::npos) << "Bob never reads his own words";
        EXPECT_EQ(link.outgoing.find(second), std::string::npos);
        EXPECT_EQ(count_of(link.outgoing, "Message From Your Opponet"), c.kept.empty() ? 0u : 1u);
        if (!c.kept.empty()) {
            EXPECT_NE(link.outgoing.find(message_box(c.kept)), std::string::npos) << "Bob reads Ann's";
        }
    }
}

// Ann hangs up at the box of a message Bob left during her turn: she has not
// read it, so her turn is not saved over it and the slot is as Bob left it.
TEST_F(GameVisit, HangUpAtAnArrivedMessageLeavesItAndTheTurnUnsaved) {
    GameRecord game = with_boards(game_between("Bob Smith", "Ann Lee", 2), kXLine, kOLine, Board{});
    game.shift_style = static_cast<std::uint8_t>(ShiftStyle::None);
    start("Ann Lee");
    write_game_file({game});
    GameInHand bobs_node{1, {}};
    // Ann's turn is not saved before Bob writes, so the position loaded here still matches the
    // slot and his message is accepted.
    ASSERT_TRUE(load_game(bobs_node));
    const auto bob_writes = [this, &bobs_node] {
        set_message(bobs_node, "Unread");
        EXPECT_EQ(save_game(call, std::nullopt, bobs_node), SlotSave::saved);
    };
    const std::string before = read_game_file();
    // The second entry types nothing: its hook drops the carrier as soon as the box is out, before
    // any key could confirm that the message was read.
    visit(1, {{"Select: ", "c3\r", bob_writes}, {"Message From Your Opponet", "", [this] { link.carrier = false; }}});
    EXPECT_EQ(slot_record(1).message, "Unread");
    EXPECT_EQ(slot_record(1).turn, 2) << "Ann's turn is not saved";
    EXPECT_EQ(slot_record(1).cells, game.cells);
}

TEST_F(GameVisit, BoardsInPlayShiftOnceAfterPlayerTwosTurnUnderAMovingStyle) {
    struct Case {
        const char* what;
        ShiftStyle style;
        int seat;           // Ann's player number
        Board after;        // boards 1 and 2 once the turn is saved
        bool shifting_shown;
    };
    // The opponent's piece waits in C3, Ann puts hers in A1.
    const Case cases[] = {
        {"None, player 2", ShiftStyle::None, 2, {2, 0, 0, 0, 0, 0, 0, 0, 1}, false},
        {"Vertical, player 1", ShiftStyle::Vertical, 1, {1, 0, 0, 0, 0, 0, 0, 0, 2}, false},
        {"Vertical, player 2", ShiftStyle::Vertical, 2, {1, 0, 0, 2, 0, 0, 0, 0, 0}, true},
        {"Volly, player 2", ShiftStyle::Volly, 2, {1, 2, 0, 0, 0, 0, 0, 0, 0}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        start("Ann Lee");
        const int opponent = c.seat == 1 ? 2 : 1;
        GameRecord game = c.seat == 1 ? game_between("Ann Lee", "Bob Smith", 1) : game_between("Bob Smith", "Ann Lee", 2);
        game.shift_style = static_cast<std::uint8_t>(c.style);
        Board waiting{};
        waiting[8] = static_cast<std::uint8_t>(opponent);
        game = with_boards(game, waiting, waiting, kXLine);
        write_game_file({game});
        // Board 3 has a line already, so two moves complete the turn.
        visit(1, {{"Select: ", "a1\r"}, {"Select: ", "a1\r"}, {kPostTurn, "q\r"}});
        EXPECT_EQ(slot_record(1), with_boards(turn_ended(game), c.after, c.after, kXLine))
            << "the decided board 3 never moves";
        EXPECT_EQ(count_of(link.outgoing, "Shifting the board(s)..."), c.shifting_shown ? 1u : 0u);
    }
}

TEST_F(GameVisit, BoardFilledWithoutALineStaysScratchedThroughTheEndOfTheTurn) {
    GameRecord game = game_between("Bob Smith", "Ann Lee", 2);
    game.move_number = 11;
    Board b1_open = kFullNoLine;
    // B1 is the one gap; Ann's O there fills the board without making a line.
    b1_open[1] = 0;
    game = with_boards(game, kXLine, b1_open, kEmptyBoard);
    write_game_file({game});
    visit(1, {{"Select: ", "b1\r"}, {"Select: ", "a1\r"}, {kPostTurn, "q\r"}});
    // Ann is player 2 under the vertical style, so a shift does follow. Her O on board 3 goes from
    // index 0 to 3, but the full board 2 is over and stays put.
    EXPECT_EQ(slot_record(1), with_boards(turn_ended(game), kXLine, kFullNoLine, {0, 0, 0, 2, 0, 0, 0, 0, 0}))
        << "only board 3, still in play, takes the step";
    EXPECT_EQ(render_caller_screen(link.outgoing).rows[3].substr(23, 14), "Scratch Game  ");
}

TEST_F(GameVisit, ResigningDuringATurnSavesThePiecesPlacedAndAPointForTheResigner) {
    const GameRecord game = game_between("Ann Lee", "Bob Smith", 1);
    write_game_file({game});
    // The X on board 1 is placed first, and the resignation comes at board 2. Saying no returns to
    // board 2 with that X kept.
    visit(1, {{"Select: ", "a1\r"},
              {"Select: ", "r\r"},
              {kResignQuestion, "n\r"},  // declined: board 2 is asked for again
              {"Select: ", "r\r"},
              {kResignQuestion, "y\r"},
              {kAnyKey, " "}});
    GameRecord expected = game;
    // Resigning saves the pieces placed so far, unlike quitting, which drops them.
    cell(expected, 1, 1) = 1;
    expected.status = static_cast<std::uint8_t>(GameStatus::resigned);
    expected.turn = 2;
    EXPECT_EQ(slot_record(1), expected) << "move number and date as they were";
    EXPECT_EQ(score_points(), (std::map<std::string, int>{{"Ann Lee", 1}}));
    // Column 24 belongs to board 2: asked once after the first move and once more after the
    // declined resignation.
    EXPECT_EQ(count_of(link.outgoing, "\x1b[17;24HSelect: "), 2u);
    EXPECT_EQ(count_of(link.outgoing, kPostTurn), 0u);
}

// A change at the post-turn prompt is saved on top of the slot as it is now;
// when the slot has moved on (a turn, a result, a new game in it) nothing is
// written, the caller is told and sees the game as it now stands.
TEST_F(GameVisit, PostTurnSaveNeverPutsBackAnOlderPositionOrTouchesAnotherGame) {
    GameRecord game = with_boards(game_between("Ann Lee", "Bob Smith", 1), kEmptyBoard, kXLine, kOLine);
    // What Ann's node holds after her own turn. She is player 1, so no shift follows and her X
    // stays in A1.
    GameRecord mine = turn_ended(game);
    cell(mine, 1, 1) = 1;
    GameRecord bob_moved = mine;  // Bob's turn, played on another node
    cell(bob_moved, 1, 5) = 2;
    bob_moved.turn = 1;
    bob_moved.move_number = 5;
    // Only the name of player 1 differs from mine, so turn and move number alone cannot tell that
    // the slot was given up.
    GameRecord freed = mine;
    freed.player1 = kWaiting;
    const GameRecord anns_new_game = new_game_record("Ann Lee");
    // Same position and players as mine. This must not block the save, and Ann's new message then
    // replaces Bob's.
    GameRecord bob_wrote = mine;  // a message Bob left meanwhile, nothing else
    bob_wrote.message = "Hurry up";

    const auto with_message = [](GameRecord r) {
        r.message = "See you";
        return r;
    };
    GameRecord mine_resigned = mine;
    mine_resigned.status = static_cast<std::uint8_t>(GameStatus::resigned);

    struct Case {
        const char* what;
        bool written_meanwhile;
        GameRecord meanwhile;
        bool resign;
        GameRecord expected;
        bool refused;
    };
    const Case cases[] = {
        {"nobody wrote meanwhile", false, {}, false, with_message(mine), false},
        {"a resignation, nobody wrote meanwhile", false, {}, true, mine_resigned, false},
        {"only a message came meanwhile", true, bob_wrote, false, with_message(mine), false},
        {"the opponent moved on", true, bob_moved, false, bob_moved, true},
        {"the opponent moved on, then a resignation", true, bob_moved, true, bob_moved, true},
        {"the slot was freed", true, freed, false, freed, true},
        {"another game took the slot", true, game_between("Cy Young", "Dee Dee"), false,
         game_between("Cy Young", "Dee Dee"), true},
        {"the caller's own new game took the slot", true, anns_new_game, false, anns_new_game, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        start("Ann Lee");
        write_game_file({game});
        // Runs at the post-turn prompt, when Ann's turn is already on disk, and overwrites the
        // file before her m or r is acted on. Her node still holds the older record.
        const auto other_node = [&c] {
            if (c.written_meanwhile) write_game_file({c.meanwhile});
        };
        std::vector<Answer> script = {{"Select: ", "a1\r"}};
        if (c.resign) {
            script.push_back({kPostTurn, "r\r", other_node});
            script.push_back({kResignQuestion, "y\r"});
        } else {
            script.push_back({kPostTurn, "m\r", other_node});
            script.push_back({"Message: ", "See you\r"});
            // After a refusal the post-turn prompt does not return; the caller gets the notice and
            // one key prompt instead.
            if (!c.refused) script.push_back({kPostTurn, "q\r"});
        }
        if (c.refused) script.push_back({kAnyKey, " "});
        visit(1, script);
        EXPECT_EQ(slot_record(1), c.expected);
        EXPECT_EQ(count_of(link.outgoing, "This game changed on another node; your change was not saved."),
                  c.refused ? 1u : 0u);
        // The point goes with a saved resignation only; a refused one must leave the scores empty.
        EXPECT_EQ(score_points(), c.resign && !c.refused ? (std::map<std::string, int>{{"Ann Lee", 1}})
                                                         : (std::map<std::string, int>{}));
        std::filesystem::remove("SCOREDAT.QRV");
    }
}

TEST_F(GameVisit, ControlBytesOtherCallersWroteNeverReachTheTerminal) {
    // Both the name and the message carry colour codes and a bell, and the message also a
    // clear-screen code and a lone escape at its end.
    GameRecord game = with_boards(game_between("Evil\x1b[31;41mEVIL\x07", "Ann Lee", 2), kXLine, kEmptyBoard,
                                  kEmptyBoard);
    game.message = "Hi\x1b[31;41mthere\x1b[2J\x07\x1b";
    write_game_file({game});
    SentScreen screen;
    std::vector<std::string> local(23);
    // Taken while the box waits for its key, because rows 20 to 22 are blanked right after.
    const auto look = [&] {
        screen = render_caller_screen(link.outgoing);
        for (int row = 1; row <= 23; ++row) local[row - 1] = local_row(row);
    };
    visit(1, {{kAnyKey, " ", look}, {"Select: ", "q\r"}, {kQuitQuestion, "y\r"}});
    EXPECT_EQ(link.outgoing.find("\x1b[31;41m"), std::string::npos);
    EXPECT_EQ(link.outgoing.find('\x07'), std::string::npos);
    ASSERT_EQ(screen.rows.size(), 25u);
    // Each control byte shows as one blank, so the rest of the code appears as plain text. The
    // result field takes 14 columns of the name, the panel 12.
    EXPECT_EQ(screen.rows[3].substr(4, 14), "Evil [31;41mev") << "board 1's winner";
    EXPECT_EQ(screen.rows[3].substr(65, 12), "Evil [31;41m") << "the panel";
    // The bell and the escape at the end become blanks too and merge with the padding.
    EXPECT_EQ(screen.rows[20].substr(0, 26), "\xba Hi [31;41mthere [2J     ") << "the message";
    for (int row = 1; row <= 23; ++row) EXPECT_EQ(local[row - 1], screen.rows[row - 1]) << "row " << row;
}

TEST_F(GameVisit, LocalScreenMatchesTheCallersAfterATurn) {
    Board x_in_b1{};
    x_in_b1[1] = 1;
    GameRecord game = with_boards(game_between("Bob Smith", "Ann Lee", 2), x_in_b1, kEmptyBoard, kXLine);
    game.message = "Your move";
    // The first pass saves a turn, so the file is written afresh for the second.
    for (const bool ansi : {false, true}) {
        SCOPED_TRACE(ansi ? "colour" : "no colour");
        start("Ann Lee", ansi);
        write_game_file({game});
        // a9 puts up an error that the next answer must clear, and ! at the post-turn prompt only
        // brings the prompt back. Both screens have to follow these steps, the shift and the
        // message entry alike.
        visit(1, {{kAnyKey, " "},
                  {"Select: ", "a9\r"},
                  {"Select: ", "a1\r"},
                  {"Select: ", "c3\r"},
                  {kPostTurn, "m\r"},
                  {"Message: ", "Bye\r"},
                  {kPostTurn, "!\r"},
                  {kPostTurn, "q\r"}});
        ASSERT_EQ(count_of(link.outgoing, "Shifting the board(s)..."), 1u);
        // The local screen may lag behind the sent bytes, so it is brought level before the rows
        // are compared.
        console_catch_up(call);  // as the door does before it waits
        const SentScreen screen = render_caller_screen(link.outgoing);
        for (int row = 1; row <= 23; ++row) EXPECT_EQ(local_row(row), screen.rows[row - 1]) << "row " << row;
        EXPECT_EQ(screen.rows[8].substr(6, 9), "  \xb3   \xb3  ") << "board 1 after the vertical step";
        // Row 11 holds the second line of cells: Ann's O came from A1 and Bob's X from B1, each
        // one step down.
        EXPECT_EQ(screen.rows[10].substr(6, 9), "O \xb3 X \xb3  ");
        EXPECT_EQ(screen.rows[8].substr(25, 9), "O \xb3   \xb3  ") << "board 2: C3 went to A1";
    }
}

}  // namespace
