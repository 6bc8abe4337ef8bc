// The sysop's options file, QRVLOPTS.CFG: lines "key = value", with ";"
// starting a comment. Every option is off while the file is absent, and an
// option the file leaves out keeps its default.
#pragma once

#include <string>

struct Call;

struct GameOptions {
    // The house player's name as game records keep it; empty: no house player.
    std::string house_name;
    // Days a game waits for an opponent before the house joins it, 0 to 30
    // (a game nobody plays for more than 30 days is freed).
    int house_joins_after_days = 1;
    // 1 (weakest) to 3 (strongest).
    int house_level = 3;
    // Where the winners list and the games in play are written as an HTML
    // page; empty: no page.
    std::string html_bulletin;
};

// Reads the file's text into the options; false, with error set to one line
// naming the key (or the line) at fault, for an unknown key, a key given
// twice, a line without "=", or a value out of its range.
bool parse_options(const std::string& text, GameOptions& options, std::string& error);

enum class OptionsRead { ok, unreadable, bad_value };

// Reads QRVLOPTS.CFG under the lock into the options; a missing file leaves
// every option off. The error line says what is wrong with a file that is
// there.
OptionsRead read_options_file(Call& call, GameOptions& options, std::string& error);

// Reads the options for the door's start-up, or stops the program with the
// error line on the local console, as a bad QRVL.CFG does.
GameOptions read_options(Call& call);
