// The league settings, QRVLNET.CFG: which boards play together, this board's
// FTN address and tag, the mailer's outbound and inbound, and the secret that
// authenticates every packet. Without the file the door plays locally alone.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

inline constexpr const char* kLeagueConfigFile = "QRVLNET.CFG";

// An FTN address, zone:net/node[.point]; every part 0 to 32767, the zone from 1.
struct FtnAddress {
    int zone = 0, net = 0, node = 0, point = 0;
};
bool parse_ftn_address(std::string_view text, FtnAddress& out);
// "1:1/100", or "1:1/100.5" for a point.
std::string format_ftn_address(const FtnAddress&);
bool operator==(const FtnAddress&, const FtnAddress&);
bool operator<(const FtnAddress&, const FtnAddress&);

struct LeagueMember {
    FtnAddress address;
    std::string tag;  // 1 to 8 letters or digits, as configured
};

struct LeagueConfig {
    std::string name, secret;
    LeagueMember self;              // [this] address + tag
    std::string outbound, inbound;  // [this], absolute paths
    // [league] score_file, bulletin_plain, bulletin_ansi: the league's own
    // score file and winners bulletins (defaults below when not given).
    std::string score_file, bulletin_plain, bulletin_ansi;
    std::vector<LeagueMember> members;  // the others
};

inline constexpr const char* kDefaultLeagueScoreFile = "LEAGUESC.QRV";
inline constexpr const char* kDefaultLeagueBulletinPlain = "LEAGUE.ASC";
inline constexpr const char* kDefaultLeagueBulletinAnsi = "LEAGUE.ANS";

// present: the file exists and sets something (a file of comments and blank
// lines alone counts as none, so the sample can sit in the game directory).
// ok: every setting is good; otherwise bad_key names the first bad one as
// "[section] key" (the value is never repeated: it may be the secret), or is
// empty when the file could not be read.
struct LeagueConfigResult {
    bool present = false;
    bool ok = false;
    std::string bad_key;
    LeagueConfig config;
};
LeagueConfigResult parse_league_config(std::string_view text);       // pure
LeagueConfigResult read_league_config(const std::string& game_dir);  // QRVLNET.CFG; absent -> present=false

// The league a board plays in, as its program read QRVLNET.CFG at start-up;
// none on a board in no league.
using League = std::optional<LeagueConfig>;

// The one console line for settings that cannot be used ("" when they can).
std::string league_config_error_line(const LeagueConfigResult&);
