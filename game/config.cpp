#include "game/config.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>

#include "door/call.h"
#include "door/lock.h"
#include "door/session.h"
#include "game/league_config.h"
#include "game/shared_files.h"
#include "platform/console.h"
#include "platform/files.h"
#include "support/error_beep.h"
#include "support/text_helpers.h"

namespace {

// Reads the file the way its lines are laid out: texts to the line end,
// numbers after any blanks and empty lines.
struct ConfigReader {
    const std::string& text;
    std::size_t pos = 0;
};

bool is_line_end(char c) { return c == '\r' || c == '\n'; }

void skip_line_end(ConfigReader& r) {
    if (r.pos < r.text.size() && r.text[r.pos] == '\r') ++r.pos;
    if (r.pos < r.text.size() && r.text[r.pos] == '\n') ++r.pos;
}

std::string read_text_line(ConfigReader& r) {
    const std::size_t start = r.pos;
    while (r.pos < r.text.size() && !is_line_end(r.text[r.pos])) ++r.pos;
    std::string line = short_string(r.text.substr(start, r.pos - start));
    skip_line_end(r);
    return line;
}

// A number, then the rest of its line skipped; false when the characters
// where the number belongs are not a whole decimal number.
bool read_number_line(ConfigReader& r, std::int64_t& value) {
    value = 0;
    while (r.pos < r.text.size() && (r.text[r.pos] == ' ' || r.text[r.pos] == '\t' || is_line_end(r.text[r.pos]))) {
        ++r.pos;
    }
    if (r.pos >= r.text.size()) return true;  // past the end a number reads as 0
    const std::size_t start = r.pos;
    while (r.pos < r.text.size() && static_cast<unsigned char>(r.text[r.pos]) > ' ') ++r.pos;
    const char* first = r.text.data() + start;
    const char* last = r.text.data() + r.pos;
    // from_chars takes no plus sign; one is allowed only before a digit
    if (*first == '+' && last - first > 1 && first[1] >= '0' && first[1] <= '9') ++first;
    const auto [ptr, ec] = std::from_chars(first, last, value);
    read_text_line(r);
    return first != last && ec == std::errc{} && ptr == last;
}

[[noreturn]] void stop_on_config_error(const std::string& first, const std::string& second) {
    startup_line(first);
    console_line(second);
    error_beep();
    door_stop(0);
}

}  // namespace

// Names are compared case-blind, as the files are found case-blind.
bool names_own_file(const std::string& path) {
    const std::string base = upper_case(path.substr(path.rfind('/') + 1));
    const bool own_name =
        std::any_of(kSharedFiles.begin(), kSharedFiles.end(), [&](const char* own) { return base == own; });
    return own_name && file_in_current_directory(path);
}

bool parse_config(const std::string& contents, ConfigValues& values) {
    // A file saved by a DOS editor may end in Ctrl-Z: nothing after it counts.
    const std::string text = contents.substr(0, contents.find('\x1a'));
    ConfigReader r{text};
    values.game.bbs_name = read_text_line(r);
    values.game.sysop_name = read_text_line(r);
    values.game.bulletin_plain = read_text_line(r);
    values.game.bulletin_ansi = read_text_line(r);
    std::int64_t minutes = 0;
    std::int64_t games = 0;
    if (names_own_file(values.game.bulletin_plain) || names_own_file(values.game.bulletin_ansi)) return false;
    // A negative limit would send every caller out at once.
    if (!read_number_line(r, minutes) || minutes < 0 || minutes > INT16_MAX) return false;
    if (!read_number_line(r, games) || games < 0 || games > 255) return false;
    values.time_limit = static_cast<std::int16_t>(minutes);
    values.game.max_games = static_cast<std::uint8_t>(games);
    const std::string fossil_line = read_text_line(r);
    values.force_fossil = !fossil_line.empty() && (fossil_line[0] == 'Y' || fossil_line[0] == 'y');
    return true;
}

ConfigRead read_config_file(Call& call, ConfigValues& values) {
    // Without a lock (a read-only directory) the file is read all the same:
    // nothing is written.
    const bool locked = take_lock(call, kLockFile);
    std::string contents;
    ConfigRead result = ConfigRead::ok;
    if (!file_read_all(kConfigFile, contents)) {
        result = ConfigRead::unreadable;
    } else if (!parse_config(contents, values)) {
        result = ConfigRead::bad_data;
    }
    if (locked) release_lock(call, kLockFile);
    values.game.sysop_name = name_case(values.game.sysop_name);
    const LeagueConfigResult league = read_league_config(".");
    if (league.present && league.ok) values.game.league = league.config;
    if (league.present && !league.ok) values.league_error = league_config_error_line(league);
    return result;
}

GameConfig read_config(Call& call) {
    ConfigValues values;
    switch (read_config_file(call, values)) {
    case ConfigRead::unreadable:
        stop_on_config_error(std::string(" Error reading configuration file ") + kConfigFile + ".",
                             "   Check for correct name.  Must be in the QRVL directory.");
    case ConfigRead::bad_data:
        stop_on_config_error(" Error reading configuration file!", std::string("   Bad data in ") + kConfigFile + ".");
    case ConfigRead::ok:
        break;
    }
    // League settings that cannot be used stop the door as bad game settings do.
    if (!values.league_error.empty()) stop_on_config_error(" Error reading league settings!", "   " + values.league_error);
    set_minutes_left(call, values.time_limit);
    if (values.force_fossil) force_fossil_init(call);
    return values.game;
}
