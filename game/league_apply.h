// Where the mail layer hands an arrived packet to the game: its events are
// applied to this board's league games, under LOCK.QRV.
#pragma once

#include <string>
#include <vector>

struct Call;

#include "game/league_config.h"
#include "game/league_mail.h"

// True when the packet is done with: its events applied, held for what they
// build on, or found unreadable (a line on the console says so); the packet
// may then be removed from the inbound. False with a reason when it must
// stay to be tried again (the lock or a file could not be had, the home's
// answers could not be posted). Lines about what was refused or could not be
// shown go to the local console.
bool apply_league_payload(Call& call, const LeagueConfig& config, const ArrivedPacket& packet, std::string& why);

// The packets of one toss applied as one step: the side file and the game
// file read and written once, the home's answers posted together. True when
// every packet is done with (as above); false with the reason when all must
// stay.
bool apply_league_packets(Call& call, const LeagueConfig& config, const std::vector<ArrivedPacket>& packets, std::string& why);

// What one toss did with the inbound's packets.
struct TossCount {
    int tossed = 0;            // applied and deleted
    int refused = 0;           // moved to bad/
    int kept = 0;              // left in the inbound to be tried again
    bool all_removed = true;   // false when an applied packet could not be deleted
};

// Attaches the packets a busy flow file left waiting, gathers the inbound,
// applies every packet in one step and deletes those done with; the lines
// for the console are added.
TossCount toss_league_mail(Call& call, const LeagueConfig& config, std::vector<std::string>& lines);
