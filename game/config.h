// The sysop's configuration file, QRVL.CFG.
#pragma once

#include <cstdint>
#include <string>

#include "game/league_config.h"

struct Call;

struct GameConfig {
    std::string bbs_name;
    std::string sysop_name;
    std::string bulletin_plain;
    std::string bulletin_ansi;
    std::uint8_t max_games = 0;
    // The web page of the standings (QRVLOPTS.CFG's html_bulletin), written
    // with the bulletins; empty: none.
    std::string html_bulletin;
    // QRVLNET.CFG, read once at start-up and handed to whatever plays,
    // saves or scores a league game; none on a board in no league.
    League league;
};

// Everything the file holds: the game's values and the two that go to the door.
struct ConfigValues {
    GameConfig game;
    std::int16_t time_limit = 0;
    bool force_fossil = false;
    // The console line for league settings that cannot be used; empty when
    // there are none or they are good.
    std::string league_error;
};

// Reads the file's text; false when a number line does not hold a number
// in its range (the time limit 0 to 32767, the games 0 to 255) or a bulletin
// is named like one of the game's own files in the current directory.
bool parse_config(const std::string& contents, ConfigValues& values);

// Whether the path names one of the game's own shared files in the current
// directory: a file the sysop names to be rewritten (a bulletin) must not be
// one of them, or its rewrite would destroy it.
bool names_own_file(const std::string& path);

enum class ConfigRead { ok, unreadable, bad_data };

// Reads QRVL.CFG under the lock into the values, and the league settings,
// for a program that reports a failure itself.
ConfigRead read_config_file(Call& call, ConfigValues& values);

// Reads QRVL.CFG under the lock: the game's values are returned, the two
// that go to the door set in the call. Stops the program with the reason on
// the local console when the file cannot be used.
GameConfig read_config(Call& call);
