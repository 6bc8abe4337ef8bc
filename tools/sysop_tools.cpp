#include "tools/sysop_tools.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstddef>
#include <map>
#include <optional>

#include "door/call.h"
#include "tools/ansi_art.h"
#include "tools/standings_json.h"
#include "door/lock.h"
#include "door/node_registry.h"
#include "door/session.h"
#include "door/startup.h"
#include "game/config.h"
#include "tools/file_check.h"
#include "tools/game_setup.h"
#include "game/game_file.h"
#include "game/logon_notice.h"
#include "game/house.h"
#include "game/options.h"
#include "game/league_apply.h"
#include "game/league_config.h"
#include "game/league_game.h"
#include "game/league_mail.h"
#include "game/league_side.h"
#include "game/play_screen.h"
#include "game/shared_files.h"
#include "platform/console.h"
#include "platform/files.h"
#include "support/text_helpers.h"

namespace {

// --- Output --------------------------------------------------------------

void print_lines(const std::vector<std::string>& lines) {
    for (const std::string& line : lines) console_stdout_line(line);
}

// Rows of cells in columns as wide as their widest cell, two blanks apart;
// the columns flagged are aligned to the right.
std::vector<std::string> in_columns(const std::vector<std::vector<std::string>>& rows,
                                    const std::vector<bool>& right_aligned) {
    std::vector<std::size_t> widths(right_aligned.size(), 0);
    for (const auto& row : rows) {
        for (std::size_t c = 0; c < row.size(); ++c) widths[c] = std::max(widths[c], row[c].size());
    }
    std::vector<std::string> lines;
    for (const auto& row : rows) {
        std::string line;
        for (std::size_t c = 0; c < row.size(); ++c) {
            const std::string gap(widths[c] - row[c].size(), ' ');
            if (c > 0) line += "  ";
            line += right_aligned[c] ? gap + row[c] : row[c] + gap;
        }
        line.erase(line.find_last_not_of(' ') + 1);
        lines.push_back(line);
    }
    return lines;
}

std::string style_text(std::uint8_t style) {
    const std::string name = shift_style_name(style);
    return name.empty() ? "unknown (" + std::to_string(style) + ")" : name;
}

std::string shown(const std::string& text) { return text.empty() ? "-" : printable_text(text); }

// --- The shared files, under the lock ------------------------------------

// Runs the step holding the lock; when the lock cannot be had, take_lock has
// said why on the console (standard error) and nothing is run.
template <typename Step>
int under_lock(Call& call, Step step) {
    if (!take_lock(call, kLockFile)) return 1;
    const int code = step();
    release_lock(call, kLockFile);
    return code;
}

// The bulletins' file names; false after the line that says why not.
bool read_bulletin_names(Call& call, GameConfig& config) {
    ConfigValues values;
    switch (read_config_file(call, values)) {
    case ConfigRead::ok: {
        // League games are changed only by a program that can tell the league.
        if (!values.league_error.empty()) {
            console_stderr_line(values.league_error);
            return false;
        }
        config = values.game;
        // The web page is rewritten with the bulletins when the options name one.
        GameOptions options;
        std::string error;
        if (read_options_file(call, options, error) != OptionsRead::ok) {
            console_stderr_line(error);
            return false;
        }
        config.html_bulletin = options.html_bulletin;
        return true;
    }
    case ConfigRead::unreadable:
        console_stderr_line(std::string("Error reading configuration file ") + kConfigFile + ".");
        return false;
    case ConfigRead::bad_data:
        console_stderr_line(std::string("Bad data in ") + kConfigFile + ".");
        return false;
    }
    return false;
}

// The league settings of a command that changes games without reading
// QRVL.CFG; false after the line that says why they cannot be used.
bool read_league_of_command(League& league) {
    const LeagueConfigResult settings = read_league_config(".");
    if (settings.present && !settings.ok) {
        console_stderr_line(league_config_error_line(settings));
        return false;
    }
    if (settings.present) league = settings.config;
    return true;
}

int fail_on_write(const std::vector<ScoreWriteFailure>& failures) {
    std::string line;
    for (const ScoreWriteFailure& failure : failures) line += (line.empty() ? "" : "  ") + write_failure_text(failure);
    return console_command_failed(line);
}

// The table in the order of places: as a sysop edited the file, it may be
// out of order.
ScoreTable in_places(ScoreTable table) {
    sort_scores(table);
    return table;
}

bool in_use(const GameRecord& record) { return record.player1 != kWaiting; }

// --- The commands ----------------------------------------------------------

int list_games(Call& call, const std::string&) {
    std::vector<NumberedGame> games;
    bool all_read = true;
    const int code = under_lock(call, [&] {
        const int slots = slot_count();
        for (int n = 1; n <= slots; ++n) {
            GameRecord record;
            if (!read_game(n, record)) {
                all_read = false;  // read_game has said so on the console
            } else if (in_use(record)) {
                games.push_back({n, record, {}});
            }
        }
        if (const League league = current_league()) {
            const std::map<int, std::string> homes = league_home_tags(*league);
            for (NumberedGame& game : games) {
                if (const auto home = homes.find(game.number); home != homes.end()) game.home = home->second;
            }
        }
        return 0;
    });
    if (code != 0) return code;
    if (switch_given(call, "JSON")) {
        if (!console_stdout_bytes(games_json(games))) {
            return console_command_failed("Error writing to standard output.");
        }
    } else {
        print_lines(games.empty() ? std::vector<std::string>{"No game is in use."} : games_listing(games));
    }
    return all_read ? 0 : 1;
}

int list_scores(Call& call, const std::string&) {
    ScoreTable table;
    std::vector<bool> unreadable;
    bool loaded = false;
    const int code = under_lock(call, [&] {
        loaded = load_scores(table, &unreadable);
        return 0;
    });
    if (code != 0) return code;
    if (!loaded) return console_command_failed(std::string("Error reading ") + kScoreFile + ".");
    if (switch_given(call, "JSON")) {
        return console_stdout_bytes(scores_json(table)) ? 0
                                                        : console_command_failed("Error writing to standard output.");
    }
    print_lines(table.empty() ? std::vector<std::string>{"The score file holds no scores."}
                              : scores_listing(table, unreadable));
    return 0;
}

// Reads game n as it is now, for the question of /FREE; 1 after the line
// that says why it cannot be freed, else 0.
int game_to_free(int n, GameRecord& record) {
    if (n > slot_count()) return console_command_failed("There is no game #" + std::to_string(n) + ".");
    if (!read_game(n, record)) return 1;  // read_game has said so on the console
    if (!in_use(record)) return console_command_failed("Game #" + std::to_string(n) + " is free already.");
    return 0;
}

int free_game(Call& call, const std::string& text) {
    const int n = parse_game_number(text);
    if (n == 0) {
        return console_command_failed("Give the game's number, 1 to " + std::to_string(kMostSlots) + ": /FREE:<n>.");
    }
    GameRecord asked;
    if (const int code = under_lock(call, [&] { return game_to_free(n, asked); }); code != 0) return code;
    League league;
    if (!read_league_of_command(league)) return 1;
    if (!sysop_confirms(call, "This frees game #" + std::to_string(n) + " (" + players_text(asked) + ").")) return 1;
    return under_lock(call, [&] {
        GameRecord record;
        if (const int code = game_to_free(n, record); code != 0) return code;
        // Freed meanwhile and started again: the sysop agreed to free another game.
        if (record.player1 != asked.player1 || record.player2 != asked.player2) {
            return console_command_failed("Game #" + std::to_string(n) + " changed while you were asked (" +
                                          players_text(record) + " now); nothing changed.");
        }
        if (free_slot_when(call, league, n, in_use) != SlotFree::freed) return 1;  // said so on the console
        console_stdout_line(removal_line(n) + ".");
        return 0;
    });
}

// The names of a rename as a league board has them: the caller's
// Name@TAG of this board (empty on a board in no league).
struct LeagueNames {
    std::string old_name, new_name;
};

// Renames in every game, then in the score file; the score file is read
// first, so that nothing changes when it cannot be. On a league board the
// caller's league games and league points follow, told to the members
// before anything of the board's own is written.
int rename_under_lock(Call& call, const Rename& names, const LeagueNames& league_names, const GameConfig& config) {
    const League& league = config.league;
    ScoreTable table;
    if (!load_scores(table)) {
        return console_command_failed(std::string("Error reading ") + kScoreFile + "; nothing changed.");
    }
    // A free slot keeps its old names: they mean nothing any more.
    std::vector<NumberedGame> games;
    const int slots = slot_count();
    for (int n = 1; n <= slots; ++n) {
        GameRecord record;
        if (read_game(n, record) && in_use(record) && rename_in_record(record, names.old_key, names.new_key)) {
            // Both names in one game would leave a caller playing against themselves.
            if (record.player1 == record.player2) {
                return console_command_failed(printable_text(names.old_key) + " and " + names.new_key +
                                              " play each other in game #" + std::to_string(n) + "; nothing changed.");
            }
            games.push_back({n, record, {}});
        }
    }
    const bool scored = rename_score_entries(table, score_name(names.old_key), score_name(names.new_key));
    LeagueRename in_league;
    std::vector<std::string> league_lines;
    if (league && league_names.old_name != league_names.new_name) {
        in_league = league_rename(*league, league_names.old_name, league_names.new_name, league_lines);
        if (!in_league.refused.empty()) {
            for (const std::string& line : league_lines) console_stderr_line(line);
            return console_command_failed(printable_text(in_league.refused));
        }
    }
    const bool local = !games.empty() || scored;
    if (!local && in_league.events.empty()) {
        return console_command_failed("No game and no score of " + printable_text(names.old_key) +
                                      "; nothing changed.");
    }
    std::vector<int> renamed;
    bool all_written = true;
    for (const NumberedGame& game : games) {
        if (write_game(call, game.number, game.record)) {
            renamed.push_back(game.number);
        } else {
            all_written = false;  // write_game has said so on the console
        }
    }
    const std::string renaming = printable_text(names.old_key) + " is now " + names.new_key;
    for (const int n : renamed) console_stdout_line(renaming + " in game #" + std::to_string(n) + ".");
    if (!in_league.events.empty()) {
        const std::string in_the_league = printable_text(league_names.old_name) + " is now " + league_names.new_name;
        const std::map<int, std::string> homes = league_home_tags(*league);
        for (const SlotWrite& write : in_league.writes) {
            const auto home = homes.find(write.slot);
            const bool here = home == homes.end() || home->second == league->self.tag;
            console_stdout_line(in_the_league + " in game #" + std::to_string(write.slot) +
                                (here ? "." : "; its home board " + home->second + " is told."));
        }
        if (in_league.scored) {
            console_stdout_line(in_the_league + " in the league's scores, with " + std::to_string(in_league.points) +
                                " points.");
        }
        for (const std::string& line : league_lines) console_stderr_line(line);
        all_written = all_written && league_lines.empty();
    }
    if (!local) return all_written ? 0 : 1;
    const std::vector<ScoreWriteFailure> failures =
        scored ? write_scores_and_bulletins(table, config, config.html_bulletin)
               : write_bulletins(in_places(table), config, config.html_bulletin);
    if (!failures.empty()) return fail_on_write(failures);
    if (scored) {
        const std::string key = score_name(names.new_key);
        const auto entry = std::find_if(table.begin(), table.end(), [&](const ScoreEntry& e) { return e.name == key; });
        console_stdout_line(renaming + " in the score file, with " + std::to_string(entry->score) + " points.");
    }
    console_stdout_line("Both bulletins rewritten.");
    return all_written ? 0 : 1;
}

// The tag a name given to /RENAME ends in ("Name@TAG"), upper case; empty
// when it ends in none.
std::string given_tag(const std::string& name) {
    if (!has_league_tag(name)) return {};
    return upper_case(name.substr(name.rfind('@') + 1));
}

// On a league board a caller may be named with this board's tag or without;
// another board's caller is refused (only their board renames them). The
// text is given back without this board's tags, for parse_rename.
std::string league_rename_text(const std::string& text, const LeagueConfig& league, std::string& refused) {
    const std::size_t equals = text.find('=');
    if (equals == std::string::npos) return text;
    std::string sides[] = {text.substr(0, equals), text.substr(equals + 1)};
    for (std::string& side : sides) {
        const std::string tag = given_tag(side);
        if (tag.empty()) continue;
        if (tag == upper_case(league.self.tag)) {
            side.erase(side.rfind('@'));
            continue;
        }
        for (const LeagueMember& member : league.members) {
            if (tag == upper_case(member.tag)) {
                refused = printable_text(side) + " is a caller of " + member.tag + "; only " + member.tag +
                          " can rename them.";
                return text;
            }
        }
    }
    return sides[0] + "=" + sides[1];
}

int rename_caller(Call& call, const std::string& text) {
    GameConfig config;
    if (!read_bulletin_names(call, config)) return 1;
    const League& league = config.league;
    std::string refused;
    const Rename names = parse_rename(league ? league_rename_text(text, *league, refused) : text);
    if (!refused.empty()) return console_command_failed(refused);
    if (!names.error.empty()) return console_command_failed(names.error);
    LeagueNames league_names;
    if (league) {
        league_names = {league_player_name(names.old_key, league->self.tag),
                        league_player_name(names.new_key, league->self.tag)};
    }
    if (!sysop_confirms(call, "This renames " + printable_text(names.old_key) + " to " + names.new_key +
                        (league ? " in every game, in the score file and in the league."
                                : " in every game and in the score file."))) {
        return 1;
    }
    return under_lock(call, [&] { return rename_under_lock(call, names, league_names, config); });
}

// With /HTML:<path> the web page of the standings is written there too.
int rewrite_bulletins(Call& call, const std::string&) {
    const std::string page = switch_text(call, "HTML:");
    if (page.empty() && (switch_given(call, "HTML") || switch_given(call, "HTML:"))) {
        return console_command_failed("Name the page's file: /HTML:<path>.");
    }
    if (names_own_file(page)) return console_command_failed(page + " is one of the game's own files.");
    GameConfig config;
    if (!read_bulletin_names(call, config)) return 1;
    return under_lock(call, [&] {
        ScoreTable table;
        if (!load_scores(table)) return console_command_failed(std::string("Error reading ") + kScoreFile + ".");
        const std::vector<ScoreWriteFailure> failures = write_bulletins(in_places(table), config, page.empty() ? config.html_bulletin : page);
        if (!failures.empty()) return fail_on_write(failures);
        console_stdout_line("Rewrote " + config.bulletin_plain + " and " + config.bulletin_ansi +
                            (page.empty() ? "" : " and " + page) + " from " + std::to_string(table.size()) +
                            " score(s).");
        return 0;
    });
}

// Keeps a file of the season that ends under a dated name of its own, beside
// it; a file that is not there has nothing to keep. False after the line
// that says why it could not be kept.
bool keep_season_file(const std::string& name, FileRole role, const std::string& today) {
    if (!file_exists(file_find(name))) return true;
    std::string contents;
    if (!file_read_all(name, contents, role)) {
        console_stderr_line("Cannot read " + name + " to keep it (error #" + std::to_string(errno) +
                            "); nothing changed.");
        return false;
    }
    for (int copy = 1;; ++copy) {
        const std::string kept = season_copy_name(name, today, copy);
        // A name taken, in any letter case, is never written over: the next number is tried.
        if (file_find(kept) != kept) continue;
        switch (file_create_new(kept, contents)) {
        case CreateResult::created:
            console_stdout_line("Kept " + name + " as " + kept + ".");
            return true;
        case CreateResult::exists:
            continue;
        case CreateResult::failed:
            console_stderr_line("Cannot write " + kept + " (error #" + std::to_string(errno) + "); nothing changed.");
            return false;
        }
    }
}

// A new season: no scores; with every_game, no game either. The score file
// and the bulletins of the season that ends are kept under dated names first.
int reset(Call& call, bool every_game) {
    GameConfig config;
    if (!read_bulletin_names(call, config)) return 1;
    if (!sysop_confirms(call, every_game ? "This keeps copies of the score file and both bulletins under today's "
                                           "date, empties them, and frees every game."
                                         : "This keeps copies of the score file and both bulletins under today's "
                                           "date, and empties them.")) {
        return 1;
    }
    return under_lock(call, [&] {
        const std::string today = date_text();
        if (!keep_season_file(kScoreFile, FileRole::shared, today) ||
            !keep_season_file(config.bulletin_plain, FileRole::sysop, today) ||
            !keep_season_file(config.bulletin_ansi, FileRole::sysop, today)) {
            return 1;
        }
        bool all_freed = true;
        const int slots = every_game ? slot_count() : 0;
        for (int n = 1; n <= slots; ++n) {
            const SlotFree result = free_slot_when(call, config.league, n, in_use);
            if (result == SlotFree::freed) console_stdout_line(removal_line(n) + ".");
            all_freed = all_freed && result != SlotFree::failed;  // a failure has its console line
        }
        const std::vector<ScoreWriteFailure> failures = write_scores_and_bulletins({}, config, config.html_bulletin);
        if (!failures.empty()) return fail_on_write(failures);
        console_stdout_line("The score file and both bulletins are empty.");
        return all_freed ? 0 : 1;
    });
}

// What is wrong with the league's side file, read under the lock; nothing
// on a board in no league.
std::vector<std::string> check_league_side(Call& call) {
    if (!current_league()) return {};
    std::string text;
    int slots = 0;
    bool read = false;
    under_lock(call, [&] {
        slots = slot_count();
        read = file_read_all(kLeagueSideFile, text, FileRole::shared) || file_kind(kLeagueSideFile) == FileKind::missing;
        return 0;
    });
    if (!read) return {std::string("Error reading ") + kLeagueSideFile + "."};
    return text.empty() ? std::vector<std::string>{} : league_side_damage(text, slots);
}

// Lists the damage in the game file and the score file; with /FIX, once the
// sysop agrees, frees the damaged games and drops the damaged score entries.
int check_files(Call& call, const std::string&) {
    const bool fix = switch_given(call, "FIX");
    GameConfig config;
    if (fix && !read_bulletin_names(call, config)) return 1;
    if (fix && !sysop_confirms(call, "This frees every damaged game and drops every damaged score entry, "
                               "after copying each file it changes to <name>.BAK.")) {
        return 1;
    }
    const CheckReport report = check_shared_files(call, fix, config);
    print_lines(report.lines);
    if (report.failed) return console_command_failed(report.error);
    const std::vector<std::string> league_damage = check_league_side(call);
    print_lines(league_damage);
    return report.damaged || !league_damage.empty() ? 1 : 0;
}

// Writes a shown file as ANSI art, or ANSI art as a shown file, on standard
// output.
int write_converted(const ArtConversion& conversion) {
    if (!conversion.ok) return console_command_failed(conversion.error);
    if (!console_stdout_bytes(conversion.bytes)) return console_command_failed("Error writing to standard output.");
    return 0;
}

// The art goes out as it is made, so that a file of many pages is never
// held whole.
int to_ansi(Call&, const std::string& path) {
    if (path.empty()) return console_command_failed("Name the file: /TOANSI:<file>.");
    bool written = true;
    const ArtConversion conversion = write_shown_file_as_ansi_art(path, [&](const std::string& piece) {
        written = console_stdout_bytes(piece);
        return written;
    });
    if (!written) return console_command_failed("Error writing to standard output.");
    return write_converted(conversion);
}

int from_ansi(Call&, const std::string& path) {
    if (path.empty()) return console_command_failed("Name the file: /FROMANSI:<file>.");
    return write_converted(ansi_art_as_shown_file(path));
}

// The house player's turns, for a timed event of the BBS: every game that
// waits on the house is played, as at the end of a call.
int house_turns(Call& call, const std::string&) {
    GameOptions options;
    std::string error;
    if (read_options_file(call, options, error) != OptionsRead::ok) return console_command_failed(error);
    if (options.house_name.empty()) {
        return console_command_failed(std::string("The house player is off: give it a name with house_name in ") +
                                      kOptionsFile + ".");
    }
    GameConfig config;
    if (!read_bulletin_names(call, config)) return 1;
    // In the registry as no caller, so that the callers in the door on the
    // nodes can be told apart from this command (their games are left to them).
    if (!join_node_registry(call, kNodeRegistryFile, "")) return 1;
    const std::vector<HouseMove> moves = house_plays(call, config, options);
    leave_node_registry(call);
    for (const HouseMove& move : moves) console_stdout_line(house_move_text(move, options.house_name));
    if (moves.empty()) console_stdout_line("No game waits on " + options.house_name + ".");
    return 0;
}

// Tosses the league packets of the inbound: refused ones go to bad/ with a
// line each, accepted ones are handed to the game and removed once applied.
// Packets left waiting for a busy flow file are attached first.
int toss_league(Call& call, const std::string&) {
    const LeagueConfigResult settings = read_league_config(".");
    if (!settings.present) {
        return console_command_failed(std::string("No league here: ") + kLeagueConfigFile +
                                      " is missing or sets nothing.");
    }
    if (!settings.ok) return console_command_failed(league_config_error_line(settings));
    const LeagueConfig& league = settings.config;
    std::vector<std::string> lines;
    const TossCount count = toss_league_mail(call, league, lines);
    print_lines(lines);
    console_stdout_line("Tossed " + std::to_string(count.tossed) + " league packet(s); " +
                        std::to_string(count.refused) + " refused, " + std::to_string(count.kept) + " kept.");
    return count.all_removed ? 0 : 1;
}

int reset_scores(Call& call, const std::string&) { return reset(call, false); }
int reset_all(Call& call, const std::string&) { return reset(call, true); }

int set_up(Call& call, const std::string& dir) { return set_up_game_directory(dir, switch_text(call, "OWNER:")); }

// --- The dispatcher ----------------------------------------------------------

// A command's switch, upper case. One that ends in ":" takes the text after
// the colon; given without it, the text is empty.
struct SysopCommand {
    const char* name;
    int (*run)(Call& call, const std::string& text);
};

constexpr auto kCommands = std::to_array<SysopCommand>({
    {"GAMES", list_games},
    {"SCORES", list_scores},
    {"FREE:", free_game},
    {"RENAME:", rename_caller},
    {"BULLETINS", rewrite_bulletins},
    {"RESET", reset_scores},
    {"RESET:ALL", reset_all},
    {"CHECK", check_files},
    {"TOANSI:", to_ansi},
    {"FROMANSI:", from_ansi},
    {"WAITING:", print_waiting_games},
    {"HOUSE", house_turns},
    {"TOSS", toss_league},
    {"SETUP:", set_up},
});

bool takes_text(const SysopCommand& command) { return std::string(command.name).ends_with(':'); }

bool command_given(const Call& call, const SysopCommand& command) {
    if (!takes_text(command)) return switch_given(call, command.name);
    const std::string bare(command.name, std::string(command.name).size() - 1);
    return switch_given(call, bare) || switch_given(call, command.name) || !switch_text(call, command.name).empty();
}

std::vector<const SysopCommand*> commands_given(const Call& call) {
    std::vector<const SysopCommand*> given;
    for (const SysopCommand& command : kCommands) {
        if (command_given(call, command)) given.push_back(&command);
    }
    return given;
}

bool answer_is_yes(const std::string& answer) {
    const std::size_t first = answer.find_first_not_of(' ');
    return first != std::string::npos && (answer[first] == 'y' || answer[first] == 'Y');
}

}  // namespace

