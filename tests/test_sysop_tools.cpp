// The sysop's maintenance commands: listings of what callers played through
// the door, freeing a game and starting a new season without touching any
// other byte, renaming a caller with two score entries made one, the
// confirmation, and a command that waits for a node holding the lock.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <sstream>

#include "tools/ansi_art.h"
#include "door/lock.h"
#include "game/league_config.h"
#include "game/scores.h"
#include "tools/sysop_tools.h"
#include "platform/files.h"
#include "platform/directory.h"
#include "tests/data_files.h"
#include "tests/file_opens.h"
#include "tests/outsider.h"
#include "tests/lock_holding_node.h"
#include "tests/visit_fixture.h"

namespace {

// What a command run in place of the door did.
struct CommandRun {
    // -1 until the command has returned, a value no test here expects.
    int exit_code = -1;
    std::string out;
    std::string err;
};



// Standard input taken from /dev/null for a while: no terminal to ask,
// however the tests were started.
struct NoTerminal {
    // Saved as the object is made, before the constructor's body replaces standard input.
    int saved = dup(STDIN_FILENO);
    NoTerminal() {
        // The descriptor is a spare once dup2 has copied it, so it is closed again. A failure is
        // reported but does not throw, because the tests use this as a plain local object.
        const int null = open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (null < 0 || dup2(null, STDIN_FILENO) < 0) ADD_FAILURE() << "cannot put /dev/null on standard input";
        if (null >= 0) close(null);
    }
    ~NoTerminal() {
        // Puts the old input back when the object goes out of scope, then drops the spare copy.
        if (saved >= 0 && dup2(saved, STDIN_FILENO) >= 0) close(saved);
    }
};

// The files a maintenance command may rewrite. Tests compare them as a set, so a change in a file
// that a command should leave alone is noticed too.
const std::vector<std::string> kGameDirectoryFiles = {"GAMEINFO.QRV", "SCOREDAT.QRV", "QRVLTOP.TXT", "QRVLTOP.ANS"};

// A snapshot by name and contents. Two of them compare with ==, and one can be edited to say what
// a command should have done.
std::map<std::string, std::string> files_now() {
    std::map<std::string, std::string> files;
    for (const std::string& name : kGameDirectoryFiles) files[name] = read_back(name);
    return files;
}

// Player 1 has a line on two of the three boards. The game is won but not yet scored: that happens
// when player 1 visits it through the door.
GameRecord won_by_player1(const std::string& player1, const std::string& player2) {
    return with_boards(game_between(player1, player2, 1), kXLine, kXLine, kOLine);
}

// Bob's new game, which the next caller joins with the first turn.
GameRecord open_game_of(const std::string& player1) {
    // Player 2 is on turn, although nobody has that place yet.
    GameRecord record = game_between(player1, kWaiting, 2);
    record.move_number = 1;
    // Bob's first turn is already on the boards, one mark in the first cell of each, so whoever
    // joins can answer at once.
    for (int b = 1; b <= kBoards; ++b) cell(record, b, 1) = 1;
    return record;
}

class SysopTools : public CallerAtGame {
protected:
    // The program run with these arguments, as the sysop runs it; the
    // fixture's callers can visit games again afterwards.
    CommandRun run_command(const std::vector<std::string>& args) {
        Scenario s;
        s.args = args;
        CommandRun run;
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        run.exit_code = run_scenario(s);
        run.out = ::testing::internal::GetCapturedStdout();
        run.err = ::testing::internal::GetCapturedStderr();
        // run_scenario sets up its own run of the door, so the fixture's hook, which feeds the
        // scripted keys to a visit, is put in again.
        wait_set_test_hook([this] { on_wait(); });
        return run;
    }

