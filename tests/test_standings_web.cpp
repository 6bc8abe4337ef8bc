// The standings for the web: /GAMES /JSON and /SCORES /JSON parsed back with
// a real JSON parser, and the HTML page parsed by an HTML5 parser (Debian's
// python3-html5lib, strict), each with names that a careless writer would
// break: quotes, backslashes, code page 437 accents, markup, control bytes.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "game/html_bulletin.h"
#include "game/scores.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "support/text_helpers.h"
#include "tests/game_slots.h"
#include "tests/scenario.h"
#include "tools/standings_json.h"

// Feeds the same awkward names through the JSON writers, the HTML writer and the bulletin writer,
// and compares what an independent reader makes of the result. kAwkward pairs the bytes a file
// holds with the text a reader should see: the helpers build their games and scores from the
// first, and the expected results use the second. JSON is parsed in this process. A page goes to
// disk, then to a Python child whose standard output comes back through a pipe. That child gets
// this process's environment, which is why environ is declared here: POSIX leaves the declaration
// to the program.
extern char** environ;

namespace {

using nlohmann::json;

// As the files hold them (code page 437), and as UTF-8 text once shown.
struct AwkwardName {
    // The bytes put into game records and score entries.
    std::string cp437;
    // What a parser must give back, in UTF-8, with each control byte already turned into a space.
    std::string shown;
};
// The tests pick names by index and some expected texts spell them out, so a new name belongs at
// the end. The third literal is broken into pieces because a hex escape takes in every hex digit
// that follows: without the break, "\x80a" would be read as one escape instead of a byte and the
// letter a.
const std::vector<AwkwardName> kAwkward = {
    {"Quote \"Q\" Man", "Quote \"Q\" Man"},
    {"Back\\Slash \\u0041", "Back\\Slash \\u0041"},
    {"Ren\x82 \x80""a\x87""a", "Ren\u00e9 \u00c7a\u00e7a"},
    {"<script>alert(1)</script>", "<script>alert(1)</script>"},
    {"Amp & 'Apos' &lt;", "Amp & 'Apos' &lt;"},
    {"Bo\x01\x1b[2Jb", "Bo  [2Jb"},  // control bytes blanked, as every listing shows them
};

// Works on its own copy and returns it, so it can wrap game_between inside an initializer.
GameRecord played(GameRecord record, const std::string& date) {
    record.last_played = date;
    return record;
}

// The games of the tests: slot 1 in play, 2 open, 3 won, 4 free, 5 in play.
GameListing awkward_games() {
    // The last argument of game_between is the player on turn: slot 1 waits on player 2, slot 5 on
    // player 1. Slots 3 and 5 are not given a date here and keep the 03/07/1994 that game_between
    // sets, which the expected texts rely on.
    return {{played(game_between(kAwkward[0].cp437, kAwkward[1].cp437, 2), "03/09/1994"),
             played(game_between(kAwkward[2].cp437, kWaiting, 2), "Never"),
             with_status(game_between(kAwkward[3].cp437, kAwkward[4].cp437, 1), 1), free_slot(),
             game_between(kAwkward[5].cp437, kAwkward[3].cp437, 1)}};
}

// Points fall by one from 100, so the table is already in order of score. Names repeat after six
// and days after nine: the tenth entry (k = 9) has name 3, 91 points and the date 03/01/1994. The
// day stays one digit, which keeps the written "0" before it right.
ScoreTable awkward_scores(std::size_t count) {
    ScoreTable table;
    for (std::size_t k = 0; k < count; ++k) {
        table.push_back({kAwkward[k % kAwkward.size()].cp437, "03/0" + std::to_string(1 + k % 9) + "/1994",
                         static_cast<std::int32_t>(100 - k)});
    }
    return table;
}

TEST(StandingsJson, GamesParseBackWithTheirNamesAndTypes) {
    std::vector<NumberedGame> games;
    const GameListing listing = awkward_games();
    for (std::size_t i = 0; i < listing.slots.size(); ++i) {
        // The number comes from the slot's place, not from a running count, so leaving out free
        // slot 4 gives the numbers 1, 2, 3, 5.
        if (listing.slots[i].player1 != kWaiting) games.push_back({static_cast<int>(i) + 1, listing.slots[i]});
    }
    // With exceptions off, a parse error gives a discarded value, and the next line can then print
    // the text that failed.
    const json parsed = json::parse(games_json(games), nullptr, false);
    ASSERT_FALSE(parsed.is_discarded()) << games_json(games);
    // Both sides are compared as parsed values, so the order of keys and the spacing do not count
    // here; types do, such as a number against a string.
    const json expected = json::parse(R"({"games": [
        {"number": 1, "player1": "Quote \"Q\" Man", "player2": "Back\\Slash \\u0041",
         "to_move": "Back\\Slash \\u0041", "style": "Vertical", "move": 3, "last_played": "1994-03-09",
         "state": "in_play"},
        {"number": 2, "player1": "René Çaça", "player2": null, "to_move": null, "style": "Vertical", "move": 3,
         "last_played": null, "state": "open"},
        {"number": 3, "player1": "<script>alert(1)</script>", "player2": "Amp & 'Apos' &lt;", "to_move": null,
         "style": "Vertical", "move": 3, "last_played": "1994-03-07", "state": "won_by_player1"},
        {"number": 5, "player1": "Bo  [2Jb", "player2": "<script>alert(1)</script>", "to_move": "Bo  [2Jb",
         "style": "Vertical", "move": 3, "last_played": "1994-03-07", "state": "in_play"}]})");
    EXPECT_EQ(parsed, expected);
    // Compared as text, because parsing would hide the layout and the final line end.
    EXPECT_EQ(games_json({}), "{\n  \"games\": []\n}\n");
}