bool sysop_command_given(const Call& call) { return !commands_given(call).empty(); }

int run_sysop_command(Call& call) {
    const std::vector<const SysopCommand*> given = commands_given(call);
    if (given.empty()) return console_command_failed("No maintenance command given.");
    if (given.size() > 1) return console_command_failed("Give one maintenance command at a time.");
    const SysopCommand& command = *given.front();
    return command.run(call, takes_text(command) ? switch_text(call, command.name) : std::string());
}

bool sysop_confirms(Call& call, const std::string& what_is_done) {
    if (switch_given(call, "YES")) return true;
    if (!console_input_is_terminal()) {
        console_stderr_line("Nothing changed: add /YES to confirm when no terminal can be asked.");
        return false;
    }
    console_stdout_line(what_is_done);
    console_stdout_bytes("Are you sure? (y/N) ");
    if (answer_is_yes(console_read_line())) return true;
    console_stderr_line("Nothing changed.");
    return false;
}

std::string game_state_text(const GameRecord& record) {
    switch (record.status) {
    case static_cast<std::uint8_t>(GameStatus::in_play):
        return record.player2 == kWaiting ? "waiting for an opponent" : "in play";
    case static_cast<std::uint8_t>(GameStatus::player1_won):
        return "won by player 1";
    case static_cast<std::uint8_t>(GameStatus::player2_won):
        return "won by player 2";
    case static_cast<std::uint8_t>(GameStatus::tie):
        return "tie";
    case static_cast<std::uint8_t>(GameStatus::all_scratched):
        return "scratched";
    case static_cast<std::uint8_t>(GameStatus::resigned):
        return "resigned";
    default:
        return "unknown status " + std::to_string(record.status);
    }
}