    // A few days of play through the door: Ann wins game 1 and joins Bob's
    // game 2 with a turn; Cy and Bob tie game 3 (freed at once); Robert wins
    // game 4; Dee's new game 5 waits for an opponent.
    void play_a_season() {
        // Slots are filled in order from 1. The games stand just before the visits that settle
        // them, so that the door itself writes the results and the scores.
        write_game_file({won_by_player1("Ann Lee", "Bob Smith"), open_game_of("Bob Smith"),
                         with_boards(game_between("Cy Young", "Bob Smith", 1), kTwoLines, kTwoLines, kTwoLines),
                         won_by_player1("Robert Smith", "Cy Young"), new_game_record("Dee Ray")});
        // start names the caller for the next visit. visit takes a slot and the keys to give when
        // each prompt appears.
        start("Ann Lee");
        visit(1, {{kAnyKey, " "}});
        start("Ann Lee");
        // Ann joins, then places one mark on each of the three boards, so "Select: " comes three
        // times before the turn is posted.
        visit(2, {{kJoinQuestion, "y\r"}, {"Select: ", "b2\r"}, {"Select: ", "b2\r"}, {"Select: ", "b2\r"},
                  {kPostTurn, "q\r"}});
        start("Cy Young");
        visit(3, {{kAnyKey, " "}});
        start("Robert Smith");
        visit(4, {{kAnyKey, " "}});
        // A win is worth 2 points and a tie 1 to each player: Ann and Robert win once, Cy and Bob
        // share game 3. A failed ASSERT leaves only this helper, and the test that called it goes
        // on.
        ASSERT_EQ(score_points(), (std::map<std::string, int>{
                                      {"Ann Lee", 2}, {"Robert Smith", 2}, {"Cy Young", 1}, {"Bob Smith", 1}}));
    }
};

TEST_F(SysopTools, ListingsShowTheGamesAndScoresPlayedThroughTheDoor) {
    play_a_season();
    const CommandRun games = run_command({"/GAMES"});
    EXPECT_EQ(games.exit_code, 0) << games.err;
    // Game 3 is free and left out, but the games after it keep their numbers. Ann's turn in game 2
    // moved it to Bob, with move 2 and the day of her visit. Column widths follow the longest
    // entry.
    EXPECT_EQ(games.out,
              "#  Player 1      Player 2   Waiting on  Style     Move  Last played  State\n"
              "1  Ann Lee       Bob Smith  -           Vertical     3  03/07/1994   won by player 1\n"
              "2  Bob Smith     Ann Lee    Bob Smith   Vertical     2  04/02/1994   in play\n"
              "4  Robert Smith  Cy Young   -           Vertical     3  03/07/1994   won by player 1\n"
              "5  Dee Ray       Waiting    Dee Ray     None         1  Never        waiting for an opponent\n");

    // The same command form with a dash and small letters.
    const CommandRun scores = run_command({"-scores"});
    EXPECT_EQ(scores.exit_code, 0) << scores.err;
    // Equal points are listed in the order of the score file: Ann scored before Robert, Cy before
    // Bob.
    EXPECT_EQ(scores.out,
              "Place  Name          Points  Date\n"
              "    1  Ann Lee            2  04/02/1994\n"
              "    2  Robert Smith       2  04/02/1994\n"
              "    3  Cy Young           1  04/02/1994\n"
              "    4  Bob Smith          1  04/02/1994\n");
    EXPECT_EQ(games.err + scores.err, "");
}

// No score or game file has been written at this point. That is a normal state and not an error,
// so both commands end with 0 and say so on standard output.
TEST_F(SysopTools, ListingsOfAnEmptyDirectorySayThereIsNothing) {
    const CommandRun games = run_command({"/GAMES"});
    const CommandRun scores = run_command({"/SCORES"});
    EXPECT_EQ(games.exit_code + scores.exit_code, 0);
    EXPECT_EQ(games.out, "No game is in use.\n");
    EXPECT_EQ(scores.out, "The score file holds no scores.\n");
    EXPECT_FALSE(file_present("GAMEINFO.QRV")) << "a listing creates nothing";
    EXPECT_FALSE(file_present("SCOREDAT.QRV"));
}

// With the status left as game_between sets it, the name in the second place decides between
// waiting and in play. A status outside the known ones is shown with its number, so the sysop can
// see what the file holds.
TEST_F(SysopTools, StateOfEveryKindOfGame) {
    const struct {
        GameRecord record;
        const char* state;
    } cases[] = {
        {game_between("Ann Lee", kWaiting), "waiting for an opponent"},
        {game_between("Ann Lee", "Bob Smith"), "in play"},
        {with_status(game_between("Ann Lee", "Bob Smith"), 1), "won by player 1"},
        {with_status(game_between("Ann Lee", "Bob Smith"), 2), "won by player 2"},
        {with_status(game_between("Ann Lee", "Bob Smith"), 3), "tie"},
        {with_status(game_between("Ann Lee", "Bob Smith"), 4), "scratched"},
        {with_status(game_between("Ann Lee", "Bob Smith"), 5), "resigned"},
        {with_status(game_between("Ann Lee", "Bob Smith"), 9), "unknown status 9"},
    };
    for (const auto& c : cases) EXPECT_EQ(game_state_text(c.record), c.state);
}

// Each command changes what it names and nothing else, byte for byte.
TEST_F(SysopTools, FreeAndResetLeaveEveryOtherByteAsItWas) {
    play_a_season();
    // The field as the file stores it, at its full stored size, so replacing it does not move the
    // bytes behind it.
    const std::string waiting_field = text_field(kWaiting, kNameCapacity);
    const auto freed = [&](std::string file, std::initializer_list<int> slots) {
        for (const int n : slots) {
            // Slot n starts n records into the file, so slot 1 is the second record. Player 1's
            // name is the record's first field, and freeing a game changes that field alone:
            // player 2, the boards and the message stay.
            file.replace(static_cast<std::size_t>(n) * kRecordSize, waiting_field.size(), waiting_field);
        }
        return file;
    };
    const ScoreTable no_scores;
    struct Case {
        const char* what;
        std::vector<std::string> args;
        // Given the files as they were, it edits in what the command should change; whatever it
        // does not touch must come out the same.
        std::function<void(std::map<std::string, std::string>&)> expected;  // from the files before
        std::string out;
    };
    // The order of the cases matters. The reset of the second case leaves its dated copies behind,
    // so the third, on the same day, has to number its own "-2". That third case frees slots 1, 2,
    // 4 and 5: slot 3 is free already, so it gets no line and no change.
    const std::vector<Case> cases = {
        {"free a won game", {"/FREE:4", "/YES"},
         [&](auto& f) { f["GAMEINFO.QRV"] = freed(f["GAMEINFO.QRV"], {4}); },
         " \xe2\x96\xac Removing game #4.\n"},
        {"a new season", {"/RESET", "/yes"},
         [&](auto& f) {
             // An emptied score file is not zero bytes long; it holds just the end mark.
             f["SCOREDAT.QRV"] = "---\r\n";
             f["QRVLTOP.TXT"] = plain_bulletin_text(no_scores);
             f["QRVLTOP.ANS"] = ansi_bulletin_text(no_scores);
         },
         "Kept SCOREDAT.QRV as SCOREDAT-1994-03-07.QRV.\nKept QRVLTOP.TXT as QRVLTOP-1994-03-07.TXT.\n"
         "Kept QRVLTOP.ANS as QRVLTOP-1994-03-07.ANS.\nThe score file and both bulletins are empty.\n"},
        {"a new season without games", {"/RESET:ALL", "/YES"},
         [&](auto& f) {
             f["GAMEINFO.QRV"] = freed(f["GAMEINFO.QRV"], {1, 2, 4, 5});
             f["SCOREDAT.QRV"] = "---\r\n";
             f["QRVLTOP.TXT"] = plain_bulletin_text(no_scores);
             f["QRVLTOP.ANS"] = ansi_bulletin_text(no_scores);
         },
         "Kept SCOREDAT.QRV as SCOREDAT-1994-03-07-2.QRV.\nKept QRVLTOP.TXT as QRVLTOP-1994-03-07-2.TXT.\n"
         "Kept QRVLTOP.ANS as QRVLTOP-1994-03-07-2.ANS.\n"
         " \xe2\x96\xac Removing game #1.\n \xe2\x96\xac Removing game #2.\n \xe2\x96\xac Removing game #4.\n"
         " \xe2\x96\xac Removing game #5.\nThe score file and both bulletins are empty.\n"},
    };
    const std::map<std::string, std::string> season = files_now();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Puts back the four working files for each case. The dated copies from earlier cases
        // stay.
        for (const auto& [name, contents] : season) write_file(name, contents);
        std::map<std::string, std::string> expected = season;
        c.expected(expected);
        const CommandRun run = run_command(c.args);
        EXPECT_EQ(run.exit_code, 0) << run.err;
        EXPECT_EQ(run.out, c.out);
        // Compares all four files, so freeing a game also proves that scores and bulletins were
        // left alone.
        EXPECT_EQ(files_now(), expected);
        EXPECT_FALSE(file_present("LOCK.QRV"));
    }
}

