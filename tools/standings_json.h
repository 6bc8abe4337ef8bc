// The listings of /GAMES /JSON and /SCORES /JSON: the game file and the score
// file as JSON for web pages and scripts, UTF-8, the fields named and typed
// in the README and the manual page.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "game/scores.h"
#include "tools/sysop_tools.h"

// {"games": [...]}: one object per game in use, in slot order.
std::string games_json(const std::vector<NumberedGame>& games);

// {"scores": [...]}: one object per entry of the score file, in file order.
std::string scores_json(const ScoreTable& table);

// A stored date (MM/DD/YYYY) as YYYY-MM-DD; none when it is no real date
// ("Never", a damaged field).
std::optional<std::string> iso_date(const std::string& stored);

// The state of a game as a word for programs: "open", "in_play",
// "won_by_player1", "won_by_player2", "tie", "scratched", "resigned" or
// "unknown".
const char* game_state_code(const GameRecord& record);