std::vector<std::string> games_listing(const std::vector<NumberedGame>& games) {
    const bool league = std::any_of(games.begin(), games.end(), [](const NumberedGame& g) { return !g.home.empty(); });
    std::vector<std::vector<std::string>> rows{
        {"#", "Player 1", "Player 2", "Waiting on", "Style", "Move", "Last played", "State"}};
    if (league) rows[0].push_back("Home");
    for (const NumberedGame& game : games) {
        const GameRecord& r = game.record;
        rows.push_back({std::to_string(game.number), shown(r.player1), shown(r.player2),
                        !game_in_play(r) ? "-" : shown(player_to_move(r)), style_text(r.shift_style),
                        std::to_string(r.move_number), shown(r.last_played), game_state_text(r)});
        if (league) rows.back().push_back(shown(game.home));
    }
    return in_columns(rows, {true, false, false, false, false, true, false, false, false});
}

std::vector<std::string> scores_listing(const ScoreTable& table, const std::vector<bool>& unreadable) {
    std::vector<std::vector<std::string>> rows{{"Place", "Name", "Points", "Date"}};
    bool any_unreadable = false;
    for (std::size_t k = 0; k < table.size(); ++k) {
        const ScoreEntry& entry = table[k];
        const bool unread = k < unreadable.size() && unreadable[k];
        any_unreadable = any_unreadable || unread;
        rows.push_back({std::to_string(k + 1), shown(entry.name), unread ? "unreadable" : std::to_string(entry.score),
                        shown(entry.date)});
    }
    std::vector<std::string> lines = in_columns(rows, {true, false, true, false});
    if (any_unreadable) {
        lines.push_back("An unreadable score line counts as 0 points in the door; qrvl /CHECK tells more.");
    }
    return lines;
}

