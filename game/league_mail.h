// League packets between the members' boards: posted into each member's
// Binkley-style outbound, gathered from the mailer's inbound.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "game/league_config.h"

// One packet with the payload to every other member; false with the reason.
bool post_to_members(const LeagueConfig&, std::string_view payload, std::string& why);

struct ArrivedPacket {
    LeagueMember from;
    std::string payload;
    std::string path;
};
struct TossBatch {
    std::vector<ArrivedPacket> accepted;
    std::vector<std::string> refused_lines;
};
// The packets of the inbound that came from members, in a stable order;
// the others are refused with one line each.
TossBatch gather_inbound(const LeagueConfig&);
bool remove_tossed(const ArrivedPacket&);
