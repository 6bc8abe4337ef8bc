// The score file and the two top-ten bulletins: their bytes after a run of
// games, the table rules on their own, and many nodes settling games at once.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "door/lock.h"
#include "game/config.h"
#include "game/game_file.h"
#include "game/scores.h"
#include "platform/clock.h"
#include "tests/scenario.h"
#include "tests/scratch_disk.h"

namespace {

// The test clock runs on this reading, so a newly made entry is stamped with its day. The text
// below must name that same day, because the expected files are compared byte for byte.
const ClockReading kScoreDay = kCallTime;
const std::string kTodayText = "03/07/1994";

// Returns the lines without their CR LF. After the loop, start stands just past the last CR LF, so
// it equals the text's size only if nothing follows it. "a\r\n\r\n" gives "a" and an empty line;
// an empty text gives no lines and passes.
std::vector<std::string> crlf_split(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
        lines.push_back(text.substr(start, end - start));
    }
    EXPECT_EQ(start, text.size()) << "the last line has no CR LF";
    return lines;
}

// Builds the score file a table should produce. An entry is initialised as name, date, score, but
// the file puts the score before the date. An empty table gives the end marker alone.
std::string file_of(const ScoreTable& table) {
    std::string text;
    for (const ScoreEntry& e : table) text += e.name + "\r\n" + std::to_string(e.score) + "\r\n" + e.date + "\r\n";
    return text + "---\r\n";
}

// Must stay above kPlainHead, which is built from it: constants in one file are initialised in the
// order they stand.
const std::string kBulletinRule(75, '=');
const std::string kPlainHead = "\r\n"
                               "                    Quorvale Top 10 Plyers\r\n"
                               "                    The best players of Quorvale\r\n" +
                               kBulletinRule + "\r\n DATE       PLAYER                               SCORE\r\n" + kBulletinRule + "\r\n";
// Both heads are six lines long, so first place is element 6 of a split bulletin in either form
// and place n is element 5 + n. The tests below index by this.
const std::string kAnsiHead = "\r\n"
                              "\x1b[2J\x1b[1;37m\x1b[44m                        Quorvale Top 10 Players\x1b[K\r\n"
                              "                         The best players of Quorvale\x1b[K\r\n"
                              "\x1b[K\r\n"
                              "\x1b[0;34m\x1b[47m DATE       PLAYER                           SCORE\x1b[K\r\n"
                              "\x1b[0m\r\n";

// A bulletin of the given rows, the places after them empty.
std::string bulletin(const std::string& head, const std::vector<std::string>& rows, const std::string& foot) {
    std::string text = head;
    // Empty places still get their CR LF, so a bulletin has 6 + 10 + 1 = 17 lines however few
    // players there are.
    for (std::size_t place = 0; place < 10; ++place) text += (place < rows.size() ? rows[place] : "") + "\r\n";
    return text + foot + "\r\n";
}

class ScoreFile : public GameDirectory {
protected:
    // The clock is fixed before anything is scored, since the date of a new entry comes from it.
    // Each test starts with the standard configuration and may replace it through use_config.
    void SetUp() override {
        GameDirectory::SetUp();
        clock_use_test(kScoreDay);
        reset_door_for_test(call, nullptr, false);
        use_config(config_text());
    }

    // Writes the file and reads it again at once, because settle passes the config member and
    // would not notice a changed QRVL.CFG by itself. The path is relative, so the file lands in
    // the current directory.
    void use_config(const std::string& text) {
        write_file("QRVL.CFG", text);
        config = read_config(call);
    }

    // The game between the two players gives points to one of them.
    void settle(const std::string& player1, const std::string& player2, int player, std::int16_t points) {
        // Any player number other than 1 means player2.
        record_points(call, config, player == 1 ? player1 : player2, points);
        // This runs after every update made through settle, including the ones meant to fail, so
        // no path through record_points may leave the lock file behind.
        EXPECT_FALSE(file_present("LOCK.QRV"));
    }

    // Comparing the whole directory catches stray temporary files and locks that a check of single
    // names would miss. The set also removes any dependence on the order in which the directory is
    // listed.
    static std::set<std::string> directory_names() {
        std::set<std::string> names;
        for (const auto& item : std::filesystem::directory_iterator(".")) names.insert(item.path().filename());
        return names;
    }

    GameConfig config;
};

