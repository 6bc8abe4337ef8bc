// League mail: packets to the other members through the mailer's
// Binkley-style outbound (BSO), and the packets that arrived in its inbound.
//
// Outbound: each packet is written whole under a temporary name and renamed
// into <outbound>/qrvlnet/<member>/ (one folder per member, named by its
// address in hexadecimal), then attached with '^' (the mailer deletes it once
// sent) in the member's flow file <outbound>/NNNNFFFF.flo (a point's in
// NNNNFFFF.pnt/0000PPPP.flo, another zone's in <outbound>.ZZZ/), while this
// board holds the member's busy flag (.bsy). A packet whose flow file stays
// busy is attached by the next post or toss, so none is lost.
// Inbound: packets end in ".qlg"; a refused one is moved to bad/ beside the
// inbound (not inside it).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "game/league_config.h"

// Posts one packet with `payload` (opaque bytes made by the game side) to every
// other member: packet whole under a temporary name, renamed, attached with '^'
// in the member's BSO flow file while holding its .bsy flag. Returns false
// (with a reason) on failure: nothing is then sent to anyone. True when every
// packet is written; why then notes a member whose flow file the mailer kept
// busy past the wait (its packet waits, attached by the next post or toss).
bool post_to_members(const LeagueConfig&, std::string_view payload, std::string& why);

// Attaches every packet written but not yet in its member's flow file (left
// by a busy flow file). False with a reason when one could not be.
bool attach_waiting_packets(const LeagueConfig&, std::string& why);

struct ArrivedPacket {
    LeagueMember from;
    std::string payload;
    std::string path;
    std::uint64_t sequence = 0;
};

// Reads the inbound: every league packet checked (member address, HMAC-SHA256
// under the secret, format, bounded sizes, no path in names); refused ones
// moved to bad/ beside the inbound with one line saying why (lines returned for
// the console). Accepted packets are returned in a stable order (by sender,
// then sequence); the caller applies them under the game lock and then calls
// `remove_tossed` for each.
struct TossBatch {
    std::vector<ArrivedPacket> accepted;
    std::vector<std::string> refused_lines;
};
TossBatch gather_inbound(const LeagueConfig&);
bool remove_tossed(const ArrivedPacket&);

// --- The parts, for the functions above and their tests ----------------------

// Where a member's BSO files are, without the extension: "<outbound>/00010064"
// for 1:1/100 in the outbound's own zone (this board's), with
// ".pnt/0000PPPP" for a point, "<outbound>.ZZZ/" for another zone.
std::string bso_base(const LeagueConfig&, const FtnAddress& member);

// The folder of packets waiting for or in the mailer's hands for a member.
std::string member_packet_dir(const LeagueConfig&, const FtnAddress& member);

// The folder refused packets go to: bad/ beside the inbound.
std::string bad_dir(const LeagueConfig&);

// How long a post waits for a busy flow file before leaving the packet to be
// attached later.
inline constexpr int kBusyWaitMs = 3000;