// A new season keeps the one it ends: the score file and both bulletins as
// they stood, under the day's date; a name already taken (in any letter
// case) is never written over, and a file that is not there is no error.
TEST_F(SysopTools, ResetKeepsTheSeasonItEndsUnderDatedNames) {
    play_a_season();
    const std::map<std::string, std::string> season = files_now();
    // In small letters, while the copy would be named in capitals. On a file system that tells the
    // cases apart both could exist, yet the name counts as taken and the copy becomes "-2".
    write_file("scoredat-1994-03-07.qrv", "the sysop's own file");
    // With no ANSI bulletin to keep, the output below has no "Kept" line for it, but the reset
    // still writes a new empty one.
    std::remove("QRVLTOP.ANS");

    const CommandRun first = run_command({"/RESET", "/YES"});
    EXPECT_EQ(first.exit_code, 0) << first.err;
    EXPECT_EQ(first.out,
              "Kept SCOREDAT.QRV as SCOREDAT-1994-03-07-2.QRV.\n"
              "Kept QRVLTOP.TXT as QRVLTOP-1994-03-07.TXT.\n"
              "The score file and both bulletins are empty.\n");
    EXPECT_EQ(read_back("scoredat-1994-03-07.qrv"), "the sysop's own file");
    EXPECT_EQ(read_back("SCOREDAT-1994-03-07-2.QRV"), season.at("SCOREDAT.QRV"));
    EXPECT_EQ(read_back("QRVLTOP-1994-03-07.TXT"), season.at("QRVLTOP.TXT"));
    EXPECT_FALSE(file_present("QRVLTOP-1994-03-07.ANS"));

    // The same day again: the emptied files get the next numbers.
    const CommandRun second = run_command({"/RESET", "/YES"});
    EXPECT_EQ(second.exit_code, 0) << second.err;
    // Number 1 is the sysop's own file and number 2 the season kept by the first reset, so the
    // third copy is the score file which that reset emptied.
    EXPECT_EQ(read_back("SCOREDAT-1994-03-07-3.QRV"), "---\r\n");
    EXPECT_EQ(read_back("QRVLTOP-1994-03-07-2.TXT"), plain_bulletin_text({}));
    // The first reset had no ANSI bulletin to keep, so its unnumbered name is still free. Each
    // file counts its copies for itself.
    EXPECT_EQ(read_back("QRVLTOP-1994-03-07.ANS"), ansi_bulletin_text({}));
}

// The date goes in before the last dot of the file's own name, written year first. A dot in a
// directory ("v1.2") or at the start of the name (".winners") does not begin an extension, so the
// date then goes at the end.
TEST_F(SysopTools, SeasonCopyNames) {
    const struct {
        const char* name;
        // 1 is the first copy and adds no number; 12 adds "-12" after the date.
        int copy;
        const char* kept;
    } cases[] = {
        {"SCOREDAT.QRV", 1, "SCOREDAT-1994-04-02.QRV"},
        {"SCOREDAT.QRV", 12, "SCOREDAT-1994-04-02-12.QRV"},
        {"/bbs/text/qrvl.top.ans", 1, "/bbs/text/qrvl.top-1994-04-02.ans"},
        {"../bulletins/WINNERS", 1, "../bulletins/WINNERS-1994-04-02"},
        {"/bbs/v1.2/WINNERS", 2, "/bbs/v1.2/WINNERS-1994-04-02-2"},
        {".winners", 1, ".winners-1994-04-02"},
    };
    for (const auto& c : cases) EXPECT_EQ(season_copy_name(c.name, "04/02/1994", c.copy), c.kept) << c.name;
}

// A score line the door finds no number in counts as 0: the listing says
// it cannot read it rather than showing a 0 the sysop would believe.
TEST_F(SysopTools, ScoresListingMarksAnEntryItCannotRead) {
    // An entry takes three lines: name, points, date. " 7 points" starts with a number and counts
    // as 7, "lots" does not, and a written 0 is a real 0. The file ends after Eve Moss's name, so
    // her points are unreadable and her date is shown as "-".
    write_file("SCOREDAT.QRV",
               "Ann Lee\r\n12\r\n03/02/1994\r\nBob Smith\r\nlots\r\n03/01/1994\r\n"
               "Cy Young\r\n 7 points\r\n03/03/1994\r\nDee Ray\r\n0\r\n03/04/1994\r\nEve Moss\r\n");
    const CommandRun run = run_command({"/SCORES"});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.out,
              "Place  Name           Points  Date\n"
              "    1  Ann Lee            12  03/02/1994\n"
              "    2  Bob Smith  unreadable  03/01/1994\n"
              "    3  Cy Young            7  03/03/1994\n"
              "    4  Dee Ray             0  03/04/1994\n"
              "    5  Eve Moss   unreadable  -\n"
              "An unreadable score line counts as 0 points in the door; qrvl /CHECK tells more.\n");
}

