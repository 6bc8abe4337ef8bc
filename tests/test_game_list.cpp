// The main menu screen: status line, frame, the default answer, the game rows
// with their turn and join marks, paging, and the menu's game commands driven
// through the whole door.
#include <gtest/gtest.h>

#include "door/caller_screen.h"
#include "door/session.h"
#include "game/game_file.h"
#include "game/game_list.h"
#include "game/main_flow.h"
#include "platform/console.h"
#include "platform/files.h"
#include "tests/file_opens.h"
#include "tests/game_slots.h"
#include "tests/scenario.h"

namespace {

// 79 characters, not 80: the tests below compare a rule row with this string plus one blank, so
// the frame must leave column 80 empty.
const std::string kMenuRule(79, '\xcd');

// Fixture for calling the menu's drawing functions directly. The tests read what the caller was
// sent from link.outgoing and pass the same menu from one function to the next, as
// show_menu_screen sets default_answer and show_game_rows reads page_start.
class GameList : public RemoteCall {
protected:
    // Begins in colour, so a test that doesn't care about the mode can draw at once. Other tests
    // call start again, often once per table row.
    void SetUp() override {
        RemoteCall::SetUp();
        start(true);
    }

    // A remote caller, Ann Lee, at the top of the list.
    void start(bool ansi) {
        // The order matters: player_at_keyboard reads the call, so it must follow start_call.
        // Several tests compare link.outgoing as a whole after start, so they rely on a restart
        // leaving it empty and on a fresh MenuState dropping the last case's page and default.
        clock_use_test(kCallTime);
        start_call(ansi);
        menu = MenuState{};
        menu.player = player_at_keyboard(call, std::nullopt);
    }

    // Kept between calls within one case. A test that changes the user name after start must fill
    // in menu.player again.
    MenuState menu;
};

// A file of this many free slots. Tests overwrite single entries, where slot n is element n - 1,
// so a game's number can be chosen without other games appearing in the list.
std::vector<GameRecord> free_slots(int count) {
    return std::vector<GameRecord>(static_cast<std::size_t>(count), free_slot());
}

TEST_F(GameList, CursorToAlwaysSendsThePosition) {
    struct Case {
        int column;
        int row;
        const char* sent;
    };
    // The arguments are column then row, but the sequence carries row then column: (6, 12) must
    // give 12;6. The last entry, 255 by 255, lies far off an 80-column screen and must still be
    // sent unclipped.
    const Case cases[] = {
        {6, 12, "\x1b[12;6H"}, {1, 1, "\x1b[1;1H"}, {80, 25, "\x1b[25;80H"}, {255, 255, "\x1b[255;255H"}};
    for (const bool ansi : {true, false}) {
        for (const Case& c : cases) {
            // Skips the escape byte, which would garble the trace printed on a failure.
            SCOPED_TRACE(c.sent + 1);
            start(ansi);
            cursor_to(call, c.column, c.row);
            EXPECT_EQ(link.outgoing, c.sent);
        }
    }
}

TEST_F(GameList, StatusLineIsBlueWhileMoreThanFourMinutesAreLeft) {
    struct Case {
        int minutes;
        bool ansi;
        const char* colour;
        std::uint8_t attr;
    };
    // The colour changes between 5 and 4 minutes, so both sides of that edge are listed. The last
    // entry has 4 minutes left but no ANSI: no colour is sent and the local attribute stays 0x07.
    const Case cases[] = {
        {45, true, "\x1b[1;37m\x1b[44m", 0x1f}, {5, true, "\x1b[1;37m\x1b[44m", 0x1f},
        {4, true, "\x1b[1;37m\x1b[41m", 0x4f},  {1, true, "\x1b[1;37m\x1b[41m", 0x4f},
        {4, false, "", 0x07},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.minutes);
        start(c.ansi);
        call.session.minutes_left = static_cast<std::int16_t>(c.minutes);
        show_menu_screen(call, menu);
        console_catch_up(call);  // as the door does before it waits
        // Found at offset 0, so clearing the screen, the colour and the title must be the first
        // bytes sent, with nothing ahead of them.
        EXPECT_EQ(link.outgoing.find(std::string("\x1b[2J\x1b[H") + c.colour + " Quorvale Version 1.10  "), 0u);
        const std::string timeleft = "Timeleft: " + std::to_string(c.minutes);
        EXPECT_NE(link.outgoing.find(timeleft + "\x1b[K\r\n"), std::string::npos);
        const SentScreen screen = render_caller_screen(link.outgoing);
        // Offset 60 is column 61. The rendered row is used because it shows where the text lands,
        // whatever escape codes came before it.
        EXPECT_EQ(screen.rows[0].substr(60, timeleft.size()), timeleft) << "the title is filled out to 60";
        EXPECT_EQ(local_attr(1, 1), c.attr);
        // Column 80 lies beyond the printed text, so this fails if only the cells under the
        // characters were coloured.
        EXPECT_EQ(local_attr(80, 1), c.attr) << "the whole row takes the colour";
    }
}