TEST_F(ScoreFile, FirstWinStartsTheFileAndBothBulletins) {
    settle("Ann Lee", "Bob Ray", 2, 2);

    EXPECT_EQ(read_back("SCOREDAT.QRV"), "Bob Ray\r\n2\r\n03/07/1994\r\n---\r\n");
    // A plain row is a space, the date, a space, the name padded to 34 columns and the score
    // right-aligned in 8. "Bob Ray" has 7 letters, hence 27 spaces, and the whole row is 54
    // characters.
    const std::string plain_row = " 03/07/1994 Bob Ray" + std::string(27, ' ') + "       2";
    EXPECT_EQ(read_back("QRVLTOP.TXT"), bulletin(kPlainHead, {plain_row}, ""));
    // The ANSI row pads the name to 30 columns instead of 34, so 23 spaces follow the 7 letters
    // before the colour of the score is set.
    const std::string ansi_row =
        "\x1b[0;35m \x1b[1;31m03/07/1994\x1b[0m Bob Ray" + std::string(23, ' ') + "\x1b[0;32m       2";
    EXPECT_EQ(read_back("QRVLTOP.ANS"), bulletin(kAnsiHead, {ansi_row}, "\x1b[0m"));

    // The score stands under "SCORE" in both.
    const std::vector<std::string> plain = crlf_split(read_back("QRVLTOP.TXT"));
    // find gives the place of the S, so adding 5 gives the end of the word, which must be the end
    // of the row: the last digit stands under the E.
    EXPECT_EQ(plain[4].find("SCORE") + 5, plain[6].size());
    // Escape sequences take up bytes but no columns, so the ANSI bulletin has to be drawn before
    // its columns can be compared.
    const SentScreen seen = render_caller_screen(read_back("QRVLTOP.ANS"));
    int header = -1;
    int row = -1;
    for (int r = 0; r < 25; ++r) {
        if (seen.rows[r].find("SCORE") != std::string::npos) header = r;
        if (seen.rows[r].find("Bob Ray") != std::string::npos) row = r;
    }
    // These stop the test on failure, because a row number still at -1 would index outside the
    // screen below. The row is two below the header since the last line of the head only resets
    // the colours.
    ASSERT_GE(header, 0);
    ASSERT_EQ(row, header + 2);
    // Adding 4 gives the column of the E itself, to match the column of the last visible character
    // in the row.
    EXPECT_EQ(seen.rows[header].find("SCORE") + 4, seen.rows[row].find_last_not_of(' '));
    EXPECT_EQ(seen.rows[row].find("03/07/1994"), 1u);

    // Nothing but the three files is left beside the configuration.
    EXPECT_EQ(directory_names(), (std::set<std::string>{"QRVL.CFG", "QRVLTOP.ANS", "QRVLTOP.TXT", "SCOREDAT.QRV"}));
}

// A tie reaches the score file as two separate calls of one point each, the second working on the
// file the first one wrote. In a table with room, a newcomer goes below those who already have the
// same score.
TEST_F(ScoreFile, TieGivesEachPlayerOnePointInTwoUpdates) {
    write_file("SCOREDAT.QRV", file_of(ScoreTable({{"Al Top", "01/10/1994", 5},
                                                 {"Cy Dee", "02/01/1994", 1},
                                                 {"Di Eve", "02/02/1994", 1}})));

    settle("Ann Lee", "Bob Ray", 1, 1);
    EXPECT_EQ(read_back("SCOREDAT.QRV"), file_of(ScoreTable({{"Al Top", "01/10/1994", 5},
                                                            {"Cy Dee", "02/01/1994", 1},
                                                            {"Di Eve", "02/02/1994", 1},
                                                            {"Ann Lee", kTodayText, 1}})));
    std::vector<std::string> plain = crlf_split(read_back("QRVLTOP.TXT"));
    // Element 9 is fourth place and element 10 fifth, which stays an empty line until Bob Ray's
    // point arrives.
    EXPECT_NE(plain[9].find("Ann Lee"), std::string::npos);
    EXPECT_EQ(plain[10], "");

    settle("Ann Lee", "Bob Ray", 2, 1);
    EXPECT_EQ(read_back("SCOREDAT.QRV"), file_of(ScoreTable({{"Al Top", "01/10/1994", 5},
                                                            {"Cy Dee", "02/01/1994", 1},
                                                            {"Di Eve", "02/02/1994", 1},
                                                            {"Ann Lee", kTodayText, 1},
                                                            {"Bob Ray", kTodayText, 1}})));
    plain = crlf_split(read_back("QRVLTOP.TXT"));
    EXPECT_NE(plain[10].find("Bob Ray"), std::string::npos);
    EXPECT_NE(crlf_split(read_back("QRVLTOP.ANS"))[10].find("Bob Ray"), std::string::npos);
}

