/*
 * Keeps the table of players' points and the winners lists made from it. record_points is the path
 * for a finished game: under the lock it loads the table, adds the points, sorts it and writes the
 * score file and the bulletins, then reports failures on the console once the lock is free. The
 * functions that parse, change or format a table touch no file and take no lock, so their caller
 * holds it from loading to writing. Names are compared exactly, so a name must have been through
 * the same case rule as those parse_scores returns.
 */
#include "game/scores.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <limits>
#include <optional>
#include <utility>

#include "door/call.h"
#include "door/lock.h"
#include "game/config.h"
#include "game/game_file.h"
#include "game/html_bulletin.h"
#include "game/league_game.h"
#include "game/shared_files.h"
#include "platform/console.h"
#include "platform/files.h"
#include "support/error_beep.h"
#include "support/text_helpers.h"

namespace {

constexpr const char* kEndMarker = "---";

constexpr const char* kPlainTitle = "Quorvale Top 10 Plyers";
constexpr const char* kAnsiTitle = "Quorvale Top 10 Players";
constexpr const char* kSecondHeading = "The best players of Quorvale";

// The number at the start of a score line; nothing when there is none.
std::optional<std::int32_t> read_score(const std::string& line) {
    // Leading blanks and one plus sign are skipped, since from_chars takes neither, and whatever
    // follows the digits is ignored: " +12 pts" gives 12.
    std::size_t start = 0;
    while (start < line.size() && (line[start] == ' ' || line[start] == '\t')) ++start;
    const char* first = line.data() + start;
    if (first != line.data() + line.size() && *first == '+') ++first;
    std::int32_t value = 0;
    const auto [ptr, ec] = std::from_chars(first, line.data() + line.size(), value);
    // Covers a number too large for 32 bits as well as no number at all: "3000000000" gives
    // nothing.
    if (ec != std::errc{}) return std::nullopt;
    return value;
}

// Scores are kept in 32 bits; a sum past the range stays at its end.
std::int32_t add_points(std::int32_t score, std::int32_t points) {
    // Added in 64 bits because a 32-bit sum would overflow before it could be compared: 2147483647
    // plus 2 must stay 2147483647.
    const std::int64_t sum = std::int64_t{score} + points;
    if (sum > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
    if (sum < std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(sum);
}

std::string crlf_lines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
}

// Lines 7 to 16 of a bulletin: one row per place, empty past the last entry.
template <typename RowFn>
void add_places(std::vector<std::string>& lines, const ScoreTable& table, RowFn row) {
    // Takes the entries in table order, so the table must be sorted already. The empty rows keep
    // the closing line in its place however few players there are.
    for (std::size_t place = 0; place < kBulletinPlaces; ++place) {
        lines.push_back(place < table.size() ? row(table[place]) : std::string());
    }
}

// Names reach callers' terminals through the bulletins, so a name a sysop
// left in the file with control bytes shows them as blanks.
std::string plain_row(const ScoreEntry& entry) {
    const std::string text =
        " " + printable_text(entry.date) + " " + printable_text(entry.name) + std::string(74, ' ');
    return text.substr(0, 46) + right_aligned(entry.score, 8);
}

// The cut counts the colour sequence before the date, as the layout was made.
std::string ansi_row(const ScoreEntry& entry) {
    const std::string text = " \x1b[1;31m" + printable_text(entry.date) + "\x1b[0m " + printable_text(entry.name) +
                             std::string(76, ' ');
    // The two sequences inside the text take 7 + 4 = 11 of the 53 characters, which leaves 42
    // visible columns before the score.
    return "\x1b[0;35m" + text.substr(0, 53) + "\x1b[0;32m" + right_aligned(entry.score, 8);
}

void replace_file(const std::string& name, const std::string& contents, FileRole role,
                  std::vector<ScoreWriteFailure>& failures) {
    int error_code = 0;
    if (!file_replace(name, contents, error_code, role)) failures.push_back({name, error_code});
}

}  // namespace

// Reads three lines per entry: name, score, date. A bad score still uses up its line, so the
// entries after it stay in step. The optional flags, one per entry, tell a true 0 from one put in
// for a score that could not be read. Text that breaks off inside an entry still yields that
// entry.
ScoreTable parse_scores(const std::string& text, std::vector<bool>* unreadable) {
    const std::vector<std::string> lines = text_lines(text);
    ScoreTable table;
    if (unreadable != nullptr) unreadable->clear();
    std::size_t next = 0;
    while (next < lines.size() && table.size() < kMostScores) {
        ScoreEntry entry;
        entry.name = player_name_case(lines[next++]);
        if (entry.name == kEndMarker) break;
        std::optional<std::int32_t> score;
        if (next < lines.size()) score = read_score(lines[next++]);
        entry.score = score.value_or(0);
        if (next < lines.size()) entry.date = lines[next++].substr(0, kDateLength);
        table.push_back(std::move(entry));
        if (unreadable != nullptr) unreadable->push_back(!score);
    }
    return table;
}

// The name must be in the form score_name gives, or the player gets a second entry. A player
// already listed keeps the old date; only the score moves. In a full table a new player replaces
// the entry with the oldest date, whatever its score, and the first of them when several are
// equally old. Sorting is left to the caller.
void apply_points(ScoreTable& table, const std::string& name, std::int16_t points, const std::string& today) {
    std::size_t match = table.size();
    std::size_t oldest = 0;
    for (std::size_t k = 0; k < table.size(); ++k) {
        if (table[k].name == name) match = k;
        if (day_number(table[k].date) < day_number(table[oldest].date)) oldest = k;
    }
    if (match < table.size()) {
        table[match].score = add_points(table[match].score, points);
        return;
    }
    const ScoreEntry entry{name, today, points};
    if (table.size() < kMostScores) {
        table.push_back(entry);
    } else {
        table[oldest] = entry;
    }
}

// Merges the entries under both names into one, with the scores added and the earliest date kept:
// 5 points under the old name and 7 under the new one become 12. Without an entry under the old
// name the table is left alone.
bool rename_score_entries(ScoreTable& table, const std::string& old_name, const std::string& new_name) {
    const auto named_old = [&](const ScoreEntry& entry) { return entry.name == old_name; };
    if (std::none_of(table.begin(), table.end(), named_old)) return false;
    std::size_t kept = table.size();
    for (std::size_t k = 0; k < table.size(); ++k) {
        if (table[k].name != old_name && table[k].name != new_name) continue;
        if (kept == table.size()) {
            kept = k;
        } else {
            table[kept].score = add_points(table[kept].score, table[k].score);
            if (day_number(table[k].date) < day_number(table[kept].date)) table[kept].date = table[k].date;
        }
    }
    table[kept].name = new_name;
    ScoreTable merged;
    for (std::size_t k = 0; k < table.size(); ++k) {
        if (k == kept || (table[k].name != old_name && table[k].name != new_name)) merged.push_back(table[k]);
    }
    table = std::move(merged);
    sort_scores(table);
    return true;
}

// Passes of neighbour swaps from the bottom up, so that equal scores never
// trade places.
void sort_scores(ScoreTable& table) {
    bool swapped = true;
    while (swapped) {
        swapped = false;
        // Runs k from size - 1 down to 1, so k - 1 stays in range and a table of fewer than two
        // entries skips the body. Scores 3, 5, 9 become 9, 3, 5 after one pass and 9, 5, 3 after
        // two; a third pass without swaps ends it.
        for (std::size_t k = table.size(); k-- > 1;) {
            if (table[k - 1].score < table[k].score) {
                std::swap(table[k - 1], table[k]);
                swapped = true;
            }
        }
    }
}

std::string score_file_text(const ScoreTable& table) {
    std::vector<std::string> lines;
    for (const ScoreEntry& entry : table) {
        lines.push_back(entry.name);
        lines.push_back(std::to_string(entry.score));
        lines.push_back(entry.date);
    }
    lines.push_back(kEndMarker);
    return crlf_lines(lines);
}

std::string plain_bulletin_text(const ScoreTable& table) {
    const std::string rule(75, '=');
    std::vector<std::string> lines{
        "",
        std::string(20, ' ') + kPlainTitle,
        std::string(20, ' ') + kSecondHeading,
        rule,
        " DATE       PLAYER                               SCORE",
        rule,
    };
    add_places(lines, table, plain_row);
    lines.push_back("");
    return crlf_lines(lines);
}

std::string ansi_bulletin_text(const ScoreTable& table) {
    std::vector<std::string> lines{
        "",
        std::string("\x1b[2J\x1b[1;37m\x1b[44m") + std::string(24, ' ') + kAnsiTitle + "\x1b[K",
        std::string(25, ' ') + kSecondHeading + "\x1b[K",
        "\x1b[K",
        "\x1b[0;34m\x1b[47m DATE       PLAYER                           SCORE\x1b[K",
        "\x1b[0m",
    };
    add_places(lines, table, ansi_row);
    lines.push_back("\x1b[0m");
    return crlf_lines(lines);
}

// Ends with the case rule that parse_scores applies to the names in the file, so that apply_points
// finds the player again.
std::string score_name(const std::string& name) { return player_name_case(short_string(printable_text(name))); }

bool load_scores(ScoreTable& table, std::vector<bool>* unreadable) {
    std::string text;
    if (file_read_all(kScoreFile, text, FileRole::shared)) {
        table = parse_scores(text, unreadable);
        return true;
    }
    table.clear();
    if (unreadable != nullptr) unreadable->clear();
    // A missing file counts as an empty table. One that is there but cannot be read gives false,
    // which keeps record_points from writing a new table over the old scores.
    return file_kind(kScoreFile) == FileKind::missing;
}

std::vector<ScoreWriteFailure> write_bulletins(const ScoreTable& table, const GameConfig& config,
                                               const std::string& html_bulletin) {
    std::vector<ScoreWriteFailure> failures;
    replace_file(config.bulletin_plain, plain_bulletin_text(table), FileRole::sysop, failures);
    replace_file(config.bulletin_ansi, ansi_bulletin_text(table), FileRole::sysop, failures);
    if (!html_bulletin.empty()) {
        const GameListing games = read_listing();
        if (games.unreadable) {
            failures.push_back({html_bulletin, EIO});  // the last page stays; read_listing has its console line
        } else {
            const std::string page = html_bulletin_text(table, games, config.bbs_name, date_text() + " " + time_text());
            replace_file(html_bulletin, page, FileRole::sysop, failures);
        }
    }
    return failures;
}

std::vector<ScoreWriteFailure> write_scores_and_bulletins(const ScoreTable& table, const GameConfig& config,
                                                          const std::string& html_bulletin) {
    std::vector<ScoreWriteFailure> failures;
    // Written first, so that its failure stands at the front of the list, where record_points
    // looks for it.
    replace_file(kScoreFile, score_file_text(table), FileRole::shared, failures);
    for (ScoreWriteFailure& failure : write_bulletins(table, config, html_bulletin)) {
        failures.push_back(std::move(failure));
    }
    return failures;
}

std::string write_failure_text(const ScoreWriteFailure& failure) {
    return "Error #" + std::to_string(failure.error_code) + " writing " + failure.name + ".";
}

bool record_points(Call& call, const GameConfig& config, const std::string& player, std::int16_t points) {
    // A league game's points travel with its events to the league's scores.
    if (scored_in_league(config.league, player)) return true;
    const std::string name = score_name(player);
    std::vector<ScoreWriteFailure> failures;
    // Held from loading to writing: if two nodes both read 10 and add 2 and 1 without it, the
    // later write would leave 11 or 12 instead of 13.
    if (!take_lock(call, kLockFile)) return false;
    ScoreTable table;
    const bool loaded = load_scores(table);
    if (loaded) {
        apply_points(table, name, points, date_text());
        sort_scores(table);
        failures = write_scores_and_bulletins(table, config, config.html_bulletin);
    }
    release_lock(call, kLockFile);
    // Reported once the lock is free: the beep lasts seconds, and other nodes
    // should not wait for it.
    if (!loaded) {
        console_line(std::string(" \x16 Error reading ") + kScoreFile + "; " + std::to_string(points) +
                     " point(s) for " + name + " not recorded.");
        error_beep();
    }
    for (const ScoreWriteFailure& failure : failures) {
        console_line(" \x16 " + write_failure_text(failure));
        error_beep();
    }
    // A failed bulletin does not count here, since the points are already in the score file.
    return loaded && (failures.empty() || failures.front().name != kScoreFile);
}