// Rendered rows are 80 characters wide with blanks at the end, so expected text must be filled out
// before it can be compared for equality.
std::string pad_to_80(std::string text) {
    text.resize(80, ' ');
    return text;
}

TEST_F(GameList, MenuScreenDrawsTheFrameAndLeavesTheCursorAfterThePrompt) {
    start(false);
    show_menu_screen(call, menu);
    const SentScreen screen = render_caller_screen(link.outgoing);
    EXPECT_EQ(screen.rows[1], std::string(80, ' '));
    // Screen rows count from 1 and screen.rows from 0, hence row - 1; the rules stand on screen
    // rows 3, 5 and 20.
    for (const int row : {3, 5, 20}) EXPECT_EQ(screen.rows[static_cast<std::size_t>(row - 1)], kMenuRule + " ") << row;
    EXPECT_EQ(screen.rows[3], pad_to_80(" ### Player 1               Player 2               Waiting on            Style"));
    EXPECT_EQ(screen.rows[20],
              pad_to_80("(#) Play/Veiw a game, (S)tart a new game, (I)nstructions, Toggle (G)raphics, "));
    EXPECT_EQ(screen.rows[21].substr(0, 64), "(W)inners listing, (N)ext page, (P)revious Page, or (Q)uit [Q]: ");
    // The prompt is 64 characters long, so the cursor waits in column 65 of row 22. The turn_page
    // tests below pass this same position, 65 and 22.
    EXPECT_EQ(screen.cursor_col, 65);
    EXPECT_EQ(screen.cursor_row, 22);
    EXPECT_EQ(link.outgoing.find("\x1b[0;"), std::string::npos) << "no colour without ANSI colour";

    start(true);
    show_menu_screen(call, menu);
    const std::string& out = link.outgoing;
    EXPECT_NE(out.find("\x1b[0;37m(\x1b[0;34m#\x1b[0;37m) Play/Veiw a game, (\x1b[0;34mS\x1b[0;37m)tart"),
              std::string::npos);
    EXPECT_NE(out.find("(\x1b[0;34mQ\x1b[0;37m)uit [\x1b[1;33mQ\x1b[0;37m]: "), std::string::npos);
    // Colour codes must not change the words or their places: once rendered, the ANSI prompt row
    // equals the one drawn without colour.
    EXPECT_EQ(render_caller_screen(out).rows[21], screen.rows[21]);
}