// An entry that gains points moves above lower scores only and stops beneath an equal one. It
// keeps its first date: Di Eve stays at 02/02/1990 although the clock says 1994.
TEST_F(ScoreFile, PointsMoveAPlayerUpOnlyPastLowerScores) {
    write_file("SCOREDAT.QRV", file_of(ScoreTable({{"Al Top", "01/01/1994", 5},
                                                 {"Bo Two", "01/02/1994", 3},
                                                 {"Cy Dee", "01/03/1994", 3},
                                                 {"Di Eve", "02/02/1990", 1}})));
    const ScoreEntry al{"Al Top", "01/01/1994", 5};
    const ScoreEntry bo{"Bo Two", "01/02/1994", 3};
    const ScoreEntry cy{"Cy Dee", "01/03/1994", 3};
    struct Step {
        const char* what;
        ScoreTable after;
    };
    // The steps build on each other, since each one adds 2 points to the file the previous one
    // left: 1 becomes 3, then 5, then 7. They cannot be reordered or run alone.
    const std::vector<Step> steps = {
        {"3 points: stays below the players with 3", {al, bo, cy, {"Di Eve", "02/02/1990", 3}}},
        {"5 points: passes the 3s, stays below the 5", {al, {"Di Eve", "02/02/1990", 5}, bo, cy}},
        {"7 points: first", {{"Di Eve", "02/02/1990", 7}, al, bo, cy}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        settle("Di Eve", "Al Top", 1, 2);
        EXPECT_EQ(read_back("SCOREDAT.QRV"), file_of(step.after));
    }
}

// The table holds at most 50 entries, and a newcomer to a full one takes the place of the entry
// with the oldest date, whatever its score.
TEST_F(ScoreFile, FullTableReplacesTheOldestEntry) {
    ScoreTable table;
    for (int k = 1; k <= 50; ++k) {
        // Players 20 and 30 share the oldest date and player 40 has the next oldest. Compared as
        // plain text, 01/01/1994 would come before 12/31/1989, so these dates also show that the
        // year counts first.
        const char* date = k == 20 || k == 30 ? "12/31/1989" : k == 40 ? "05/05/1990" : "01/01/1994";
        // Scores fall from 50 for player 1 to 1 for player 50, which leaves player 48 with 3 and
        // player 49 with 2.
        table.push_back({"Player " + std::to_string(k), date, 51 - k});
    }
    write_file("SCOREDAT.QRV", file_of(table));
    // Players are numbered from 1 and the table from 0, so player(20) is table[19].
    const auto player = [&](int k) { return table[static_cast<std::size_t>(k - 1)]; };

    // The first of the two oldest goes; the newcomer with 2 points sorts
    // below every higher score and above the 2 that stood below it.
    settle("New One", "Bob Ray", 1, 2);
    const ScoreEntry one{"New One", kTodayText, 2};
    ScoreTable expected;
    // This gives 47 entries, players 1 to 48 without player 20. The newcomer and players 49 and 50
    // bring the table back to 50. Unlike in a table with room, the newcomer stands above the equal
    // score here.
    for (int k = 1; k <= 48; ++k) {
        if (k != 20) expected.push_back(player(k));
    }
    expected.push_back(one);
    expected.push_back(player(49));
    expected.push_back(player(50));
    EXPECT_EQ(read_back("SCOREDAT.QRV"), file_of(expected));

    // Now the second of them is the oldest.
    settle("New Two", "Bob Ray", 1, 2);
    // With player 20 gone, players 1 to 19 fill indexes 0 to 18 and player 21 is at 19, so player
    // 30 is at 28.
    expected.erase(expected.begin() + 28);  // Player 30
    // The last three entries are New One, player 49 and player 50. New Two goes in before them,
    // above the 2 points of New One.
    expected.insert(expected.end() - 3, {"New Two", kTodayText, 2});
    ASSERT_EQ(expected.size(), 50u);
    EXPECT_EQ(read_back("SCOREDAT.QRV"), file_of(expected));
}

TEST_F(ScoreFile, NameInOtherCapitalsIsTheSamePlayer) {
    write_file("SCOREDAT.QRV", "JOHN SMITH\r\n4\r\n01/01/1994\r\nann LEE\r\n3\r\n01/02/1994\r\n---\r\n");
    // Names match whatever their capitals, and the rewrite puts every name in the file into the
    // same casing: ann LEE becomes Ann Lee although she gained nothing.
    settle("John Smith", "Ann Lee", 1, 2);
    EXPECT_EQ(read_back("SCOREDAT.QRV"), "John Smith\r\n6\r\n01/01/1994\r\nAnn Lee\r\n3\r\n01/02/1994\r\n---\r\n");
    // Ann Lee goes from 3 to 7 and passes the 6 of John Smith. Both keep their own dates.
    settle("Zed Zee", "ANN lee", 2, 4);
    EXPECT_EQ(read_back("SCOREDAT.QRV"), "Ann Lee\r\n7\r\n01/02/1994\r\nJohn Smith\r\n6\r\n01/01/1994\r\n---\r\n");
}

// On a file system that tells capitals apart, creating SCOREDAT.QRV beside the existing file would
// split the scores in two. The existing spelling has to be found and kept.
TEST_F(ScoreFile, FileKeptInOtherCapitalsIsTheOneUpdated) {
    write_file("scoredat.qrv", "Ann Lee\r\n3\r\n01/02/1994\r\n---\r\n");
    settle("Ann Lee", "Bob Ray", 1, 2);
    EXPECT_EQ(read_back("scoredat.qrv"), "Ann Lee\r\n5\r\n01/02/1994\r\n---\r\n");
    EXPECT_FALSE(file_present("SCOREDAT.QRV"));
}

TEST_F(ScoreFile, ControlCharactersNeverReachTheBulletins) {
    write_file("SCOREDAT.QRV", "Evil\x1b[2J\x07Guy\x7f\r\n9\r\n01/01/1994\r\n---\r\n");
    settle("mal\x1b[31mlory", "Bob Ray", 1, 2);
    // A player's name is stored blanked; a name already in the file is kept
    // as it is there, and blanked only where callers see it.
    EXPECT_EQ(read_back("SCOREDAT.QRV"),
              "Evil\x1b[2j\x07guy\x7f\r\n9\r\n01/01/1994\r\nMal [31mlory\r\n2\r\n03/07/1994\r\n---\r\n");
    const std::vector<std::string> plain = crlf_split(read_back("QRVLTOP.TXT"));
    // Each control character, DEL included, turns into one space, so the width holds: the blanked
    // name has 13 characters and 21 spaces fill it up to 34.
    EXPECT_EQ(plain[6], " 01/01/1994 Evil [2j guy " + std::string(21, ' ') + "       9");
    EXPECT_EQ(plain[7].substr(0, 25), " 03/07/1994 Mal [31mlory ");
    const std::vector<std::string> ansi = crlf_split(read_back("QRVLTOP.ANS"));
    // The only escape sequences allowed here are those of the row itself. The ones in the name
    // have lost their ESC and show as ordinary text.
    const std::string ansi_start = "\x1b[0;35m \x1b[1;31m01/01/1994\x1b[0m Evil [2j guy ";
    EXPECT_EQ(ansi[6].substr(0, ansi_start.size()), ansi_start);
}

TEST_F(ScoreFile, BulletinThatCannotBeWrittenIsReportedAndTheRestGoesOn) {
    // The third line is the path of the plain bulletin, here in a directory that does not exist,
    // and the fourth that of the ANSI one. Error 2 is "no such file or directory".
    use_config("Test BBS\r\nsam sysop\r\nmissing/TOP.TXT\r\nQRVLTOP.ANS\r\n0\r\n3\r\nN\r\n");
    ::testing::internal::CaptureStderr();
    settle("Ann Lee", "Bob Ray", 1, 2);
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find(" Error #2 writing missing/TOP.TXT.\n"), std::string::npos) << said;
    EXPECT_EQ(read_back("SCOREDAT.QRV"), "Ann Lee\r\n2\r\n03/07/1994\r\n---\r\n");
    EXPECT_NE(read_back("QRVLTOP.ANS").find("Ann Lee"), std::string::npos);
    // The missing directory must not be created just to make the write succeed.
    EXPECT_FALSE(file_present("missing"));
}

