#include "game/league_apply.h"

// The mail layer alone: no game events are applied yet, so every packet
// stays in the inbound for a build that applies them.
bool apply_league_payload(const LeagueConfig&, const ArrivedPacket&, std::string& why) {
    why = "this build does not apply league events yet";
    return false;
}
