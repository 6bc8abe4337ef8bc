// "Your move" at logon: which games wait on a caller, the lines that say so,
// and the notice door run in-process on a serial caller, where the lock is
// held for the one listing only.
#include <gtest/gtest.h>

#include "game/logon_notice.h"
#include "game/shared_files.h"
#include "support/text_helpers.h"
#include "tests/game_slots.h"
#include "tests/lock_holding_node.h"
#include "tests/scenario.h"

namespace {

constexpr const char* kAnn = "Ann Lee";

GameRecord played_on(GameRecord record, const std::string& date) {
    record.last_played = date;
    return record;
}

// The notice as "number:other:days:ended" per game, "|" between the lists.
std::string summary(const LogonNotice& notice) {
    const auto games = [](const std::vector<NoticeGame>& list) {
        std::string text;
        for (const NoticeGame& g : list) {
            text += (text.empty() ? "" : " ") + std::to_string(g.number) + ":" + g.other_player + ":" +
                    (g.days ? std::to_string(*g.days) : "-") + (g.ended ? ":ended" : "");
        }
        return text;
    };
    return games(notice.your_move) + "|" + games(notice.open_to_join);
}

TEST(LogonNoticeGames, WhatWaitsOnTheCaller) {
    const std::int32_t today = day_number("03/09/1994");
    struct Case {
        const char* what;
        GameRecord record;
        const char* expected;  // the summary of a listing of this game alone, as slot 1
    };
    const Case cases[] = {
        {"the caller's move as player 2", game_between("Bob Smith", kAnn, 2), "1:Bob Smith:2|"},
        {"the caller's move as player 1", game_between(kAnn, "Bob Smith", 1), "1:Bob Smith:2|"},
        {"the opponent's move", game_between(kAnn, "Bob Smith", 2), "|"},
        {"the caller's new game before its first move", game_between(kAnn, kWaiting, 1), "1::2|"},
        {"the caller's own game waiting for an opponent", game_between(kAnn, kWaiting, 2), "|"},
        {"another caller's game to join", game_between("Bob Smith", kWaiting, 2), "|1:Bob Smith:2"},
        {"another caller's new game, joinable at once", game_between("Bob Smith", kWaiting, 1), "|1:Bob Smith:2"},
        {"a result the caller has not seen", with_status(game_between("Bob Smith", kAnn, 2), 1),
         "1:Bob Smith:2:ended|"},
        {"a result the opponent has not seen", with_status(game_between("Bob Smith", kAnn, 1), 2), "|"},
        {"another caller's finished game", with_status(game_between("Bob Smith", "Cy Young", 1), 3), "|"},
        {"a free slot", free_slot(), "|"},
        {"played today", played_on(game_between("Bob Smith", kAnn, 2), "03/09/1994"), "1:Bob Smith:0|"},
        {"never played", played_on(game_between("Bob Smith", kWaiting, 1), "Never"), "|1:Bob Smith:-"},
        {"a date after today", played_on(game_between("Bob Smith", kAnn, 2), "12/31/1999"), "1:Bob Smith:-|"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(summary(logon_notice({{c.record}}, kAnn, today)), c.expected);
    }
}

TEST(LogonNoticeGames, SlotOrderAndNoNoticeForTheWordOfAnEmptyPlace) {
    const GameListing games{{game_between("Bob Smith", kWaiting, 2), free_slot(), game_between("Bob Smith", kAnn, 2),
                             game_between(kAnn, "Cy Young", 1), game_between("Cy Young", kWaiting, 2)}};
    const std::int32_t today = day_number("03/07/1994");
    EXPECT_EQ(summary(logon_notice(games, kAnn, today)), "3:Bob Smith:0 4:Cy Young:0|1:Bob Smith:0 5:Cy Young:0");
    // Free slots and open games name "Waiting"; no caller of that name, or
    // none at all, is shown them.
    for (const char* name : {kWaiting, " WAITING ", ""}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(logon_notice(games, name, today).empty());
    }
}

TEST(LogonNoticeLines, SayWhatWaitsInAFewLines) {
    const NoticeGame today{3, "Bob Smith", 0};
    const NoticeGame one_day{4, "Cy Young", 1};
    const NoticeGame undated{5, "Dee Ray", std::nullopt};
    const NoticeGame no_opponent{6, "", 2};
    const NoticeGame ended{7, "Bob Smith", 9, true};
    struct Case {
        LogonNotice notice;
        std::size_t limit;
        std::vector<std::string> lines;
    };
    const std::vector<Case> cases = {
        {{}, 4, {}},
        {{{today}, {}}, 4, {"Quorvale: a game waits on your move.", "  Game 3 with Bob Smith, waiting since today."}},
        {{{one_day, undated, no_opponent, ended}, {}},
         0,
         {"Quorvale: 4 games wait on your move.", "  Game 4 with Cy Young, waiting 1 day.", "  Game 5 with Dee Ray.",
          "  Game 6, no opponent yet, waiting 2 days.", "  Game 7 with Bob Smith has ended: see the result."}},
        {{{}, {one_day}}, 4, {"Quorvale: an open game you may join.", "  Game 4, started by Cy Young, waiting 1 day."}},
        {{{today, today, today}, {one_day, one_day}},
         2,
         {"Quorvale: 3 games wait on your move.", "  Game 3 with Bob Smith, waiting since today.",
          "  Game 3 with Bob Smith, waiting since today.", "  ... and 1 more.", "Quorvale: 2 open games you may join.",
          "  Game 4, started by Cy Young, waiting 1 day.", "  Game 4, started by Cy Young, waiting 1 day."}},
        // A name with control bytes reaches no terminal as they are.
        {{{{8, "Bo\x1b[2Jb", 1}}, {}},
         0,
         {"Quorvale: a game waits on your move.", "  Game 8 with Bo [2Jb, waiting 1 day."}},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(notice_lines(cases[i].notice, cases[i].limit), cases[i].lines);
    }
}

// The door on a serial caller (no terminal probe), as a logon event runs it.
class NoticeDoor : public GameDirectory {
protected:
    int run_notice(const std::string& caller, const std::string& graphics, std::vector<ScriptStep> steps = {}) {
        write_file("DOOR.SYS", door_sys_text("COM1:", caller, 30, graphics));
        scenario = Scenario{};
        scenario.args = {"DOOR.SYS", "2", "/NOTICE"};
        scenario.steps = std::move(steps);
        ::testing::internal::CaptureStderr();
        const int code = run_scenario(scenario);
        log = ::testing::internal::GetCapturedStderr();
        return code;
    }
    Scenario scenario;
    std::string log;
};

TEST_F(NoticeDoor, ShowsTheLinesInColourAndEndsWithoutAWord) {
    write_game_file({game_between("Bob Smith", kAnn, 2), game_between("Cy Young", kWaiting, 2)});
    EXPECT_EQ(run_notice("ann lee", "GR"), 0);
    EXPECT_EQ(scenario.link.outgoing,
              "\x1b[1;33mQuorvale: a game waits on your move.\r\n"
              "\x1b[0;36m  Game 1 with Bob Smith, waiting since today.\r\n"
              "\x1b[1;33mQuorvale: an open game you may join.\r\n"
              "\x1b[0;36m  Game 2, started by Cy Young, waiting since today.\r\n"
              "\x1b[0m");
    EXPECT_FALSE(file_present(kLockFile));

    EXPECT_EQ(run_notice("ann lee", "NG"), 0);
    EXPECT_EQ(scenario.link.outgoing,
              "Quorvale: a game waits on your move.\r\n  Game 1 with Bob Smith, waiting since today.\r\n"
              "Quorvale: an open game you may join.\r\n  Game 2, started by Cy Young, waiting since today.\r\n");
    EXPECT_EQ(scenario_elapsed(scenario), 0) << "no wait of any kind";
}

TEST_F(NoticeDoor, NothingWaitingSendsNothingAndTheLineIsNeverOpened) {
    write_game_file({game_between("Bob Smith", kAnn, 1), game_between(kAnn, kWaiting, 2)});
    EXPECT_EQ(run_notice("Ann Lee", "GR"), 0);
    EXPECT_EQ(scenario.link.outgoing, "");
    EXPECT_FALSE(scenario.link.open);
    EXPECT_EQ(log.find("Initializing"), std::string::npos) << log;
    // A caller of the reserved name is sent nothing either, rather than told
    // at every logon that the name is refused.
    write_game_file({game_between("Bob Smith", kWaiting, 2)});
    EXPECT_EQ(run_notice("Waiting", "GR"), 0);
    EXPECT_EQ(scenario.link.outgoing, "");
}

TEST_F(NoticeDoor, ListsTheGamesAsTheyAreOnceTheLockIsFree) {
    write_game_file({game_between("Bob Smith", "Cy Young", 1)});
    // Another node holds the lock, and has made game 1 Ann's move by the time
    // it lets go: the notice waited for it, and lets go itself at once.
    const pid_t node = start_node_holding_lock(1, record_text(game_between("Bob Smith", kAnn, 2)));
    ASSERT_GT(node, 0);
    EXPECT_EQ(run_notice("Ann Lee", "NG"), 0);
    EXPECT_TRUE(node_ended_cleanly(node));
    EXPECT_EQ(scenario.link.outgoing,
              "Quorvale: a game waits on your move.\r\n  Game 1 with Bob Smith, waiting since today.\r\n");
    EXPECT_FALSE(file_present(kLockFile));
}

}  // namespace