TEST(StandingsJson, ScoresParseBackInFileOrder) {
    const json parsed = json::parse(scores_json(awkward_scores(kAwkward.size())), nullptr, false);
    ASSERT_FALSE(parsed.is_discarded());
    ASSERT_EQ(parsed["scores"].size(), kAwkward.size());
    for (std::size_t k = 0; k < kAwkward.size(); ++k) {
        const json& entry = parsed["scores"][k];
        // The pairs make a JSON object. With six names, k + 1 stays a single digit and fits after
        // "1994-03-0".
        EXPECT_EQ(entry, json({{"place", k + 1}, {"name", kAwkward[k].shown}, {"points", 100 - k},
                               {"since", "1994-03-0" + std::to_string(k + 1)}}));
    }
    // A date the sysop damaged is no date.
    const json damaged = json::parse(scores_json({{"Ann Lee", "13/45/1994", 2}}), nullptr, false);
    // The object is const, and looking up a key in a const object needs the key to be there:
    // "since" must be written as null, not left out.
    EXPECT_TRUE(damaged["scores"][0]["since"].is_null());
}

// The dates that give nothing cover a day the month lacks (02/29 in 2023 but not in 2024), numbers
// out of range, one-digit fields, other separators, year 0, and a sign that a plain number reader
// would accept.
TEST(StandingsJson, StoredDatesAsIsoDates) {
    const struct {
        const char* stored;
        const char* iso;  // nullptr: no date
    } cases[] = {
        {"03/07/1994", "1994-03-07"}, {"12/31/2024", "2024-12-31"}, {"02/29/2024", "2024-02-29"},
        {"02/29/2023", nullptr},      {"Never", nullptr},           {"", nullptr},
        {"3/7/1994", nullptr},        {"13/01/1994", nullptr},      {"00/10/1994", nullptr},
        {"01/00/1994", nullptr},      {"01/32/1994", nullptr},      {"01-01-1994", nullptr},
        {"+1/01/1994", nullptr},      {"01/01/0000", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        const std::optional<std::string> iso = iso_date(c.stored);
        // "none" stands for no date on both sides, so one comparison covers both kinds of case.
        EXPECT_EQ(iso.value_or("none"), c.iso != nullptr ? c.iso : "none");
    }
}

// What a program gave: its exit status and standard output.
struct ProgramRun {
    // Stays -1 if the pipe, the start or the wait fails, or if a signal ends the program, so a
    // check for 0 fails then too.
    int status = -1;
    std::string out;
};

// Runs args[0], which must be a path since posix_spawn does not search PATH, and collects its
// standard output until it ends. Standard error is not redirected, so a Python traceback appears
// among the test's own messages.
ProgramRun run_program_reading(const std::vector<std::string>& args) {
    ProgramRun run;
    int out[2];
    if (pipe(out) != 0) return run;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::vector<char*> argv;
    // posix_spawn wants pointers to non-const characters. They point into args, which outlives the
    // call.
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must give up its write end before it reads: while any write end is open, read
    // waits for more and never reports the end.
    close(out[1]);
    char buffer[4096];
    // Reading comes before waitpid. A child that fills the pipe would block on its write, and a
    // parent already waiting for it would wait forever.
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) run.out.append(buffer, static_cast<std::size_t>(n));
    close(out[0]);
    int status = 0;
    // pid means something only after a successful start, so spawned is tested first.
    if (spawned == 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) run.status = WEXITSTATUS(status);
    return run;
}

// Parses the page strictly as HTML5 (a parse error ends the script with an
// error) and prints the title, then each table row's cells joined by "|",
// then each paragraph, as the parser read their text.
constexpr const char* kReadPage = R"(
import sys, html5lib
with open(sys.argv[1], "rb") as f:
    page = html5lib.HTMLParser(strict=True, namespaceHTMLElements=False).parse(f, transport_encoding="utf-8")
print(page.find(".//title").text)
for row in page.iter("tr"):
    print("|".join("".join(cell.itertext()) for cell in row))
for p in page.iter("p"):
    print("".join(p.itertext()))
print(len(list(page.iter("script"))), "scripts")
)";