TEST_F(GameList, DefaultIsTheFirstGameInWhichItIsTheCallersTurn) {
    // Player 1 is named Waiting, which marks a freed slot, yet the turn still points to Ann Lee as
    // player 2. The turn alone must not make it the default.
    GameRecord freed_with_caller_to_move = game_between("Waiting", "Ann Lee", 2);
    // Eleven free slots put the game in slot 12, so the default has two digits and the free slots
    // before it must still be counted.
    std::vector<GameRecord> twelfth = free_slots(11);
    twelfth.push_back(game_between("Bob Smith", "Ann Lee", 2));
    struct Case {
        const char* what;
        std::vector<GameRecord> slots;
        const char* answer;
    };
    // The third argument of game_between is the player to move; without it player 1 moves. In the
    // third case slot 1 is Bob's turn and slot 2 is free, so the answer is 3, the slot number
    // rather than the count of games.
    const Case cases[] = {
        {"no slots", {}, "Q"},
        {"only the opponents' turns",
         {game_between("Ann Lee", "Bob Smith", 2), game_between("Bob Smith", "Ann Lee")}, "Q"},
        {"the caller to move as player 2",
         {game_between("Bob Smith", "Ann Lee"), free_slot(), game_between("Bob Smith", "Ann Lee", 2)}, "3"},
        {"the first of two",
         {free_slot(), game_between("Ann Lee", "Cy Young"), free_slot(), game_between("Ann Lee", "Bob Smith")}, "2"},
        {"the caller's own open game", {game_between("Ann Lee", "Waiting")}, "1"},
        {"a freed slot", {freed_with_caller_to_move}, "Q"},
        {"a finished game passed to the caller", {with_status(game_between("Bob Smith", "Ann Lee", 2), 1)}, "1"},
        {"a name stored in small letters", {game_between("ann lee", "Bob Smith")}, "1"},
        {"a two-digit number", twelfth, "12"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Without colour the prompt's end is one unbroken string; in colour, escape codes would
        // split the brackets from the answer.
        start(false);
        write_game_file(c.slots);
        show_menu_screen(call, menu);
        EXPECT_EQ(menu.default_answer, c.answer);
        const std::string prompt_end = std::string("[") + c.answer + "]: ";
        // Stops here if the output is too short, because the unsigned subtraction below would wrap
        // round to a huge offset.
        ASSERT_GE(link.outgoing.size(), prompt_end.size());
        EXPECT_EQ(link.outgoing.substr(link.outgoing.size() - prompt_end.size()), prompt_end);
    }
}

// One game placed in an otherwise free file. page is the slot number at which the page starts, not
// a page count, and row holds the exact bytes expected after the cursor is sent to row 6.
struct RowCase {
    const char* what;
    int slot;
    int page;
    GameRecord game;
    bool ansi;
    std::string row;
};

// Takes the record by value, so a shared sample such as others is left unchanged for the next
// case.
GameRecord with_style(GameRecord record, std::uint8_t style) {
    record.shift_style = style;
    return record;
}

TEST_F(GameList, GameRowShowsTurnAndJoinMarks) {
    // The blinking star ends with a full reset. After a turn mark the row therefore sends 0;37
    // again before the names, as the first case shows.
    const std::string blink = "\x1b[5m*\x1b[0m";
    const GameRecord others = game_between("Bob Smith", "Cy Young");
    const std::string others_row = "   7\x1b[6;6HBob Smith\x1b[6;28H Cy Young \x1b[6;52HBob Smith\x1b[6;74H";
    // The turn star is plain without colour, while the two join stars around Waiting blink in both
    // modes. Styles 0 and 5 lie just outside 1 to 4 and leave the last column empty. Slot 105 is
    // the last of the 14 slots on the page that starts at 92, since 92 + 13 = 105.
    const RowCase cases[] = {
        {"the caller's turn, in colour", 7, 1, game_between("Ann Lee", "Bob Smith"), true,
         "   7" + blink + "\x1b[0;37m\x1b[6;6HAnn Lee\x1b[6;28H Bob Smith \x1b[6;52HAnn Lee\x1b[6;74HVert\r\n"},
        {"the caller's turn, no colour", 7, 1, game_between("Ann Lee", "Bob Smith"), false,
         "   7*\x1b[6;6HAnn Lee\x1b[6;28H Bob Smith \x1b[6;52HAnn Lee\x1b[6;74HVert\r\n"},
        {"the opponent's turn", 7, 1, game_between("Ann Lee", "Bob Smith", 2), true,
         "   7\x1b[6;6HAnn Lee\x1b[6;28H Bob Smith \x1b[6;52HBob Smith\x1b[6;74HVert\r\n"},
        {"another caller's open game, in colour", 7, 1, game_between("Bob Smith", "Waiting"), true,
         "   7\x1b[6;6HBob Smith\x1b[6;28H" + blink + "Waiting" + blink + "\x1b[6;52HBob Smith\x1b[6;74HVert\r\n"},
        {"another caller's open game, no colour", 7, 1, game_between("Bob Smith", "Waiting"), false,
         "   7\x1b[6;6HBob Smith\x1b[6;28H" + blink + "Waiting" + blink + "\x1b[6;52HBob Smith\x1b[6;74HVert\r\n"},
        {"the caller's own open game", 7, 1, game_between("Ann Lee", "Waiting"), false,
         "   7*\x1b[6;6HAnn Lee\x1b[6;28H Waiting \x1b[6;52HAnn Lee\x1b[6;74HVert\r\n"},
        {"style 1", 7, 1, with_style(others, 1), true, others_row + "None\r\n"},
        {"style 3", 7, 1, with_style(others, 3), true, others_row + "Horiz\r\n"},
        {"style 4", 7, 1, with_style(others, 4), true, others_row + "Volly\r\n"},
        {"style 0", 7, 1, with_style(others, 0), true, others_row + "\r\n"},
        {"style 5", 7, 1, with_style(others, 5), true, others_row + "\r\n"},
        {"a two-digit slot", 12, 1, game_between("Ann Lee", "Bob Smith", 2), false,
         "  12\x1b[6;6HAnn Lee\x1b[6;28H Bob Smith \x1b[6;52HBob Smith\x1b[6;74HVert\r\n"},
        {"a three-digit slot on a later page", 105, 92, game_between("Ann Lee", "Bob Smith", 2), false,
         " 105\x1b[6;6HAnn Lee\x1b[6;28H Bob Smith \x1b[6;52HBob Smith\x1b[6;74HVert\r\n"},
    };
    for (const RowCase& c : cases) {
        SCOPED_TRACE(c.what);
        start(c.ansi);
        // Two free slots follow the game, so it is not the last record in the file. The free slots
        // before it take no row, which is why slots 7, 12 and 105 are all expected on screen row
        // 6.
        std::vector<GameRecord> slots = free_slots(c.slot + 2);
        slots[static_cast<std::size_t>(c.slot - 1)] = c.game;
        write_game_file(slots);
        menu.page_start = c.page;
        show_game_rows(call, menu);
        EXPECT_EQ(link.outgoing, (c.ansi ? "\x1b[0;37m\x1b[6;1H" : "\x1b[6;1H") + c.row);
    }
}

// A drop-file name longer than the record's 30 characters matches the games
// stored under its first 30: its own game is its turn, not one to join.
TEST_F(GameList, ALongNameSeesItsOwnGameAsItsTurn) {
    const std::string long_name = "Alexandria Catherine Worthingto";  // 31 characters
    const std::string kept = long_name.substr(0, 30);
    start(false);
    call.session.user_name = long_name;
    // start made the player from the name set up by start_call, so it has to be made again once
    // the name is changed.
    menu.player = player_at_keyboard(call, std::nullopt);
    write_game_file({game_between(kept, "Waiting")});
    show_menu_screen(call, menu);
    show_game_rows(call, menu);
    EXPECT_EQ(menu.default_answer, "1");
    const SentScreen screen = render_caller_screen(link.outgoing);
    // rows[5] is screen row 6, the first game row. The star in column 5 is the turn mark; the
    // blanks around Waiting below are where join stars would stand.
    EXPECT_EQ(screen.rows[5].substr(0, 5), "   1*");
    EXPECT_EQ(screen.rows[5].substr(27, 9), " Waiting ") << "no join marks on the caller's own game";
}

TEST_F(GameList, PageListsUpToFourteenSlotsAndFreeSlotsTakeNoRow) {
    std::vector<GameRecord> slots;
    for (int n = 1; n <= 30; ++n) slots.push_back(game_between("Player " + std::to_string(n), "Ann Lee", 2));
    // Slots 2 and 3 and slots 15 to 26 are freed, which leaves gaps inside the first page and
    // across the second.
    slots[1] = free_slot();
    slots[2] = free_slot();
    for (int n = 15; n <= 26; ++n) slots[static_cast<std::size_t>(n - 1)] = free_slot();
    write_game_file(slots);

    struct Case {
        int page;
        std::vector<int> listed;
    };
    // A page covers 14 slots, not 14 games: from 14 it reaches 27 and shows just those two, as 15
    // to 26 are free. From 27 it would reach 40 but ends at slot 30, the last in the file.
    const Case cases[] = {
        {1, {1, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}},
        {14, {14, 27}},
        {15, {27, 28}},
        {27, {27, 28, 29, 30}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        start(true);
        menu.page_start = c.page;
        show_game_rows(call, menu);
        const SentScreen screen = render_caller_screen(link.outgoing);
        // Checks all 14 lines, so rows past the listed games must be blank and the listed ones
        // must be packed together with no gap for a free slot.
        for (std::size_t i = 0; i < 14; ++i) {
            const std::string& row = screen.rows[5 + i];
            if (i >= c.listed.size()) {
                EXPECT_EQ(row, std::string(80, ' ')) << "row " << 6 + i;
                continue;
            }
            const std::string number = std::to_string(c.listed[i]);
            // The number is right-aligned in four columns, then the star: slot 4 gives three
            // blanks, 4 and a star. Each game here has Ann Lee to move as player 2, so each row
            // carries the mark.
            EXPECT_EQ(row.substr(0, 5), std::string(4 - number.size(), ' ') + number + "*") << "row " << 6 + i;
            EXPECT_EQ(row.substr(5, 7 + number.size()), "Player " + number);
            EXPECT_EQ(row.substr(27, 9), " Ann Lee ");
            EXPECT_EQ(row.substr(51, 7), "Ann Lee");
            EXPECT_EQ(row.substr(73, 7), "Vert   ");
        }
    }

    start(true);
    menu.page_start = 15;
    write_game_file(free_slots(30));
    show_game_rows(call, menu);
    EXPECT_EQ(link.outgoing, "\x1b[0;37m\x1b[6;1H") << "a page of free slots sends no rows";
}

TEST_F(GameList, TurnPageStaysWithinTheSlots) {
    struct Case {
        int slots;
        std::string answers;
        std::vector<int> starts;
    };
    // A turn moves by 13, so neighbouring pages share one slot: 1, 14, 27. Going forward needs a
    // slot beyond the current page. With 14 slots, page 1 already shows the last one and N stays;
    // with 15 it moves to 14. With 27 slots, page 14 ends at 27, so the second N stays too.
    const Case cases[] = {
        {20, "NNPP", {14, 14, 1, 1}},
        {14, "N", {1}},
        {15, "N", {14}},
        {27, "NN", {14, 14}},
        {30, "NNNPP", {14, 27, 27, 14, 1}},
        {0, "NP", {1, 1}},
        {999, "PNNP", {1, 14, 27, 14}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.slots) + " slots");
        start(false);
        // The previous case's file would otherwise remain, and the case with 0 slots is meant to
        // run with no game file at all.
        file_remove(kGameFileName);
        if (c.slots > 0) write_game_file(free_slots(c.slots));
        for (std::size_t i = 0; i < c.answers.size(); ++i) {
            // One call per letter on the same menu, so each expected start depends on the turns
            // before it.
            turn_page(call, menu, std::string(1, c.answers[i]), 65, 22);
            EXPECT_EQ(menu.page_start, c.starts[i]) << "after " << c.answers.substr(0, i + 1);
        }
    }

    start(false);
    write_game_file(free_slots(20));
    turn_page(call, menu, "N", 65, 22);
    // The expected bytes clear 14 lines and put the cursor back, nothing more. Drawing the new
    // page is left to show_game_rows, which would send the move to row 6 a second time.
    std::string cleared = "\x1b[6;1H";
    for (int i = 0; i < 14; ++i) cleared += "\x1b[K\r\n";
    EXPECT_EQ(link.outgoing, cleared + "\x1b[22;65H") << "rows 6 to 19 cleared, the cursor back at the prompt";
}

// Another node's write brings the 999-game menu up to date from one read of
// the game file.
TEST_F(GameList, ARefreshOpensTheGameFileOnce) {
    std::vector<GameRecord> slots(999, game_between("Bob Smith", "Cy Young"));
    write_game_file(slots);
    // The menu and its rows are drawn first, so the refresh has an older state to compare with the
    // changed file.
    show_menu_screen(call, menu);
    show_game_rows(call, menu);
    // Slot 3 now has Ann Lee to move, which must change both the default answer and a row on the
    // page in view.
    slots[2] = game_between("Bob Smith", "Ann Lee", 2);
    write_game_file(slots);
    // Started after the test's own writes, so their opens are not counted.
    const int watch = watch_opens();
    ASSERT_GE(watch, 0);
    // Later searches begin here, so text from the first drawing can't satisfy the check for the
    // new row.
    const std::size_t mark = link.outgoing.size();
    EXPECT_TRUE(refresh_menu_screen(call, menu));
    EXPECT_EQ(count_opens(watch, kGameFileName, 100000, -1, 0), 1);
    close(watch);
    EXPECT_EQ(menu.default_answer, "3");
    EXPECT_NE(link.outgoing.find("Ann Lee", mark), std::string::npos);
}

// --- The menu's game commands through the whole door ----------------------

class GameListMenu : public GameDirectory {
protected:
    // max_games is the limit on a caller's games that the refusal test reaches with 1. The name is
    // written in capitals here, but the tests look for John Smith, so they also depend on the door
    // changing its case.
    void use_config(int max_games) {
        write_file("QRVL.CFG", config_text(0, max_games));
        write_file("qrvltitl.ans", "\xe5Title picture\r\n");
        write_file("DOOR.SYS", door_sys_text("COM1:", "JOHN SMITH", 45, "GR"));
        write_file("shftstle.qrv", "The shift styles\r\n");
        write_file("QRVL.ANS", "The play screen\r\n");
    }

    // A remote ANSI caller, John Smith, who answers the colour question and
    // leaves the title for the menu.
    static Scenario call_to_menu() {
        // Each step pairs the text to wait for with the keys to send. These two are steps 0 and 1,
        // so the first step a test adds has index 2; the timing check below counts on that.
        Scenario s;
        s.args = {"DOOR.SYS", "2"};
        s.steps = {{"Do you wish ANSI color? (Y/n): ", "\r"}, {"Press Any Key to Continue: ", " "}};
        return s;
    }
};

TEST_F(GameListMenu, NewGameIsListedAndFreedAtExitWhenNeverPlayed) {
    use_config(3);
    Scenario s = call_to_menu();
    s.steps.push_back({")uit [", "s\r"});
    // The new game's visit: style None, then leave before the first move.
    s.steps.push_back({"Select shift style (1, 2, 3, or 4) [", "1\r"});
    s.steps.push_back({"Select: ", "q\r"});
    s.steps.push_back({"(y/N): ", "y\r"});
    s.steps.push_back({")uit [", "q\r"});
    s.steps.push_back({"Press Any Key to Continue: ", " "});
    EXPECT_EQ(run_scenario(s), 0);
    // A script that stalls leaves steps unused. Stopping here keeps the checks below from reading
    // the output of a call that went another way.
    ASSERT_EQ(s.next_step, s.steps.size());

    const std::string& out = s.link.outgoing;
    // Looks for a screen clear after the quit question. If the question was not found, the inner
    // search gives npos, the outer one then fails as well, and the assertion catches both.
    const std::size_t second_menu = out.find("\x1b[2J", out.find("Quit?  And lose all moves"));
    ASSERT_NE(second_menu, std::string::npos) << "the menu is drawn again";
    const std::string after = out.substr(second_menu);
    EXPECT_NE(after.find("(\x1b[0;34mQ\x1b[0;37m)uit [\x1b[1;33m1\x1b[0;37m]: "), std::string::npos)
        << "the new game, the caller's turn, is the default";
    EXPECT_NE(after.find("\x1b[6;1H   1\x1b[5m*\x1b[0m\x1b[0;37m\x1b[6;6HJohn Smith\x1b[6;28H Waiting "
                         "\x1b[6;52HJohn Smith\x1b[6;74HNone\r\n"),
              std::string::npos);

    const std::string file = read_game_file();
    // The file still holds one slot after the purge: freeing a game does not shorten the file.
    ASSERT_EQ(file.size(), 352u);
    // A freed slot differs from the new game in its first name field alone. Waiting fills the
    // first 31 bytes, and everything from byte 31 on is still what the new game wrote.
    EXPECT_EQ(significant(slot_text(file, 1)), text_field("Waiting", 30) + new_game_slot("John Smith").substr(31))
        << "the game was written to slot 1, then freed by the purge";
    EXPECT_TRUE(local_screen_shows(" \x16 Removing game #1 due to inactivity."));
}

TEST_F(GameListMenu, AtTheLimitTheNewGameCommandIsRefusedAndTheDefaultStays) {
    use_config(1);
    // John Smith is player 2 here and Bob Smith is to move, so the game counts towards the limit
    // of 1 while the default stays Q.
    write_game_file({game_between("Bob Smith", "John Smith")});
    const std::string before = read_game_file();
    Scenario s = call_to_menu();
    s.steps.push_back({")uit [\x1b[1;33mQ", "s\r"});
    // Sends nothing. The step is there to record when the refusal appears, and the next one
    // records when it is erased.
    s.steps.push_back({"\x1b[1;31mYou are only allowed 1 games at one time.", ""});
    s.steps.push_back({"\x1b[K", "\r"});
    s.steps.push_back({"Press Any Key to Continue: ", " "});
    EXPECT_EQ(run_scenario(s), 0);
    ASSERT_EQ(s.next_step, s.steps.size());

    // Steps 3 and 4 are the refusal and the erase after it, so the difference is how long the
    // message stayed up. A range is accepted rather than one exact value.
    const std::int64_t shown = s.step_times[4] - s.step_times[3];
    EXPECT_GE(shown, 2);
    EXPECT_LE(shown, 4);
    const std::string& out = s.link.outgoing;
    const std::size_t refused = out.find("You are only allowed");
    EXPECT_EQ(out.find("\x1b[2J", refused), std::string::npos) << "no new menu, no game";
    EXPECT_NE(out.find("Now returning you to Test BBS...", refused), std::string::npos)
        << "Enter took the default Q";
    EXPECT_EQ(read_game_file(), before);
}

// A redraw of the menu of 999 games (its default and its page of rows) opens
// the game file once: a call that toggles graphics twice opens it twice more
// than one that does not.
TEST_F(GameListMenu, EachRedrawOfA999GameMenuOpensTheGameFileOnce) {
    use_config(3);
    // Writes the file afresh before watching, so both calls start from the same games and the
    // write itself is not counted. It uses EXPECT throughout because a gtest ASSERT can't be used
    // in a function that returns a value.
    const auto opens_in_call = [](int redraws) {
        write_game_file(std::vector<GameRecord>(999, game_between("Bob Smith", "Cy Young")));
        Scenario s = call_to_menu();
        for (int i = 0; i < redraws; ++i) s.steps.push_back({")uit [", "g\r"});
        s.steps.push_back({")uit [", "q\r"});
        s.steps.push_back({"Press Any Key to Continue: ", " "});
        const int watch = watch_opens();
        EXPECT_GE(watch, 0);
        EXPECT_EQ(run_scenario(s), 0);
        EXPECT_EQ(s.next_step, s.steps.size());
        const int opens = count_opens(watch, kGameFileName, 100000, -1, 0);
        close(watch);
        return opens;
    };
    // A call without redraws is the baseline. Comparing against it cancels the opens at the start
    // and end of a call, so the difference of 2 belongs to the two redraws.
    const int none = opens_in_call(0);
    EXPECT_EQ(opens_in_call(2), none + 2);
    EXPECT_LE(none, 3) << "the first menu and the purge at the end";
}

TEST_F(GameListMenu, NumbersOutsideTheSlotsAskAgain) {
    use_config(3);
    // Two slots, so 0 is just below the range, 3 is just above it and 1000 is far past it. In
    // neither game is John Smith to move.
    write_game_file({game_between("Bob Smith", "John Smith"), game_between("Cy Young", "Waiting")});
    const std::string before = read_game_file();
    Scenario s = call_to_menu();
    s.steps.push_back({")uit [", "0\r"});
    // The later steps wait for the move to row 6, because the prompt text is not sent again after
    // a refused number.
    s.steps.push_back({"\x1b[6;1H", "1000\r"});
    s.steps.push_back({"\x1b[6;1H", "3\r"});
    s.steps.push_back({"\x1b[6;1H", "q\r"});
    s.steps.push_back({"Press Any Key to Continue: ", " "});
    EXPECT_EQ(run_scenario(s), 0);
    ASSERT_EQ(s.next_step, s.steps.size());

    const std::string& out = s.link.outgoing;
    const std::size_t menu = out.find(")uit [");
    // Cuts out the part from the first prompt to the farewell, which leaves out the screen clear
    // that began the menu.
    const std::string asked = out.substr(menu, out.find("Now returning you to") - menu);
    EXPECT_EQ(count_of(asked, "\x1b[2J"), 0u) << "the menu is not drawn again";
    // Four is the first drawing plus one for each of the three refused numbers; q leaves without
    // another.
    EXPECT_EQ(count_of(asked, "\x1b[0;37m\x1b[6;1H   1"), 4u) << "the rows are drawn for each answer";
    EXPECT_EQ(count_of(asked, "\x1b[22;65H"), 4u) << "each time the prompt waits at the same place";
    EXPECT_EQ(read_game_file(), before);
}

}  // namespace
