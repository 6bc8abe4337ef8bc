// The league settings of QRVLNET.CFG: this board's FTN address and tag, the
// other members, the mail directories and the league's score files.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct FtnAddress {
    int zone, net, node, point;
};
bool parse_ftn_address(std::string_view text, FtnAddress& out);
std::string format_ftn_address(const FtnAddress&);

struct LeagueMember {
    FtnAddress address;
    std::string tag;
};

struct LeagueConfig {
    std::string name, secret;
    LeagueMember self;
    std::string outbound, inbound;
    std::string score_file, bulletin_plain, bulletin_ansi;
    std::vector<LeagueMember> members;  // the others
};

struct LeagueConfigResult {
    bool present = false;
    bool ok = false;
    std::string bad_key;
    LeagueConfig config;
};
LeagueConfigResult parse_league_config(std::string_view text);
LeagueConfigResult read_league_config(const std::string& game_dir);
