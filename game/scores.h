// The score file SCOREDAT.QRV, shared by all nodes, and the two top-ten
// bulletins (plain and ANSI) rewritten from it after every change.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "game/config.h"

struct Call;

constexpr std::size_t kMostScores = 50;
constexpr std::size_t kBulletinPlaces = 10;

struct ScoreEntry {
    std::string name;  // name-cased
    std::string date;  // MM/DD/YYYY of the day the entry was made
    std::int32_t score = 0;

    bool operator==(const ScoreEntry&) const = default;
};

// In file order: highest score first once sorted. At most kMostScores.
using ScoreTable = std::vector<ScoreEntry>;

// Entries of three lines (name, score, date) up to the line "---". A file
// without that line ends at its last line; entries past the fiftieth are not
// read (the next rewrite drops them). A score line counts by the number at
// its start (0 when there is none), a date by its first ten characters.
// With unreadable, it also gets one flag per entry: true when the score line
// holds no number to count (or is missing) and the entry was given 0.
ScoreTable parse_scores(const std::string& text, std::vector<bool>* unreadable = nullptr);

// Adds the points to the last entry of the name; a new name is appended, or
// with a full table takes the place of the oldest entry (smallest day number,
// the first of equals), dated today.
void apply_points(ScoreTable& table, const std::string& name, std::int16_t points, const std::string& today);

// Gives every entry of either name the new name, and makes them one entry:
// their scores added up, dated as the oldest of them, at the place of the
// first; the table is then sorted again. False (the table unchanged) when
// the old name has no entry.
bool rename_score_entries(ScoreTable& table, const std::string& old_name, const std::string& new_name);

// Highest score first; equal scores keep their order.
void sort_scores(ScoreTable& table);

// The texts written to disk, every line ended by CR LF. The BBS shows the
// bulletins byte for byte, and so does the door's winners list: a name keeps
// every glyph (those from 225 on, which are codes only in the door's
// prepared screens, too), and its control bytes become blanks.
std::string score_file_text(const ScoreTable& table);
std::string plain_bulletin_text(const ScoreTable& table);
std::string ansi_bulletin_text(const ScoreTable& table);

// A name as the score file keeps it: control characters blanked (the file is
// line-based and its names reach other callers' screens), name-cased.
std::string score_name(const std::string& name);

// The table as the score file holds it, empty when there is no file; false
// when the file is there but cannot be read, so that a passing read error
// never wipes out everyone's scores. The caller holds the lock.
bool load_scores(ScoreTable& table, std::vector<bool>* unreadable = nullptr);

struct ScoreWriteFailure {
    std::string name;
    int error_code = 0;
};

// Rewrites both bulletins of the configuration from the table, each whole
// or not at all, and the web page of the winners list and the games in play
// when html_bulletin names its file (empty: no page); the caller holds the
// lock. Gives the files that could not be written; a game file that cannot
// be read (its console line says so) leaves the last page as it was, and
// counts as the page's failure (EIO).
std::vector<ScoreWriteFailure> write_bulletins(const ScoreTable& table, const GameConfig& config,
                                               const std::string& html_bulletin = {});

// Rewrites the score file and then the bulletins as write_bulletins does, each
// whole or not at all; the caller holds the lock. Gives the files that could
// not be written.
std::vector<ScoreWriteFailure> write_scores_and_bulletins(const ScoreTable& table, const GameConfig& config,
                                                          const std::string& html_bulletin = {});

// "Error #<code> writing <name>."
std::string write_failure_text(const ScoreWriteFailure& failure);

// Gives points to a player and rewrites the score file and both bulletins,
// all under the lock that guards the game file; false when the score file
// could not be read or written (the points are lost; a bulletin that could
// not be written only shows its console line).
bool record_points(Call& call, const GameConfig& config, const std::string& player, std::int16_t points);
