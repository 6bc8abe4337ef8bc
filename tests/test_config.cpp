// The configuration file's text: seven lines of names, numbers and a flag.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "game/config.h"
#include "tests/scenario.h"

namespace {

const std::string kNames = "Night Owl BBS\njohn smith\nTOPTEN.TXT\nTOPTEN.ANS\n";

struct ConfigCase {
    const char* name;
    std::string contents;
    std::int16_t time_limit;
    int max_games;
    bool force_fossil;
};

// A failed ASSERT_TRUE leaves only this function, but that also skips the cases after it; the
// trace names the one that failed.
void expect_parsed(const std::vector<ConfigCase>& cases) {
    for (const ConfigCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh for each case, so a value left over from the case before cannot pass for a parsed
        // one.
        ConfigValues values;
        ASSERT_TRUE(parse_config(c.contents, values));
        EXPECT_EQ(values.time_limit, c.time_limit);
        EXPECT_EQ(values.game.max_games, c.max_games);
        EXPECT_EQ(values.force_fossil, c.force_fossil);
    }
}

TEST(ParseConfig, TextLinesWithEitherLineEnd) {
    // The same file is read with both line ends. A CR left on a line would show in the names,
    // which are compared whole.
    for (const std::string& end : {std::string("\n"), std::string("\r\n")}) {
        SCOPED_TRACE(end == "\n" ? "LF" : "CR LF");
        const std::string file = "Night Owl BBS" + end + "john smith" + end + "TOPTEN.TXT" + end + "TOPTEN.ANS" + end +
                                 "60" + end + "3" + end + "Y" + end;
        ConfigValues values;
        ASSERT_TRUE(parse_config(file, values));
        EXPECT_EQ(values.game.bbs_name, "Night Owl BBS");
        EXPECT_EQ(values.game.sysop_name, "john smith");  // name-cased by read_config, not here
        EXPECT_EQ(values.game.bulletin_plain, "TOPTEN.TXT");
        EXPECT_EQ(values.game.bulletin_ansi, "TOPTEN.ANS");
        EXPECT_EQ(values.time_limit, 60);
        EXPECT_EQ(values.game.max_games, 3);
        EXPECT_TRUE(values.force_fossil);
    }
}

TEST(ParseConfig, NumbersAndTheDriverLine) {
    expect_parsed({
        {"ends after line 4", kNames, 0, 0, false},
        {"ends after line 4 without a line end", "A\nB\nC\nD", 0, 0, false},
        {"ends after line 4 with a Ctrl-Z", kNames + "\x1a", 0, 0, false},
        {"ends after line 5", kNames + "45\n", 45, 0, false},
        {"a word after the number", kNames + "60 minutes\n3 games\n", 60, 3, false},
        {"blanks before the number", kNames + "  \t60\n3\n", 60, 3, false},
        {"empty lines before a number are passed over", kNames + "\n\n60\n\r\n3\nY\n", 60, 3, true},
        {"signs", kNames + "+5\n+7\n", 5, 7, false},
        {"a time limit of 0", kNames + "0\n3\n", 0, 3, false},
        {"a time limit of -0 is 0", kNames + "-0\n3\n", 0, 3, false},
        {"y forces the driver set-up", kNames + "60\n3\ny\n", 60, 3, true},
        {"a line that begins with Y", kNames + "60\n3\nYes please\n", 60, 3, true},
        {"N does not", kNames + "60\n3\nN\n", 60, 3, false},
        {"an empty line 7 does not", kNames + "60\n3\n\nY\n", 60, 3, false},
        {"a blank before the Y does not", kNames + "60\n3\n Y\n", 60, 3, false},
        {"lines after 7 are not read", kNames + "60\n3\nN\nY\nnot a number\n", 60, 3, false},
        {"max games 255", kNames + "60\n255\n", 60, 255, false},
    });
}

TEST(ParseConfig, NumberLinesWithoutANumberFail) {
    // Limits from the failing side: "3x" fails where "3 games" passes, 256 is one more than the
    // largest number of games accepted, and 40000 does not fit a signed 16-bit value, whose
    // maximum is 32767. A minus sign is only accepted in front of zero.
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"letters on line 6", kNames + "60\nabc\nY\n"},
        {"letters after digits", kNames + "60\n3x\n"},
        {"letters on line 5", kNames + "sixty\n3\n"},
        {"a sign alone", kNames + "+\n3\n"},
        {"two signs", kNames + "+-5\n3\n"},
        {"a decimal point", kNames + "60.5\n3\n"},
        {"time limit beyond 16 bits", kNames + "40000\n3\n"},
        {"max games beyond a byte", kNames + "60\n256\n"},
        {"negative max games", kNames + "60\n-1\n"},
        {"negative time limit", kNames + "-5\n3\n"},
        {"time limit of -1", kNames + "-1\n3\n"},
    };
    for (const auto& [name, contents] : cases) {
        SCOPED_TRACE(name);
        ConfigValues values;
        EXPECT_FALSE(parse_config(contents, values));
    }
}