// The game directory on a full disk of its own, the bulletins elsewhere.
TEST_F(ScoreFile, ScoreFileThatCannotBeWrittenIsReportedAndLeftAsItWas) {
    ScratchDisk disk(directory + "/disk", "64k");
    if (!disk.mounted()) GTEST_SKIP() << disk.reason();
    // The configuration is written and read before the move to the small disk, and its bulletin
    // paths are absolute. That leaves only the score file and the filler on the disk, which the
    // listing below relies on.
    use_config("Test BBS\r\nsam sysop\r\n" + directory + "/QRVLTOP.TXT\r\n" + directory + "/QRVLTOP.ANS\r\n0\r\n3\r\n");
    std::filesystem::current_path(disk.path());
    write_file("SCOREDAT.QRV", "Ann Lee\r\n3\r\n01/02/1994\r\n---\r\n");
    // The disk is filled only after the score file has been written, or there would be no room for
    // it. Error 28 is "no space left on device".
    ASSERT_TRUE(disk.fill());
    ::testing::internal::CaptureStderr();
    settle("Ann Lee", "Bob Ray", 1, 2);
    const std::string said = ::testing::internal::GetCapturedStderr();
    // A full disk has no room for the lock either: nothing is written at all.
    EXPECT_NE(said.find("(error #28)"), std::string::npos) << said;
    EXPECT_EQ(read_back("SCOREDAT.QRV"), "Ann Lee\r\n3\r\n01/02/1994\r\n---\r\n");
    EXPECT_EQ(directory_names(), std::set<std::string>({"SCOREDAT.QRV", "FILLER"}));
    // file_present takes a relative name, so the test has to go back to the directory where the
    // bulletins would be. They are absent even though that directory is not on the full disk.
    std::filesystem::current_path(directory);
    EXPECT_FALSE(file_present("QRVLTOP.TXT"));
}

