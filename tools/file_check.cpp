#include "tools/file_check.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <utility>

#include "door/call.h"
#include "door/lock.h"
#include "game/board_rules.h"
#include "game/config.h"
#include "game/game_file.h"
#include "game/shared_files.h"
#include "platform/files.h"
#include "support/text_helpers.h"

namespace {

constexpr const char* kEndMarker = "---";

bool all_digits(const std::string& text) {
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
    }
    return !text.empty();
}

int digits_value(const std::string& text) {
    int value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

std::string trimmed_end(std::string text) {
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.pop_back();
    return text;
}

// A score line as the game writes it, give or take the blanks and the plus
// sign its reader lets pass: a whole number in 32 bits and nothing else.
bool is_score_text(const std::string& line) {
    const std::string text = trimmed_end(line);
    std::size_t start = 0;
    while (start < text.size() && (text[start] == ' ' || text[start] == '\t')) ++start;
    if (start < text.size() && text[start] == '+') ++start;
    const char* first = text.data() + start;
    const char* last = text.data() + text.size();
    std::int32_t value = 0;
    const auto [ptr, ec] = std::from_chars(first, last, value);
    return ec == std::errc{} && ptr == last;
}

// A stored text for a line of the report: control bytes blanked, quoted.
std::string quoted(const std::string& text) { return "\"" + printable_text(text) + "\""; }

std::string game_label(int n) { return "Game #" + std::to_string(n) + ": "; }

std::string score_line_label(std::size_t index) {
    return std::string(kScoreFile) + " line " + std::to_string(index + 1) + ": ";
}

void check_length(std::vector<std::string>& damage, int n, const char* field, std::uint8_t length,
                  std::size_t capacity) {
    if (length <= capacity) return;
    damage.push_back(game_label(n) + "the length byte of " + field + " is " + std::to_string(length) +
                     ", past the " + std::to_string(capacity) + " characters its field holds.");
}

std::string bad_cells(const GameRecord& record) {
    std::string list;
    for (int board = 1; board <= kBoards; ++board) {
        for (int c = 1; c <= kCellsPerBoard; ++c) {
            const std::uint8_t value = cell(record, board, c);
            if (value <= 2) continue;
            if (!list.empty()) list += ", ";
            list += "board " + std::to_string(board) + " cell " + std::to_string(c) + " holds " +
                    std::to_string(value);
        }
    }
    return list;
}

// --- The locked check and repair ----------------------------------------

// The game file is read a chunk of whole records at a time, and copied a
// chunk at a time: however large the file, the check holds no more of it.
constexpr std::size_t kRecordsPerChunk = 256;
constexpr std::size_t kCopyChunkBytes = std::size_t{64} << 10;

void fail(CheckReport& report, std::string error) {
    report.failed = true;
    report.error = std::move(error);
}

std::string error_number(int error_code) { return "error #" + std::to_string(error_code); }

std::string counted(long long count, const std::string& thing) {
    return std::to_string(count) + " " + thing + (count == 1 ? "" : "s");
}

// What the game file holds past its slots, which the game never reads and
// no repair touches: whole records after the last slot the game keeps, and
// bytes that make no whole record at the end.
void tell_what_the_game_ignores(CheckReport& report, long long size, int slots) {
    const long long record_size = static_cast<long long>(kRecordSize);
    const long long past = std::max(size / record_size - 1 - slots, 0LL);
    const long long trailing = size % record_size;
    if (past > 0) {
        report.lines.push_back(std::string(kGameFile) + ": " + counted(past, "record") + " after game #" +
                               std::to_string(slots) + ", the last one the game reads; it ignores " +
                               (past == 1 ? "it." : "them."));
    }
    if (trailing > 0) {
        report.lines.push_back(std::string(kGameFile) + ": " + counted(trailing, "byte") + " at the end that " +
                               (trailing == 1 ? "makes" : "make") + " no whole record; the game ignores " +
                               (trailing == 1 ? "it." : "them."));
    }
}

// Checks every slot, reading the file in chunks of whole records; the
// numbers of the damaged slots go to damaged. False when the file cannot be
// used.
bool check_game_file(CheckReport& report, std::vector<int>& damaged) {
    switch (file_kind(kGameFile)) {
    case FileKind::missing:
        report.lines.push_back(std::string(kGameFile) + ": not there yet, so there are no games to check.");
        return true;
    case FileKind::other:
        fail(report, std::string(kGameFile) + " is not a regular file; nothing was checked.");
        return false;
    case FileKind::regular:
        break;
    }
    const long long size = file_size(kGameFile);
    const int slots = slot_count();
    int next = 0;  // the record the next whole one in the file is; record 0 is no slot
    const bool all_read = size >= 0 && file_read_chunks(kGameFile, kRecordsPerChunk * kRecordSize,
                                                        [&](const char* bytes, std::size_t count) {
        for (std::size_t at = 0; at + kRecordSize <= count && next <= slots; at += kRecordSize, ++next) {
            if (next == 0) continue;
            RecordBytes slot{};
            std::copy_n(bytes + at, kRecordSize, slot.begin());
            const std::vector<std::string> found = slot_damage(next, slot);
            if (found.empty()) continue;
            report.lines.insert(report.lines.end(), found.begin(), found.end());
            damaged.push_back(next);
        }
        return next <= slots;
    });
    if (!all_read) {
        fail(report, std::string("Cannot read ") + kGameFile + " (" + error_number(errno) + ").");
        return false;
    }
    const int checked = std::max(next - 1, 0);  // fewer than the slots when the file was cut meanwhile
    report.lines.push_back(std::string(kGameFile) + ": " + std::to_string(checked) + " slots checked, " +
                           (damaged.empty() ? "no damage found." : std::to_string(damaged.size()) + " damaged."));
    tell_what_the_game_ignores(report, size, slots);
    return true;
}

// Reads the score file; false when it cannot be used. A missing file leaves
// the check empty.
bool check_score_file(CheckReport& report, ScoreFileCheck& check) {
    switch (file_kind(kScoreFile)) {
    case FileKind::missing:
        report.lines.push_back(std::string(kScoreFile) + ": not there yet, so there are no scores to check.");
        return true;
    case FileKind::other:
        fail(report, std::string(kScoreFile) + " is not a regular file; it was not checked.");
        return false;
    case FileKind::regular:
        break;
    }
    std::string text;
    if (!file_read_all(kScoreFile, text, FileRole::shared)) {
        fail(report, std::string("Cannot read ") + kScoreFile + " (" + error_number(errno) + ").");
        return false;
    }
    check = check_score_text(text);
    report.lines.insert(report.lines.end(), check.damage.begin(), check.damage.end());
    report.lines.push_back(std::string(kScoreFile) + ": " + std::to_string(check.entries) + " entries checked, " +
                           (check.damage.empty() ? "no damage found." : "damage found."));
    return true;
}

// Copies a file whole to its backup name before a repair changes it, a
// chunk at a time.
bool copy_to_backup(CheckReport& report, const std::string& name) {
    const std::string backup = backup_name(name);
    int error_code = 0;
    switch (file_copy(name, backup, kCopyChunkBytes, error_code)) {
    case FileCopy::copied:
        report.lines.push_back(name + " copied to " + backup + ".");
        return true;
    case FileCopy::source_failed:
        fail(report, "Cannot copy " + name + " whole to " + backup + " (" + error_number(error_code) +
                         "); it was left as it was.");
        return false;
    case FileCopy::target_failed:
        break;
    }
    fail(report, "Cannot write " + backup + " (" + error_number(error_code) + "); " + name + " was left as it was.");
    return false;
}

// Frees the damaged slots as the purge frees a stale one; false at the
// first that cannot be written.
bool free_damaged_slots(Call& call, const League& league, CheckReport& report, const std::vector<int>& damaged) {
    if (!copy_to_backup(report, kGameFile)) return false;
    for (const int n : damaged) {
        if (free_slot_when(call, league, n, [](const GameRecord&) { return true; }) != SlotFree::freed) {
            fail(report, "Cannot write game #" + std::to_string(n) + " of " + kGameFile + " (" +
                             error_number(errno) + "); it was left as it was.");
            return false;
        }
        report.lines.push_back(removal_line(n) + " due to damage.");
    }
    return true;
}

// Rewrites the score file with its undamaged entries, and the bulletins with
// it; true when the score file was rewritten (a bulletin that could not be
// is a failure all the same).
bool rewrite_scores(CheckReport& report, const ScoreFileCheck& check, const GameConfig& config) {
    if (!copy_to_backup(report, kScoreFile)) return false;
    const std::vector<ScoreWriteFailure> failures = write_scores_and_bulletins(check.kept, config, config.html_bulletin);
    const bool scores_saved = failures.empty() || failures.front().name != kScoreFile;
    if (scores_saved) {
        const std::size_t dropped = check.entries - check.kept.size();
        report.lines.push_back(std::string(kScoreFile) + " rewritten with its " + std::to_string(check.kept.size()) +
                               " undamaged entries (" + std::to_string(dropped) + " dropped).");
    }
    if (!failures.empty()) {
        const ScoreWriteFailure& first = failures.front();
        fail(report, "Cannot write " + first.name + " (" + error_number(first.error_code) + ").");
    } else {
        report.lines.push_back("Both bulletins rewritten from it.");
    }
    return scores_saved;
}

void check_and_repair(Call& call, CheckReport& report, bool fix, const GameConfig& config) {
    std::vector<int> damaged_slots;
    ScoreFileCheck scores;
    if (!check_game_file(report, damaged_slots)) return;
    bool games_damaged = !damaged_slots.empty();
    report.damaged = games_damaged;
    if (!check_score_file(report, scores)) return;
    bool scores_damaged = !scores.damage.empty();
    report.damaged = games_damaged || scores_damaged;
    if (!fix) return;
    // A file is repaired only once the one before it was.
    if (games_damaged) games_damaged = !free_damaged_slots(call, config.league, report, damaged_slots);
    if (scores_damaged && !report.failed) scores_damaged = !rewrite_scores(report, scores, config);
    report.damaged = games_damaged || scores_damaged;
}

}  // namespace