class HtmlBulletin : public GameDirectory {
protected:
    // The page as the HTML5 parser reads it back.
    ProgramRun read_page(const std::string& page) {
        // The child inherits the working directory, so the bare name finds the page. After -c and
        // its script, the name is sys.argv[1].
        write_file("page.html", page);
        return run_program_reading({"/usr/bin/python3", "-c", kReadPage, "page.html"});
    }
};

TEST_F(HtmlBulletin, AValidPageOfTheFirstTenPlacesAndTheGamesInPlay) {
    const std::string page = html_bulletin_text(awkward_scores(12), awkward_games(), "Joe's <BBS>", "03/09/1994 14:20");
    // One awkward name is itself a script element, so the raw tag in the page would mean that a
    // name went out unescaped.
    EXPECT_EQ(page.find("<script>"), std::string::npos);
    const ProgramRun run = read_page(page);
    ASSERT_EQ(run.status, 0) << "not valid HTML5, or python3-html5lib is missing:\n" << page;
    std::string expected = "Quorvale at Joe's <BBS>: standings\nPlace|Player|Points|Since\n";
    // Twelve scores went in and ten rows are expected. Row 10 shows the date wrap round:
    // "10|<script>alert(1)</script>|91|03/01/1994".
    for (std::size_t k = 0; k < 10; ++k) {
        expected += std::to_string(k + 1) + "|" + kAwkward[k % kAwkward.size()].shown + "|" +
                    std::to_string(100 - k) + "|03/0" + std::to_string(1 + k % 9) + "/1994\n";
    }
    // The won game 3 and free slot 4 have no row. The script prints the table rows before the
    // paragraphs, wherever they stand in the page.
    expected +=
        "Game|Player 1|Player 2|Waiting on|Style|Move|Last played\n"
        "1|Quote \"Q\" Man|Back\\Slash \\u0041|Back\\Slash \\u0041|Vertical|3|03/09/1994\n"
        "2|Ren\u00e9 \u00c7a\u00e7a|open to join|an opponent|Vertical|3|Never\n"
        "5|Bo  [2Jb|<script>alert(1)</script>|Bo  [2Jb|Vertical|3|03/07/1994\n"
        "Updated 03/09/1994 14:20.\n"
        "0 scripts\n";
    EXPECT_EQ(run.out, expected);
}

TEST_F(HtmlBulletin, AnEmptySeasonIsAValidPageThatSaysSo) {
    const ProgramRun run = read_page(html_bulletin_text({}, {}, "", "03/09/1994 14:20"));
    ASSERT_EQ(run.status, 0);
    // Not even heading rows are printed, so an empty table is left out as a whole and a sentence
    // takes its place.
    EXPECT_EQ(run.out,
              "Quorvale: standings\nUpdated 03/09/1994 14:20.\nNo game has been scored yet.\nNo game is in play.\n"
              "0 scripts\n");
}

TEST_F(HtmlBulletin, WrittenWithTheBulletinsOnlyWhenAFileIsNamed) {
    clock_use_test(kCallTime);
    write_game_file(awkward_games().slots);
    GameConfig config;
    config.bbs_name = "Test BBS";
    config.bulletin_plain = "QRVLTOP.TXT";
    config.bulletin_ansi = "QRVLTOP.ANS";
    const ScoreTable table = awkward_scores(3);

    // Counts the .html files in the working directory; the comparison adds 0 or 1 for each entry.
    const auto pages = [] {
        int count = 0;
        for (const auto& entry : std::filesystem::directory_iterator(".")) count += entry.path().extension() == ".html";
        return count;
    };
    EXPECT_TRUE(write_bulletins(table, config).empty());
    EXPECT_TRUE(write_scores_and_bulletins(table, config, "").empty());
    EXPECT_EQ(pages(), 0);

    EXPECT_TRUE(write_scores_and_bulletins(table, config, "standings.html").empty());
    const std::string page = read_back("standings.html");
    // The games on the page come from the game file, so the expected page is built from a fresh
    // reading of it. Its time is the test clock's.
    EXPECT_EQ(page, html_bulletin_text(table, read_listing(), "Test BBS", "03/07/1994 14:20"));
    EXPECT_EQ(read_back("SCOREDAT.QRV"), score_file_text(table));
    // Written whole under a temporary name and renamed: none is left.
    for (const auto& entry : std::filesystem::directory_iterator(".")) {
        EXPECT_FALSE(entry.path().string().ends_with(".new")) << entry.path();
    }

    // A page that cannot be written is one more failure to report; the
    // bulletins are written all the same.
    std::filesystem::remove("QRVLTOP.TXT");
    // The plain bulletin was removed just before, so finding it afterwards shows that this call
    // wrote it in spite of the page's failure.
    const std::vector<ScoreWriteFailure> failures = write_bulletins(table, config, "no-such-dir/standings.html");
    ASSERT_EQ(failures.size(), 1U);
    EXPECT_EQ(failures[0].name, "no-such-dir/standings.html");
    EXPECT_EQ(failures[0].error_code, ENOENT);
    EXPECT_TRUE(file_present("QRVLTOP.TXT"));
}

}  // namespace