class ConfigBulletins : public GameDirectory {};

// A bulletin is rewritten whole on every score update, so one named like a
// file of the game's own directory would destroy it.
TEST_F(ConfigBulletins, NamesOfTheGamesOwnFilesAreBadData) {
    std::filesystem::create_directory("bulletins");
    // Leads back to the game's directory, so that here/gameinfo.qrv is a game file under a path
    // that looks foreign.
    std::filesystem::create_directory_symlink(".", "here");
    const std::string game_directory = std::filesystem::current_path().string();
    struct Row {
        std::string bulletin;
        bool accepted;
    };
    // What counts is the file a path leads to. The last part is compared as a whole and without
    // regard to case, so GAMEINFO.QRV.TXT passes and scoredat.qrv does not. The same names are
    // fine in any other directory, even one that does not exist.
    const std::vector<Row> rows = {
        {"TOPTEN.TXT", true},
        {"bulletins/GAMEINFO.QRV", true},
        {"/nowhere/SCOREDAT.QRV", true},
        {"missing/LOCK.QRV", true},
        {"GAMEINFO.QRV.TXT", true},
        {"GAMEINFO.QRV", false},
        {"scoredat.qrv", false},
        {"Lock.Qrv", false},
        {"QRVL.CFG", false},
        {"NODES.QRV", false},
        {"qrvlopts.cfg", false},
        {"./GAMEINFO.QRV", false},
        {"bulletins/../SCOREDAT.QRV", false},
        {"here/gameinfo.qrv", false},
        {game_directory + "/GAMEINFO.QRV", false},
        {game_directory + "/./qrvl.cfg", false},
    };
    for (const Row& row : rows) {
        // Both bulletin lines are checked with each name. The other line gets an ordinary name, so
        // that only the one under test can cause a refusal.
        for (const bool plain : {true, false}) {
            SCOPED_TRACE(row.bulletin + (plain ? " as the plain bulletin" : " as the ANSI bulletin"));
            const std::string file = "Night Owl BBS\njohn smith\n" +
                                     (plain ? row.bulletin + "\nTOPTEN.ANS\n" : "TOPTEN.TXT\n" + row.bulletin + "\n") +
                                     "60\n3\nN\n";
            ConfigValues values;
            EXPECT_EQ(parse_config(file, values), row.accepted);
        }
    }
}

TEST(ParseConfig, LongTextLineIsCutAndTheNextLineStillRead) {
    // Of the 300 letters 255 are kept. The other 45 must be dropped along with the line end, or
    // they would be taken for the sysop's name and shift every line after it.
    const std::string long_name(300, 'B');
    ConfigValues values;
    ASSERT_TRUE(parse_config(long_name + "\r\nSysop\r\nP\r\nA\r\n10\r\n2\r\n", values));
    EXPECT_EQ(values.game.bbs_name, std::string(255, 'B'));
    EXPECT_EQ(values.game.sysop_name, "Sysop");
    EXPECT_EQ(values.time_limit, 10);
    EXPECT_EQ(values.game.max_games, 2);
}

}  // namespace
