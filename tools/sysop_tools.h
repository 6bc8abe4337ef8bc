// Maintenance commands the sysop runs in the game directory in place of the
// door: listings of the games and the scores, freeing a game, renaming a
// caller, rewriting the bulletins and starting a new season. They need no
// drop file and never take over the terminal: what they report goes to
// standard output, a failure is one line on standard error and exit code 1.
// Every read and write of the shared files holds LOCK.QRV, as a node does.
#pragma once

#include <string>
#include <vector>

#include "game/game_record.h"
#include "game/scores.h"

struct Call;

// True when the command line names a maintenance command.
bool sysop_command_given(const Call& call);

// Runs the command the command line names; gives the exit code.
int run_sysop_command(Call& call);

// Whether a command that changes the shared files may go ahead: /YES says
// so for a script; otherwise, when standard input is a terminal, the sysop
// is asked "Are you sure? (y/N)" after the line that says what will be done.
// With neither, one line on standard error tells how to confirm, and false.
bool sysop_confirms(Call& call, const std::string& what_is_done);

// --- The pure parts, for the commands and their tests -------------------

// A game with the number of its slot.
struct NumberedGame {
    int number = 0;
    GameRecord record;
    std::string home;  // the home board's tag of a league game, empty for a game of this board alone
};

// What has become of a game: waiting for an opponent, in play, won by
// player 1 or 2, tie, scratched, resigned.
std::string game_state_text(const GameRecord& record);

// The /GAMES listing: a heading and one row per game, in columns as wide as
// their widest entry; a column of league games' home tags when there are any.
std::vector<std::string> games_listing(const std::vector<NumberedGame>& games);

// The /SCORES listing: a heading and one row per entry, in file order. An
// entry flagged in unreadable (as parse_scores flags them) shows
// "unreadable" for its points, and a line after the rows says what that means.
std::vector<std::string> scores_listing(const ScoreTable& table, const std::vector<bool>& unreadable = {});

// The game's two players as /FREE names them in its question: "Ann Lee
// against Bob Smith", or "Ann Lee, waiting for an opponent".
std::string players_text(const GameRecord& record);

// The name a file of the season that /RESET ends is kept under: the date
// (YYYY-MM-DD) before the name's extension, and from the second copy of a
// day on a number after it ("SCOREDAT.QRV", "04/02/1994", 1 ->
// "SCOREDAT-1994-04-02.QRV"; 2 -> "SCOREDAT-1994-04-02-2.QRV"). The path's
// directory stays as it is.
std::string season_copy_name(const std::string& name, const std::string& date, int copy);

// A name as the door matches a caller with it: in name case and cut to what
// a game record holds.
std::string caller_key(const std::string& name);

// The two names of /RENAME:<old>=<new>, split at the first "=", as keys; an
// empty error when they may be used, else why not.
struct Rename {
    std::string old_key;
    std::string new_key;
    std::string error;
};
Rename parse_rename(const std::string& text);

// The game number of /FREE:<n>, 1 to 999; 0 when the text is no such number.
int parse_game_number(const std::string& text);