bool is_date_text(const std::string& text) {
    if (text.size() != 10 || text[2] != '/' || text[5] != '/') return false;
    const std::string month_text = text.substr(0, 2);
    const std::string day_text = text.substr(3, 2);
    const std::string year_text = text.substr(6, 4);
    if (!all_digits(month_text) || !all_digits(day_text) || !all_digits(year_text)) return false;
    const int month = digits_value(month_text);
    const int day = digits_value(day_text);
    const int year = digits_value(year_text);
    return year >= 1 && month >= 1 && month <= 12 && day >= 1 && day <= days_in_month(month, year);
}

std::vector<std::string> slot_damage(int n, const RecordBytes& bytes) {
    const GameRecord record = decode_record(bytes);
    std::vector<std::string> damage;
    // The game reads player 1 name-cased; "Waiting" there frees the slot.
    if (name_case(record.player1) == kWaiting) return damage;
    const StoredLengths lengths = stored_lengths(bytes);
    check_length(damage, n, "player 1's name", lengths.player1, kNameCapacity);
    check_length(damage, n, "player 2's name", lengths.player2, kNameCapacity);
    check_length(damage, n, "the date last played", lengths.last_played, kDateCapacity);
    check_length(damage, n, "the message", lengths.message, kMessageCapacity);
    if (const std::string cells = bad_cells(record); !cells.empty()) {
        damage.push_back(game_label(n) + "cells that are not 0, 1 or 2: " + cells + ".");
    }
    if (record.turn != 1 && record.turn != 2) {
        damage.push_back(game_label(n) + "the turn is " + std::to_string(record.turn) + ", not 1 or 2.");
    }
    if (record.shift_style < static_cast<std::uint8_t>(ShiftStyle::None) ||
        record.shift_style > static_cast<std::uint8_t>(ShiftStyle::Volly)) {
        damage.push_back(game_label(n) + "the shift style " + std::to_string(record.shift_style) +
                         " is unknown (1 to 4).");
    }
    if (record.status > static_cast<std::uint8_t>(GameStatus::resigned)) {
        damage.push_back(game_label(n) + "the status " + std::to_string(record.status) + " is unknown (0 to 5).");
    }
    if (record.last_played != "Never" && !is_date_text(record.last_played)) {
        damage.push_back(game_label(n) + "the date last played, " + quoted(record.last_played) +
                         ", is not a date.");
    }
    return damage;
}

