// Where the mail layer hands an arrived packet to the game: its events are
// applied to this board's league games (the caller holds LOCK.QRV).
#pragma once

#include <string>

#include "game/league_config.h"
#include "game/league_mail.h"

// True when the packet's events are applied (or were already): the packet
// may then be removed from the inbound. False with a reason when it must
// stay to be tried again.
bool apply_league_payload(const LeagueConfig& config, const ArrivedPacket& packet, std::string& why);
