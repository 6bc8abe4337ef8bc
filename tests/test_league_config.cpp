// The league settings, QRVLNET.CFG: addresses, sections, keys and what is refused.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "game/league_config.h"
#include "tests/scenario.h"

namespace {

const std::string kLeague =
    "; lines \"key = value\"; sections in brackets; ';' starts a comment\n"
    "[league]\n"
    "name = Example League\n"
    "secret = a passphrase shared by the members   ; authenticates every packet\n"
    "[this]\n"
    "address = 1:1/100        ; this board's FTN address\n"
    "tag = ALPHA\n"
    "outbound = /var/spool/ftn/outbound\n"
    "inbound = /var/spool/ftn/inbound\n"
    "[member 1:1/200]\n"
    "tag = BETA\n"
    "[member 1:1/300]\n"
    "tag = GAMMA\n";

TEST(FtnAddress, ParsedAndFormatted) {
    struct Case {
        const char* text;
        bool ok;
        FtnAddress address;
        const char* formatted;
    };
    // The zone starts at 1, while net and node may be 0, and 32767 is the highest number accepted.
    // A point of 0 is left out when formatted, so 1:1/100.0 comes back as 1:1/100. Signs, a
    // leading blank, a domain suffix and a dot with no point after it are refused.
    const std::vector<Case> cases = {
        {"1:1/100", true, {1, 1, 100, 0}, "1:1/100"},
        {"2:5020/1042.7", true, {2, 5020, 1042, 7}, "2:5020/1042.7"},
        {"1:1/100.0", true, {1, 1, 100, 0}, "1:1/100"},
        {"1:0/0", true, {1, 0, 0, 0}, "1:0/0"},
        {"32767:32767/32767.32767", true, {32767, 32767, 32767, 32767}, "32767:32767/32767.32767"},
        {"0:1/100", false, {}, ""},
        {"1:1/32768", false, {}, ""},
        {"1:1/", false, {}, ""},
        {"1/100", false, {}, ""},
        {"1:1/100.", false, {}, ""},
        {"1:-1/100", false, {}, ""},
        {"1:+1/100", false, {}, ""},
        {"1:1/100@fidonet", false, {}, ""},
        {" 1:1/100", false, {}, ""},
        {"", false, {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Starting from 9:9/9.9 shows that a successful parse sets all four parts: for 1:1/100 the
        // point must become 0, not stay 9.
        FtnAddress address{9, 9, 9, 9};
        ASSERT_EQ(parse_ftn_address(c.text, address), c.ok);
        // What a refused text leaves in the address is not checked.
        if (!c.ok) continue;
        EXPECT_TRUE(address == c.address);
        EXPECT_EQ(format_ftn_address(address), c.formatted);
    }
}

TEST(ParseLeagueConfig, TheReadmesExampleWithDefaultsForTheLeagueFiles) {
    for (const std::string& end : {std::string("\n"), std::string("\r\n")}) {
        std::string text = kLeague;
        // The search resumes after the inserted line end. With "\r\n" the "\n" now sits at at + 1,
        // so resuming there would find it again and never finish; at + 2 is past it.
        for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + end.size())) {
            text.replace(at, 1, end);
        }
        const LeagueConfigResult result = parse_league_config(text);
        ASSERT_TRUE(result.present);
        ASSERT_TRUE(result.ok) << result.bad_key;
        const LeagueConfig& c = result.config;
        EXPECT_EQ(c.name, "Example League");
        // The blanks before the ';' go with the comment, while those inside the value stay.
        EXPECT_EQ(c.secret, "a passphrase shared by the members");
        EXPECT_EQ(format_ftn_address(c.self.address), "1:1/100");
        EXPECT_EQ(c.self.tag, "ALPHA");
        EXPECT_EQ(c.outbound, "/var/spool/ftn/outbound");
        EXPECT_EQ(c.inbound, "/var/spool/ftn/inbound");
        // The sample sets none of these three keys, so the defaults must appear.
        EXPECT_EQ(c.score_file, kDefaultLeagueScoreFile);
        EXPECT_EQ(c.bulletin_plain, kDefaultLeagueBulletinPlain);
        EXPECT_EQ(c.bulletin_ansi, kDefaultLeagueBulletinAnsi);
        // This must stop the test on failure, since the lines below index both members.
        ASSERT_EQ(c.members.size(), 2u);
        EXPECT_EQ(format_ftn_address(c.members[0].address), "1:1/200");
        EXPECT_EQ(c.members[0].tag, "BETA");
        EXPECT_EQ(c.members[1].tag, "GAMMA");
    }
}

TEST(ParseLeagueConfig, SectionsAndKeysAreCaseBlindAndTheLeagueFilesMayBeNamed) {
    // The new keys go directly under the heading, so they belong to that section; the newline
    // already after "[league]" ends the last of them.
    std::string text = replaced(kLeague, "[league]", "[LEAGUE]\nScore_File = /bbs/league/SCORES.QRV\n"
                                                     "bulletin_plain = /bbs/text/league.asc\nBULLETIN_ANSI = league.ans");
    // Extra blanks before the address are accepted, and the point, 4, must be kept.
    text = replaced(text, "[member 1:1/300]", "[Member   1:1/300.4]");
    const LeagueConfigResult result = parse_league_config(text);
    ASSERT_TRUE(result.ok) << result.bad_key;
    EXPECT_EQ(result.config.score_file, "/bbs/league/SCORES.QRV");
    EXPECT_EQ(result.config.bulletin_plain, "/bbs/text/league.asc");
    EXPECT_EQ(result.config.bulletin_ansi, "league.ans");
    EXPECT_EQ(format_ftn_address(result.config.members[1].address), "1:1/300.4");
}

TEST(ParseLeagueConfig, NothingSetIsNoLeague) {
    // Comments alone, even commented-out settings, do not make a league. In the last text a
    // Ctrl-Z, the DOS end-of-file mark, comes before the heading, so the heading does not count.
    for (const std::string text : {"", "\n\n", "; a sample\n;[league]\n;name = x\n   ; more\n", "\x1a[league]"}) {
        const LeagueConfigResult result = parse_league_config(text);
        EXPECT_FALSE(result.present) << text;
    }
}

// Each bad setting is named by its section and key, never by its value.
TEST(ParseLeagueConfig, BadSettingsNameTheKey) {
    struct Case {
        std::string text;
        const char* bad_key;
    };
    // A fault in a line's form, or a key before the first heading, is reported by line number.
    // Where two entries clash, the later one is named: "gamma" on 1:1/200 is reported at 1:1/300,
    // but "alpha" at 1:1/200, because [this] came first. Tags clash whatever their case. A
    // repeated address is reported by its heading alone, with no key.
    const std::vector<Case> cases = {
        {replaced(kLeague, "name = Example League\n", ""), "[league] name"},
        {replaced(kLeague, "secret = a passphrase shared by the members", "secret ="), "[league] secret"},
        {replaced(kLeague, "secret = a passphrase", "secret a passphrase"), "line 4"},
        {replaced(kLeague, "address = 1:1/100 ", "address = 1:1/1oo "), "[this] address"},
        {replaced(kLeague, "address = 1:1/100        ; this board's FTN address\n", ""), "[this] address"},
        {replaced(kLeague, "tag = ALPHA", "tag = ALPHA-1"), "[this] tag"},
        {replaced(kLeague, "tag = ALPHA", "tag = ALPHABETA"), "[this] tag"},
        {replaced(kLeague, "tag = ALPHA", "tag = ALPHA/.."), "[this] tag"},
        {replaced(kLeague, "outbound = /var/spool/ftn/outbound", "outbound = spool/outbound"), "[this] outbound"},
        {replaced(kLeague, "inbound = /var/spool/ftn/inbound", "inbound = /"), "[this] inbound"},
        {replaced(kLeague, "tag = BETA", "tag = gamma"), "[member 1:1/300] tag"},
        {replaced(kLeague, "tag = BETA", "tag = alpha"), "[member 1:1/200] tag"},
        {replaced(kLeague, "tag = GAMMA\n", ""), "[member 1:1/300] tag"},
        {replaced(kLeague, "[member 1:1/300]", "[member 1:1/200]"), "[member 1:1/200]"},
        {replaced(kLeague, "[member 1:1/300]", "[member 1:1/100]"), "[member 1:1/100]"},
        {replaced(kLeague, "[member 1:1/300]", "[member 1:1]"), "[member 1:1]"},
        {replaced(kLeague, "[member 1:1/300]", "[members]"), "[members]"},
        {replaced(kLeague, "[member 1:1/300]", "[member 1:1/300"), "line 12"},
        {replaced(kLeague, "tag = BETA", "tag = BETA\ncolour = blue"), "[member 1:1/200] colour"},
        {replaced(kLeague, "tag = ALPHA", "tag = ALPHA\nTAG = ALPHA"), "[this] tag"},
        {"name = loose\n" + kLeague, "line 1"},
        {replaced(kLeague, "[league]", "[league]\nscore_file = GAMEINFO.QRV"), "[league] score_file"},
        {replaced(kLeague, "[league]", "[league]\nbulletin_plain = /bbs/qrvlnet.cfg"), "[league] bulletin_plain"},
        {replaced(kLeague, "[league]", "[league]\nbulletin_ansi = LEAGUESC.QRV"), "[league] bulletin_ansi"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bad_key);
        const LeagueConfigResult result = parse_league_config(c.text);
        // A faulty file still counts as present, which keeps it apart from having no league.
        EXPECT_TRUE(result.present);
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.bad_key, c.bad_key);
        const std::string line = league_config_error_line(result);
        EXPECT_EQ(line, std::string("Bad data in QRVLNET.CFG: ") + c.bad_key + ".");
        // The sample's secret contains this word, so finding it would mean the message had leaked
        // the secret.
        EXPECT_EQ(line.find("passphrase"), std::string::npos);
    }
}

// Gives these tests their own suite name on top of the GameDirectory fixture.
class LeagueConfigFile : public GameDirectory {};

TEST_F(LeagueConfigFile, FoundCaseBlindAndAbsentIsNoLeague) {
    EXPECT_FALSE(read_league_config(directory).present);
    // The lower-case name makes the lookup prove itself on a case-sensitive file system.
    write_file("qrvlnet.cfg", kLeague);
    const LeagueConfigResult result = read_league_config(directory);
    EXPECT_TRUE(result.present);
    EXPECT_TRUE(result.ok);
    EXPECT_EQ(result.config.self.tag, "ALPHA");
    EXPECT_EQ(league_config_error_line(result), "");
}

TEST_F(LeagueConfigFile, AnUnreadableFileIsTold) {
    // A directory with the file's name can be found but not read as text, and unlike permission
    // bits this also holds when the tests run as root.
    std::filesystem::create_directory("QRVLNET.CFG");
    const LeagueConfigResult result = read_league_config(".");
    // An unreadable file must not pass for an absent one, or the board would quietly run without
    // its league.
    EXPECT_TRUE(result.present);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(league_config_error_line(result), "Error reading league settings file QRVLNET.CFG.");
}

}  // namespace