// A score file that is there but no regular file (a link could show a
// private file's first line in the winners list) is neither read nor replaced.
TEST_F(ScoreFile, ScoreFileThatCannotBeReadIsNeverOverwritten) {
    write_file("private.txt", "the first line of a private file\r\n");
    // Each entry creates SCOREDAT.QRV as something other than a regular file. For the FIFO the
    // test also shows that the update does not wait for a writer at the other end.
    const std::vector<std::pair<const char*, std::function<void()>>> kinds = {
        {"a directory", [] { std::filesystem::create_directory("SCOREDAT.QRV"); }},
        {"a link to a private file", [] { std::filesystem::create_symlink("private.txt", "SCOREDAT.QRV"); }},
        {"a link to nowhere", [] { std::filesystem::create_symlink("gone", "SCOREDAT.QRV"); }},
        {"a FIFO", [] { ASSERT_EQ(mkfifo("SCOREDAT.QRV", 0644), 0); }},
    };
    for (const auto& [what, make] : kinds) {
        SCOPED_TRACE(what);
        make();
        // symlink_status looks at the name itself. Following the link would report the type of the
        // private file, or "not found" for the link to nowhere.
        const auto kind = std::filesystem::symlink_status("SCOREDAT.QRV").type();
        settle("Ann Lee", "Bob Ray", 1, 2);
        EXPECT_EQ(std::filesystem::symlink_status("SCOREDAT.QRV").type(), kind);
        EXPECT_EQ(read_back("private.txt"), "the first line of a private file\r\n");
        EXPECT_FALSE(file_present("QRVLTOP.TXT"));
        // Removes the link and not its target, and frees the name for the next kind.
        std::filesystem::remove("SCOREDAT.QRV");
    }
}

