/*
 * Turns the sysop's options text into a GameOptions, or into one error line that says why not.
 * read_options_file fetches the text under the lock and hands it to parse_options, which touches
 * no file itself; read_options stops the program when either of them reports a failure.
 * parse_options looks each key up in kOptions and calls the reader found there, which checks the
 * value and stores it. An empty string from a reader means success, so a refusal must carry text.
 * After a failure the options may be partly filled and are not for use.
 */
#include "game/options.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <vector>

#include "door/lock.h"
#include "door/session.h"
#include "door/startup.h"
#include "game/config.h"
#include "game/game_record.h"
#include "game/shared_files.h"
#include "platform/files.h"
#include "support/error_beep.h"
#include "support/text_helpers.h"

namespace {

// The error text in read_days spells this limit out, so the two must change together.
constexpr int kMostDaysWaiting = 30;  // games idle for longer are freed

std::string trimmed(const std::string& text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

bool has_control_character(const std::string& text) { return printable_text(text) != text; }

std::string bad_value(const std::string& key, const std::string& value, const std::string& why) {
    return std::string("Bad value for ") + key + " in " + kOptionsFile + ": \"" + printable_text(value) + "\" (" + why +
           ").";
}

// A whole decimal number from low to high; false when the text is anything else.
bool read_number(const std::string& value, int low, int high, int& number) {
    // The whole value must be used up, so "3 days" is refused, and so is "+3", since from_chars
    // takes no plus sign. The number is stored before the range is tested: "45" against a limit of
    // 30 returns false with 45 in number.
    const char* last = value.data() + value.size();
    const auto [ptr, ec] = std::from_chars(value.data(), last, number);
    return !value.empty() && ec == std::errc{} && ptr == last && number >= low && number <= high;
}

// Each option's reader: takes the value as written, gives the error line or
// nothing.
using OptionReader = std::string (*)(const std::string& key, const std::string& value, GameOptions& options);

std::string read_house_name(const std::string& key, const std::string& value, GameOptions& options) {
    if (has_control_character(value)) return bad_value(key, value, "a control character");
    if (value.size() > kNameCapacity) return bad_value(key, value, "at most 30 characters");
    // The name that marks an empty place in a game can be no player's.
    if (name_refused(value, kWaiting)) return bad_value(key, value, "that word marks a free place in a game");
    options.house_name = record_name(name_case(value));
    return {};
}

std::string read_days(const std::string& key, const std::string& value, GameOptions& options) {
    if (!read_number(value, 0, kMostDaysWaiting, options.house_joins_after_days)) {
        return bad_value(key, value, "a whole number of days, 0 to 30");
    }
    return {};
}

std::string read_level(const std::string& key, const std::string& value, GameOptions& options) {
    if (!read_number(value, 1, 3, options.house_level)) return bad_value(key, value, "1, 2 or 3");
    return {};
}

std::string read_html_bulletin(const std::string& key, const std::string& value, GameOptions& options) {
    if (has_control_character(value)) return bad_value(key, value, "a control character");
    if (names_own_file(value)) return bad_value(key, value, "one of the game's own files");
    options.html_bulletin = value;
    return {};
}

struct Option {
    const char* key;
    OptionReader read;
};

// Keys stand here in lower case because parse_options lowers a key before the lookup. The array
// size must equal the number of rows: a spare element would have a null key, which find_option
// cannot compare.
constexpr std::array<Option, 4> kOptions = {{
    {"house_name", read_house_name},
    {"house_joins_after_days", read_days},
    {"house_level", read_level},
    {"html_bulletin", read_html_bulletin},
}};

const Option* find_option(const std::string& key) {
    for (const Option& option : kOptions) {
        if (key == option.key) return &option;
    }
    return nullptr;
}

}  // namespace

bool parse_options(const std::string& contents, GameOptions& options, std::string& error) {
    // A file saved by a DOS editor may end in Ctrl-Z: nothing after it counts.
    const std::string text = contents.substr(0, contents.find('\x1a'));
    // Starts from the defaults, so that nothing of an earlier read survives for an option the text
    // leaves out.
    options = GameOptions{};
    std::vector<std::string> seen;
    int line_number = 0;
    for (const std::string& raw : text_lines(text)) {
        ++line_number;
        // The comment is cut off first, so a value can hold no ";": "house_level = 2 ; easy" is
        // read as "house_level = 2".
        const std::string line = trimmed(raw.substr(0, raw.find(';')));
        if (line.empty()) continue;
        // Only the first "=" splits the line, so "html_bulletin = a=b.htm" gives the value
        // "a=b.htm".
        const std::size_t equals = line.find('=');
        if (equals == std::string::npos) {
            error = std::string("Line ") + std::to_string(line_number) + " of " + kOptionsFile +
                    " is not \"key = value\": \"" + printable_text(line) + "\".";
            return false;
        }
        // Keys are case-blind, as the file names of the game are.
        std::string key = trimmed(line.substr(0, equals));
        for (char& c : key) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        const Option* option = find_option(key);
        if (option == nullptr) {
            error = std::string("Unknown option \"") + printable_text(key) + "\" in " + kOptionsFile + ".";
            return false;
        }
        // The list holds lowered keys, so "House_Level" after "house_level" counts as given twice.
        if (std::find(seen.begin(), seen.end(), key) != seen.end()) {
            error = std::string("The option ") + key + " is given twice in " + kOptionsFile + ".";
            return false;
        }
        seen.push_back(key);
        error = option->read(key, trimmed(line.substr(equals + 1)), options);
        if (!error.empty()) return false;
    }
    return true;
}

OptionsRead read_options_file(Call& call, GameOptions& options, std::string& error) {
    options = GameOptions{};
    if (file_kind(kOptionsFile) == FileKind::missing) return OptionsRead::ok;
    // Without a lock (a read-only directory) the file is read all the same:
    // nothing is written.
    const bool locked = take_lock(call, kLockFile);
    std::string contents;
    const bool read = file_read_all(kOptionsFile, contents);
    // Given back only if it was taken, and before the parse, which needs nothing but the text.
    if (locked) release_lock(call, kLockFile);
    if (!read) {
        error = std::string("Error reading ") + kOptionsFile + ".";
        return OptionsRead::unreadable;
    }
    return parse_options(contents, options, error) ? OptionsRead::ok : OptionsRead::bad_value;
}

GameOptions read_options(Call& call) {
    GameOptions options;
    std::string error;
    if (read_options_file(call, options, error) != OptionsRead::ok) {
        startup_line(" " + error);
        error_beep();
        door_stop(0);
    }
    return options;
}
