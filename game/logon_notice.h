// "Your move" at logon: what waits on one caller in the game file, as a few
// lines for the caller's screen (the /NOTICE door a BBS runs as a logon
// event) or for standard output (/WAITING:<name>, for scripts and menus).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "game/game_file.h"

struct Call;

// One game of the notice, with the slot's number.
struct NoticeGame {
    int number = 0;
    std::string other_player;  // the opponent, or the creator of an open game; empty when none yet
    std::optional<int> days;   // days since the game was last played, when its date is one
    bool ended = false;        // a result the caller has not seen yet
};

// What waits on a caller: the games whose move (or result) is theirs, and
// the open games of other callers that they may join, each in slot order.
struct LogonNotice {
    std::vector<NoticeGame> your_move;
    std::vector<NoticeGame> open_to_join;

    bool empty() const { return your_move.empty() && open_to_join.empty(); }
};

// The notice for the player (as the records keep names) in the listing, on
// the day of the day number today.
LogonNotice logon_notice(const GameListing& games, const std::string& player, std::int32_t today);

// The notice as lines of text (code page 437, no control bytes), none when
// it is empty. With a limit above 0 each of the two lists shows at most that
// many games and then one line that counts the rest.
std::vector<std::string> notice_lines(const LogonNotice& notice, std::size_t limit = 0);

// The games in the door's notice: a few lines are what a logon event shows.
inline constexpr std::size_t kNoticeGamesShown = 4;

// The notice of the caller of the drop file on the command line, run as a
// door: nothing at all is sent when it is empty, else its lines go to the
// caller's line (in colour for ANSI callers) and the door ends at once. The
// lock is held for the one listing of the game file. Gives the exit code.
int run_logon_notice(Call& call);

// /WAITING:<name>: the notice's lines on standard output, all of them; 0
// when a game waits on the caller's move, 1 when none does, 2 after one
// line on standard error when the name or the game file cannot be used.
int print_waiting_games(Call& call, const std::string& typed_name);
