// A call on a league board: what the mail brought is tossed before the menu,
// the caller is told once of a change that lost a race at a home board, the
// caller's new game is a league game under "Name@TAG", and bad league
// settings end the door at start-up.
#include <gtest/gtest.h>

#include "game/game_file.h"
#include "game/league_game.h"
#include "game/league_side.h"
#include "tests/game_slots.h"
#include "tests/league_carrier.h"
#include "tests/scenario.h"
#include "tests/data_files.h"
#include "tests/file_opens.h"
#include "tests/visit_fixture.h"

namespace {

class LeagueCall : public GameDirectory {};

TEST_F(LeagueCall, TheMailIsTossedTheLostRaceToldOnceAndANewGameIsTheLeaguesUnderTheCallersTag) {
    std::vector<TestBoard> boards = make_league({"ALPHA", "BETA", "GAMMA"});
    MailCarrier carrier(boards);
    // Ann's new game on ALPHA is on its way to BETA.
    std::filesystem::current_path(boards[0].dir);
    reset_door_for_test(call, nullptr, false);
    open_game_file(call);
    GameInHand anns;
    ASSERT_TRUE(start_new_game(call, current_league(), "Ann Lee@ALPHA", 1, 1, anns));
    carrier.collect();
    carrier.deliver_where([](const CarriedPacket& p) { return p.to == 1; });

    std::filesystem::current_path(boards[1].dir);
    write_file("QRVL.CFG", config_text());
    write_file("qrvltitl.ans", "Title picture\r\n");
    write_file("QRVL.ANS", read_data_file("QRVL.ANS"));
    write_file("shftstle.qrv", "The shift styles\r\n");
    write_file(kLeagueSideFile,
               "QRVL-LEAGUE 1\nserial 1\nlost 4 " + hex_text("John Smith@BETA") + "\n");
    write_file("DOOR.SYS", door_sys_text("COM1:", "JOHN SMITH", 45, "GR"));
    const std::string told = "Your last change to game #4 lost a race at its home board and did not count.";
    for (int visit = 1; visit <= 2; ++visit) {
        SCOPED_TRACE(visit);
        Scenario s;
        s.args = {"DOOR.SYS", "2"};
        s.steps = {{"Do you wish ANSI color? (Y/n): ", "\r"}, {"Press Any Key to Continue: ", " "}};
        if (visit == 1) s.steps.push_back({told, ""});
        if (visit == 1) s.steps.push_back({"Press Any Key to Continue: ", " "});
        s.steps.push_back({")uit [", visit == 1 ? "s\r" : "q\r"});
        if (visit == 1) {
            s.steps.push_back({"Select shift style (1, 2, 3, or 4) [", "1\r"});
            for (int board = 0; board < 3; ++board) s.steps.push_back({"Select: ", "a1\r"});
            s.steps.push_back({"Select (Q/m/r/!):", "q\r"});
            s.steps.push_back({")uit [", "q\r"});
        }
        s.steps.push_back({"Press Any Key to Continue: ", "x"});
        const int opens = watch_opens();
        ASSERT_GE(opens, 0);
        EXPECT_EQ(run_scenario(s), 0);
        // The league settings are read once, at start-up, however often the
        // call needs the caller's league name or saves a league game.
        EXPECT_EQ(count_opens(opens, "QRVLNET.CFG", 100, -1, 0), 1);
        close(opens);
        EXPECT_EQ(s.next_step, s.steps.size());
        EXPECT_EQ(count_of(s.link.outgoing, told), visit == 1 ? 1u : 0u);
        EXPECT_NE(s.link.outgoing.find("Ann Lee@ALPHA"), std::string::npos) << "the tossed game is in the list";
    }
    LeagueSide side;
    ASSERT_TRUE(load_league_side(side));
    EXPECT_TRUE(side.lost.empty());
    ASSERT_EQ(side.games.size(), 2u);
    EXPECT_EQ(format_ftn_address(side.games[1].id.home), "1:1/200") << "John's game is homed on BETA";
    GameRecord johns;
    ASSERT_TRUE(read_game(side.games[1].slot, johns));
    EXPECT_EQ(johns.player1, "John Smith@BETA");
    carrier.collect();
    EXPECT_EQ(std::count_if(carrier.waiting().begin(), carrier.waiting().end(),
                            [](const CarriedPacket& p) { return p.from == 1; }),
              6)
        << "its creation, its style and its first turn, to ALPHA and GAMMA";
}

TEST_F(LeagueCall, BadLeagueSettingsEndTheDoorAtStartUpWithTheKeyNamed) {
    write_file("QRVL.CFG", config_text());
    write_file("DOOR.SYS", door_sys_text("COM1:", "JOHN SMITH", 45, "GR"));
    write_file("QRVLNET.CFG", "[this]\naddress = one:one/one\n");
    Scenario s;
    s.args = {"DOOR.SYS"};
    EXPECT_EXIT(run_scenario(s), ::testing::ExitedWithCode(0), "Error reading league settings!");
}

}  // namespace
