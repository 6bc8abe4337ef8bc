// The whole door against a scripted caller: start-up to the menu and out,
// and the ways a call ends on its own.
#include <gtest/gtest.h>

#include "door/session.h"
#include "platform/console.h"
#include "tests/game_slots.h"
#include "tests/scenario.h"

namespace {

// Plays whole calls against the door and checks what the caller, the session and the sysop's local
// screen end up with. The fixture lays down the configuration and title picture that start-up
// reads; each test then fills a Scenario with arguments, a drop file and steps, each step pairing
// a text to wait for with the keys sent in answer. The steps must be complete before run_scenario,
// which leaves the sent bytes, session and step times in the same Scenario. A next_step equal to
// the number of steps proves that the script ran to its end.
class MainFlow : public GameDirectory {
protected:
    void SetUp() override {
        GameDirectory::SetUp();
        write_file("QRVL.CFG", config_text());
        // Byte 0xE5 (229) is a foreground code: counted from 225 it is colour 4, red, so an ANSI
        // caller gets ESC[0;31m before the title. The hex escape ends at the T only because T is
        // no hex digit; a title starting with A to F would be swallowed into it.
        write_file("qrvltitl.ans", "\xe5Title picture\r\n");
    }
};

// A remote ANSI caller who answers the colour question, leaves the title and quits.
Scenario remote_call_to_menu(int minutes = 45) {
    Scenario s;
    s.args = {"DOOR.SYS", "2"};
    write_file("DOOR.SYS", door_sys_text("COM1:", "JOHN SMITH", minutes, "GR"));
    // The last step sends nothing: it marks when the menu prompt appeared, as step 2, and the
    // timing tests measure from it. Tests append their own steps from index 3 on.
    s.steps = {{"Do you wish ANSI color? (Y/n): ", "\r"},
               {"Press Any Key to Continue: ", " "},
               {")uit [", ""}};
    return s;
}

TEST_F(MainFlow, RemoteCallerReachesTheMenuAndLeavesThroughTheExitSequence) {
    Scenario s = remote_call_to_menu();
    s.steps.push_back({"", "q\r"});
    s.steps.push_back({"Press Any Key to Continue: ", "x"});
    EXPECT_EQ(run_scenario(s), 0);
    EXPECT_EQ(s.next_step, s.steps.size());
    const std::string& out = s.link.outgoing;
    EXPECT_NE(out.find("Title picture"), std::string::npos);
    EXPECT_NE(out.find("\x1b[0;31mTitle picture"), std::string::npos) << "colour codes reach an ANSI caller";
    EXPECT_NE(out.find("\x1b[1;49HQuorvale Version 1.10"), std::string::npos);
    EXPECT_NE(out.find("Timeleft: 44"), std::string::npos) << "the first poll of the run counts a minute";
    EXPECT_NE(out.find("Now returning you to Test BBS..."), std::string::npos);
    EXPECT_FALSE(s.link.open) << "the line is closed at the end";
    // The drop file gives the name in capitals; the session holds it in mixed case.
    EXPECT_EQ(s.call.session.user_name, "John Smith");
    EXPECT_EQ(s.call.session.node_number, 2);
    EXPECT_TRUE(s.call.session.ansi);

    // The sent bytes are replayed into a screen, whose rows count from 0: rows[13] is the row that
    // local_row calls 14.
    const SentScreen screen = render_caller_screen(out);
    EXPECT_NE(screen.rows[13].find("Now returning you to Test BBS..."), std::string::npos);
    // The sysop's bar stays on the local screen's two bottom rows.
    EXPECT_EQ(local_row(24).substr(0, 17), " Name: John Smith");
    EXPECT_EQ(local_row(25).substr(62, 15), "ALT-F1 for HELP");
    // Attribute 0x70 is foreground 0 on background 7, black on light grey.
    EXPECT_EQ(local_attr(1, 24), 0x70);
}

TEST_F(MainFlow, CallerWithoutAnsiWhoDeclinesIsHandedBack) {
    Scenario s;
    s.args = {"DORINFO1.DEF"};
    write_file("DORINFO1.DEF", dorinfo_text("COM2", "2400 BAUD,N,8,1", "ann", "LEE", 0, 30));
    s.steps = {{"(Y/n): ", "n\r"}};
    EXPECT_EQ(run_scenario(s), 0);
    const std::string& out = s.link.outgoing;
    const std::string blank_lines = std::string(26 * 2, ' ');
    EXPECT_EQ(out.find(std::string(51, '\0')), std::string::npos);
    std::string expected_start;
    // 26 + 25 = 51 line ends, 102 bytes, and they must be the very first thing sent.
    for (int i = 0; i < 51; ++i) expected_start += "\r\n";
    EXPECT_EQ(out.substr(0, expected_start.size()), expected_start) << "26 and then 25 empty lines";
    EXPECT_NE(out.find("This game requires ANSI animation sequences.  Do you wish to continue\r\n"
                       "using ANSI animation (you will be asked about color later)? (Y/n): "),
              std::string::npos);
    // The line end right after the board's name tells this short farewell from the menu's exit,
    // which puts three dots there.
    EXPECT_NE(out.find("Now returning you to Test BBS\r\n"), std::string::npos);
    EXPECT_EQ(out.find("Do you wish ANSI color?"), std::string::npos);
    EXPECT_FALSE(s.link.open);
}

TEST_F(MainFlow, EnterAtBothAnsiQuestionsMeansColourOn) {
    Scenario s;
    s.args = {"DORINFO1.DEF"};
    write_file("DORINFO1.DEF", dorinfo_text("COM2", "2400 BAUD,N,8,1", "ann", "LEE", 0, 30));
    // Both questions end in "(Y/n): ", so the second step spells out its question to prove that
    // the colour one was reached.
    s.steps = {{"(Y/n): ", "\r"}, {"Do you wish ANSI color? (Y/n): ", "\r"}, {"Press Any Key", " "},
               {")uit [", "\r"}, {"Press Any Key", " "}};
    EXPECT_EQ(run_scenario(s), 0);
    EXPECT_TRUE(s.call.session.ansi);
    EXPECT_EQ(s.next_step, s.steps.size()) << "Enter at the menu took the default Q";
}

TEST_F(MainFlow, LocalLoginPlaysOnTheConsole) {
    Scenario s;
    s.args = {"/L"};
    // No drop file is written, so the name is typed at the login. The keys are all queued
    // beforehand, as nothing is sent to a line that a step could wait on.
    s.initial_keys = "Sam Local\rY\r\r \rq\r ";
    EXPECT_EQ(run_scenario(s), 0);
    EXPECT_TRUE(s.call.session.local_mode);
    EXPECT_EQ(s.call.session.user_name, "Sam Local");
    EXPECT_EQ(s.call.session.minutes_left, 59) << "a local call has 60 minutes; the first poll counts one";
    EXPECT_TRUE(s.link.outgoing.empty()) << "nothing goes to a line in local mode";
    EXPECT_NE(local_row(14).find("Now returning you to Test BBS..."), std::string::npos);
}

TEST_F(MainFlow, MenuCommandsRedrawAndToggleColour) {
    Scenario s = remote_call_to_menu();
    write_file("instruct.qrv", "How to play\r\n");
    s.steps.push_back({"", "zz\r"});                        // not a command: asked again
    s.steps.push_back({"", "i\r"});                         // the instructions
    s.steps.push_back({"How to play", ""});
    s.steps.push_back({"Press Any Key", " "});
    // Enter at the start turned colour on, so this single toggle must leave it off at the end.
    s.steps.push_back({")uit [", "g\r"});                   // colour off
    s.steps.push_back({")uit [", "w\r"});                   // winners list, missing here
    s.steps.push_back({"Error reading file!", ""});
    // The missing list takes two key presses before the menu returns, where the instructions took
    // one.
    s.steps.push_back({"Press Any Key", " "});
    s.steps.push_back({"Press Any Key", " "});
    s.steps.push_back({")uit [", "Q\r"});
    s.steps.push_back({"Press Any Key", " "});
    EXPECT_EQ(run_scenario(s), 0);
    EXPECT_EQ(s.next_step, s.steps.size());
    EXPECT_FALSE(s.call.session.ansi);
    if (s.next_step < s.steps.size()) {
        // Output shorter than 300 bytes is shown whole: subtracting 300 from, say, 120 would wrap
        // round and make substr throw.
        ADD_FAILURE() << "stalled at step " << s.next_step << " output tail: "
                      << s.link.outgoing.substr(s.link.outgoing.size() > 300 ? s.link.outgoing.size() - 300 : 0);
    }
}

// Minutes of test time between two fired steps.
double minutes_between(const Scenario& s, std::size_t from, std::size_t to) {
    // Step times are in seconds: 150 between two steps gives 2.5. Both steps must have fired, so
    // the callers first assert that the script was finished.
    return static_cast<double>(s.step_times[to] - s.step_times[from]) / 60.0;
}

TEST_F(MainFlow, IdleCallerIsWarnedAtTheThirdMinuteAndLoggedOffAtTheFifth) {
    Scenario s = remote_call_to_menu();
    s.steps.push_back({"2 minute until inactivity logoff", ""});
    s.steps.push_back({"Exiting door due to inactivity...", ""});
    EXPECT_EQ(run_scenario(s), 0);
    ASSERT_EQ(s.next_step, s.steps.size());
    // Step 2 is the menu prompt, 3 the warning and 4 the log-off.
    const double warned = minutes_between(s, 2, 3);
    const double logged_off = minutes_between(s, 2, 4);
    EXPECT_GT(warned, 2.0);
    EXPECT_LE(warned, 3.0);
    EXPECT_GT(logged_off, 4.0);
    EXPECT_LE(logged_off, 5.0);
    EXPECT_TRUE(s.call.session.exit_requested);
    EXPECT_NE(s.link.outgoing.find("Now returning you to"), std::string::npos) << "the exit sequence still runs";
    // The warning is erased again on the caller's screen.
    EXPECT_NE(s.link.outgoing.find("2 minute until inactivity logoff" + std::string("\b \b")), std::string::npos);
}

TEST_F(MainFlow, KeyDuringTheWarningRestartsTheIdleCount) {
    Scenario s = remote_call_to_menu();
    // A lone key without Enter is enough. Had it not restarted the count, the log-off would come
    // next and the second warning would never appear.
    s.steps.push_back({"2 minute until inactivity logoff", "Z"});
    s.steps.push_back({"2 minute until inactivity logoff", ""});
    s.steps.push_back({"Exiting door due to inactivity...", ""});
    EXPECT_EQ(run_scenario(s), 0);
    ASSERT_EQ(s.next_step, s.steps.size());
    EXPECT_GT(minutes_between(s, 3, 4), 2.0) << "the count started again from the key";
}

TEST_F(MainFlow, TimeRunningOutEndsTheCall) {
    Scenario s = remote_call_to_menu(2);
    s.steps.push_back({"Now returning you to", ""});
    EXPECT_EQ(run_scenario(s), 0);
    ASSERT_EQ(s.next_step, s.steps.size());
    EXPECT_LE(s.call.session.minutes_left, 0);
    EXPECT_LE(minutes_between(s, 2, 3), 2.0);
    // Two minutes run out before the third idle minute, so the warning is never due.
    EXPECT_EQ(s.link.outgoing.find("inactivity"), std::string::npos);
}

TEST_F(MainFlow, LostCarrierAtThePromptEndsTheCallThroughTheExitSequence) {
    Scenario s = remote_call_to_menu();
    // The final true drops the carrier; the step waits for no text and sends no key.
    s.steps.push_back({"", "", "", 5, true});
    EXPECT_EQ(run_scenario(s), 0);
    EXPECT_TRUE(s.call.session.exit_requested);
    EXPECT_EQ(s.link.outgoing.find("Now returning you to"), std::string::npos) << "nothing reaches a dead line";
    bool noticed = false;
    // The notice can only be looked for on the local screen, and any of its rows will do.
    for (int row = 1; row <= 25; ++row) noticed = noticed || local_row(row).find("Carrier Lost...") != std::string::npos;
    EXPECT_TRUE(noticed);
    EXPECT_FALSE(s.link.open);
    EXPECT_LT(scenario_elapsed(s), 60) << "no prompt waits for a caller who is gone";
}

// A hang-up at the menu chooses nothing, not the default game: a finished
// game whose result waits on the caller stays as it is, as after Q.
TEST_F(MainFlow, LostCarrierAtTheMenuLeavesAFinishedGameForTheNextCall) {
    struct Case {
        const char* what;
        std::uint8_t status;
    };
    for (const Case& c : {Case{"resigned by the opponent", static_cast<std::uint8_t>(GameStatus::resigned)},
                          Case{"won by the opponent", static_cast<std::uint8_t>(GameStatus::player1_won)}}) {
        SCOPED_TRACE(c.what);
        // The caller is player 2 and the turn is 2, which marks a result this caller has not seen.
        // The file is written afresh for each case.
        write_game_file({with_status(game_between("Ann Lee", "John Smith", 2), c.status)});
        // Taken before the call, so the comparison covers every byte of the file and not just the
        // status.
        const std::string before = read_game_file();
        Scenario s = remote_call_to_menu();
        s.steps.push_back({"", "", "", 5, true});
        EXPECT_EQ(run_scenario(s), 0);
        EXPECT_EQ(read_game_file(), before) << "the game and its result wait for the next call";
    }
}

}  // namespace