// A writer killed part-way leaves its temporary file beside the file it
// replaces. The next score write removes the ones of its own files' pattern
// that are over a minute old and that no process holds; nothing else.
TEST_F(ScoreFile, LeftoversOfKilledWritersAreRemovedByTheNextScoreWrite) {
    struct Leftover {
        const char* name;
        enum { file, link, directory } kind;
        int age_seconds;
        bool held;  // under the kernel lock of a live process
        bool removed;
    };
    // The first three names qualify. The rest each miss on one point: exactly 60 seconds is not
    // over a minute, a lock is held, the name is a link or a directory, the middle part is not six
    // letters or digits, the ending or capitals differ, or the name belongs to another file.
    const Leftover leftovers[] = {
        {"SCOREDAT.QRV.a1B2c3.new", Leftover::file, 61, false, true},
        {"QRVLTOP.TXT.Zz9yY8.new", Leftover::file, 3600, false, true},
        {"QRVLTOP.ANS.000000.new", Leftover::file, 86400, false, true},
        {"SCOREDAT.QRV.young1.new", Leftover::file, 30, false, false},
        {"SCOREDAT.QRV.minute.new", Leftover::file, 60, false, false},
        {"SCOREDAT.QRV.held01.new", Leftover::file, 7200, true, false},
        {"SCOREDAT.QRV.link01.new", Leftover::link, 7200, false, false},
        {"SCOREDAT.QRV.dir001.new", Leftover::directory, 7200, false, false},
        {"SCOREDAT.QRV.abc.new", Leftover::file, 7200, false, false},
        {"SCOREDAT.QRV.ab-def.new", Leftover::file, 7200, false, false},
        {"SCOREDAT.QRV.abcdef.tmp", Leftover::file, 7200, false, false},
        {"SCOREDAT.QRV.abcdefg.new", Leftover::file, 7200, false, false},
        {"scoredat.qrv.abcdef.new", Leftover::file, 7200, false, false},
        {"GAMEINFO.QRV.abcdef.new", Leftover::file, 7200, false, false},
        {"LOCK.QRV.otherhost.4242.new", Leftover::file, 7200, false, false},
    };
    write_file("private.txt", "the first line of a private file\r\n");
    std::tm called{};
    // A tm counts years from 1900 and months from 0, so March 1994 is 94 and 2. The -1 for
    // tm_isdst lets mktime work out whether summer time applies.
    called.tm_year = kScoreDay.year - 1900;
    called.tm_mon = kScoreDay.month - 1;
    called.tm_mday = kScoreDay.day;
    called.tm_hour = kScoreDay.hour;
    called.tm_min = kScoreDay.minute;
    called.tm_sec = kScoreDay.second;
    called.tm_isdst = -1;
    const std::time_t now = std::mktime(&called);  // the test clock's now as a file time
    const char* held_name = nullptr;
    for (const Leftover& l : leftovers) {
        switch (l.kind) {
            case Leftover::file: write_file(l.name, "half a score file"); break;
            case Leftover::link: ASSERT_EQ(symlink("private.txt", l.name), 0); break;
            case Leftover::directory: ASSERT_EQ(mkdir(l.name, 0755), 0); break;
        }
        // The age is set after the file is created, because creating it stamps it with the real
        // time and not the test clock's.
        const timespec written{now - l.age_seconds, 0};
        const timespec times[2] = {written, written};
        // Without the no-follow flag the link's target, private.txt, would be dated instead of the
        // link.
        ASSERT_EQ(utimensat(AT_FDCWD, l.name, times, AT_SYMLINK_NOFOLLOW), 0) << l.name;
        // The child process locks a single file, so only one leftover in the table may be marked
        // as held.
        if (l.held) held_name = l.name;
    }

    // Another process holds one under its kernel lock until told to let go.
    int locked[2];
    int release[2];
    ASSERT_EQ(pipe(locked), 0);
    ASSERT_EQ(pipe(release), 0);
    const pid_t holder = fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        close(locked[0]);
        // The child must drop its own copy of the writing end. While it kept one, its read below
        // would never see the end of the pipe, even after the parent had closed its end.
        close(release[1]);
        const int fd = open(held_name, O_RDWR);
        // The byte is sent only once the lock is held, so the parent cannot start the score write
        // too early. _exit ends the child without running the parent's test clean-up a second
        // time.
        if (fd < 0 || flock(fd, LOCK_EX) != 0 || write(locked[1], "L", 1) != 1) _exit(1);
        char byte = 0;
        if (read(release[0], &byte, 1) != 0) _exit(2);  // waits for the parent to close the pipe
        _exit(0);
    }
    // With this copy closed, a child that dies before taking the lock makes the read below return
    // 0 instead of waiting for ever.
    close(locked[1]);
    close(release[0]);
    char byte = 0;
    ASSERT_EQ(read(locked[0], &byte, 1), 1) << "the holder took no lock";
    close(locked[0]);

    settle("Ann Lee", "Bob Ray", 2, 2);

    // Closing the pipe is the signal to let go. It comes after settle, so the lock was held
    // throughout the clean-up being tested.
    close(release[1]);
    int status = 0;
    ASSERT_EQ(waitpid(holder, &status, 0), holder);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(read_back("SCOREDAT.QRV"), "Bob Ray\r\n2\r\n03/07/1994\r\n---\r\n");
    std::set<std::string> expected = {"QRVL.CFG", "QRVLTOP.ANS", "QRVLTOP.TXT", "SCOREDAT.QRV", "private.txt"};
    for (const Leftover& l : leftovers) {
        if (!l.removed) expected.insert(l.name);
    }
    EXPECT_EQ(directory_names(), expected);
    EXPECT_TRUE(std::filesystem::is_symlink("SCOREDAT.QRV.link01.new"));
    EXPECT_EQ(read_back("private.txt"), "the first line of a private file\r\n");
}

