// Callers' names with glyphs the door's shown files use as codes (225 to
// 255), and with control bytes, wherever a name reaches a screen: the menu,
// the play screen, the winners list the caller asks for with W, and the two
// bulletins as the BBS shows them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/config.h"
#include "game/scores.h"
#include "platform/ansi_interpreter.h"
#include "platform/screen_model.h"
#include "support/text_helpers.h"
#include "tests/data_files.h"
#include "tests/game_slots.h"
#include "tests/scenario.h"

namespace {

struct OddName {
    const char* name;   // as the game and score files hold it (code page 437)
    const char* shown;  // what the caller's screen shows
    int points;
};

// Every byte from 225 on is one of the door's codes in a prepared file:
// foregrounds (225-240), backgrounds (241-248), reset, blink, page break,
// bright, clear to the end of the line, clear the screen, and 255.
const OddName kOddNames[] = {
    {"Hans Gro\xe1", "Hans Gro\xe1", 50},              // ß, black foreground
    {"Ann \xfe\xfb Clear", "Ann \xfe\xfb Clear", 40},  // ■ clear screen, √ page break
    {"Mo \xf9\xfa\xfc\xfd", "Mo \xf9\xfa\xfc\xfd", 30},  // · ∙ ⁿ ²
    {"Al\xff\xf1\xe3\xf0", "Al\xff\xf1\xe3\xf0", 20},  // the second blank, ± π ≡
    {"Esc\x1b[2j Bel\x07", "Esc [2j Bel ", 10},        // control bytes (a score file edited by hand) show as blanks
};

constexpr const char* kDate = "03/01/1994";

std::string score_file() {
    std::string text;
    for (const OddName& n : kOddNames) {
        text += std::string(n.name) + "\r\n" + std::to_string(n.points) + "\r\n" + kDate + "\r\n";
    }
    return text + "---\r\n";
}

// A place of a bulletin as it shows: a blank, the date, a blank and the name
// in `width` columns, then the score in eight.
std::string place_row(const OddName& n, std::size_t width) {
    std::string row = std::string(" ") + kDate + " " + n.shown;
    row.resize(width, ' ');
    const std::string score = std::to_string(n.points);
    return row + std::string(8 - score.size(), ' ') + score;
}

constexpr std::size_t kPlainNameWidth = 46;
constexpr std::size_t kAnsiNameWidth = 42;  // the date's colour takes the rest

ScreenModel screen_after(const std::string& sent) {
    ScreenModel model;
    AnsiInterpreter interpreter;
    for (const char c : sent) ansi_feed(interpreter, model, static_cast<std::uint8_t>(c));
    return model;
}

// Each place of the list is a row of the screen, shown whole and readable:
// no cell of it drawn in its background's colour.
void expect_places(const ScreenModel& screen, std::size_t width, const char* where) {
    SCOPED_TRACE(where);
    for (const OddName& n : kOddNames) {
        SCOPED_TRACE(n.shown);
        const std::string expected = place_row(n, width);
        int found = 0;
        for (int row = 1; row <= kScreenRows && found == 0; ++row) {
            if (model_row_text(screen, row).starts_with(expected)) found = row;
        }
        ASSERT_NE(found, 0) << "no row shows the place";
        for (int column = 1; column <= static_cast<int>(expected.size()); ++column) {
            const ScreenCell cell = cell_at(screen.cells, {column, found});
            if (cell.ch == ' ' || cell.ch == 255) continue;
            EXPECT_NE(cell.attr & 0x0F, (cell.attr >> 4) & 0x07) << "column " << column << " cannot be seen";
        }
    }
}

std::string shown(const std::string& name) {
    for (const OddName& n : kOddNames) {
        if (name == n.name) return n.shown;
    }
    ADD_FAILURE() << "not in the table: " << name;
    return name;
}

class OddNames : public GameDirectory {
protected:
    void SetUp() override {
        GameDirectory::SetUp();
        write_file("QRVL.CFG", config_text());
        write_file("qrvltitl.ans", "Title\r\n");
        write_file("QRVL.ANS", read_data_file("QRVL.ANS"));
        write_file("QRVL.ASC", read_data_file("QRVL.ASC"));
        write_file("DOOR.SYS", door_sys_text("COM1:", "JOHN SMITH", 45, "GR"));
        write_file("SCOREDAT.QRV", score_file());
        // The bulletins as the door writes them after a result.
        GameConfig config;
        config.bulletin_plain = "QRVLTOP.TXT";
        config.bulletin_ansi = "QRVLTOP.ANS";
        ScoreTable table = parse_scores(score_file());
        sort_scores(table);
        ASSERT_TRUE(write_bulletins(table, config).empty());
    }
};

// The BBS shows the bulletins as they are, knowing nothing of the door's
// codes: the names must be there as their glyphs.
TEST_F(OddNames, BulletinsHoldTheNamesAsTheyAreShown) {
    expect_places(screen_after(read_back("QRVLTOP.TXT")), kPlainNameWidth, "plain bulletin");
    const ScreenModel ansi = screen_after(read_back("QRVLTOP.ANS"));
    expect_places(ansi, kAnsiNameWidth, "ANSI bulletin");
    EXPECT_NE(model_row_text(ansi, 1).find("Quorvale Top 10 Players"), std::string::npos);
}

// A caller goes through the menu, looks at each game and at the winners list
// in colour and without: every screen shows each name's glyphs, and nothing
// in a name clears the screen or stops the list for a page.
TEST_F(OddNames, EveryScreenShowsTheNamesGlyphForGlyph) {
    auto with_lines = [](GameRecord game, int board, std::uint8_t winner) {
        for (int c = 1; c <= 3; ++c) cell(game, board, c) = winner;
        return game;
    };
    const std::vector<GameRecord> games = {
        with_lines(game_between(kOddNames[0].name, kOddNames[1].name, 1), 1, 1),  // board 1 won by player 1
        with_lines(game_between(kOddNames[2].name, kOddNames[3].name, 2), 2, 2),  // board 2 won by player 2
        with_lines(game_between(kOddNames[4].name, kOddNames[0].name, 2), 3, 1),
    };
    write_game_file(games);

    Scenario s;
    s.args = {"DOOR.SYS"};
    std::string menu;
    std::vector<std::string> play_screens;
    std::vector<std::string> winners;
    s.steps = {{"Do you wish ANSI color? (Y/n): ", "\r"}, {"Press Any Key to Continue: ", " "}};
    s.steps.push_back({")uit [", "1\r", "", 0, false, [&] { menu = s.link.outgoing; }});
    for (const char* next : {"2\r", "3\r", "w\r"}) {
        s.steps.push_back(
            {"Press Any Key to Continue: ", " ", "", 0, false, [&] { play_screens.push_back(s.link.outgoing); }});
        s.steps.push_back({")uit [", next});
    }
    s.steps.push_back({"Press Any Key to Continue: ", " ", "", 0, false, [&] { winners.push_back(s.link.outgoing); }});
    s.steps.push_back({")uit [", "g\r"});  // colour off: the plain bulletin
    s.steps.push_back({")uit [", "w\r"});
    s.steps.push_back({"Press Any Key to Continue: ", " ", "", 0, false, [&] { winners.push_back(s.link.outgoing); }});
    s.steps.push_back({")uit [", "q\r"});
    s.steps.push_back({"Press Any Key to Continue: ", " "});
    EXPECT_EQ(run_scenario(s), 0);
    EXPECT_EQ(s.link.outgoing.find(") to stop, any other key to continue"), std::string::npos)
        << "a list of ten places broke for a page";
    ASSERT_EQ(s.next_step, s.steps.size()) << s.link.outgoing.substr(s.link.outgoing.size() - 300);

    const ScreenModel menu_screen = screen_after(menu);
    for (std::size_t g = 0; g < games.size(); ++g) {
        SCOPED_TRACE("menu row of game " + std::to_string(g + 1));
        const std::string row = model_row_text(menu_screen, 6 + static_cast<int>(g));
        const GameRecord& game = games[g];
        EXPECT_EQ(row.substr(5, 22), pad_right(shown(game.player1), 22));
        EXPECT_EQ(row.substr(28, 23), pad_right(shown(game.player2), 23));
        EXPECT_EQ(row.substr(51, 22), pad_right(shown(player_to_move(game)), 22));

        SCOPED_TRACE("play screen");
        ASSERT_GT(play_screens.size(), g);
        const ScreenModel play = screen_after(play_screens[g]);
        EXPECT_EQ(model_row_text(play, 4).substr(65, shown(game.player1).size()), shown(game.player1));
        EXPECT_EQ(model_row_text(play, 5).substr(65, shown(game.player2).size()), shown(game.player2));
        // The board won shows its winner's name in the status row.
        const int status_column = g == 0 ? 5 : g == 1 ? 24 : 44;
        const std::string& winner = g == 1 ? game.player2 : game.player1;
        EXPECT_EQ(model_row_text(play, 4).substr(static_cast<std::size_t>(status_column - 1), 14),
                  pad_right(shown(winner), 14));
    }

    ASSERT_EQ(winners.size(), 2u);
    const ScreenModel in_colour = screen_after(winners[0]);
    expect_places(in_colour, kAnsiNameWidth, "winners list in colour");
    EXPECT_NE(model_row_text(in_colour, 1).find("Quorvale Top 10 Players"), std::string::npos)
        << "nothing cleared the screen after the title";
    expect_places(screen_after(winners[1]), kPlainNameWidth, "winners list without colour");
}

}  // namespace
