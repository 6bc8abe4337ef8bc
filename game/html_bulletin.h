// The winners list and the games in play as one plain HTML5 page for the
// board's web site, rewritten with the two bulletins when the sysop names a
// file for it.
#pragma once

#include <string>

#include "game/game_file.h"
#include "game/scores.h"

// The page: the first ten places of the table (in places already) and every
// game in play in the listing, names as UTF-8 with every character that HTML
// gives a meaning escaped. updated says when the page was made.
std::string html_bulletin_text(const ScoreTable& table, const GameListing& games, const std::string& bbs_name,
                               const std::string& updated);

// Text with &, <, >, " and ' written as character references.
std::string html_escaped(const std::string& text);