TEST(ScoreTable, ReadsWhatTheFileHolds) {
    struct Case {
        const char* what;
        std::string text;
        ScoreTable table;
    };
    const std::vector<Case> cases = {
        {"no file yet", "", {}},
        {"only the end marker", "---\r\n", {}},
        {"LF line ends", "Ann Lee\n3\n01/02/1994\n---\n", {{"Ann Lee", "01/02/1994", 3}}},
        {"name-cased, a word after the score, a long date line",
         "ann LEE\r\n 12 points\r\n01/02/1994 and more\r\n---\r\n",
         {{"Ann Lee", "01/02/1994", 12}}},
        {"signed scores", "Ann\r\n-4\r\n01/02/1994\r\nBob\r\n+7\r\n01/02/1994\r\n---\r\n",
         {{"Ann", "01/02/1994", -4}, {"Bob", "01/02/1994", 7}}},
        {"a score that is no number counts 0", "Ann\r\nlots\r\n01/02/1994\r\n---\r\n", {{"Ann", "01/02/1994", 0}}},
        {"no end marker: the end of the file ends the table", "Ann\r\n3\r\n01/02/1994\r\n",
         {{"Ann", "01/02/1994", 3}}},
        {"an entry cut short by the end of the file", "Ann\r\n3", {{"Ann", "", 3}}},
        {"nothing after the end marker is read", "---\r\nAnn\r\n3\r\n01/02/1994\r\n", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(parse_scores(c.text), c.table);
    }

    std::string many;
    // The scores rise from 1 to 52, yet P50 has to end up last: reading keeps the order of the
    // file and stops after 50 entries, without sorting or picking the best.
    for (int k = 1; k <= 52; ++k) many += "P" + std::to_string(k) + "\r\n" + std::to_string(k) + "\r\n01/01/1994\r\n";
    const ScoreTable fifty = parse_scores(many + "---\r\n");
    ASSERT_EQ(fifty.size(), 50u);
    EXPECT_EQ(fifty.back().name, "P50");
}

TEST(ScoreTable, PointsGoToTheLastEntryOfTheName) {
    // Two entries of one name are not merged. The lower one goes from 1 to 3 and the upper one
    // keeps its 4.
    ScoreTable table({{"John Smith", "01/01/1994", 4}, {"John Smith", "01/02/1994", 1}});
    apply_points(table, "John Smith", 2, kTodayText);
    EXPECT_EQ(table, ScoreTable({{"John Smith", "01/01/1994", 4}, {"John Smith", "01/02/1994", 3}}));
}

TEST(ScoreBulletins, NamesAreCutAtTheirColumns) {
    const std::string name34 = "Bartholomew Maximilian Featherston";  // 34
    const std::string name30 = "Bartholomew Maximilian Feather";       // 30
    ASSERT_EQ(name34.size(), 34u);
    ASSERT_EQ(name30.size(), 30u);
    struct Case {
        std::string name;
        std::string plain_name;  // as it fills the plain row's 34 columns
        std::string ansi_name;   // and the ANSI row's 30
    };
    // The 35-letter name is cut in both forms. The 31-letter one loses its last letter only in the
    // ANSI row and gets 3 spaces in the plain one.
    const std::vector<Case> cases = {
        {name34, name34, name30},
        {name34 + "e", name34, name30},
        {name30 + "s", name30 + "s   ", name30},
        {name30, name30 + "    ", name30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ScoreTable table{{c.name, kTodayText, 12}};
        EXPECT_EQ(crlf_split(plain_bulletin_text(table))[6], " 03/07/1994 " + c.plain_name + "      12");
        EXPECT_EQ(crlf_split(ansi_bulletin_text(table))[6],
                  "\x1b[0;35m \x1b[1;31m03/07/1994\x1b[0m " + c.ansi_name + "\x1b[0;32m      12");
    }
}

TEST(ScoreBulletins, OnlyTheFirstTenPlacesAppear) {
    ScoreTable table;
    for (int k = 1; k <= 12; ++k) table.push_back({"Player " + std::to_string(k), kTodayText, 20 - k});
    for (const std::string& text : {plain_bulletin_text(table), ansi_bulletin_text(table)}) {
        const std::vector<std::string> lines = crlf_split(text);
        ASSERT_EQ(lines.size(), 17u);
        // Element 15 is tenth place. The space after the name comes from the padding.
        EXPECT_NE(lines[15].find("Player 10 "), std::string::npos);
        EXPECT_EQ(text.find("Player 11"), std::string::npos);
    }
}

// Many nodes settle games at the same moment; the lock puts their updates
// one after another, so every point arrives.
class ScoreNodes : public GameDirectory {};

// A node killed while it held the lock leaves LOCK.QRV behind.
void leave_lock_of_a_killed_node() {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        Call call;  // the killed node's
        // The child ends without giving the lock back, so the file stays. The parent then waits
        // for it, which makes sure the owner is dead before another node meets its lock.
        _exit(take_lock(call, "LOCK.QRV") ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_TRUE(file_present("LOCK.QRV"));
}

TEST_F(ScoreNodes, TwentyUpdatingAtOnceLoseNoPoints) {
    // Stays below the 50 places of the table, so no node's entry is pushed out by another's.
    constexpr int kNodes = 20;
    write_file("QRVL.CFG", config_text());
    for (const bool stale_lock : {false, true}) {
        SCOPED_TRACE(stale_lock ? "all waiting on the lock of a node killed while holding it" : "no lock left");
        std::filesystem::remove("SCOREDAT.QRV");
        if (stale_lock) leave_lock_of_a_killed_node();
        int start[2];
        ASSERT_EQ(pipe(start), 0);
        std::vector<pid_t> nodes;
        for (int n = 1; n <= kNodes; ++n) {
            const pid_t pid = fork();
            ASSERT_GE(pid, 0);
            if (pid == 0) {
                // The pipe reports its end only when every copy of the writing end is closed, in
                // the parent and in each child. So the nodes are held back until the last one has
                // been forked, then go together.
                close(start[1]);
                reset_door_for_test(call, nullptr, false);
                const GameConfig config = read_config(call);
                const std::string player = "Node " + std::to_string(n);
                char go = 0;
                if (read(start[0], &go, 1) != 0) _exit(2);  // waits for the parent to close the pipe
                // Two updates per node let other nodes come in between. A failed first update
                // skips the second, and the node reports it with exit status 3.
                const bool saved = record_points(call, config, player, 2) && record_points(call, config, player, 1);
                _exit(saved ? 0 : 3);
            }
            nodes.push_back(pid);
        }
        close(start[0]);
        close(start[1]);
        for (const pid_t pid : nodes) {
            int status = 0;
            ASSERT_EQ(waitpid(pid, &status, 0), pid);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        }

        const ScoreTable table = parse_scores(read_back("SCOREDAT.QRV"));
        ASSERT_EQ(table.size(), static_cast<std::size_t>(kNodes));
        // The size check alone would accept one node listed twice and another lost; the distinct
        // names rule that out. A score of 3 is 2 + 1, both updates kept.
        std::set<std::string> names;
        for (const ScoreEntry& entry : table) {
            EXPECT_EQ(entry.score, 3) << entry.name;
            names.insert(entry.name);
        }
        EXPECT_EQ(names.size(), static_cast<std::size_t>(kNodes));
        // The bulletins must match the final table, so no node may put an older bulletin over that
        // of a later update.
        EXPECT_EQ(read_back("QRVLTOP.TXT"), plain_bulletin_text(table));
        EXPECT_EQ(read_back("QRVLTOP.ANS"), ansi_bulletin_text(table));
        EXPECT_FALSE(file_present("LOCK.QRV"));
    }
}

}  // namespace