TEST_F(SysopTools, FreeNamesTheGamesPlayersInItsQuestion) {
    EXPECT_EQ(players_text(game_between("Ann Lee", "Bob Smith")), "Ann Lee against Bob Smith");
    // The escape byte becomes a blank, so a name cannot move the cursor or clear the screen of the
    // sysop who is asked to confirm.
    EXPECT_EQ(players_text(game_between("Ann\x1b[2J", kWaiting)), "Ann [2J, waiting for an opponent");
}

std::string data_directory() {
    // Goes up from tests/ to the root of the source tree. The path is the one given to the
    // compiler, so the tree must still be there when the test runs.
    return (std::filesystem::path(__FILE__).parent_path().parent_path() / "data").string();
}

// The samples beside the test program are the source's data/, as in any
// build tree.
std::vector<std::string> sample_names() {
    std::vector<std::string> names;
    // EXPECT and not ASSERT, which would need a function that returns nothing.
    EXPECT_TRUE(directory_files(data_directory(), names));
    return names;
}

struct stat status_of(const std::string& path) {
    // Starts as zeros, so that after a failed call the caller compares known values and not
    // leftovers.
    struct stat info {};
    // lstat looks at a link itself and not at what it points to.
    EXPECT_EQ(lstat(path.c_str(), &info), 0) << path;
    return info;
}