ScoreFileCheck check_score_text(const std::string& text) {
    const std::vector<std::string> lines = text_lines(text);
    ScoreFileCheck check;
    std::string kept_text;  // the undamaged entries' lines, read back as the game reads them
    bool end_told = false;  // the "---" line was read, or what stands in its place was told of
    for (std::size_t next = 0; next < lines.size() && !end_told;) {
        const std::size_t name_at = next++;
        if (name_case(lines[name_at]) == kEndMarker) {
            end_told = true;
            break;
        }
        if (check.entries == kMostScores) {
            // The game reads no further; the entries up to the "---" line
            // or the end of the file are counted, three lines each.
            std::size_t end = name_at;
            while (end < lines.size() && lines[end] != kEndMarker) ++end;
            const std::size_t past = (end - name_at + 2) / 3;
            check.entries += past;
            check.damage.push_back(std::string(kScoreFile) + " lines " + std::to_string(name_at + 1) + " to " +
                                   std::to_string(end) + ": " + std::to_string(past) +
                                   (past == 1 ? " entry" : " entries") + " past the " + std::to_string(kMostScores) +
                                   " the game keeps.");
            end_told = true;
            break;
        }
        ++check.entries;
        const std::string who = "the entry of " + quoted(lines[name_at]);
        const std::size_t score_at = next++;
        const std::size_t date_at = next++;
        std::vector<std::string> damage;
        const auto is_end_marker = [&](std::size_t at) { return at < lines.size() && lines[at] == kEndMarker; };
        if (is_end_marker(score_at) || is_end_marker(date_at)) {
            damage.push_back(score_line_label(name_at) + who + " is cut short by the \"---\" line.");
            end_told = true;
        } else if (date_at >= lines.size()) {
            damage.push_back(score_line_label(name_at) + who + " is cut short by the end of the file.");
            end_told = true;
        } else {
            if (!is_score_text(lines[score_at])) {
                damage.push_back(score_line_label(score_at) + "the score " + quoted(lines[score_at]) + " of " +
                                 printable_text(lines[name_at]) + " is not a number.");
            }
            if (!is_date_text(trimmed_end(lines[date_at]))) {
                damage.push_back(score_line_label(date_at) + "the date " + quoted(lines[date_at]) + " of " +
                                 printable_text(lines[name_at]) + " is not a date.");
            }
        }
        if (damage.empty()) {
            kept_text += lines[name_at] + "\r\n" + lines[score_at] + "\r\n" + trimmed_end(lines[date_at]) + "\r\n";
        }
        check.damage.insert(check.damage.end(), damage.begin(), damage.end());
    }
    if (!end_told) check.damage.push_back(std::string(kScoreFile) + ": the file ends without its \"---\" line.");
    check.kept = parse_scores(kept_text + kEndMarker + "\r\n");
    return check;
}

std::string backup_name(const std::string& name) {
    const std::size_t dot = name.rfind('.');
    const std::size_t slash = name.rfind('/');
    const bool has_extension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    return (has_extension ? name.substr(0, dot) : name) + ".BAK";
}

CheckReport check_shared_files(Call& call, bool fix, const GameConfig& config) {
    CheckReport report;
    if (!take_lock(call, kLockFile)) {
        fail(report, std::string("Cannot take ") + kLockFile + "; nothing was checked.");
        return report;
    }
    check_and_repair(call, report, fix, config);
    release_lock(call, kLockFile);
    return report;
}