std::string players_text(const GameRecord& record) {
    if (record.player2 == kWaiting) return printable_text(record.player1) + ", waiting for an opponent";
    return printable_text(record.player1) + " against " + printable_text(record.player2);
}

std::string season_copy_name(const std::string& name, const std::string& date, int copy) {
    const std::size_t slash = name.rfind('/');
    const std::size_t base = slash == std::string::npos ? 0 : slash + 1;
    std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot <= base) dot = name.size();
    // MM/DD/YYYY as YYYY-MM-DD, so that the copies sort by date.
    const std::string day = date.size() == 10 ? date.substr(6, 4) + "-" + date.substr(0, 2) + "-" + date.substr(3, 2)
                                              : date;
    const std::string number = copy > 1 ? "-" + std::to_string(copy) : "";
    return name.substr(0, dot) + "-" + day + number + name.substr(dot);
}

std::string caller_key(const std::string& name) { return record_name(name_case(name)); }

Rename parse_rename(const std::string& text) {
    Rename names;
    const std::size_t equals = text.find('=');
    if (equals == std::string::npos || equals == 0 || equals + 1 == text.size()) {
        names.error = "Give both names: /RENAME:<old name>=<new name>.";
        return names;
    }
    names.old_key = caller_key(text.substr(0, equals));
    names.new_key = caller_key(text.substr(equals + 1));
    if (printable_text(names.new_key) != names.new_key) {
        names.error = "The new name holds a control character.";
    } else if (names.old_key == kWaiting || name_refused(names.new_key, kWaiting)) {
        // The door refuses a caller of that name in any case and with blanks
        // around it, so no rename may give a caller such a name either.
        names.error = std::string("\"") + kWaiting + "\" marks a free slot; it is no caller's name.";
    } else if (names.old_key == names.new_key) {
        names.error = "Both names are " + printable_text(names.new_key) + " as the door matches callers.";
    }
    return names;
}

int parse_game_number(const std::string& text) {
    int number = 0;
    const char* last = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), last, number);
    if (ec != std::errc{} || ptr != last || number < 1 || number > kMostSlots) return 0;
    return number;
}
