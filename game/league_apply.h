// Tossing league mail: what arrived from the other boards applied to this
// board's games, under the lock the nodes share.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "game/league_config.h"

// Applies one packet's payload from a member to the games of the current
// directory. True when the packet is done with (applied, held for what it
// builds on, or unreadable, which a line says); false when it must stay in
// the inbound for the next toss (the lock or a file could not be had, the
// answers could not be posted). Lines for the console are added.
bool apply_league_payload(const LeagueConfig& config, const LeagueMember& from, std::string_view payload,
                          std::vector<std::string>& lines);

// Gathers the inbound, applies every packet and deletes those done with.
// Gives the number of packets applied.
int toss_league_mail(const LeagueConfig& config, std::vector<std::string>& lines);