// A game directory for the BBS's user (uid 65534): every sample, byte for
// byte, given to that user, who can then write there as the door does.
TEST_F(SysopTools, SetupMakesAGameDirectoryForTheBbsUser) {
    const std::string game = directory + "/game";
    // The slash at the end is dropped: the messages below name the directory without it. Giving
    // files to another user takes root's rights on Linux, so the test has to run with them.
    const CommandRun run = run_command({"/SETUP:" + game + "/", "/OWNER:65534"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    const std::vector<std::string> names = sample_names();
    // Without this, an empty listing would let the loop below pass without checking a single file.
    ASSERT_GE(names.size(), 7u);
    EXPECT_EQ(status_of(game).st_uid, 65534u);
    // The mask leaves the permission bits and takes off the file type that st_mode also holds.
    EXPECT_EQ(status_of(game).st_mode & 07777, 0755u);
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        EXPECT_EQ(read_back(game + "/" + name), read_data_file(name));
        EXPECT_EQ(status_of(game + "/" + name).st_uid, 65534u);
        EXPECT_EQ(status_of(game + "/" + name).st_mode & 07777, 0644u);
    }
    // rfind with position 0 looks at the very start alone, so this asks whether the output begins
    // with the line.
    EXPECT_EQ(run.out.rfind("Made the game directory " + game + ", owned by 65534.\n", 0), 0u) << run.out;
    EXPECT_NE(run.out.find("Copied " + std::to_string(names.size()) + " of the " + std::to_string(names.size()) +
                           " sample files from "),
              std::string::npos) << run.out;
    EXPECT_NE(run.out.find("Next: put your BBS's name"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("QRVL_GAME_DIR=" + game + "."), std::string::npos) << run.out;

    ASSERT_EQ(chmod(directory.c_str(), 0755), 0);  // the test's own directory lets the BBS's user through
    // A separate process acts as the other user, because the test's own rights would hide a
    // directory that user cannot write to. Creating the lock file is the first thing a door run
    // needs to do there.
    Outsider bbs = start_outsider([&] { return file_create_new(game + "/LOCK.QRV", "") == CreateResult::created; });
    // Ended before the check, so the file has been created by the time the test looks for it.
    stop_outsider(bbs);
    EXPECT_TRUE(file_present(game + "/LOCK.QRV")) << "the BBS's user writes in the directory";
}

// Run again, or into a directory the sysop began: what is there stays, in
// any letter case and a link too, and only what is missing is added.
TEST_F(SysopTools, SetupNeverOverwrites) {
    const std::string game = directory + "/game";
    ASSERT_EQ(mkdir(game.c_str(), 0700), 0);
    // The sample is called QRVL.CFG. A second file under that name would leave two configurations
    // that differ in letter case alone.
    write_file(game + "/qrvl.cfg", "the sysop's configuration");
    // The link points to a file that does not exist. Writing through it would create "elsewhere",
    // which is what the check below looks for.
    ASSERT_EQ(symlink((directory + "/elsewhere").c_str(), (game + "/QRVL.ANS").c_str()), 0);

    const CommandRun run = run_command({"/SETUP:" + game});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(read_back(game + "/qrvl.cfg"), "the sysop's configuration");
    EXPECT_FALSE(file_present(game + "/QRVL.CFG"));
    EXPECT_FALSE(file_present(directory + "/elsewhere")) << "a link is not followed";
    // A sample that had no counterpart in the directory is still copied.
    EXPECT_EQ(read_back(game + "/instruct.qrv"), read_data_file("instruct.qrv"));
    EXPECT_EQ(status_of(game).st_mode & 07777, 0700u) << "a directory that was there is left as it is";
    EXPECT_NE(run.out.find("Kept QRVL.CFG: the directory has a file of that name.\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("Kept QRVL.ANS: the directory has a file of that name.\n"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("/OWNER:<user>"), std::string::npos) << "the sysop's own directory: " << run.out;

    // A file that setup itself copied counts as the sysop's from then on: after the edit a second
    // run copies nothing.
    write_file(game + "/instruct.qrv", "edited");
    const CommandRun again = run_command({"/SETUP:" + game});
    EXPECT_EQ(again.exit_code, 0) << again.err;
    EXPECT_EQ(read_back(game + "/instruct.qrv"), "edited");
    EXPECT_NE(again.out.find("Copied 0 of the "), std::string::npos) << again.out;
}

TEST_F(SysopTools, SetupFailuresMakeNothing) {
    const struct {
        std::vector<std::string> args;
        std::string line;
    } cases[] = {
        {{"/SETUP"}, "Name the game directory: /SETUP:<directory> [/OWNER:<user>].\n"},
        {{"/SETUP:game", "/OWNER:no-such-user-here"}, "There is no user no-such-user-here on this system; nothing was made.\n"},
        {{"/SETUP:missing/game"}, "Cannot make the game directory missing/game: No such file or directory.\n"},
        {{"/SETUP:QRVL.ANS"}, "Cannot make the game directory QRVL.ANS: Not a directory.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.front());
        const CommandRun run = run_command(c.args);
        EXPECT_EQ(run.exit_code, 1);
        EXPECT_EQ(run.err, c.line);
        EXPECT_EQ(run.out, "");
        EXPECT_FALSE(file_present("game"));
    }
}

// After the sysop edited the score file by hand: the bulletins show it in
// order of points, and the file itself stays as the sysop left it.
TEST_F(SysopTools, BulletinsAreRewrittenFromAnEditedScoreFile) {
    write_file("QRVL.CFG", config_text());
    // Out of order and with a name in small letters, as a hand edit may leave it. The bulletins
    // show Ann's 12 points above Cy's 1 and write "Cy Young", while the file keeps both as typed.
    const std::string edited = "cy young\r\n1\r\n03/01/1994\r\nAnn Lee\r\n12\r\n03/02/1994\r\n---\r\n";
    write_file("SCOREDAT.QRV", edited);
    const CommandRun run = run_command({"/BULLETINS"});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.out, "Rewrote QRVLTOP.TXT and QRVLTOP.ANS from 2 score(s).\n");
    const ScoreTable in_order = {{"Ann Lee", "03/02/1994", 12}, {"Cy Young", "03/01/1994", 1}};
    EXPECT_EQ(read_back("QRVLTOP.TXT"), plain_bulletin_text(in_order));
    EXPECT_EQ(read_back("QRVLTOP.ANS"), ansi_bulletin_text(in_order));
    EXPECT_EQ(read_back("SCOREDAT.QRV"), edited);
}

TEST_F(SysopTools, RenameReachesEveryGameAndMakesTwoScoreEntriesOne) {
    play_a_season();
    const std::string before = read_game_file();
    // Names may be typed in any letter case; they are matched and stored with a capital at the
    // start of each word.
    const CommandRun run = run_command({"/RENAME:BOB SMITH=robert smith", "/YES"});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.out,
              "Bob Smith is now Robert Smith in game #1.\n"
              "Bob Smith is now Robert Smith in game #2.\n"
              "Bob Smith is now Robert Smith in the score file, with 3 points.\n"
              "Both bulletins rewritten.\n");

    EXPECT_EQ(slot_record(1).player2, "Robert Smith");
    EXPECT_EQ(slot_record(2).player1, "Robert Smith");
    const std::string after = read_game_file();
    // Slot 3 still holds Bob's name from the tied game, but a free slot is no game of his and
    // stays as it is. Slots 4 and 5 do not name him.
    for (const int n : {3, 4, 5}) EXPECT_EQ(slot_text(after, n), slot_text(before, n)) << "slot " << n;

    const ScoreTable scores = parse_scores(read_back("SCOREDAT.QRV"));
    // Bob's 1 point and Robert's 2 make 3, which moves the entry above Ann's 2.
    EXPECT_EQ(score_file_text(scores), score_file_text({{"Robert Smith", "04/02/1994", 3},
                                                        {"Ann Lee", "04/02/1994", 2},
                                                        {"Cy Young", "04/02/1994", 1}}));
    EXPECT_EQ(read_back("QRVLTOP.TXT"), plain_bulletin_text(scores));
    EXPECT_EQ(read_back("QRVLTOP.ANS"), ansi_bulletin_text(scores));

    // Robert's next win through the door adds to the one entry.
    write_file("GAMEINFO.QRV", game_file_text({won_by_player1("Robert Smith", "Ann Lee")}));
    start("Robert Smith");
    visit(1, {{kAnyKey, " "}});
    EXPECT_EQ(score_points(), (std::map<std::string, int>{{"Robert Smith", 5}, {"Ann Lee", 2}, {"Cy Young", 1}}));
}

TEST_F(SysopTools, MergedScoreEntriesAddUpAndKeepTheOlderDate) {
    const ScoreEntry ann{"Ann Lee", "03/05/1994", 7};
    const ScoreEntry bob{"Bob Smith", "03/01/1994", 4};
    const ScoreEntry cy{"Cy Young", "02/01/1994", 5};
    const ScoreEntry rob{"Robert Smith", "03/09/1994", 2};
    struct Case {
        const char* what;
        ScoreTable table;
        // What rename_score_entries returns: true if the old name was found. An entry under the
        // new name alone does not count.
        bool renamed;
        ScoreTable expected;
    };
    // In the first case Bob's 4 and Robert's 2 make 6 with the older date, 03/01, and the new
    // entry goes between Ann's 7 and Cy's 5. In the last, 2147483600 + 100 would pass the largest
    // 32-bit value, so the sum stops at 2147483647.
    const Case cases[] = {
        {"two entries made one, placed by the sum", {ann, cy, bob, rob}, true,
         {ann, {"Robert Smith", "03/01/1994", 6}, cy}},
        {"the old name alone", {ann, bob}, true, {ann, {"Robert Smith", "03/01/1994", 4}}},
        {"the new name alone changes nothing", {ann, rob}, false, {ann, rob}},
        {"neither", {ann, cy}, false, {ann, cy}},
        {"an entry twice under the old name (an edited file)", {bob, ann, bob}, true,
         {{"Robert Smith", "03/01/1994", 8}, ann}},
        {"sums stay within 32 bits", {{"Bob Smith", "03/01/1994", 2147483600}, {"Robert Smith", "03/01/1994", 100}},
         true, {{"Robert Smith", "03/01/1994", 2147483647}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The function edits the table it is given, so it works on a copy of the case's.
        ScoreTable table = c.table;
        EXPECT_EQ(rename_score_entries(table, "Bob Smith", "Robert Smith"), c.renamed);
        // Compared as file text, which covers names, points, dates and the order of entries in one
        // go.
        EXPECT_EQ(score_file_text(table), score_file_text(c.expected));
    }
}

TEST_F(SysopTools, RenameNamesAreMatchedAsTheDoorMatchesCallers) {
    struct Case {
        const char* text;
        // Not compared in the rows marked refused: the loop goes on to the next case once an error
        // was expected and given.
        const char* old_key;
        const char* new_key;
        bool refused;
    };
    // The first "=" divides the names, so the new one may contain another. New names are cut to 30
    // characters: "A Name Longer Than Thirty Char". Names that are equal once their letter case is
    // settled are refused, as is a control byte. The reserved word is refused with blanks around
    // it as a new name, but as an old name just when it stands alone.
    const Case cases[] = {
        {"ann lee=ANN SMITH", "Ann Lee", "Ann Smith", false},
        {"Ann Lee=Ann Lee=Smith", "Ann Lee", "Ann Lee=smith", false},
        {"Ann=A Name Longer Than Thirty Characters", "Ann", "A Name Longer Than Thirty Char", false},
        {"Ann Lee", "", "", true},
        {"=Ann Lee", "", "", true},
        {"Ann Lee=", "", "", true},
        {"Ann Lee=waiting", "Ann Lee", "Waiting", true},
        {"WAITING=Ann Lee", "Waiting", "Ann Lee", true},
        // The door refuses these callers, so no rename may make one.
        {"Ann Lee= waiting", "Ann Lee", " Waiting", true},
        {"Ann Lee=wAITING  ", "Ann Lee", "Waiting  ", true},
        {"Ann Lee=Waiting Room", "Ann Lee", "Waiting Room", false},
        {" waiting=Ann Lee", " Waiting", "Ann Lee", false},  // a caller let in before may leave that name
        {"ann lee=ANN LEE", "Ann Lee", "Ann Lee", true},
        {"Ann Lee=Ann\x1b[2JLee", "Ann Lee", "Ann\x1b[2jlee", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const Rename names = parse_rename(c.text);
        EXPECT_EQ(!names.error.empty(), c.refused) << names.error;
        if (!names.error.empty()) continue;
        EXPECT_EQ(names.old_key, c.old_key);
        EXPECT_EQ(names.new_key, c.new_key);
    }
}

TEST_F(SysopTools, FailuresAreOneLineAndChangeNothing) {
    play_a_season();
    struct Case {
        std::vector<std::string> args;
        const char* line;
    };
    // These lean on the season played above: slots 1, 2, 4 and 5 are in use, slot 3 is free and
    // the file ends at slot 5, so game 6 does not exist. Renaming Ann to Bob Smith would make game
    // 1 a game of one caller against himself.
    const Case cases[] = {
        {{"/FREE:3", "/YES"}, "Game #3 is free already.\n"},
        {{"/FREE:6", "/YES"}, "There is no game #6.\n"},
        {{"/FREE:0", "/YES"}, "Give the game's number, 1 to 999: /FREE:<n>.\n"},
        {{"/FREE:two", "/YES"}, "Give the game's number, 1 to 999: /FREE:<n>.\n"},
        {{"/FREE", "/YES"}, "Give the game's number, 1 to 999: /FREE:<n>.\n"},
        {{"/RENAME:Zed=Ann Lee", "/YES"}, "No game and no score of Zed; nothing changed.\n"},
        {{"/RENAME:Zed", "/YES"}, "Give both names: /RENAME:<old name>=<new name>.\n"},
        {{"/RENAME:ann lee=Bob Smith", "/YES"}, "Ann Lee and Bob Smith play each other in game #1; nothing changed.\n"},
        {{"/RENAME:Ann Lee=  WAITING ", "/YES"}, "\"Waiting\" marks a free slot; it is no caller's name.\n"},
        {{"/GAMES", "/SCORES"}, "Give one maintenance command at a time.\n"},
        // With neither /YES nor a terminal to ask, nothing changes.
        {{"/FREE:1"}, "Nothing changed: add /YES to confirm when no terminal can be asked.\n"},
        {{"/RENAME:Bob Smith=Rob"}, "Nothing changed: add /YES to confirm when no terminal can be asked.\n"},
        {{"/RESET"}, "Nothing changed: add /YES to confirm when no terminal can be asked.\n"},
        {{"/RESET:ALL"}, "Nothing changed: add /YES to confirm when no terminal can be asked.\n"},
        {{"/CHECK", "/FIX"}, "Nothing changed: add /YES to confirm when no terminal can be asked.\n"},
        {{"/TOANSI:"}, "Name the file: /TOANSI:<file>.\n"},
        {{"/FROMANSI:missing.ans"}, "Cannot read missing.ans: No such file or directory\n"},
    };
    const std::map<std::string, std::string> before = files_now();
    // Held through the whole loop, so that no command can stop and wait for an answer when the
    // tests are run from a terminal.
    const NoTerminal no_terminal;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.front());
        const CommandRun run = run_command(c.args);
        EXPECT_EQ(run.exit_code, 1);
        EXPECT_EQ(run.err, c.line);
        // The message goes to standard error alone, so a script that reads standard output gets
        // nothing from a failed command.
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(files_now(), before);
        EXPECT_FALSE(file_present("LOCK.QRV"));
    }
}

// The check through the command line: the damage listed with exit 1, the
// fix confirmed by /YES, then nothing left to find.
TEST_F(SysopTools, CheckListsDamageAndFixRepairsIt) {
    play_a_season();
    GameRecord spoiled = game_between("Eve Moss", "Bob Smith");
    // A turn is 1 or 2, so 7 is damage the check must find.
    spoiled.turn = 7;
    // One past the five games of the season, so the file grows to six slots, the number the last
    // check reports.
    write_game(call, 6, spoiled);
    const std::string game_file = read_back("GAMEINFO.QRV");

    const CommandRun check = run_command({"/CHECK"});
    // Damage found is a result and not an error of the command: it goes to standard output, and
    // only the exit code differs from a good check.
    EXPECT_EQ(check.exit_code, 1);
    EXPECT_NE(check.out.find("Game #6"), std::string::npos) << check.out;
    EXPECT_EQ(check.err, "");
    EXPECT_EQ(read_back("GAMEINFO.QRV"), game_file) << "a check alone changes nothing";

    const CommandRun fix = run_command({"/CHECK", "/FIX", "/YES"});
    EXPECT_EQ(fix.exit_code, 0) << fix.err;
    EXPECT_NE(fix.out.find("Removing game #6 due to damage."), std::string::npos) << fix.out;
    // The backup is the file as it was before the repair, damage included.
    EXPECT_EQ(read_back("GAMEINFO.BAK"), game_file);

    const CommandRun again = run_command({"/CHECK"});
    EXPECT_EQ(again.exit_code, 0) << again.out;
    EXPECT_EQ(again.out,
              "GAMEINFO.QRV: 6 slots checked, no damage found.\n"
              "SCOREDAT.QRV: 4 entries checked, no damage found.\n");
}

TEST_F(SysopTools, LeagueGamesShowTheirHomeAndCheckReadsTheSideFile) {
    // The part after "@" is the tag of the system a caller belongs to. Game 2 has none and is a
    // local game.
    write_game_file({game_between("Ann Lee@ALPHA", "Bob Smith@BETA"), game_between("Cy Young", "Dee Ray"),
                     game_between("Eve Moss@BETA", kWaiting)});
    write_file("QRVLNET.CFG", "[league]\nname = L\nsecret = a secret of the league\n[this]\naddress = 1:1/100\n"
                              "tag = ALPHA\noutbound = " + directory + "/out\ninbound = " + directory +
                                  "/in\n[member 1:1/200]\ntag = BETA\n");
    // A game line begins with the slot, the home system's address and the game's number there.
    // Slot 1 belongs to 1:1/100, which is ALPHA, and slot 3 to 1:1/200, which is BETA. Slot 2 has
    // no line, so its home is shown as "-".
    write_file("LEAGUE.QRV", "QRVL-LEAGUE 1\nserial 2\ngame 1 1:1/100 1 5 0\ngame 3 1:1/200 4 2 0\n");
    const CommandRun games = run_command({"/GAMES"});
    EXPECT_EQ(games.exit_code, 0) << games.err;
    EXPECT_EQ(games.out,
              "#  Player 1       Player 2        Waiting on     Style     Move  Last played  State                    Home\n"
              "1  Ann Lee@ALPHA  Bob Smith@BETA  Ann Lee@ALPHA  Vertical     3  03/07/1994   in play                  ALPHA\n"
              "2  Cy Young       Dee Ray         Cy Young       Vertical     3  03/07/1994   in play                  -\n"
              "3  Eve Moss@BETA  Waiting         Eve Moss@BETA  Vertical     3  03/07/1994   waiting for an opponent  BETA\n");
    const CommandRun clean = run_command({"/CHECK"});
    EXPECT_EQ(clean.exit_code, 0) << clean.out;

    // Each fault is found by its own rule. Slot 1 appears on two lines. Slot 7 is past the three
    // slots of the game file. Game 1 of 1:1/100 stands in the first game line and again in the one
    // for slot 0. The last line is the seventh of the file, counting the two at its head.
    write_file("LEAGUE.QRV", "QRVL-LEAGUE 1\nserial 2\ngame 1 1:1/100 1 5 0\ngame 1 1:1/200 4 2 0\n"
                             "game 7 1:1/100 2 1 0\ngame 0 1:1/100 1 1 0\nheld nonsense\n");
    const CommandRun check = run_command({"/CHECK"});
    EXPECT_EQ(check.exit_code, 1);
    EXPECT_NE(check.out.find("Game #1 is given to two league games in LEAGUE.QRV."), std::string::npos) << check.out;
    EXPECT_NE(check.out.find("League game 1:1/100 #2 is in game #7, past the game file's end."), std::string::npos);
    EXPECT_NE(check.out.find("League game 1:1/100 #1 is listed twice in LEAGUE.QRV."), std::string::npos);
    EXPECT_NE(check.out.find("LEAGUE.QRV line 7 cannot be read."), std::string::npos);
}

// League settings that cannot be used stop every command that may change a
// league game, as they stop the door: the change could not be told.
TEST_F(SysopTools, CommandsThatChangeGamesRefuseBadLeagueSettings) {
    play_a_season();
    const std::string bad = "[this]\naddress = one:one/one\n";
    write_file("QRVLNET.CFG", bad);
    // The expected message comes from the same parser, so the test does not depend on its wording.
    const std::string line = league_config_error_line(parse_league_config(bad)) + "\n";
    // If the parser accepted the text, the line would be empty and the comparisons below would
    // prove nothing.
    ASSERT_NE(line, "\n");
    const std::map<std::string, std::string> before = files_now();
    // /BULLETINS is among them: it changes no game here, but it is refused in the same way, with
    // the four files left as they were.
    for (const char* command : {"/FREE:1", "/RENAME:Ann Lee=Ann Smith", "/RESET:ALL", "/BULLETINS"}) {
        SCOPED_TRACE(command);
        const CommandRun run = run_command({command, "/YES"});
        EXPECT_EQ(run.exit_code, 1);
        EXPECT_EQ(run.err, line);
        EXPECT_EQ(files_now(), before);
    }
}

// A screen out as ANSI art and back through the command line, the bytes
// exactly as the conversion gives them on standard output.
TEST_F(SysopTools, ScreenGoesOutAsAnsiArtAndComesBack) {
    const std::string screen = "\x1b[2J\xe2 Blue \xef\xdb\xdb Yellow\r\n\xe8 Grey\r\n";
    write_file("board.qrv", screen);
    const CommandRun out = run_command({"/TOANSI:board.qrv"});
    ASSERT_EQ(out.exit_code, 0) << out.err;
    // Compared with the converter's own bytes, so a line end changed or added on the way to
    // standard output would show.
    EXPECT_EQ(out.out, shown_file_as_ansi_art("board.qrv").bytes);
    write_file("board.ans", out.out);
    const CommandRun back = run_command({"/FROMANSI:board.ans"});
    ASSERT_EQ(back.exit_code, 0) << back.err;
    // Compared as the pages a caller would see, because the same picture can be written with
    // different bytes.
    EXPECT_EQ(shown_file_pages(back.out), shown_file_pages(screen));
}

// A file larger than the door reads is refused either way, never cut.
TEST_F(SysopTools, ArtConversionRefusesAFileOverTheReadLimit) {
    // Two bytes over the limit. Byte 0x1A ends a DOS text, so the text itself is one letter long;
    // the size of the file decides all the same.
    write_file("big.ans", "x\x1a" + std::string(kFileReadLimit, '\0'));
    for (const char* command : {"/FROMANSI:big.ans", "/TOANSI:big.ans"}) {
        SCOPED_TRACE(command);
        const CommandRun run = run_command({command});
        EXPECT_EQ(run.exit_code, 1);
        EXPECT_EQ(run.err, "Cannot convert big.ans: it is larger than 4 MiB, the most the door reads of a file.\n");
        EXPECT_EQ(run.out, "");
    }
}

TEST_F(SysopTools, CommandsThatNeedTheConfigurationFailWithoutIt) {
    for (const char* command : {"/BULLETINS", "/RESET", "/RENAME:Ann Lee=Ann Smith"}) {
        SCOPED_TRACE(command);
        // Inside the loop because each pass ends with an unusable QRVL.CFG in place, and the next
        // must begin with none.
        std::remove("QRVL.CFG");
        const CommandRun run = run_command({command, "/YES"});
        EXPECT_EQ(run.exit_code, 1);
        EXPECT_EQ(run.err, "Error reading configuration file QRVL.CFG.\n");
        // "five" stands where the game limit belongs, so the file is found but cannot be used,
        // which gives a different message.
        write_file("QRVL.CFG", "BBS\r\nSysop\r\nA\r\nB\r\n30\r\nfive\r\nN\r\n");
        const CommandRun bad = run_command({command, "/YES"});
        EXPECT_EQ(bad.exit_code, 1);
        EXPECT_EQ(bad.err, "Bad data in QRVL.CFG.\n");
        // Neither failure may leave a new score file behind, even though /RESET would write one.
        EXPECT_FALSE(file_present("SCOREDAT.QRV"));
    }
}

// Another node holds the lock while it plays a turn in game 1: /FREE waits
// for it however long, then frees the game as the turn left it. Had it not
// waited, the turn's whole-record write would have put Ann back in slot 1.
TEST_F(SysopTools, CommandWaitsForTheNodeHoldingTheLock) {
    const GameRecord game = game_between("Ann Lee", "Bob Smith");
    write_game_file({game});
    // What the other node will write: the same game after one more turn, with every changed field
    // different from the first version.
    GameRecord played = game;
    played.turn = 2;
    played.move_number = 4;
    played.message = "Your move, Bob";
    const std::string played_bytes = record_text(played);

    // Comes back once the other process has the lock, so the command below is sure to find it
    // taken.
    const pid_t other_node = start_node_holding_lock(1, played_bytes);
    ASSERT_GT(other_node, 0) << "the other node did not take the lock";
    const CommandRun run = run_command({"/FREE:1", "/YES"});
    // Waits for the other process and checks that it ended well; otherwise a node that failed to
    // write its turn could go unnoticed.
    ASSERT_TRUE(node_ended_cleanly(other_node));

    EXPECT_EQ(run.exit_code, 0) << run.err;
    // The turn's fields must survive, with player 1's name alone replaced. A command that had read
    // the slot before it got the lock would put the earlier turn and move number back.
    GameRecord expected = played;
    expected.player1 = kWaiting;
    EXPECT_EQ(slot_text(read_game_file(), 1), record_text(expected));
    EXPECT_FALSE(file_present("LOCK.QRV"));
}

}  // namespace
